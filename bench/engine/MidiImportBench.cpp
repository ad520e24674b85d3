// TMusic::ImportMIDI of files of 64 KiB to 4 MiB on a one-track template, reading the
// file included: the first import in a process of its own (nothing of it in memory
// yet), and the import in a process that has imported before. Each is timed beside the
// yardstick of the same run, a plain read of the same file and one pass over its bytes
// (read_ms), and given as a multiple of it (x_read): the same multiple at every size
// means the import grows linearly.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/engine/ImportSetup.h"

namespace {

constexpr int64_t MinSize = int64_t{64} << 10;
constexpr int64_t MaxSize = int64_t{4} << 20;

void ReportAgainstRead(benchmark::State& state, double import, double read, size_t bytes) {
  const auto n = static_cast<double>(state.iterations());
  state.counters["read_ms"] = read / n * 1000;
  state.counters["x_read"] = read > 0 ? import / read : 0;
  state.counters["KiB"] = static_cast<double>(bytes) / 1024;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

// Runs the measuring program in a new process: the seconds it printed, or -1.
double MeasureInNewProcess(const char* mode, const std::string& folder) {
  const std::string command = std::string("'") + TARNAVELLE_FIRST_IMPORT + "' " + mode + " '" + folder + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  double seconds = -1;
  if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = -1;
  if (::pclose(pipe) != 0) seconds = -1;
  return seconds;
}

void BM_ImportFirstInProcess(benchmark::State& state) {
  const TImportFolder folder(static_cast<size_t>(state.range(0)));
  double import = 0;
  double read = 0;
  for (auto _ : state) {
    const double r = MeasureInNewProcess("read", folder.Path());
    const double i = MeasureInNewProcess("import", folder.Path());
    if (r < 0 || i < 0) {
      state.SkipWithError("the measuring program failed");
      return;
    }
    state.SetIterationTime(i);
    import += i;
    read += r;
  }
  ReportAgainstRead(state, import, read, folder.Bytes());
}
BENCHMARK(BM_ImportFirstInProcess)
    ->RangeMultiplier(4)
    ->Range(MinSize, MaxSize)
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

void BM_ImportWarm(benchmark::State& state) {
  const TImportFolder folder(static_cast<size_t>(state.range(0)));
  const TImportProcess process(folder.Path());
  int64_t events = 0;
  ImportOnce(folder.Midi(), &events);
  double import = 0;
  double read = 0;
  for (auto _ : state) {
    read += ReadAndPass(folder.Midi());
    const double i = ImportOnce(folder.Midi());
    state.SetIterationTime(i);
    import += i;
  }
  ReportAgainstRead(state, import, read, folder.Bytes());
  state.counters["events"] = static_cast<double>(events);
}
BENCHMARK(BM_ImportWarm)->RangeMultiplier(4)->Range(MinSize, MaxSize)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
