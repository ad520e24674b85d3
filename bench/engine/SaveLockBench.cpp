// How long saving and duplicating keep the engine mutex from the audio thread: a second
// thread takes the mutex every 1 ms, as the messenger does for every block, and the
// longest it waited while TMusic::Save or DuplicateTrack ran is reported beside the time
// the whole operation takes. The music holds one wave track of 60 s or 5 min, 16-bit
// stereo at 44100 Hz, in clips of the size recording makes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

#include "engine/Music.h"
#include "ui/TracksModel.h"

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

constexpr uint16_t Rate = 44100;

// Sets the rate for the benchmark and puts it back afterwards.
class TRateScope {
public:
  TRateScope() : FRate(SampleRate), FFrames(FramesPerBlock) {
    SampleRate = Rate;
    FramesPerBlock = Rate / 100;
  }
  ~TRateScope() {
    SampleRate = FRate;
    FramesPerBlock = FFrames;
  }
  TRateScope(const TRateScope&) = delete;
  TRateScope& operator=(const TRateScope&) = delete;

private:
  uint16_t FRate;
  int32_t FFrames;
};

// A wave track of seconds of noise, in clips of the size a take records.
void AddWaveTrack(TMusic& music, int32_t seconds) {
  TTrack& track = *music.Tracks->GetTrack(0);
  track.Kind = tkWave;
  const int64_t total = int64_t{seconds} * Rate;
  uint32_t seed = 5;
  int32_t time = 0;
  for (int64_t done = 0; done < total;) {
    const auto frames = static_cast<int32_t>(std::min<int64_t>(ClipFrameLimit + FramesPerBlock, total - done));
    auto data = std::make_unique_for_overwrite<int16_t[]>(static_cast<size_t>(frames) * 2);
    for (size_t i = 0; i < static_cast<size_t>(frames) * 2; ++i) {
      seed = seed * 1664525u + 1013904223u;
      data[i] = static_cast<int16_t>(seed >> 16);
    }
    auto clip = std::make_unique<TWaveClip>();
    clip->Rate = Rate;
    clip->Bits = 16;
    clip->Channels = 2;
    clip->Frames = frames;
    clip->Data = std::move(data);
    const auto length = static_cast<int32_t>(int64_t{frames} * 1000 / Rate);
    track.AddEvent(evWave, RecordedEventId(track.EventCount(), 0), 0, 128, time, length, std::move(clip));
    track.AddEvent(evNoteOff, 1, 0, 128, time + length, -1);
    time += length;
    done += frames;
  }
}

// Takes the mutex every 1 ms and keeps the longest wait seen while Measuring is set.
class TBlockThread {
public:
  explicit TBlockThread(TMusic& music) : FMusic(music), FThread([this] { Run(); }) {}
  ~TBlockThread() {
    FDone = true;
    FThread.join();
  }
  TBlockThread(const TBlockThread&) = delete;
  TBlockThread& operator=(const TBlockThread&) = delete;

  void Measure(bool on) { FMeasuring = on; }
  // Returns once the thread has had the mutex again (the mutex is not fair, so an
  // operation run again at once could keep it from the thread for many runs), at another
  // moment of the thread's millisecond each time, so that short operations meet its
  // blocks too.
  void AwaitBlock() {
    const int64_t seen = FBlocks;
    while (FBlocks == seen) std::this_thread::sleep_for(100us);
    FPhase = (FPhase * 7 + 3) % 1000;
    std::this_thread::sleep_for(std::chrono::microseconds(FPhase));
  }
  double LongestWaitMs() const { return static_cast<double>(FLongest.load()) / 1e6; }

private:
  void Run() {
    auto next = TClock::now();
    while (!FDone) {
      next += 1ms;
      std::this_thread::sleep_until(next);
      const bool measuring = FMeasuring;
      const auto t0 = TClock::now();
      { const auto lock = FMusic.Lock(); }
      const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(TClock::now() - t0).count();
      if (measuring || FMeasuring) FLongest = std::max<int64_t>(FLongest, wait);
      ++FBlocks;
      // A long wait does not make up the blocks it missed.
      next = std::max(next, TClock::now());
    }
  }

  TMusic& FMusic;
  std::atomic<bool> FDone{false};
  std::atomic<bool> FMeasuring{false};
  std::atomic<int64_t> FLongest{0};
  std::atomic<int64_t> FBlocks{0};
  int64_t FPhase = 0;
  std::thread FThread;
};

std::string TemporaryFolder() {
  const auto folder = std::filesystem::temp_directory_path() / ("tarnavelle-save-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  return folder.string();
}

void Report(benchmark::State& state, const TBlockThread& blocks, int32_t seconds) {
  state.counters["longest wait ms"] = blocks.LongestWaitMs();
  state.counters["wave MB"] = static_cast<double>(int64_t{seconds} * Rate * BytesPerFrame) / 1e6;
}

void BM_SaveWhileBlocksRun(benchmark::State& state) {
  const auto seconds = static_cast<int32_t>(state.range(0));
  const TRateScope rate;
  const std::string folder = TemporaryFolder();
  const std::string file = folder + "/Wave.Music";
  {
    TMusic music;
    AddWaveTrack(music, seconds);
    TBlockThread blocks(music);
    for (auto _ : state) {
      blocks.Measure(true);
      music.Save(file);
      blocks.Measure(false);
      state.PauseTiming();
      blocks.AwaitBlock();
      state.ResumeTiming();
    }
    Report(state, blocks, seconds);
  }
  std::filesystem::remove_all(folder);
}

void BM_DuplicateWhileBlocksRun(benchmark::State& state) {
  const auto seconds = static_cast<int32_t>(state.range(0));
  const TRateScope rate;
  TMusic music;
  AddWaveTrack(music, seconds);
  const TTrack& source = *music.Tracks->GetTrack(0);
  TBlockThread blocks(music);
  for (auto _ : state) {
    blocks.Measure(true);
    TTrack* copy = DuplicateTrack(music, source);
    blocks.Measure(false);
    state.PauseTiming();
    blocks.AwaitBlock();
    RemoveTrack(music, *copy);
    blocks.AwaitBlock();
    state.ResumeTiming();
  }
  Report(state, blocks, seconds);
}

BENCHMARK(BM_SaveWhileBlocksRun)->Arg(60)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
// A copy that takes microseconds would run for minutes of waits between the copies.
BENCHMARK(BM_DuplicateWhileBlocksRun)->Arg(60)->Arg(300)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
