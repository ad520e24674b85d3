/*
 * Implements the buffers, noise, filters and conversion declared in Synth.h. A sound is built in
 * double-precision stereo buffers, shaped and faded in place, and finally scaled to 16-bit frames
 * by ToFrames.
 */
#include "tools/Synth.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "common/Numeric.h"
#include "common/Utils.h"

// The length is rounded to whole frames and is at least one, so even a zero or negative duration
// gives a buffer with a frame in it.
TSound::TSound(int32_t rate, double seconds)
    : Rate(rate), Left(static_cast<size_t>(std::max(1, NearestInt32(seconds * rate)))), Right(Left.size()) {}

// frame must lie in 0 .. Frames() - 1.
void TSound::Add(int32_t frame, double value) {
  Left[static_cast<size_t>(frame)] += value;
  Right[static_cast<size_t>(frame)] += value;
}

void TSound::FadeOut(double seconds) {
  // The fade length is capped at the sound's length; with n equal to 0 the loop does nothing.
  const int32_t n = std::min(Frames(), NearestInt32(seconds * Rate));
  for (int32_t i = 0; i < n; ++i) {
    // The gain falls from just under 1 to exactly 0 on the last frame; for n = 4 it is 0.854, 0.5,
    // 0.146 and 0.
    const double g = 0.5 + 0.5 * std::cos(Pi * (i + 1) / n);
    const auto at = static_cast<size_t>(Frames() - n + i);
    Left[at] *= g;
    Right[at] *= g;
  }
}

double TSound::Peak() const {
  double peak = 0;
  for (size_t i = 0; i < Left.size(); ++i) peak = std::max({peak, std::fabs(Left[i]), std::fabs(Right[i])});
  return peak;
}

double TNoise::Next() {
  // The state never becomes zero, because the constructor turns a seed of 0 into 1; a zero state
  // would stay zero forever.
  FState ^= FState << 13;
  FState ^= FState >> 17;
  FState ^= FState << 5;
  // Dividing by 2^31 maps the state to 0 .. 2, and subtracting 1 gives -1 up to just under 1.
  return FState / 2147483648.0 - 1.0;
}

TOnePole::TOnePole(double cutoff, int32_t rate) : FA(std::exp(-2 * Pi * cutoff / rate)) {}

double TOnePole::Low(double x) {
  FY = (1 - FA) * x + FA * FY;
  return FY;
}

// The usual biquad band-pass with 0 dB peak gain; its b1 term is zero, so Next needs no FX1 term.
TBandPass::TBandPass(double centre, double q, int32_t rate) {
  const double w = 2 * Pi * centre / rate;
  const double alpha = std::sin(w) / (2 * q);
  const double a0 = 1 + alpha;
  FB0 = alpha / a0;
  FB2 = -alpha / a0;
  FA1 = -2 * std::cos(w) / a0;
  FA2 = (1 - alpha) / a0;
}

double TBandPass::Next(double x) {
  const double y = FB0 * x + FB2 * FX2 - FA1 * FY1 - FA2 * FY2;
  FX2 = FX1;
  FX1 = x;
  FY2 = FY1;
  FY1 = y;
  return y;
}

double KeyHz(double key) { return 440.0 * std::pow(2.0, (key - 69) / 12.0); }

double Decay(double t, double tau) { return std::exp(-t / tau); }

std::vector<int16_t> ToFrames(const TSound& sound, double peak) {
  const double loudest = sound.Peak();
  // Written as !(loudest > 0) so that a NaN peak throws as well, not only silence.
  if (!(loudest > 0)) throw std::logic_error("a silent sound");
  const double scale = peak * 32767.0 / loudest;
  std::vector<int16_t> frames(2 * sound.Left.size());
  // The value is clamped to ±32767, so a rounded sample at the peak cannot pass full scale.
  auto sample = [scale](double v) { return static_cast<int16_t>(ClampValue(NearestInt32(v * scale), -32767, 32767)); };
  for (size_t i = 0; i < sound.Left.size(); ++i) {
    frames[2 * i] = sample(sound.Left[i]);
    frames[2 * i + 1] = sample(sound.Right[i]);
  }
  return frames;
}
