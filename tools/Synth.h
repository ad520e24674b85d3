// Building blocks of the template's sounds: stereo buffers of doubles at a sample
// rate, a noise source that gives the same numbers on every run, and simple filters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr double Pi = 3.14159265358979323846;

struct TSound {
  TSound(int32_t rate, double seconds);
  int32_t Rate = 0;
  std::vector<double> Left;
  std::vector<double> Right;

  int32_t Frames() const { return static_cast<int32_t>(Left.size()); }
  double Time(int32_t frame) const { return frame / static_cast<double>(Rate); }
  // Adds value to both channels of a frame.
  void Add(int32_t frame, double value);
  // The channels scaled, frame by frame, by gain(time in seconds).
  template <class F>
  void Shape(F gain) {
    for (int32_t i = 0; i < Frames(); ++i) {
      const double g = gain(Time(i));
      Left[static_cast<size_t>(i)] *= g;
      Right[static_cast<size_t>(i)] *= g;
    }
  }
  // The last part of the sound faded to silence along half a cosine.
  void FadeOut(double seconds);
  // The largest magnitude of any sample.
  double Peak() const;
};

// Uniform noise in -1 .. 1 from a 32-bit xorshift generator.
class TNoise {
 public:
  explicit TNoise(uint32_t seed) : FState(seed ? seed : 1) {}
  double Next();

 private:
  uint32_t FState;
};

// A one-pole low-pass filter; High gives what it takes away.
class TOnePole {
 public:
  TOnePole(double cutoff, int32_t rate);
  double Low(double x);
  double High(double x) { return x - Low(x); }

 private:
  double FA = 0;
  double FY = 0;
};

// A band-pass biquad with unity gain at its centre.
class TBandPass {
 public:
  TBandPass(double centre, double q, int32_t rate);
  double Next(double x);

 private:
  double FB0 = 0, FB2 = 0, FA1 = 0, FA2 = 0;
  double FX1 = 0, FX2 = 0, FY1 = 0, FY2 = 0;
};

// The equal-tempered frequency of a MIDI key (A 440 Hz on key 69).
double KeyHz(double key);
// A decaying exponential: exp(-t / tau).
double Decay(double t, double tau);

// The sound as interleaved 16-bit stereo frames, scaled so that its loudest sample
// reaches peak (a fraction of full scale).
std::vector<int16_t> ToFrames(const TSound& sound, double peak);
