#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/midi/BigMidiFile.h"
#include "midi/MidiFile.h"
#include "platform/Files.h"

namespace {

// Reads a 1 MiB file from disk into tracks and events.
void BM_LoadMidiFile(benchmark::State& state) {
  const std::vector<uint8_t> bytes = MakeBigMidiFile();
  const std::string fileName =
      (std::filesystem::temp_directory_path() / ("tarnavelle-bench-" + std::to_string(::getpid()) + ".mid")).string();
  WriteFileAtomically(fileName, bytes);
  int64_t events = 0;
  for (auto _ : state) {
    TMidiFile midi;
    midi.SetFilename(fileName);
    midi.Load();
    events = 0;
    for (int32_t i = 0; i < midi.NumberOfTracks(); ++i) events += midi.GetTrack(i)->EventCount();
    benchmark::DoNotOptimize(events);
  }
  std::filesystem::remove(fileName);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
  state.counters["events"] = static_cast<double>(events);
}
BENCHMARK(BM_LoadMidiFile)->Unit(benchmark::kMillisecond);

}  // namespace
