// TMusic::Mix of a music of 16 tracks with 8 voices each, against the plain scalar
// mixing loop of 128 voices: the ratio per voice-frame, microseconds per block and the
// share of the 10 ms that a block lasts.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/engine/PlainLoop.h"
#include "engine/Music.h"

namespace {

constexpr int32_t MixTracks = 16;
constexpr int32_t VoicesPerTrack = 8;

// Held notes on the built-in sine looping over its whole length, so that no voice ends.
std::unique_ptr<TMusic> MakeMusic(bool effects) {
  auto music = std::make_unique<TMusic>();
  TInstrumentKey& key = music->Instruments->GetInstrument(0)->Keys[0];
  key.LoopMode = lmAlways;
  key.LoopStart = 0;
  key.LoopEnd = SineWaveFrames;
  while (music->Tracks->Count() < MixTracks) music->Tracks->Add(0);
  for (int32_t t = 0; t < MixTracks; ++t) {
    TPlayer& player = music->Tracks->GetTrack(t)->Player;
    for (int32_t fx : {fxShake, fxEcho}) player.Effects[static_cast<size_t>(fx)].SetEnabled(effects);
    for (int32_t v = 0; v < VoicesPerTrack; ++v)
      player.NoteOn(v, (t * 5 + v * 3) % 24, 4, 300, -1, 0, 0, 128, 0, 0, 0, 0, 1, 1, 0, effects);
  }
  return music;
}

void BM_MixOverPlainLoop(benchmark::State& state) {
  const auto rate = static_cast<uint16_t>(state.range(0));
  const bool effects = state.range(1) != 0;
  const uint16_t oldRate = SampleRate;
  SampleRate = rate;
  const std::unique_ptr<TMusic> music = MakeMusic(effects);
  const int32_t frames = rate / 100;
  static const TBenchVoices voices(48000, MixTracks * VoicesPerTrack, 768);
  TPlainLoop plain(voices);
  TRingBlock block{};
  TimeAgainstPlainLoop(state, plain, double{MixTracks * VoicesPerTrack} * frames, [&] {
    music->Mix(block.data(), frames);
    benchmark::DoNotOptimize(block);
  });
  state.counters["budget %"] = state.counters["us/block"] / 10000.0 * 100.0;
  // Still sounding at the end: every block mixed all of them.
  int32_t sounding = 0;
  for (int32_t t = 0; t < MixTracks; ++t) sounding += music->Tracks->GetTrack(t)->Player.VoiceCount;
  state.counters["voices"] = sounding;
  SampleRate = oldRate;
}

BENCHMARK(BM_MixOverPlainLoop)
    ->ArgNames({"rate", "effects"})
    ->ArgsProduct({{10000, 44100, 48000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
