// TMusic::ImportMIDI of a 1 MiB MIDI file on a one-track template: milliseconds per
// import, reading the file included.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/midi/BigMidiFile.h"
#include "engine/Music.h"
#include "platform/Files.h"
#include "platform/OfflineWave.h"
#include "platform/System.h"

namespace {

void BM_ImportMidiFile(benchmark::State& state) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tarnavelle-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string oldExe = ExePath();
  SetExePath((folder / "tarnavelle").string());
  // The devices close and open around the template's load: offline, without waiting.
  TOfflineWave offline;
  SetSleepHandler([](uint32_t) {});
  {
    TMusic templ;
    templ.Instruments->Add(0);
    templ.Instruments->Add(0);
    templ.Tracks->SetPart(0, -1, "Song");
    templ.SaveToFile((folder / "Default.Template").string());
  }
  const std::vector<uint8_t> bytes = MakeBigMidiFile();
  const std::string fileName = (folder / "Big.mid").string();
  WriteFileAtomically(fileName, bytes);

  int64_t events = 0;
  for (auto _ : state) {
    TMusic music;
    music.ImportMIDI(fileName);
    events = 0;
    for (int32_t i = 0; i < music.Tracks->Count(); ++i) events += music.Tracks->GetTrack(i)->EventCount();
    benchmark::DoNotOptimize(events);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
  state.counters["events"] = static_cast<double>(events);

  SetSleepHandler(nullptr);
  SetExePath(oldExe);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ImportMidiFile)->Unit(benchmark::kMillisecond);

}  // namespace
