// TTracks::RecordInput for every 10 ms block of a 3-minute recording at 48000 Hz, against a
// plain memcpy-append of the same blocks into a buffer that holds the whole recording:
// the median, mean and largest time of one block, and the bytes the recording copied beside
// those that copying the whole clip at every block would move.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/Samples.h"
#include "engine/Music.h"

namespace {

constexpr uint16_t Rate = 48000;
constexpr int32_t Frames = Rate / 100;
constexpr int32_t Blocks = 3 * 60 * 100;
constexpr size_t BlockBytes = static_cast<size_t>(Frames) * BytesPerFrame;

using TClock = std::chrono::steady_clock;

double Micros(TClock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

std::vector<int16_t> Noise() {
  std::vector<int16_t> block(static_cast<size_t>(Frames) * 2);
  uint32_t seed = 99;
  for (int16_t& s : block) {
    seed = seed * 1664525u + 1013904223u;
    s = static_cast<int16_t>(seed >> 16);
  }
  return block;
}

void BM_RecordInput(benchmark::State& state) {
  const uint16_t oldRate = SampleRate;
  const int32_t oldFrames = FramesPerBlock;
  SampleRate = Rate;
  FramesPerBlock = Frames;
  {
    TMusic music;
    TTracks& tracks = *music.Tracks;
    TTrack& wave = *tracks.GetTrack(0);
    wave.Kind = tkWave;
    wave.RecordArmed = true;
    const std::vector<int16_t> block = Noise();
    std::vector<double> record;
    std::vector<double> plain;
    int64_t copied = 0;
    int64_t recorded = 0;
    int64_t wholeClips = 0;  // what copying the whole clip at every block would move
    for (auto _ : state) {
      state.PauseTiming();
      wave.ClearEvents();
      tracks.Position = 0;
      music.Record();
      // The yardstick appends into fresh memory, as a new clip does.
      auto whole = std::make_unique_for_overwrite<uint8_t[]>(BlockBytes * Blocks);
      state.ResumeTiming();
      const TWaveClip* lastClip = nullptr;
      const int16_t* lastData = nullptr;
      for (int32_t b = 0; b < Blocks; ++b) {
        const auto t0 = TClock::now();
        tracks.RecordInput(evWave, block.data(), Frames, 128);
        const auto t1 = TClock::now();
        std::memcpy(whole.get() + static_cast<size_t>(b) * BlockBytes, block.data(), BlockBytes);
        benchmark::ClobberMemory();
        const auto t2 = TClock::now();
        record.push_back(Micros(t1 - t0));
        plain.push_back(Micros(t2 - t1));
        // The block, and the clip's frames before it when its data moved.
        const TWaveClip& clip = *wave.GetEvent(wave.EventCount() - 1)->Clip;
        copied += static_cast<int64_t>(BlockBytes);
        if (&clip == lastClip && clip.Data.get() != lastData)
          copied += (int64_t{clip.Frames} - Frames) * BytesPerFrame;
        lastClip = &clip;
        lastData = clip.Data.get();
        recorded += static_cast<int64_t>(BlockBytes);
        wholeClips += int64_t{clip.Frames} * BytesPerFrame;
        tracks.Position += 10;
      }
      benchmark::DoNotOptimize(whole.get());
    }
    const double recordMedian = Median(record);
    const double plainMedian = Median(plain);
    state.counters["median us"] = recordMedian;
    state.counters["max us"] = Largest(record);
    state.counters["mean / memcpy mean"] = Mean(record) / Mean(plain);
    state.counters["memcpy median us"] = plainMedian;
    state.counters["memcpy max us"] = Largest(plain);
    state.counters["median / memcpy"] = recordMedian / plainMedian;
    state.counters["max / memcpy max"] = Largest(record) / Largest(plain);
    const auto runs = static_cast<double>(state.iterations());
    state.counters["MB copied"] = static_cast<double>(copied) / runs / 1e6;
    state.counters["copied / recorded"] = static_cast<double>(copied) / static_cast<double>(recorded);
    state.counters["MB whole-clip copies"] = static_cast<double>(wholeClips) / runs / 1e6;
  }
  SampleRate = oldRate;
  FramesPerBlock = oldFrames;
}

BENCHMARK(BM_RecordInput)->Unit(benchmark::kMillisecond);

}  // namespace
