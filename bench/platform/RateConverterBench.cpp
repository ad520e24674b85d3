// The default device's conversion between the music's rate and the device's, one direction,
// as the real-time callback runs it: a period of 256 frames of the device at a time, 16-bit
// stereo on the music's side. core_share is the share of one core it takes (seconds of CPU a
// second of sound); delay_ms what it adds on the way (output: between a key and the sound).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "platform/RateConverter.h"

namespace {

constexpr size_t Period = 256;

// The music's side: a sine to play, or what is taken, and the frames moved.
struct TMusicSide {
  std::vector<int16_t> Sine;  // stereo, a second of it
  size_t Frames = 0;

  explicit TMusicSide(uint32_t rate) : Sine(2 * size_t{rate}) {
    for (size_t n = 0; n < rate; ++n)
      Sine[2 * n] = Sine[2 * n + 1] = static_cast<int16_t>(
          std::nearbyint(16000 * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(n) / rate)));
  }

  static void Fill(void* user, uint8_t* data, size_t bytes) {
    auto& side = *static_cast<TMusicSide*>(user);
    const size_t second = side.Sine.size() / 2;
    for (size_t i = 0; i < bytes / 4; ++i, ++side.Frames) std::memcpy(data + 4 * i, &side.Sine[2 * (side.Frames % second)], 4);
  }
  static void Take(void* user, uint8_t*, size_t bytes) { static_cast<TMusicSide*>(user)->Frames += bytes / 4; }
};

// The converter's output is in time with its input: what it adds is the music's frames it
// holds, those an output takes before their time, those an input gives after it. In ms, the
// mean over a second once it runs.
double DelayMs(TRateConverter& converter, TWaveDirection direction, uint32_t music, uint32_t device,
               const std::vector<float>& input) {
  converter.Reset();
  TMusicSide side(music);
  std::vector<float> frames(input);
  double held = 0;
  size_t periods = 0;
  for (size_t at = 0; at < 2 * size_t{device}; at += Period) {
    if (direction == wdOutput) converter.Play(frames.data(), Period, TMusicSide::Fill, &side);
    else converter.Record(frames.data(), Period, TMusicSide::Take, &side);
    const double due = static_cast<double>(at + Period) * music / device;
    if (at < device) continue;
    held += direction == wdOutput ? static_cast<double>(side.Frames) - due : due - static_cast<double>(side.Frames);
    ++periods;
  }
  return 1000.0 * held / static_cast<double>(periods) / music;
}

void BM_RateConversion(benchmark::State& state) {
  const auto direction = static_cast<TWaveDirection>(state.range(0));
  const auto from = static_cast<uint32_t>(state.range(1)), to = static_cast<uint32_t>(state.range(2));
  const uint32_t music = direction == wdOutput ? from : to, device = direction == wdOutput ? to : from;
  std::string error;
  const std::unique_ptr<TRateConverter> converter = TRateConverter::Make(direction, MakeWaveFormat(2, music, 16), device, error);
  if (!converter) {
    state.SkipWithError(error.c_str());
    return;
  }
  TMusicSide side(music);
  std::vector<float> frames(2 * Period);
  for (size_t i = 0; i < Period; ++i)
    frames[2 * i] = frames[2 * i + 1] = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 440 * i / device));
  for (auto _ : state) {
    if (direction == wdOutput) converter->Play(frames.data(), Period, TMusicSide::Fill, &side);
    else converter->Record(frames.data(), Period, TMusicSide::Take, &side);
    benchmark::DoNotOptimize(frames.data());
  }
  state.counters["core_share"] = benchmark::Counter(static_cast<double>(Period) / device,
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
  state.counters["delay_ms"] = DelayMs(*converter, direction, music, device, frames);
  state.SetLabel(std::string(direction == wdOutput ? "output " : "input ") + std::to_string(from) + " Hz to " +
                 std::to_string(to) + " Hz, stereo");
}

BENCHMARK(BM_RateConversion)
    ->Args({wdOutput, 10000, 48000})
    ->Args({wdOutput, 44000, 48000})
    ->Args({wdOutput, 48000, 44100})
    ->Args({wdInput, 48000, 10000})
    ->Args({wdInput, 48000, 44000})
    ->Args({wdInput, 44100, 48000});

}  // namespace
