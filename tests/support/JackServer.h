// A JACK server of the tests' own, on the dummy driver, which gives PortAudio real
// devices without a sound card.
//
// PortAudio finds its devices once, when it starts, so the server must run before that:
// a global test environment starts it before the first test when a test whose full name
// holds "PortAudio" is to run. Runs of the user on one machine take turns at the tests'
// server (a lock file beside the server's socket in /dev/shm, which is the same whatever
// TMPDIR says: two runs never meet, and one waits while another's server runs); a server
// of that name that these tests did not start, or one that does not answer, is reported
// and not used. The server runs with real-time scheduling where the system grants it (as
// JACK is meant to run: without it, any busy moment of the machine makes its clients miss
// cycles) and stops when the process ends, also when that is killed or crashes. The
// process's JACK clients, PortAudio's too, find it through JACK_DEFAULT_SERVER. Every wait
// for the server has a bound, after which the tests that need it fail and the run goes on.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/WaveApi.h"

class TJackServer {
public:
  static constexpr uint32_t Rate = 48000;
  static constexpr uint32_t Period = 256;  // frames a cycle: blocks of 480 frames span cycles

  // The running server; nullptr when none runs (see JackServerProblem).
  static TJackServer* Running();
  // A server of a test's own under another name, at rate, for a test that stops or kills it
  // or needs another rate, while the tests' server runs (whose lock covers it too); nullptr
  // and the reason when it does not start. This process opens no client of it, since the
  // JACK library serves one server a process: programs started with
  // JackClientEnvironment(name) play on it. A synchronous one waits in each cycle for its
  // clients (5 s at most), so that a client that a busy machine holds up loses no cycle.
  static std::unique_ptr<TJackServer> StartAnother(const std::string& name, std::string& problem,
                                                   uint32_t rate = Rate, bool synchronous = false);

  ~TJackServer();
  TJackServer(const TJackServer&) = delete;
  TJackServer& operator=(const TJackServer&) = delete;

  const std::string& Name() const { return FName; }
  // Connects PortAudio's outputs to its inputs, the n-th to the n-th: what it plays comes
  // back as what it records. False when their counts differ or a connection fails.
  bool ConnectPortAudioLoop() const;
  // What the server wrote to its standard output and error since the last call.
  std::string NewOutput() const;
  // Sends jackd a signal: SIGSTOP makes it a server that does not answer until SIGCONT,
  // SIGKILL one that is gone. False when it cannot be sent.
  bool Signal(int signal) const;
  // Connects the ports, or disconnects them; true when they end up so. False too for a server
  // of a test's own, which this process has no client of.
  bool Connect(const std::string& from, const std::string& to, bool connect) const;

  struct TState;  // the server's process and this process's client of it

private:
  explicit TJackServer(std::unique_ptr<TState> state, std::string name);
  friend class TJackEnvironment;

  // PortAudio's ports of a direction ("out" or "in") in the order of their numbers.
  std::vector<std::string> PortAudioPorts(const std::string& direction) const;

  std::unique_ptr<TState> F;
  std::string FName;
};

// How long a test waits, on a busy machine, for what the wave functions do on their own once
// a slow server answers: PortAudio's start ends, a device that fell back takes up its stream.
// What the wave functions themselves wait for keeps its own bounds.
inline constexpr std::chrono::seconds BusyMachineBound{60};

// The id of PortAudio's device of the server's ports among the wave devices of a
// direction (the machine's own card may be the default one), once PortAudio's start ended
// (within BusyMachineBound).
std::optional<int32_t> JackWaveDevice(TWaveDirection direction);

// Why the null device stands in for the device of an open handle once a device that fell
// back because its server did not answer in time had BusyMachineBound to take up its stream:
// wfNone when the device itself plays.
TWaveFallback AwaitDevice(HWAVEOUT handle);
TWaveFallback AwaitDevice(HWAVEIN handle);

// This process's environment for a JACK client of the server under name.
std::vector<std::string> JackClientEnvironment(const std::string& name);

// What a JACK client finds under a server name, asked by a program of JACK's own
// (jack_samplerate) within a time limit: a client that connects to a server that does not
// answer (stopped, say) waits for good.
enum TJackAnswerKind : uint8_t {
  jaNone,       // no server of that name runs
  jaAnswered,   // one runs, at Rate
  jaSilent,     // one takes the connection and does not answer
  jaNoProgram,  // the program cannot be run
};
struct TJackAnswer {
  TJackAnswerKind Kind = jaNone;
  uint32_t Rate = 0;
};
TJackAnswer AskJackServer(const std::string& name, std::chrono::milliseconds limit);

// Why the tests may not start a server of that name: one runs already, or one does not
// answer. "" when none runs.
std::string JackNameTaken(const std::string& name, std::chrono::milliseconds limit);

// Why no server runs ("" when one does); *installed tells whether jackd was found.
std::string JackServerProblem(bool* installed);

// In a test body or SetUp: skips the test where JACK is not installed, fails it where
// the server would not start.
#define REQUIRE_JACK_SERVER()                                           \
  do {                                                                  \
    bool jackInstalled_ = false;                                        \
    const std::string jackProblem_ = JackServerProblem(&jackInstalled_); \
    if (!jackProblem_.empty()) {                                        \
      if (!jackInstalled_) GTEST_SKIP() << jackProblem_;                \
      FAIL() << jackProblem_;                                           \
    }                                                                   \
  } while (false)
