// What the import benchmarks share: a program folder with a small template and a MIDI
// file of a given size, the process set up to import offline, and one timed import.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/Yardstick.h"
#include "bench/midi/BigMidiFile.h"
#include "engine/Music.h"
#include "platform/Files.h"
#include "platform/OfflineWave.h"
#include "platform/System.h"

// A folder of its own holding "Default.Template" (three instruments, a song part, one
// track) and "Big.mid" of about that many bytes; removed with the object.
class TImportFolder {
public:
  explicit TImportFolder(size_t bytes)
      : FPath(std::filesystem::temp_directory_path() /
              ("tarnavelle-bench-" + std::to_string(::getpid()) + "-" + std::to_string(bytes))) {
    std::filesystem::create_directories(FPath);
    {
      TMusic templ;
      templ.Instruments->Add(0);
      templ.Instruments->Add(0);
      templ.Tracks->SetPart(0, -1, "Song");
      templ.SaveToFile(Template());
    }
    const std::vector<uint8_t> midi = MakeBigMidiFile(bytes);
    FBytes = midi.size();
    WriteFileAtomically(Midi(), midi);
  }
  ~TImportFolder() { std::filesystem::remove_all(FPath); }
  TImportFolder(const TImportFolder&) = delete;
  TImportFolder& operator=(const TImportFolder&) = delete;

  std::string Path() const { return FPath.string(); }
  std::string Template() const { return (FPath / "Default.Template").string(); }
  std::string Midi() const { return (FPath / "Big.mid").string(); }
  size_t Bytes() const { return FBytes; }

private:
  std::filesystem::path FPath;
  size_t FBytes = 0;
};

// While it lives the program folder is folder, the devices are offline and sleeping
// returns at once: the devices close and open around the template's load.
class TImportProcess {
public:
  explicit TImportProcess(const std::string& folder) : FOldExe(ExePath()) {
    SetExePath(folder + "/tarnavelle");
    SetSleepHandler([](uint32_t) {});
  }
  ~TImportProcess() {
    SetSleepHandler(nullptr);
    SetExePath(FOldExe);
  }
  TImportProcess(const TImportProcess&) = delete;
  TImportProcess& operator=(const TImportProcess&) = delete;

private:
  std::string FOldExe;
  TOfflineWave FOffline;
};

// One import into a new music, in seconds; events gets the events of its tracks.
inline double ImportOnce(const std::string& file, int64_t* events = nullptr) {
  TMusic music;
  const auto start = std::chrono::steady_clock::now();
  music.ImportMIDI(file);
  const double seconds = SecondsSince(start);
  if (events) {
    *events = 0;
    for (int32_t i = 0; i < music.Tracks->Count(); ++i) *events += music.Tracks->GetTrack(i)->EventCount();
  }
  return seconds;
}
