// TPlayer::Render of 128 voices against the plain scalar mixing loop of the same voices.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include "bench/engine/PlainLoop.h"
#include "engine/Player.h"
#include "engine/RenderKernels.h"

namespace {

constexpr int32_t Voices = 128;
constexpr int32_t MaxAmp = 768;

const TBenchVoices& VoicesOn(int32_t sampleFrames) {
  static std::map<int32_t, std::unique_ptr<TBenchVoices>> sets;
  auto& set = sets[sampleFrames];
  if (!set) set = std::make_unique<TBenchVoices>(sampleFrames, Voices, MaxAmp);
  return *set;
}

// Repeat, glide, shake and echo on every voice. The repeats fall silent at once and
// leave in the same pass; with half the voices a full list never drops the oldest, so
// the voices keep their effects and their count.
void EnableEffects(TPlayer& player) {
  for (int32_t fx : {fxRepeat, fxGlide, fxShake, fxEcho}) {
    TPlayerEffect& e = player.Effects[static_cast<size_t>(fx)];
    e.SetEnabled(true);
    e.SetDelay(0);
  }
  player.Effects[fxRepeat].SetDepth2(-100000);
  for (int32_t v = 0; v < player.VoiceCount; ++v) {
    TVoice& voice = player.Voices[static_cast<size_t>(v)];
    voice.EffectsOn = true;
    voice.GlideStep = voice.Step / 2;
    voice.GlideIncrement = 1;
  }
}

void BM_RenderOverPlainLoop(benchmark::State& state) {
  const TBenchVoices& voices = VoicesOn(static_cast<int32_t>(state.range(0)));
  const bool effects = state.range(1) != 0;
  const auto path = static_cast<TRenderPath>(state.range(2));
  if (!SetRenderPath(path)) {
    state.SkipWithError("this processor cannot run the path");
    return;
  }
  static TPlayer player;
  voices.Fill(player);
  if (effects) {
    player.VoiceCount = Voices / 2;
    EnableEffects(player);
  }
  TPlainLoop plain(voices);
  TimeAgainstPlainLoop(state, plain, static_cast<double>(player.VoiceCount) * PlainBlockFrames, [] {
    player.Render(PlainBlockFrames);
    benchmark::DoNotOptimize(player.MixBuffer);
  });
  state.counters["voices"] = player.VoiceCount;
  SetRenderPath(BestRenderPath());
}

BENCHMARK(BM_RenderOverPlainLoop)
    ->ArgNames({"sample", "effects", "path"})
    ->ArgsProduct({{48000, 960000}, {0, 1}, {rpAvx2, rpSse2, rpPlain}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
