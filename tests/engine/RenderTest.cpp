#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "common/Numeric.h"
#include "engine/Music.h"
#include "tests/engine/EngineFixtures.h"

namespace {

// Renders voices on a clip of the eight-frame sample (left 1000, -2000, ..., -8000;
// right -left / 2), driven through AddVoice.
class RenderTest : public testing::Test {
protected:
  RenderTest() {
    const TFrames frames = EightFrames();
    clip.Rate = 10000;
    clip.Frames = 8;
    clip.Data = CopyClipData(frames.data(), 8);
  }
  static int32_t Left(int32_t i) { return (i % 2 == 0 ? 1 : -1) * (i + 1) * 1000; }
  static int32_t Right(int32_t i) { return -Left(i) / 2; }

  void Add(int32_t step, int32_t amp, uint8_t loopMode = 0, int32_t loopStart = 0, int32_t loopEnd = 0,
           int32_t id = 1, int32_t duration = -1, int32_t sustain = 1, bool alwaysDecay = false,
           int32_t decay = 48, bool effects = false) {
    player.AddVoice(id, vkNote, 60, 60, step, duration, amp, amp, decay, alwaysDecay, loopMode, loopStart, loopEnd,
                    sustain, 1, &clip, effects);
  }
  // Left samples of the last render.
  std::vector<int32_t> LeftOut(int32_t frames) const {
    std::vector<int32_t> out;
    for (int32_t f = 0; f < frames; ++f) out.push_back(player.MixBuffer[static_cast<size_t>(f)][0]);
    return out;
  }
  const TVoice& Voice(int32_t i) const { return player.Voices[static_cast<size_t>(i)]; }
  void RenderBlocks(int32_t n) {
    for (int32_t i = 0; i < n; ++i) player.Render(100);
  }

  TWaveClip clip;
  TPlayer player;
};

TEST_F(RenderTest, StepsReadTheSampleInFixedPoint) {
  const struct {
    int32_t Step;
    std::vector<int32_t> Frames;  // sample frame of each output frame, -1 for silence
  } cases[] = {
      {2048, {0, 1, 2, 3, 4, 5, 6, 7, -1, -1}},
      {1024, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4}},
      {4096, {0, 2, 4, 6, -1, -1, -1, -1, -1, -1}},
      {3072, {0, 1, 3, 4, 6, 7, -1, -1, -1, -1}},
  };
  for (int32_t amp : {768, 128, 100}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "step " << c.Step << " amp " << amp);
      player.SilenceAll();
      Add(c.Step, amp);
      player.Render(10);
      for (int32_t f = 0; f < 10; ++f) {
        const int32_t i = c.Frames[static_cast<size_t>(f)];
        // div 768 truncates toward zero: -2000 x 128 div 768 = -333
        EXPECT_EQ(player.MixBuffer[static_cast<size_t>(f)][0], i < 0 ? 0 : Left(i) * amp / 768) << f;
        EXPECT_EQ(player.MixBuffer[static_cast<size_t>(f)][1], i < 0 ? 0 : Right(i) * amp / 768) << f;
      }
    }
  }
  // The voice ran out of its sample: silenced now, gone at the next render.
  EXPECT_EQ(Voice(0).AmpL, 0);
  player.Render(10);
  EXPECT_EQ(player.VoiceCount, 0);
}

TEST_F(RenderTest, OnePlayerClampAndNoVoices) {
  const TFrames loud = {30000, -30000, -20000, 20000};
  clip.Frames = 2;
  clip.Data = CopyClipData(loud.data(), 2);
  Add(2048, 768);
  Add(2048, 768);
  Add(2048, 300, 0, 0, 0, 2);
  player.Render(2);
  EXPECT_EQ(player.MixBuffer[0][0], 32767);
  EXPECT_EQ(player.MixBuffer[0][1], -32768);
  EXPECT_EQ(player.MixBuffer[1][0], -32768);  // -20000 x 2 - 7812
  EXPECT_EQ(player.MixBuffer[1][1], 32767);

  // Block amplitudes stay within 0 .. 65536, so that a sample times one fits in 32 bits.
  player.SilenceAll();
  Add(2048, 100000);
  Add(2048, -5);
  player.Render(1);
  EXPECT_EQ(Voice(0).BlockAmpL, MaxBlockAmp);
  EXPECT_EQ(player.VoiceCount, 1);  // the other fell silent at once
  EXPECT_EQ(player.MixBuffer[0][0], 32767);

  player.SilenceAll();
  for (auto& frame : player.MixBuffer) frame = {5, 5};
  player.Render(100);
  for (int32_t f = 0; f < 100; ++f) EXPECT_EQ(player.MixBuffer[static_cast<size_t>(f)][0], 0);
  EXPECT_EQ(player.MixBuffer[100][0], 5);  // beyond the block: untouched
}

TEST_F(RenderTest, DampedReleaseLosesAnEighthPerBlock) {
  Add(1, 128, 0, 0, 0, 1, -1, 0);
  player.NoteOff(1);
  player.Render(10);
  EXPECT_EQ(Voice(0).AmpL, 112);  // 128 - 1 = 127, 127 - 127 div 8
  player.Render(10);
  EXPECT_EQ(Voice(0).AmpL, 98);  // 111 - 13
  int32_t blocks = 2;
  while (player.VoiceCount > 0 && blocks < 100) {
    player.Render(10);
    ++blocks;
  }
  EXPECT_EQ(player.VoiceCount, 0);
  EXPECT_LT(blocks, 40);
}

TEST_F(RenderTest, HeldNoteWithAlwaysDecaySlowlyFades) {
  // 128 div 144 = 0, so only the slow decay of 1 per block acts: 128 blocks to silence.
  Add(1, 128, 0, 0, 0, 1, -1, 1, true);
  RenderBlocks(127);
  ASSERT_EQ(player.VoiceCount, 1);
  EXPECT_EQ(Voice(0).AmpL, 1);
  player.Render(100);
  EXPECT_EQ(player.VoiceCount, 0);

  // A looping note decays by amplitude div Decay; the slow decay runs every
  // Decay div 100 + 1 blocks.
  player.BlockCounter = 0;
  Add(1, 1000, lmAlways, 0, 8, 1, -1, 1, true, 250);
  player.Render(10);
  EXPECT_EQ(Voice(0).AmpL, 996);  // 1000 - 4, no slow decay at block 1
  RenderBlocks(2);
  EXPECT_EQ(Voice(0).AmpL, 989);  // 996 - 3 = 993; block 3: 993 - 1 = 992, 992 - 3
}

TEST_F(RenderTest, LoopWhileHeldThenPlayOnToTheEnd) {
  Add(2048, 768, lmWhileHeld, 2, 6);
  player.Render(10);
  const std::vector<int32_t> held = {Left(0), Left(1), Left(2), Left(3), Left(4),
                                     Left(5), Left(2), Left(3), Left(4), Left(5)};
  EXPECT_EQ(LeftOut(10), held);
  // Released, it plays on from frame 6 past the loop end to the sample's end.
  player.NoteOff(1);
  player.Render(4);
  const int32_t amp = Voice(0).BlockAmpL;
  EXPECT_EQ(amp, 752);  // rings on: 767 - 767 div 48
  EXPECT_EQ(LeftOut(4), (std::vector<int32_t>{Left(6) * amp / 768, Left(7) * amp / 768, 0, 0}));
  player.Render(1);
  EXPECT_EQ(player.VoiceCount, 0);
}

TEST_F(RenderTest, LoopPointsOutsideTheSampleStayInIt) {
  // A loop end beyond the sample loops at the sample's end.
  Add(2048, 768, lmAlways, 5, 99);
  player.Render(12);
  EXPECT_EQ(LeftOut(12), (std::vector<int32_t>{Left(0), Left(1), Left(2), Left(3), Left(4), Left(5), Left(6),
                                               Left(7), Left(5), Left(6), Left(7), Left(5)}));
  // A loop start at or past the end, or negative, silences the voice there.
  for (int32_t start : {8, 99, -3, 1 << 21}) {
    player.SilenceAll();
    Add(2048, 768, lmAlways, start, 4);
    player.Render(6);
    EXPECT_EQ(LeftOut(6), (std::vector<int32_t>{Left(0), Left(1), Left(2), Left(3), 0, 0})) << start;
    player.Render(1);
    EXPECT_EQ(player.VoiceCount, 0);
  }
  // A position that turned negative starts again at 0.
  player.SilenceAll();
  Add(2048, 768);
  player.Voices[0].Position = -5000;
  player.Render(1);
  EXPECT_EQ(LeftOut(1)[0], Left(0));
}

TEST_F(RenderTest, DurationReleasesAfterItsBlocks) {
  Add(1, 100, 0, 0, 0, 1, 300, 0);
  RenderBlocks(29);
  EXPECT_FALSE(Voice(0).Released);
  EXPECT_EQ(Voice(0).Duration, 10);
  player.Render(100);
  EXPECT_TRUE(Voice(0).Released);
  EXPECT_EQ(Voice(0).AmpL, 87);  // damped in the same block: 99 - 99 div 8
  player.Render(100);
  EXPECT_EQ(Voice(0).AmpL, 76);
}

TEST_F(RenderTest, RepeatTimingAndItsVoices) {
  player.Init(nullptr);
  player.Effects[fxRepeat].SetEnabled(true);
  Add(2, 100, lmAlways, 0, 8, 7, -1, 1, false, 48, true);
  RenderBlocks(35);
  EXPECT_EQ(player.VoiceCount, 1);
  player.Render(100);  // the 36th render: the counter passed 30 at the 31st, RepeatCount is 6
  ASSERT_EQ(player.VoiceCount, 2);
  const TVoice& r = Voice(1);
  EXPECT_EQ(r.Id, 7);
  EXPECT_FALSE(r.EffectsOn);
  EXPECT_EQ(r.Step, 2 + NearestInt32(std::sin(6 / 50.0) * -50));  // 2 - 6
  EXPECT_EQ(r.Step, -4);
  EXPECT_EQ(r.BlockStep, 1);
  EXPECT_EQ(r.AmpL, 100);
  EXPECT_EQ(r.LoopMode, lmAlways);
  RenderBlocks(5);
  EXPECT_EQ(player.VoiceCount, 2);
  player.Render(100);
  EXPECT_EQ(player.VoiceCount, 3);
  // Released, the repeats stop.
  player.NoteOff(7);
  RenderBlocks(12);
  EXPECT_EQ(player.VoiceCount, 3);
}

TEST_F(RenderTest, RepeatDroppingTheOldestKeepsThePassOnTheVoice) {
  player.Init(nullptr);
  TPlayerEffect& rep = player.Effects[fxRepeat];
  rep.SetEnabled(true);
  rep.SetDelay(0);
  rep.SetSpeed(5000);  // a repeat every block
  player.Effects[fxEcho].SetEnabled(true);
  for (int32_t id = 0; id < 127; ++id) Add(2048, 200, lmAlways, 0, 8, id);
  Add(2048, 200, lmAlways, 0, 8, 500, -1, 1, false, 48, true);
  player.Render(10);
  ASSERT_EQ(player.VoiceCount, 128);
  EXPECT_EQ(Voice(0).Id, 1);
  const TVoice& v = Voice(126);
  const TVoice& copy = Voice(127);
  ASSERT_EQ(v.Id, 500);
  ASSERT_EQ(copy.Id, 500);
  EXPECT_TRUE(v.EffectsOn);
  EXPECT_FALSE(copy.EffectsOn);
  // The echo acted on the voice that repeated, not on its copy.
  EXPECT_EQ(v.EchoBlocks, 1);
  EXPECT_EQ(v.EchoPhase, 200);
  EXPECT_EQ(v.BlockAmpL, 200 + 10 - 30);
  EXPECT_EQ(v.BlockAmpR, 200 + 10 + 30);
  EXPECT_EQ(copy.EchoPhase, 0);
  EXPECT_EQ(copy.BlockAmpL, 200);
  // The first voice of the list, when it repeats in a full list, is the one dropped.
  player.SilenceAll();
  Add(2048, 200, lmAlways, 0, 8, 600, -1, 1, false, 48, true);
  for (int32_t id = 1; id < 128; ++id) Add(2048, 200, lmAlways, 0, 8, id);
  player.Render(10);
  ASSERT_EQ(player.VoiceCount, 128);
  EXPECT_EQ(Voice(0).Id, 1);
  EXPECT_EQ(Voice(127).Id, 600);
  EXPECT_FALSE(Voice(127).EffectsOn);
}

TEST_F(RenderTest, GlideShakeAndEcho) {
  player.Init(nullptr);
  TPlayerEffect& glide = player.Effects[fxGlide];
  glide.SetEnabled(true);
  Add(2048, 200, lmAlways, 0, 8, 1, -1, 1, false, 48, true);
  TVoice& v = player.Voices[0];
  v.GlideStep = 2048;
  v.Step = 2734;  // five semitones up
  v.GlideIncrement = (2734 - 2048) * 750 / 8192;
  ASSERT_EQ(v.GlideIncrement, 62);
  player.Render(10);
  EXPECT_EQ(Voice(0).BlockStep, 2110);
  RenderBlocks(10);
  EXPECT_EQ(Voice(0).BlockStep, 2730);
  player.Render(10);
  EXPECT_EQ(Voice(0).BlockStep, 2734);  // arrived
  // A zero increment holds the old step.
  v.GlideStep = 2000;
  v.GlideIncrement = 0;
  player.Render(10);
  EXPECT_EQ(Voice(0).BlockStep, 2000);
  glide.SetEnabled(false);

  // Shake: from the 51st block, 30 x sin(0.3) = 8.87 steps up.
  player.SilenceAll();
  player.Effects[fxShake].SetEnabled(true);
  player.Effects[fxShake].SetDepth2(100);
  Add(2048, 200, lmAlways, 0, 8, 1, -1, 1, false, 48, true);
  RenderBlocks(50);
  EXPECT_EQ(Voice(0).BlockStep, 2048);
  player.Render(10);
  EXPECT_EQ(Voice(0).BlockStep, 2048 + 9 + 300 * 100 / 10000);
  // Released, shake goes on: it does not stop on release, but its counter stops.
  player.NoteOff(1);
  player.Render(10);
  EXPECT_EQ(Voice(0).ShakeBlocks, 51);
  EXPECT_EQ(Voice(0).ShakePhase, 600);
}

}  // namespace

namespace {

// The resampling of one block frame by frame, as plainly as it can be written: the batched
// loop of Render must give the same samples, positions and silences.
void PlainResample(std::vector<TVoice>& voices, int32_t frames, std::vector<int64_t>& acc) {
  acc.assign(2 * static_cast<size_t>(frames), 0);
  for (TVoice& v : voices) {
    for (int32_t f = 0; f < frames; ++f) {
      const TWaveClip* clip = v.Clip;
      if (!clip || !clip->Data) continue;
      int32_t i = v.Position / 2048;
      const bool loops = v.LoopMode == 2 || (v.LoopMode == 1 && !v.Released && !v.AlwaysDecay);
      const int32_t end = loops ? std::min(v.LoopEnd, clip->Frames) : clip->Frames;
      if (loops && i >= end) {
        v.Position = WrapMulInt32(v.LoopStart, 2048);
        i = v.LoopStart;
      }
      if (0 <= i && i < end) {
        acc[2 * static_cast<size_t>(f)] += (clip->Data[2 * static_cast<size_t>(i)] * v.BlockAmpL) / 768;
        acc[2 * static_cast<size_t>(f) + 1] += (clip->Data[2 * static_cast<size_t>(i) + 1] * v.BlockAmpR) / 768;
        v.Position = WrapAddInt32(v.Position, v.BlockStep);
      } else {
        v.AmpL = 0;
        v.AmpR = 0;
      }
    }
  }
}

TEST(RenderDifferential, BatchedResamplingMatchesThePlainLoop) {
  std::vector<int16_t> small(2 * 50);
  for (size_t i = 0; i < small.size(); ++i) small[i] = static_cast<int16_t>(i * 1311 - 30000);
  TWaveClip shortClip;
  shortClip.Frames = 50;
  shortClip.Data = CopyClipData(small.data(), 50);
  // Long enough for positions near 2^31, which wrap negative.
  constexpr int32_t LongFrames = (1 << 20) + 64;
  std::vector<int16_t> big(2 * static_cast<size_t>(LongFrames));
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<int16_t>(i % 4001 - 2000);
  TWaveClip longClip;
  longClip.Frames = LongFrames;
  longClip.Data = CopyClipData(big.data(), LongFrames);

  uint32_t seed = 7;
  auto next = [&seed](int32_t n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(n));
  };
  for (int32_t trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(trial);
    TPlayer player;
    const int32_t count = 1 + next(6);
    for (int32_t n = 0; n < count; ++n) {
      const bool wraps = next(8) == 0;
      const TWaveClip* clip = wraps ? &longClip : &shortClip;
      // A step near 2^31 lands just below 0 after the wrap, which reads sample 0.
      const int32_t step = !wraps ? 1 + next(9000) : next(3) == 0 ? INT32_MAX - next(1000) : 1 + next(1 << 22);
      const auto loopMode = static_cast<uint8_t>(next(3));
      const int32_t loopStart = next(70) - 10;
      const int32_t loopEnd = next(80) - 5;
      // Wave voices: no envelope, so that released ones keep their amplitudes.
      player.AddVoice(n, vkWave, 60, 60, step, -1, 1 + next(900), next(900), 48, false, loopMode, loopStart, loopEnd,
                      1, 1, clip, false);
      if (wraps) player.Voices[static_cast<size_t>(n)].Position = INT32_MAX - next(1 << 24);
      if (next(4) == 0) player.Voices[static_cast<size_t>(n)].Released = true;
    }
    for (int32_t block = 0; block < 4; ++block) {
      const int32_t frames = 1 + next(480);
      // The voice pass of voices without envelope or effects: block values and removals.
      std::vector<TVoice> expected;
      for (int32_t n = 0; n < player.VoiceCount; ++n) {
        TVoice v = player.Voices[static_cast<size_t>(n)];
        if (v.Position < 0) v.Position = 0;
        v.BlockStep = std::max(v.Step, 1);
        v.BlockAmpL = std::clamp(v.AmpL, 0, MaxBlockAmp);
        v.BlockAmpR = std::clamp(v.AmpR, 0, MaxBlockAmp);
        if (v.BlockAmpL != 0 || v.BlockAmpR != 0) expected.push_back(v);
      }
      std::vector<int64_t> acc;
      PlainResample(expected, frames, acc);
      player.Render(frames);
      ASSERT_EQ(player.VoiceCount, static_cast<int32_t>(expected.size()));
      for (int32_t f = 0; f < frames; ++f)
        for (size_t c = 0; c < 2; ++c)
          ASSERT_EQ(player.MixBuffer[static_cast<size_t>(f)][c],
                    std::clamp<int64_t>(acc[2 * static_cast<size_t>(f) + c], -32768, 32767))
              << "block " << block << " frame " << f;
      for (size_t n = 0; n < expected.size(); ++n) {
        ASSERT_EQ(player.Voices[n].Position, expected[n].Position) << n;
        ASSERT_EQ(player.Voices[n].AmpL, expected[n].AmpL) << n;
      }
    }
  }
}

}  // namespace
