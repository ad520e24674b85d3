// TMidiFile::Load of a 1 MiB file from disk into tracks and events, beside the yardstick
// of the same run, a plain read of the same file (read_ms), and as a multiple of it
// (x_read).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/Yardstick.h"
#include "bench/midi/BigMidiFile.h"
#include "midi/MidiFile.h"
#include "platform/Files.h"

namespace {

void BM_LoadMidiFile(benchmark::State& state) {
  const std::vector<uint8_t> bytes = MakeBigMidiFile();
  const std::string fileName =
      (std::filesystem::temp_directory_path() / ("tarnavelle-bench-" + std::to_string(::getpid()) + ".mid")).string();
  WriteFileAtomically(fileName, bytes);
  int64_t events = 0;
  double load = 0;
  double read = 0;
  for (auto _ : state) {
    read += ReadAndPass(fileName);
    const auto start = std::chrono::steady_clock::now();
    TMidiFile midi;
    midi.SetFilename(fileName);
    midi.Load();
    events = 0;
    for (int32_t i = 0; i < midi.NumberOfTracks(); ++i) events += midi.GetTrack(i)->EventCount();
    benchmark::DoNotOptimize(events);
    const double seconds = SecondsSince(start);
    state.SetIterationTime(seconds);
    load += seconds;
  }
  std::filesystem::remove(fileName);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
  state.counters["events"] = static_cast<double>(events);
  state.counters["read_ms"] = read / static_cast<double>(state.iterations()) * 1000;
  state.counters["x_read"] = read > 0 ? load / read : 0;
}
BENCHMARK(BM_LoadMidiFile)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
