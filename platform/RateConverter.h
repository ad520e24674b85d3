// The default device's conversion between the music's rate and the rate its sound server or
// card runs at, in one direction. Made outside the real-time callback; while it converts it
// allocates and locks nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/WaveApi.h"

class TRateConverter {
public:
  // Moves bytes of the music's frames: an output's fill gives them, an input's take receives them.
  using TMove = void (*)(void* user, uint8_t* data, size_t bytes);

  // For frames of format at its rate to or from the device's rate; nullptr and the reason
  // when the two are too far apart.
  static std::unique_ptr<TRateConverter> Make(TWaveDirection direction, const WAVEFORMATEX& format,
                                              uint32_t deviceRate, std::string& error);
  ~TRateConverter();
  TRateConverter(const TRateConverter&) = delete;
  TRateConverter& operator=(const TRateConverter&) = delete;

  // Output: frames frames at the device's rate into out (float, interleaved), from the music's
  // frames that fill gives, as many as they need and no more.
  void Play(float* out, size_t frames, TMove fill, void* user) noexcept;
  // Input: frames frames at the device's rate (nullptr: silence) to the music's rate, handed
  // to take as they come.
  void Record(const float* in, size_t frames, TMove take, void* user) noexcept;
  // Drops the frames on their way: the next frames converted start afresh.
  void Reset() noexcept;

private:
  struct TState;
  explicit TRateConverter(std::unique_ptr<TState> state);
  std::unique_ptr<TState> F;
};
