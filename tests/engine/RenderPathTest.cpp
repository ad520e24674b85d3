// The vector paths of the render against the plain one: every sample, every voice the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/Numeric.h"
#include "engine/Instrument.h"
#include "engine/Player.h"
#include "engine/RenderKernels.h"
#include "engine/WaveClip.h"

namespace {

// The path in use before the test, back in use after it.
class TPathGuard {
public:
  TPathGuard() : FPath(RenderPath()) {}
  // The destructor puts back the path read at construction, so a test that switches paths, even
  // one that returns early on a failed ASSERT, leaves later tests on the path it started with.
  // Copying is deleted so that only one restore happens.
  ~TPathGuard() { SetRenderPath(FPath); }
  TPathGuard(const TPathGuard&) = delete;
  TPathGuard& operator=(const TPathGuard&) = delete;

private:
  TRenderPath FPath;
};

// Every path this processor runs, the plain one first.
std::vector<TRenderPath> RunnablePaths() {
  // A successful SetRenderPath switches the render to that path, so probing each path here would
  // otherwise leave the last one that runs in use.
  const TPathGuard guard;
  std::vector<TRenderPath> paths;
  for (TRenderPath p : {rpPlain, rpSse2, rpAvx2})
    if (SetRenderPath(p)) paths.push_back(p);
  return paths;
}

// Switches the global path and returns the kernel table in use afterwards. The EXPECT records a
// failure if this processor refuses the path.
const TRenderKernels& KernelsOf(TRenderPath path) {
  EXPECT_TRUE(SetRenderPath(path));
  return RenderKernels();
}

// Samples are interleaved left and right, so a frame is two samples: 4 samples make 2 frames.
TWaveClip MakeClip(const std::vector<int16_t>& samples) {
  TWaveClip clip;
  clip.Rate = 10000;
  clip.Frames = static_cast<int32_t>(samples.size() / 2);
  clip.Data = CopyClipData(samples.data(), clip.Frames);
  return clip;
}

TEST(RenderPath, TheBestPathRunsAndOthersAreRefused) {
  const TPathGuard guard;
  EXPECT_TRUE(SetRenderPath(rpPlain));
  EXPECT_EQ(RenderPath(), rpPlain);
  EXPECT_TRUE(SetRenderPath(BestRenderPath()));
  EXPECT_EQ(RenderPath(), BestRenderPath());
  // 7 names no path, so it is refused and the path set on the line before stays in use.
  EXPECT_FALSE(SetRenderPath(static_cast<TRenderPath>(7)));
  EXPECT_EQ(RenderPath(), BestRenderPath());
#if defined(__x86_64__)
  EXPECT_NE(BestRenderPath(), rpPlain);
#endif
}

// Run with TARNAVELLE_RENDER_PATH set (tests/engine/CMakeLists.txt), the render starts on
// that path; every test that changes the path puts it back.
TEST(RenderPath, TheEnvironmentChoosesThePath) {
  const char* chosen = std::getenv("TARNAVELLE_RENDER_PATH");
  if (!chosen) GTEST_SKIP() << "TARNAVELLE_RENDER_PATH is not set";
  const std::string name = chosen;
  // An unset variable skips the test. A name outside the three known ones expects the best path.
  const TRenderPath named = name == "plain"  ? rpPlain
                            : name == "sse2" ? rpSse2
                            : name == "avx2" ? rpAvx2
                                             : BestRenderPath();
  const TRenderPath started = RenderPath();
  bool runs = false;
  {
    // Probing whether the named path runs switches to it. This inner guard restores the starting
    // path as soon as the probe is done.
    const TPathGuard guard;
    runs = SetRenderPath(named);
  }
  // A name the processor cannot run, or none known, leaves the best path.
  EXPECT_EQ(started, runs ? named : BestRenderPath());
}

// Every 16-bit sample times amplitudes at and around each bound of the vector arithmetic,
// and at random, div 768: each path gives the truncated quotient, adds it to what the sums
// held and leaves the sums past the run as they were.
TEST(RenderPath, EverySampleTimesTheAmplitudesDividesExactly) {
  std::vector<int16_t> samples;
  // Each v is paired with -1 - v, its bitwise complement, so all 65536 values appear in both
  // channels across 65536 frames.
  for (int32_t v = -32768; v <= 32767; ++v) {
    samples.push_back(static_cast<int16_t>(v));
    samples.push_back(static_cast<int16_t>(-1 - v));
  }
  const TWaveClip clip = MakeClip(samples);
  std::vector<std::pair<int32_t, int32_t>> amps;
  for (int32_t a : {0, 1, 2, 3, 255, 256, 257, 390, 391, 767, 768, 769, 8191, 32766, 32767, 32768, 32769, 65532,
                    65533, 65534, 65535, 65536})
    amps.emplace_back(a, a);
  std::mt19937 random(26);
  std::uniform_int_distribution<int32_t> anyAmp(0, MaxBlockAmp);
  // Seed 26 is fixed, so a failing pair repeats from run to run. The two channels are drawn
  // independently.
  for (int32_t i = 0; i < 24; ++i) amps.emplace_back(anyAmp(random), anyAmp(random));
  // One channel in a lower range than the other.
  amps.emplace_back(200, 300);
  amps.emplace_back(40000, 17);

  const TPathGuard guard;
  for (TRenderPath path : RunnablePaths()) {
    const TRenderKernels& kernels = KernelsOf(path);
    for (const auto& [ampL, ampR] : amps) {
      SCOPED_TRACE(testing::Message() << "path " << path << " amps " << ampL << ", " << ampR);
      // The sums span the full stride, not just the run, so writes past frame n can be caught.
      std::vector<int32_t> left(RenderSumStride);
      std::vector<int32_t> right(RenderSumStride);
      int32_t n = 0;
      for (int32_t start = 0, chunk = 0; start < clip.Frames; start += n, ++chunk) {
        // Run lengths step down from MaxFramesPerBlock by 0 to 7 as chunk cycles through 8. This
        // varies where each run starts in the clip. The last run is cut to the frames that are
        // left.
        n = std::min(MaxFramesPerBlock - chunk % 8, clip.Frames - start);
        // The sums are refilled before every run with a value that differs at each index. An add
        // at the wrong index, or a write past n, then shows up.
        for (int32_t k = 0; k < RenderSumStride; ++k) {
          left[static_cast<size_t>(k)] = k - 1000;
          right[static_cast<size_t>(k)] = 1000 - k;
        }
        // Positions are fixed point, a frame index times PitchOne. A step of PitchOne reads one
        // frame per output frame.
        kernels.Accumulate(clip.Data.get(), static_cast<uint32_t>(start) * PitchOne, PitchOne, ampL, ampR,
                           left.data(), right.data(), n);
        for (int32_t k = 0; k < RenderSumStride; ++k) {
          int32_t addL = 0;
          int32_t addR = 0;
          if (k < n) {
            const size_t i = 2 * static_cast<size_t>(start + k);
            // Integer division truncates toward zero. For example, -32768 x 65536 = -2^31 still
            // fits in int32, and dividing it by 768 gives -2796202.
            addL = samples[i] * ampL / 768;
            addR = samples[i + 1] * ampR / 768;
          }
          ASSERT_EQ(left[static_cast<size_t>(k)], k - 1000 + addL) << "frame " << start + k;
          ASSERT_EQ(right[static_cast<size_t>(k)], 1000 - k + addR) << "frame " << start + k;
        }
      }
    }
  }
}

// Runs of every length at steps up and down, from anywhere in a sample of random frames:
// the vector kernels read the same frames as the plain one.
TEST(RenderPath, RunsReadTheSameFrames) {
  std::mt19937 random(2026);
  std::vector<int16_t> samples(2 * 20000);
  for (int16_t& s : samples) s = static_cast<int16_t>(random());
  const TWaveClip clip = MakeClip(samples);
  const TPathGuard guard;
  const std::vector<TRenderPath> paths = RunnablePaths();
  const TRenderKernels plain = KernelsOf(rpPlain);
  for (int32_t trial = 0; trial < 400; ++trial) {
    const int32_t n = 1 + static_cast<int32_t>(random() % MaxFramesPerBlock);
    // One trial in four draws a step from 1 to 64. The rest draw up to 16 x PitchOne, skipping up
    // to 16 frames per output frame.
    const uint32_t step = trial % 4 == 0 ? 1 + random() % 64 : 1 + random() % (16 * PitchOne);
    // The last frame of the run lies in the sample.
    const uint64_t span = uint64_t{step} * static_cast<uint32_t>(n - 1);
    const uint64_t room = uint64_t{static_cast<uint32_t>(clip.Frames)} * PitchOne;
    if (span >= room) continue;
    const auto pos = static_cast<uint32_t>(random() % (room - span));
    const auto ampL = static_cast<int32_t>(random() % (MaxBlockAmp + 1));
    const auto ampR = static_cast<int32_t>(random() % 1000);
    // Both buffers are prefilled over the whole stride, so comparing whole vectors also checks
    // that frames past n are untouched.
    std::vector<int32_t> wantL(RenderSumStride, 7), wantR(RenderSumStride, -7);
    plain.Accumulate(clip.Data.get(), pos, step, ampL, ampR, wantL.data(), wantR.data(), n);
    for (TRenderPath path : paths) {
      std::vector<int32_t> left(RenderSumStride, 7), right(RenderSumStride, -7);
      KernelsOf(path).Accumulate(clip.Data.get(), pos, step, ampL, ampR, left.data(), right.data(), n);
      ASSERT_EQ(left, wantL) << "path " << path << " trial " << trial;
      ASSERT_EQ(right, wantR) << "path " << path << " trial " << trial;
    }
  }
}

TEST(RenderPath, SumsClampAlike) {
  std::vector<int32_t> left, right;
  // The values sit at and beyond the int16 bounds and at the int32 extremes. Each v gets three
  // right-channel partners, and none of those expressions overflows.
  for (int32_t v : {0, 1, -1, 32767, 32768, -32768, -32769, 1 << 30, -(1 << 30), INT32_MAX, INT32_MIN, 12345, -4321})
    for (int32_t w : {v, v / -3, v / 2 + 17}) {
      left.push_back(v);
      right.push_back(w);
    }
  const auto frames = static_cast<int32_t>(left.size());
  const TPathGuard guard;
  for (TRenderPath path : RunnablePaths()) {
    // One extra frame holding {5, 5} catches a store past the last frame.
    std::vector<TMixFrame> out(left.size() + 1, TMixFrame{5, 5});
    KernelsOf(path).Store(left.data(), right.data(), out.data(), frames);
    for (int32_t f = 0; f < frames; ++f) {
      const auto i = static_cast<size_t>(f);
      // The expected value is clamped to int16: 32768 gives 32767 and INT32_MIN gives -32768.
      EXPECT_EQ(out[i][0], std::clamp(left[i], -32768, 32767)) << "path " << path << " frame " << f;
      EXPECT_EQ(out[i][1], std::clamp(right[i], -32768, 32767)) << "path " << path << " frame " << f;
    }
    EXPECT_EQ(out.back(), (TMixFrame{5, 5}));
  }
}

// Clips the random players draw from: short, with silence, long enough for positions near 2^31.
struct TClips {
  TClips() {
    std::mt19937 random(3);
    std::vector<int16_t> samples(2 * 3000);
    for (int16_t& s : samples) s = static_cast<int16_t>(random());
    Medium = MakeClip(samples);
    // Resizing keeps the first 100 samples, so Short holds Medium's first 50 frames.
    samples.resize(2 * 50);
    Short = MakeClip(samples);
    // 2^20 + 64 frames lets fixed-point positions approach 2^31 while they still index real data.
    std::vector<int16_t> big(2 * ((size_t{1} << 20) + 64));
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<int16_t>(i * 7919 % 65536 - 32768);
    Long = MakeClip(big);
    // Empty claims 100 frames but is given no sample data.
    Empty.Frames = 100;
  }
  TWaveClip Short, Medium, Long, Empty;
};

// A player of random voices and effects: steps up and down, loop points in and out of the
// sample, sample ends, pans, amplitudes from 0 past the bounds, released and held notes.
void RandomPlayer(std::mt19937& random, const TClips& clips, TPlayer& player) {
  // Both bounds are inclusive, so pick(0, 3) == 0 happens one time in four.
  const auto pick = [&random](int32_t lo, int32_t hi) {
    return std::uniform_int_distribution<int32_t>(lo, hi)(random);
  };
  player.Init(nullptr);
  for (TPlayerEffect& e : player.Effects) {
    e.SetEnabled(pick(0, 1) == 1);
    e.SetDelay(pick(0, 4));
    e.SetPedalOnly(pick(0, 3) == 0);
    e.SetStopOnRelease(pick(0, 1) == 1);
  }
  player.Effects[fxRepeat].SetSpeed(pick(0, 3) == 0 ? 5000 : pick(700, 2500));
  player.Effects[fxRepeat].SetDepth(pick(-2, 3));
  player.Effects[fxRepeat].SetDepth2(pick(-300, 300));
  player.Effects[fxGlide].SetSpeed(pick(0, 3000));
  player.Effects[fxShake].SetSpeed(pick(0, 1000));
  player.Effects[fxShake].SetDepth(pick(0, 400));
  player.Effects[fxShake].SetDepth2(pick(-100, 100));
  player.Effects[fxEcho].SetSpeed(pick(0, 1000));
  player.Effects[fxEcho].SetDepth(pick(0, 3000));
  player.Effects[fxEcho].SetDepth2(pick(-3000, 3000));
  const int32_t voices = pick(0, 3) == 0 ? MaxVoices : pick(1, 40);
  for (int32_t n = 0; n < voices; ++n) {
    const int32_t which = pick(0, 9);
    // Of ten draws, one takes Long, one Empty, two Short and six Medium.
    const TWaveClip* clip = which == 0 ? &clips.Long : which == 1 ? &clips.Empty : which < 4 ? &clips.Short : &clips.Medium;
    const int32_t stepKind = pick(0, 9);
    // One in ten steps is tiny, zero or negative. Half run up to 4 frames per output frame, three
    // in ten up to 40, and one in ten is huge, up to INT32_MAX.
    const int32_t step = stepKind == 0   ? pick(-5, 40)
                         : stepKind < 6  ? pick(400, 4 * PitchOne)
                         : stepKind < 9  ? pick(4 * PitchOne, 40 * PitchOne)
                                         : pick(1 << 22, INT32_MAX);
    const int32_t ampKind = pick(0, 4);
    const int32_t top = ampKind == 0 ? 256 : ampKind == 1 ? 800 : ampKind == 2 ? 32767 : ampKind == 3 ? MaxBlockAmp : 90000;
    // Only the last kind starts below zero, and its top of 90000 lies past the block amplitude
    // bound.
    const int32_t ampL = pick(ampKind == 4 ? -1000 : 0, top);
    const int32_t ampR = pick(0, 3) == 0 ? ampL : pick(0, top);
    // Loop points may fall up to 10 frames outside the clip on either side.
    const int32_t loopStart = pick(-10, clip->Frames + 10);
    const int32_t loopEnd = pick(-10, clip->Frames + 10);
    player.AddVoice(n, pick(0, 3) == 0 ? vkWave : vkNote, 60, 60, step, pick(0, 2) == 0 ? pick(0, 100) : -1, ampL,
                    ampR, pick(1, 300), pick(0, 3) == 0, static_cast<uint8_t>(pick(0, 2)), loopStart, loopEnd,
                    pick(-1, 1), pick(0, 1), clip, pick(0, 2) != 0);
    TVoice& v = player.Voices[static_cast<size_t>(player.VoiceCount - 1)];
    const int32_t start = pick(0, 5);
    // Start kinds are: near INT32_MAX, so the position wraps negative within the block; negative;
    // or any frame plus a fraction. The wrap helpers form the product and sum even where Long's
    // frame count times PitchOne would not fit.
    v.Position = start == 0   ? INT32_MAX - pick(0, 1 << 24)
                 : start == 1 ? pick(-5000, 0)
                              : WrapAddInt32(WrapMulInt32(pick(0, clip->Frames), PitchOne), pick(0, PitchOne - 1));
    v.Released = pick(0, 3) == 0;
    if (pick(0, 2) == 0) {
      v.GlideStep = pick(1, 8 * PitchOne);
      v.GlideIncrement = pick(-300, 300);
    }
  }
}

// An ASSERT in a void helper returns only from the helper, so callers wrap it in
// ASSERT_NO_FATAL_FAILURE to stop the trial.
void ExpectSameVoices(const TPlayer& want, const TPlayer& got, int32_t frames) {
  ASSERT_EQ(got.VoiceCount, want.VoiceCount);
  for (int32_t f = 0; f < frames; ++f)
    ASSERT_EQ(got.MixBuffer[static_cast<size_t>(f)], want.MixBuffer[static_cast<size_t>(f)]) << "frame " << f;
  for (int32_t i = 0; i < want.VoiceCount; ++i) {
    const TVoice& a = want.Voices[static_cast<size_t>(i)];
    const TVoice& b = got.Voices[static_cast<size_t>(i)];
    ASSERT_EQ(b.Id, a.Id) << "voice " << i;
    ASSERT_EQ(b.Position, a.Position) << "voice " << i;
    ASSERT_EQ(b.AmpL, a.AmpL) << "voice " << i;
    ASSERT_EQ(b.AmpR, a.AmpR) << "voice " << i;
  }
}

TEST(RenderPath, RandomPlayersRenderTheSameOnEveryPath) {
  const TClips clips;
  const TPathGuard guard;
  const std::vector<TRenderPath> paths = RunnablePaths();
  auto want = std::make_unique<TPlayer>();
  auto got = std::make_unique<TPlayer>();
  std::mt19937 random(104);
  for (int32_t trial = 0; trial < 120; ++trial) {
    RandomPlayer(random, clips, *want);
    // A snapshot of the starting state lets every path begin from the same voices and effects.
    const TPlayer start = *want;
    for (TRenderPath path : paths) {
      // The plain path compared against itself proves nothing, so it is skipped.
      if (path == rpPlain) continue;
      SCOPED_TRACE(testing::Message() << "trial " << trial << " path " << path);
      *want = start;
      *got = start;
      // The block-size generator is seeded by the trial, so each path sees the same block sizes
      // without drawing from random.
      std::mt19937 blocks(static_cast<uint32_t>(trial));
      for (int32_t block = 0; block < 6; ++block) {
        const int32_t frames = block == 0 ? MaxFramesPerBlock : 1 + static_cast<int32_t>(blocks() % MaxFramesPerBlock);
        // The path is switched before each Render, so want always renders on the plain path and
        // got on the path under test.
        SetRenderPath(rpPlain);
        want->Render(frames);
        SetRenderPath(path);
        got->Render(frames);
        ASSERT_NO_FATAL_FAILURE(ExpectSameVoices(*want, *got, frames)) << "block " << block;
      }
    }
  }
}

}  // namespace
