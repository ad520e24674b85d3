// What a recorded sine holds: its frequency, from the times of its zero crossings, and how far
// the crossings stray from a steady sine's (a frame lost or repeated on the way moves every
// crossing after it).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

struct TSineFit {
  double Frequency = 0;  // in Hz at the rate given
  double Stray = 0;      // the largest distance of a crossing from the steady sine's, in frames
  size_t Crossings = 0;
};

// A crossing counts once the samples reach past a third of peak on its other side, so that
// silence and ringing around zero count none.
inline TSineFit FitSine(const std::vector<float>& samples, double rate, float peak) {
  const float threshold = peak / 3;
  std::vector<double> times;
  int side = 0;          // of the last sample past the threshold
  double straddle = -1;  // where the samples last went through zero
  for (size_t i = 1; i < samples.size(); ++i) {
    const float a = samples[i - 1], b = samples[i];
    if ((a <= 0) != (b <= 0)) straddle = static_cast<double>(i - 1) + a / (a - b);
    const int now = b > threshold ? 1 : b < -threshold ? -1 : 0;
    if (now == 0 || now == side) continue;
    if (side != 0 && straddle >= 0) times.push_back(straddle);
    side = now;
  }
  TSineFit fit;
  fit.Crossings = times.size();
  if (times.size() < 3) return fit;
  // The crossings of a steady sine lie on a line: crossing k at a + b k.
  const double n = static_cast<double>(times.size());
  double sk = 0, st = 0, skk = 0, skt = 0;
  for (size_t k = 0; k < times.size(); ++k) {
    const double kk = static_cast<double>(k);
    sk += kk;
    st += times[k];
    skk += kk * kk;
    skt += kk * times[k];
  }
  const double b = (n * skt - sk * st) / (n * skk - sk * sk);
  const double a = (st - b * sk) / n;
  for (size_t k = 0; k < times.size(); ++k)
    fit.Stray = std::max(fit.Stray, std::abs(times[k] - (a + b * static_cast<double>(k))));
  fit.Frequency = rate / (2 * b);
  return fit;
}
