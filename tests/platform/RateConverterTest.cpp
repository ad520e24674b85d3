// The default device's conversion of the rates, without a device: a steady sine comes through
// at its frequency, with no frame lost or repeated, and the music's frames move at the
// music's rate, none taken ahead of need.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "platform/RateConverter.h"
#include "tests/support/SineFit.h"

namespace {

constexpr double Tone = 425;  // Hz: a 10 ms block is 4.25 of its periods
constexpr uint32_t Seconds = 3;

// The music's side: a sine of Tone at its rate, 16-bit stereo, or what came of one.
struct TMusicSide {
  double Rate = 0;
  size_t Frames = 0;  // moved so far
  std::vector<float> Left;

  static void Fill(void* user, uint8_t* data, size_t bytes) {
    auto& side = *static_cast<TMusicSide*>(user);
    for (size_t i = 0; i < bytes / 4; ++i, ++side.Frames) {
      const auto v = static_cast<int16_t>(
          std::nearbyint(16000 * std::sin(2 * std::numbers::pi * Tone * static_cast<double>(side.Frames) / side.Rate)));
      std::memcpy(data + 4 * i, &v, 2);
      std::memcpy(data + 4 * i + 2, &v, 2);
    }
  }
  static void Take(void* user, uint8_t* data, size_t bytes) {
    auto& side = *static_cast<TMusicSide*>(user);
    for (size_t i = 0; i < bytes / 4; ++i, ++side.Frames) {
      int16_t v = 0;
      std::memcpy(&v, data + 4 * i, 2);
      side.Left.push_back(v / 32768.0f);
    }
  }
};

TEST(RateConverter, ASineComesThroughAtItsFrequencyWithNoFrameLostInEitherDirection) {
  struct TCase {
    TWaveDirection Direction;
    uint32_t Music, Device;
  };
  const TCase cases[] = {
      {wdOutput, 10000, 44100}, {wdOutput, 44000, 48000}, {wdOutput, 48000, 44100}, {wdOutput, 10000, 96000},
      {wdInput, 10000, 44100},  {wdInput, 44000, 48000},  {wdInput, 48000, 44100},  {wdInput, 10000, 96000},
  };
  // The device's periods, not all alike.
  const size_t periods[] = {256, 100, 333, 1024};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Direction == wdOutput ? "output" : "input") + " at " + std::to_string(c.Music) +
                 " Hz on a device at " + std::to_string(c.Device) + " Hz");
    std::string error;
    const std::unique_ptr<TRateConverter> converter =
        TRateConverter::Make(c.Direction, MakeWaveFormat(2, c.Music, 16), c.Device, error);
    ASSERT_TRUE(converter) << error;
    TMusicSide music{static_cast<double>(c.Music), 0, {}};
    std::vector<float> device;  // left only
    std::vector<float> frames;
    size_t at = 0;  // of the device's frames
    for (size_t p = 0; at < size_t{Seconds} * c.Device; ++p) {
      const size_t n = periods[p % std::size(periods)];
      frames.assign(2 * n, 0.0f);
      if (c.Direction == wdOutput) {
        converter->Play(frames.data(), n, TMusicSide::Fill, &music);
        for (size_t i = 0; i < n; ++i) device.push_back(frames[2 * i]);
      } else {
        for (size_t i = 0; i < n; ++i)
          frames[2 * i] = frames[2 * i + 1] =
              0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * Tone * static_cast<double>(at + i) / c.Device));
        converter->Record(frames.data(), n, TMusicSide::Take, &music);
      }
      at += n;
      // The music's frames keep pace with the device's: the converter holds those its filter looks at.
      const double due = static_cast<double>(at) * c.Music / c.Device;
      ASSERT_NEAR(static_cast<double>(music.Frames), due, 32) << "after " << at << " frames of the device";
    }
    const TSineFit fit = c.Direction == wdOutput ? FitSine(device, c.Device, 16000 / 32768.0f)
                                                 : FitSine(music.Left, c.Music, 0.5f);
    EXPECT_NEAR(fit.Frequency, Tone, Tone * 0.0005);
    EXPECT_GE(fit.Crossings, 2 * Tone * (Seconds - 1));
    // A frame lost or repeated would move the crossings after it by a frame of the music's.
    EXPECT_LT(fit.Stray, 0.1 * c.Device / c.Music) << "frames of the device";
  }
}

// Every sample format of the wave functions: a steady level comes through as it is, both ways
// (a resampler passes a level unchanged once it is past the start, to its own precision).
TEST(RateConverter, EachSampleFormatKeepsItsLevel) {
  struct TCase {
    uint16_t Bits;
    std::vector<uint8_t> Sample;  // a mono sample of -0.5
  };
  const TCase cases[] = {{8, {0x40}}, {16, {0x00, 0xC0}}, {24, {0x00, 0x00, 0xC0}}, {32, {0x00, 0x00, 0x00, 0xC0}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Bits) + " bits");
    const WAVEFORMATEX format = MakeWaveFormat(1, 10000, c.Bits);
    std::string error;
    const std::unique_ptr<TRateConverter> output = TRateConverter::Make(wdOutput, format, 44100, error);
    const std::unique_ptr<TRateConverter> input = TRateConverter::Make(wdInput, format, 44100, error);
    ASSERT_TRUE(output && input) << error;
    const auto fill = [](void* user, uint8_t* data, size_t bytes) {
      const auto& sample = *static_cast<const std::vector<uint8_t>*>(user);
      for (size_t i = 0; i < bytes; ++i) data[i] = sample[i % sample.size()];
    };
    std::vector<float> played(1024);
    for (int i = 0; i < 4; ++i) output->Play(played.data(), played.size(), fill, const_cast<std::vector<uint8_t>*>(&c.Sample));
    EXPECT_NEAR(played.back(), -0.5f, 1e-3f);
    std::vector<uint8_t> taken;
    const auto take = [](void* user, uint8_t* data, size_t bytes) {
      static_cast<std::vector<uint8_t>*>(user)->assign(data, data + bytes);
    };
    const std::vector<float> level(1024, -0.5f);
    for (int i = 0; i < 4; ++i) input->Record(level.data(), level.size(), take, &taken);
    ASSERT_GE(taken.size(), c.Sample.size());
    // The last sample taken, little-endian, of full scale 1 (8 bits: unsigned about 128).
    const size_t bytes = c.Sample.size();
    int64_t value = 0;
    for (size_t i = 0; i < bytes; ++i) value |= int64_t{taken[taken.size() - bytes + i]} << (8 * i);
    const int64_t full = int64_t{1} << (8 * bytes - 1);
    value = bytes == 1 ? value - full : value >= full ? value - 2 * full : value;
    EXPECT_NEAR(static_cast<double>(value) / static_cast<double>(full), -0.5, 1e-4);
  }
}

// The reset drops what the converter held: a silence converted afresh comes out silent.
TEST(RateConverter, AResetDropsTheFramesOnTheirWay) {
  std::string error;
  const std::unique_ptr<TRateConverter> converter = TRateConverter::Make(wdOutput, MakeWaveFormat(2, 10000, 16), 48000, error);
  ASSERT_TRUE(converter) << error;
  TMusicSide music{10000, 0, {}};
  std::vector<float> frames(2 * 256);
  converter->Play(frames.data(), 256, TMusicSide::Fill, &music);
  converter->Reset();
  const auto silence = [](void*, uint8_t* data, size_t bytes) { std::memset(data, 0, bytes); };
  converter->Play(frames.data(), 256, silence, nullptr);
  for (const float f : frames) ASSERT_EQ(f, 0.0f);
}

// Rates too far apart for the conversion are refused with the device's rate named.
TEST(RateConverter, RatesTooFarApartAreRefused) {
  std::string error;
  EXPECT_FALSE(TRateConverter::Make(wdOutput, MakeWaveFormat(2, 100, 16), 96000, error));
  EXPECT_EQ(error, "the device runs at 96000 Hz, too far from it to convert");
  EXPECT_TRUE(TRateConverter::Make(wdInput, MakeWaveFormat(2, 1000, 16), 96000, error));
}

}  // namespace
