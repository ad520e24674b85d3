// TPlayer::Render against a plain loop that only resamples and accumulates the same voices.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "engine/Instrument.h"
#include "engine/Player.h"
#include "engine/WaveClip.h"

namespace {

constexpr int32_t SampleFrames = 65536;
// The reference sums as Render does.
using TSum = int64_t;

const TWaveClip& Sample() {
  static const TWaveClip clip = [] {
    std::vector<int16_t> frames(2 * SampleFrames);
    uint32_t seed = 12345;
    for (int16_t& s : frames) {
      seed = seed * 1664525u + 1013904223u;
      s = static_cast<int16_t>(seed >> 16);
    }
    TWaveClip c;
    c.Rate = 10000;
    c.Frames = SampleFrames;
    c.Data = CopyClipData(frames.data(), SampleFrames);
    return c;
  }();
  return clip;
}

// voices held notes looping over the whole sample, each starting at its own place.
void Fill(TPlayer& player, int32_t voices, int32_t step, bool effects) {
  player.Init(nullptr);
  for (int32_t fx : {fxGlide, fxShake, fxEcho}) player.Effects[static_cast<size_t>(fx)].SetEnabled(effects);
  for (int32_t v = 0; v < voices; ++v) {
    player.AddVoice(v, vkNote, 60, 60, step, -1, 200, 180, 48, false, lmAlways, 0, SampleFrames, 1, 1, &Sample(),
                    effects);
    player.Voices[static_cast<size_t>(v)].Position = (v * 977 % SampleFrames) * PitchOne;
  }
}

using TClock = std::chrono::steady_clock;

// Nanoseconds per voice-frame, and how many voices one core renders in the 10 ms that a
// block lasts, from the time of a number of blocks.
void SetCounters(benchmark::State& state, TClock::duration elapsed, double blocks, int32_t voices, int32_t frames) {
  const double ns = std::chrono::duration<double, std::nano>(elapsed).count();
  const double nsPerVoiceFrame = ns / (blocks * voices * frames);
  state.counters["ns/voice-frame"] = nsPerVoiceFrame;
  state.counters["voices/block/core"] = 1e7 / (nsPerVoiceFrame * frames);
}

void BM_Render(benchmark::State& state) {
  const auto voices = static_cast<int32_t>(state.range(0));
  const auto step = static_cast<int32_t>(state.range(1));
  const bool effects = state.range(2) != 0;
  const int32_t frames = static_cast<int32_t>(state.range(3)) / 100;
  static TPlayer player;
  Fill(player, voices, step, effects);
  const auto start = TClock::now();
  for (auto _ : state) {
    player.Render(frames);
    benchmark::DoNotOptimize(player.MixBuffer);
  }
  SetCounters(state, TClock::now() - start, static_cast<double>(state.iterations()), voices, frames);
}

// Resampling and accumulation only: no envelope, effects, loops checked per frame or limits.
void ReferenceBlock(TPlayer& player, int32_t frames, int32_t step, TSum* acc) {
  const int16_t* data = Sample().Data.get();
  const int64_t end = int64_t{SampleFrames} * PitchOne;
  for (int32_t i = 0; i < 2 * frames; ++i) acc[i] = 0;
  for (int32_t n = 0; n < player.VoiceCount; ++n) {
    TVoice& v = player.Voices[static_cast<size_t>(n)];
    if (v.Position + int64_t{frames} * step >= end) v.Position = 0;
    auto pos = static_cast<uint32_t>(v.Position);
    for (int32_t f = 0; f < frames; ++f) {
      const int16_t* s = data + 2 * (pos / 2048u);
      acc[2 * f] += (s[0] * v.AmpL) / FullScaleAmp;
      acc[2 * f + 1] += (s[1] * v.AmpR) / FullScaleAmp;
      pos += static_cast<uint32_t>(step);
    }
    v.Position = static_cast<int32_t>(pos);
  }
  benchmark::DoNotOptimize(acc);
  benchmark::ClobberMemory();
}

void BM_Reference(benchmark::State& state) {
  const auto voices = static_cast<int32_t>(state.range(0));
  const auto step = static_cast<int32_t>(state.range(1));
  const int32_t frames = static_cast<int32_t>(state.range(3)) / 100;
  static TPlayer player;
  Fill(player, voices, step, false);
  TSum acc[2 * MaxFramesPerBlock]{};
  const auto start = TClock::now();
  for (auto _ : state) ReferenceBlock(player, frames, step, acc);
  SetCounters(state, TClock::now() - start, static_cast<double>(state.iterations()), voices, frames);
}

// Render without effects and the reference in alternating batches, so that both meet the
// same load of the machine; "ratio" is Render's time over the reference's.
void BM_RenderOverReference(benchmark::State& state) {
  const auto voices = static_cast<int32_t>(state.range(0));
  const auto step = static_cast<int32_t>(state.range(1));
  const int32_t frames = static_cast<int32_t>(state.range(3)) / 100;
  static TPlayer rendered;
  static TPlayer reference;
  Fill(rendered, voices, step, false);
  Fill(reference, voices, step, false);
  TSum acc[2 * MaxFramesPerBlock]{};
  constexpr int32_t Batch = 16;
  TClock::duration renderTime{};
  TClock::duration referenceTime{};
  for (auto _ : state) {
    const auto t0 = TClock::now();
    for (int32_t i = 0; i < Batch; ++i) {
      rendered.Render(frames);
      benchmark::DoNotOptimize(rendered.MixBuffer);
    }
    const auto t1 = TClock::now();
    for (int32_t i = 0; i < Batch; ++i) ReferenceBlock(reference, frames, step, acc);
    const auto t2 = TClock::now();
    renderTime += t1 - t0;
    referenceTime += t2 - t1;
  }
  const double blocks = static_cast<double>(state.iterations()) * Batch;
  const auto nsPerVoiceFrame = [&](TClock::duration d) {
    return std::chrono::duration<double, std::nano>(d).count() / (blocks * voices * frames);
  };
  state.counters["ratio"] = static_cast<double>(renderTime.count()) / static_cast<double>(referenceTime.count());
  state.counters["render ns/voice-frame"] = nsPerVoiceFrame(renderTime);
  state.counters["reference ns/voice-frame"] = nsPerVoiceFrame(referenceTime);
}

void Configurations(benchmark::internal::Benchmark* b, bool withEffects) {
  b->ArgNames({"voices", "step", "effects", "rate"});
  for (int64_t voices : {1, 16, 128})
    for (int64_t step : {PitchOne / 2, PitchOne, PitchOne * 4})
      for (int64_t effects : withEffects ? std::vector<int64_t>{0, 1} : std::vector<int64_t>{0})
        for (int64_t rate : {10000, 48000}) b->Args({voices, step, effects, rate});
  b->Unit(benchmark::kNanosecond);
}

BENCHMARK(BM_Render)->Apply([](benchmark::internal::Benchmark* b) { Configurations(b, true); });
BENCHMARK(BM_Reference)->Apply([](benchmark::internal::Benchmark* b) { Configurations(b, false); });
BENCHMARK(BM_RenderOverReference)->Apply([](benchmark::internal::Benchmark* b) { Configurations(b, false); });

}  // namespace


