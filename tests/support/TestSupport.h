// Fixtures shared by the tests: a temporary folder, captured error boxes, a
// replaced clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/NotificationLed.h"

// A fresh folder, removed with everything in it at the end of the test.
class TTempDir {
public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  const std::string& Path() const { return FPath; }
  std::string File(const std::string& name) const { return FPath + "/" + name; }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
  void Write(const std::string& name, const std::string& text) const;
  std::vector<uint8_t> Read(const std::string& name) const;
  std::string ReadText(const std::string& name) const;

private:
  std::string FPath;
};

// Makes a temporary program folder the executable's folder while it lives.
class TProgramFolder : public TTempDir {
public:
  TProgramFolder();
  ~TProgramFolder();
  std::string Exe() const { return File("tarnavelle"); }

private:
  std::string FOldExe;
};

// Collects the texts of the standard error box while it lives.
class TErrorBoxCapture {
public:
  TErrorBoxCapture();
  ~TErrorBoxCapture();
  std::vector<std::string> Texts;
};

// A tick count that tests advance; sleeping advances it and is recorded.
class TFakeClock {
public:
  explicit TFakeClock(uint32_t start = 1000);
  ~TFakeClock();
  uint32_t Now = 0;
  std::vector<uint32_t> Sleeps;
};

// Emulated LEDs that record every switch as (LED, state).
class TRecordingLeds : public TEmulatedLeds {
public:
  using TEmulatedLeds::TEmulatedLeds;
  bool SetLedState(int32_t led, int32_t state) override;
  // The switches of the vibrator (the last LED) to on.
  int32_t Vibrations();
  std::vector<std::pair<int32_t, int32_t>> Calls;
};

// Files cannot grow beyond bytes while it lives: a write past the limit fails
// (SIGXFSZ is ignored meanwhile).
class TFileSizeLimit {
public:
  explicit TFileSizeLimit(uint64_t bytes);
  ~TFileSizeLimit();
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
  uint64_t FOld = 0;
  void (*FOldHandler)(int) = nullptr;
};

// While it lives, the calling thread meets file permissions as an ordinary user does,
// also when the test runs as root (the file-system user is the thread's own; threads it
// starts meanwhile inherit it).
class TOrdinaryFileUser {
public:
  TOrdinaryFileUser();
  ~TOrdinaryFileUser();
  TOrdinaryFileUser(const TOrdinaryFileUser&) = delete;
  TOrdinaryFileUser& operator=(const TOrdinaryFileUser&) = delete;

private:
  bool FRoot = false;
};

// Folder of the committed fixtures.
std::string FixturePath(const std::string& name);

// A program a test starts, with its standard input and output on pipes and its standard
// error kept in a file of its own; one still running when this goes is killed.
class TChildProcess {
public:
  using TTime = std::chrono::steady_clock::time_point;

  TChildProcess() = default;
  ~TChildProcess();
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  // args[0] is the program's name for itself; the environment is this process's when none
  // is given. False when it cannot be started.
  bool Start(const std::string& program, const std::vector<std::string>& args,
             const std::vector<std::string>* environment = nullptr);
  // What it writes until its output ends or until; *ended tells whether it ended.
  std::string Read(TTime until, bool* ended = nullptr);
  // The next line it writes, without its end; none when its output ends or until passes first.
  std::optional<std::string> ReadLine(TTime until);
  // Writes the line and its end to its input; false when it no longer reads.
  bool WriteLine(const std::string& line);
  void CloseInput();
  // Its wait status once it ended; none when it still runs at until.
  std::optional<int> Wait(TTime until);
  void Kill();
  // What it wrote to its standard error so far.
  std::string ErrorOutput() const;

private:
  // Waits for more output within until; false once the output ended.
  bool Fill(TTime until);

  int FPid = 0;
  int FInput = -1;
  int FOutput = -1;
  int FError = -1;  // its standard error: a file without a name
  std::string FPending;  // read and not yet taken
};
