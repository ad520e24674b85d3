// One block of a player: envelope and effects per voice, then resampling and summing.
#include <algorithm>
#include <cmath>

#include "common/Numeric.h"
#include "common/Utils.h"
#include "engine/Instrument.h"
#include "engine/Player.h"
#include "engine/RenderKernels.h"

namespace {

// A voice adds at most 32768 x MaxBlockAmp div 768 to a frame, so the sum of all voices
// always fits in 32 bits.
static_assert(int64_t{MaxVoices} * (int64_t{32768} * MaxBlockAmp / FullScaleAmp) < (int64_t{1} << 31));

// The two gates of every effect: its block counter runs while the voice is held (and,
// for a pedal-only effect, while its pedal is down); it acts once the counter has passed
// the delay, and after release only when it does not stop on release.
bool EffectActs(const TPlayerEffect& e, const TVoice& v, int32_t& counter) {
  if ((!e.PedalOnly() || v.Pedal != 0) && !v.Released) counter = WrapAddInt32(counter, 1);
  return (!e.StopOnRelease() || !v.Released) && counter > e.Delay();
}

void Envelope(TVoice& v, int32_t blockCounter) {
  if (v.Duration > 0) {
    v.Duration -= 10;
    if (v.Duration <= 0) v.Released = true;
  }
  if (!v.Released && !v.AlwaysDecay) return;
  const int64_t decay = MaxValue(v.Decay, 1);
  int64_t l = v.AmpL;
  int64_t r = v.AmpR;
  if (blockCounter % (decay / 100 + 1) == 0) {
    l -= 1;
    r -= 1;
  }
  const int32_t sustain = v.SustainMode == -1 ? v.Pedal : v.SustainMode;
  if (sustain == 0 && v.Released) {
    l -= l / 8;
    r -= r / 8;
  } else if (v.LoopMode != lmNone) {
    l -= l / decay;
    r -= r / decay;
  } else {
    l -= l / (3 * decay);
    r -= r / (3 * decay);
  }
  v.AmpL = SaturateInt32(l);
  v.AmpR = SaturateInt32(r);
}

void Glide(const TPlayerEffect& e, TVoice& v) {
  if (!EffectActs(e, v, v.GlideBlocks) || v.GlideStep == 0) return;
  if (std::llabs(int64_t{v.GlideStep} - v.BlockStep) < std::llabs(int64_t{v.GlideIncrement}))
    v.GlideStep = v.BlockStep;
  else
    v.GlideStep = SaturateInt32(int64_t{v.GlideStep} + v.GlideIncrement);
  v.BlockStep = v.GlideStep;
}

void Shake(const TPlayerEffect& e, TVoice& v) {
  if (!EffectActs(e, v, v.ShakeBlocks)) return;
  v.ShakePhase = WrapAddInt32(v.ShakePhase, e.Speed());
  const int32_t swing = NearestInt32(e.Depth() * std::sin(v.ShakePhase / 1000.0));
  const int64_t drift = int64_t{v.ShakePhase} * e.Depth2() / 10000;
  v.BlockStep = SaturateInt32(int64_t{v.BlockStep} + swing + drift);
}

void Echo(const TPlayerEffect& e, TVoice& v) {
  if (!EffectActs(e, v, v.EchoBlocks)) return;
  v.EchoPhase = WrapAddInt32(v.EchoPhase, e.Speed());
  const double s = std::sin(v.EchoPhase / 1000.0);
  const int64_t a = NearestInt32(s * e.Depth());
  const int64_t b = NearestInt32(s * e.Depth2());
  v.BlockAmpL = SaturateInt32(v.BlockAmpL + a - b);
  v.BlockAmpR = SaturateInt32(v.BlockAmpR + a + b);
}

// Resamples one voice into frames of the block's sums: position div 2048 is the sample
// frame; a looping voice jumps back to its loop start at the loop end, which is never
// beyond the sample; a voice outside its sample falls silent and leaves at the next render.
// The runs between those points go to the kernel, which needs no checks.
void ResampleVoice(TVoice& v, const TRenderKernels& kernels, int32_t* left, int32_t* right, int32_t frames) {
  const TWaveClip* clip = v.Clip;
  if (!clip || !clip->Data) return;
  const int16_t* data = clip->Data.get();
  const bool loops = v.LoopMode == lmAlways || (v.LoopMode == lmWhileHeld && !v.Released && !v.AlwaysDecay);
  const int32_t end = loops ? MinValue(v.LoopEnd, clip->Frames) : clip->Frames;
  // Positions below this are in the sample and still positive.
  const int64_t limit = MinValue(int64_t{end} * PitchOne, int64_t{1} << 31);
  const int32_t step = v.BlockStep;
  int32_t f = 0;
  while (f < frames) {
    int32_t i = v.Position / PitchOne;
    if (loops && i >= end) {
      v.Position = WrapMulInt32(v.LoopStart, PitchOne);
      i = v.LoopStart;
    }
    if (i < 0 || i >= end) {
      v.AmpL = 0;
      v.AmpR = 0;
      return;
    }
    if (v.Position < 0) {
      // Wrapped past 2^31 to just below 0, which div truncates to sample 0.
      kernels.Accumulate(data, 0, 0, v.BlockAmpL, v.BlockAmpR, left + f, right + f, 1);
      v.Position = WrapAddInt32(v.Position, step);
      ++f;
      continue;
    }
    const int64_t pos = v.Position;
    int32_t n = frames - f;
    // Most runs reach the end of the block.
    if (pos + int64_t{n - 1} * step >= limit) n = static_cast<int32_t>((limit - pos + step - 1) / step);
    kernels.Accumulate(data, static_cast<uint32_t>(pos), static_cast<uint32_t>(step), v.BlockAmpL, v.BlockAmpR,
                       left + f, right + f, n);
    v.Position = static_cast<int32_t>(static_cast<uint32_t>(pos + int64_t{n} * step));
    f += n;
  }
}

}  // namespace

bool TPlayer::RepeatVoice(int32_t& index) {
  const TPlayerEffect& e = Effects[fxRepeat];
  TVoice& v = Voices[static_cast<size_t>(index)];
  if (!EffectActs(e, v, v.RepeatBlocks)) return false;
  v.RepeatCount = WrapAddInt32(v.RepeatCount, 1);
  // A speed outside 1..5000 would divide by zero: it is taken as the nearest bound.
  const int32_t every = 5000 / ClampValue(e.Speed(), 1, 5000);
  if (v.RepeatCount % every != 0) return false;
  const int32_t detune = NearestInt32(std::sin(v.RepeatCount / 50.0) * static_cast<double>((int64_t{e.Depth()} - 1) * 50));
  const int64_t louder = int64_t{e.Depth2()} * v.RepeatCount / 100;
  const TVoice src = v;
  const bool full = VoiceCount >= MaxVoices;
  AddVoice(src.Id, src.Kind, src.Note, src.SampleKey, SaturateInt32(int64_t{src.Step} + detune), src.Duration,
           SaturateInt32(src.StartAmpL + louder), SaturateInt32(src.StartAmpR + louder), src.Decay, src.AlwaysDecay,
           src.LoopMode, src.LoopStart, src.LoopEnd, src.SustainMode, src.Pedal, src.Clip, false);
  if (!full) return false;
  // The oldest voice was dropped: the list moved down one place under the pass.
  if (index == 0) return true;
  --index;
  return false;
}

void TPlayer::Render(int32_t frames) {
  frames = ClampValue(frames, 0, MaxFramesPerBlock);
  BlockCounter = WrapAddInt32(BlockCounter, 1);

  // Voice pass; voices added by repeats are processed in this pass too.
  for (int32_t index = 0; index < VoiceCount;) {
    TVoice* v = &Voices[static_cast<size_t>(index)];
    if (v->Position < 0) v->Position = 0;
    if (v->Kind == vkNote) Envelope(*v, BlockCounter);
    v->BlockStep = v->Step;
    v->BlockAmpL = v->AmpL;
    v->BlockAmpR = v->AmpR;
    if (v->EffectsOn) {
      if (Effects[fxRepeat].Enabled()) {
        if (RepeatVoice(index)) continue;  // the voice itself was the oldest and left
        v = &Voices[static_cast<size_t>(index)];
      }
      if (Effects[fxGlide].Enabled()) Glide(Effects[fxGlide], *v);
      if (Effects[fxShake].Enabled()) Shake(Effects[fxShake], *v);
      if (Effects[fxEcho].Enabled()) Echo(Effects[fxEcho], *v);
    }
    v->BlockStep = MaxValue(v->BlockStep, 1);
    v->BlockAmpL = ClampValue(v->BlockAmpL, 0, MaxBlockAmp);
    v->BlockAmpR = ClampValue(v->BlockAmpR, 0, MaxBlockAmp);
    if (v->BlockAmpL == 0 && v->BlockAmpR == 0)
      RemoveAt(index);
    else
      ++index;
  }

  // Resampling pass.
  const TRenderKernels& kernels = RenderKernels();
  int32_t* left = FSums.data();
  int32_t* right = left + RenderSumStride;
  std::fill_n(left, frames, 0);
  std::fill_n(right, frames, 0);
  for (int32_t i = 0; i < VoiceCount; ++i) ResampleVoice(Voices[static_cast<size_t>(i)], kernels, left, right, frames);

  if (VoiceCount > 0)
    kernels.Store(left, right, MixBuffer.data(), frames);
  else
    std::fill_n(MixBuffer.begin(), frames, TMixFrame{0, 0});
}
