// The yardstick of the render benchmarks: the plainest scalar mixing loop over a set of
// voices, and the timing of it against the engine in alternating batches of one run.
#pragma once

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <random>
#include <vector>

#include "engine/Instrument.h"
#include "engine/Player.h"
#include "engine/WaveClip.h"

inline constexpr int32_t PlainBlockFrames = 480;

// Voices on one stereo sample of random 14-bit values: steps 1024..4095, starts spread
// over the sample, amplitudes 1..maxAmp.
struct TBenchVoices {
  TBenchVoices(int32_t sampleFrames, int32_t voices, int32_t maxAmp) : Frames(sampleFrames) {
    std::mt19937 random(20240611u);
    std::uniform_int_distribution<int32_t> sample(-8192, 8191);
    std::uniform_int_distribution<int32_t> step(1024, 4095);
    std::uniform_int_distribution<int32_t> amp(1, maxAmp);
    std::vector<int16_t> data(2 * static_cast<size_t>(sampleFrames));
    for (int16_t& s : data) s = static_cast<int16_t>(sample(random));
    Clip.Rate = 48000;
    Clip.Frames = sampleFrames;
    Clip.Data = CopyClipData(data.data(), sampleFrames);
    for (int32_t v = 0; v < voices; ++v) {
      Pos.push_back(static_cast<uint32_t>(int64_t{sampleFrames} * v / voices * PitchOne));
      Step.push_back(static_cast<uint32_t>(step(random)));
      AmpL.push_back(amp(random));
      AmpR.push_back(amp(random));
    }
  }

  // Held notes looping over the whole sample, as the plain loop plays them.
  void Fill(TPlayer& player) const {
    player.Init(nullptr);
    for (size_t v = 0; v < Pos.size(); ++v) {
      player.AddVoice(static_cast<int32_t>(v), vkNote, 60, 60, static_cast<int32_t>(Step[v]), -1, AmpL[v], AmpR[v],
                      48, false, lmAlways, 0, Frames, 1, 1, &Clip, false);
      player.Voices[v].Position = static_cast<int32_t>(Pos[v]);
    }
  }

  int32_t Frames = 0;
  TWaveClip Clip;
  std::vector<uint32_t> Pos;
  std::vector<uint32_t> Step;
  std::vector<int32_t> AmpL;
  std::vector<int32_t> AmpR;
};

// Per voice and frame: the sample frame at pos >> 11 (back to 0 at the sample's end), each
// channel times its volume added to a 32-bit accumulator, pos += step. No division, no
// clamp, no envelope: what any mixer of these voices has to do at the least.
class TPlainLoop {
public:
  explicit TPlainLoop(const TBenchVoices& voices) : FVoices(voices), FPos(voices.Pos) {}

  void Block() {
    const int16_t* data = FVoices.Clip.Data.get();
    const auto frames = static_cast<uint32_t>(FVoices.Frames);
    int32_t* acc = FAcc.data();
    for (int32_t i = 0; i < 2 * PlainBlockFrames; ++i) acc[i] = 0;
    for (size_t v = 0; v < FPos.size(); ++v) {
      uint32_t pos = FPos[v];
      const uint32_t step = FVoices.Step[v];
      const int32_t volL = FVoices.AmpL[v];
      const int32_t volR = FVoices.AmpR[v];
      for (int32_t i = 0; i < PlainBlockFrames; ++i) {
        uint32_t idx = pos >> 11;
        if (idx >= frames) {
          pos = 0;
          idx = 0;
        }
        acc[2 * i] += data[2 * idx] * volL;
        acc[2 * i + 1] += data[2 * idx + 1] * volR;
        pos += step;
      }
      FPos[v] = pos;
    }
    benchmark::DoNotOptimize(acc);
    benchmark::ClobberMemory();
  }

  double VoiceFramesPerBlock() const { return static_cast<double>(FPos.size()) * PlainBlockFrames; }

private:
  const TBenchVoices& FVoices;
  std::vector<uint32_t> FPos;
  std::array<int32_t, 2 * PlainBlockFrames> FAcc{};
};

// Runs a block of the measured code and a block of the plain loop in alternating batches,
// so that both meet the same load of the machine. "ratio" is the measured time per
// voice-frame over the plain loop's.
template <class F>
void TimeAgainstPlainLoop(benchmark::State& state, TPlainLoop& plain, double voiceFramesPerBlock, F block) {
  using TClock = std::chrono::steady_clock;
  constexpr int32_t Batch = 8;
  TClock::duration measured{};
  TClock::duration yardstick{};
  for (auto _ : state) {
    const auto t0 = TClock::now();
    for (int32_t i = 0; i < Batch; ++i) block();
    const auto t1 = TClock::now();
    for (int32_t i = 0; i < Batch; ++i) plain.Block();
    const auto t2 = TClock::now();
    measured += t1 - t0;
    yardstick += t2 - t1;
  }
  const double blocks = static_cast<double>(state.iterations()) * Batch;
  const auto ns = [](TClock::duration d) { return std::chrono::duration<double, std::nano>(d).count(); };
  const double perVoiceFrame = ns(measured) / (blocks * voiceFramesPerBlock);
  const double plainPerVoiceFrame = ns(yardstick) / (blocks * plain.VoiceFramesPerBlock());
  state.counters["ratio"] = perVoiceFrame / plainPerVoiceFrame;
  state.counters["ns/voice-frame"] = perVoiceFrame;
  state.counters["plain ns/voice-frame"] = plainPerVoiceFrame;
  state.counters["us/block"] = ns(measured) / blocks / 1000.0;
}
