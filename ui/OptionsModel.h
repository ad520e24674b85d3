// The options dialog without its widgets: the lists it offers, how the settings show in
// its boxes and come back from them, its layout on a client size, and the line that
// says a device could not be opened.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "common/Utils.h"
#include "platform/WaveApi.h"

// Design client size, below the menu.
inline constexpr int32_t OptionsDesignWidth = 240;
inline constexpr int32_t OptionsDesignHeight = 355;

struct TWaveFormatItem {
  const char* Text;
  uint16_t Rate;
};
inline constexpr std::array<TWaveFormatItem, 16> WaveFormatItems = {{
    {"48000 Hz, 16bit, stereo", 48000}, {"44000 Hz, 16bit, stereo", 44000}, {"40000 Hz, 16bit, stereo", 40000},
    {"36000 Hz, 16bit, stereo", 36000}, {"32000 Hz, 16bit, stereo", 32000}, {"28000 Hz, 16bit, stereo", 28000},
    {"24000 Hz, 16bit, stereo", 24000}, {"20000 Hz, 16bit, stereo", 20000}, {"16000 Hz, 16bit, stereo", 16000},
    {"12000 Hz, 16bit, stereo", 12000}, {"10000 Hz, 16bit, stereo", 10000}, {" 8000 Hz, 16bit, stereo", 8000},
    {" 6000 Hz, 16bit, stereo", 6000},  {" 5000 Hz, 16bit, stereo", 5000},  {" 4000 Hz, 16bit, stereo", 4000},
    {" 3000 Hz, 16bit, stereo", 3000},
}};
inline constexpr std::array<const char*, 13> BufferCountItems = {"2",  "3",  "4",  "5",  "6",  "8", "10",
                                                                  "12", "16", "20", "24", "28", "32"};
inline constexpr std::array<const char*, 9> TouchItems = {"50",  "100", "150", "250", "300",
                                                           "350", "400", "450", "500"};
inline constexpr std::array<const char*, 3> VibrateItems = {"Off", "Short", "Long"};

inline constexpr int32_t FallbackBufferCount = 6;
inline constexpr int32_t FallbackTouch = 250;

// The format item of a rate; -1 when the rate is none of the list.
int32_t WaveFormatIndex(uint16_t rate);
// The device line of an id: -1 (the default device) and ids outside the list select none.
int32_t DeviceIndex(int32_t id, int32_t count);
// The item of a list whose text is value in decimal; -1 when there is none.
template <size_t N>
int32_t TextItemIndex(const std::array<const char*, N>& items, int32_t value) {
  const std::string text = std::to_string(value);
  for (size_t i = 0; i < N; ++i)
    if (text == items[i]) return static_cast<int32_t>(i);
  return -1;
}
// The vibration item of a length: Off for 0..10, Short for 11..100, Long for more and
// for a negative length.
int32_t VibrateIndex(int32_t ms);
// The length of a vibration item: 0, 35 or 250; nothing for no item.
std::optional<int32_t> VibrateLength(int32_t index);

// What the boxes hold when OK is pressed: the selected lines (-1 for none) and the texts.
struct TOptionsChoice {
  int32_t WaveOut = -1;
  int32_t WaveIn = -1;
  int32_t Format = -1;
  std::string BufferText;
  std::string TouchText;
  int32_t Vibrate = -1;
  // Whether the device boxes list any device.
  bool WaveOutListed = true;
  bool WaveInListed = true;
};

struct TOptionsValues {
  int32_t woDevice = -1;
  int32_t wiDevice = -1;
  uint16_t SampleRate = 0;
  int32_t BufferCount = 0;
  int32_t Touch = 0;
  int32_t Vibrate = 0;
  bool operator==(const TOptionsValues&) const = default;
};

// The settings after OK: the devices by line (-1 the default device; a box that lists no
// device keeps its device, as the sound server may not have answered yet), the rate of the
// selected format (the current one when none is), the buffers and the touch from their
// texts (6 and 250 when a text is no number), the vibration of its item (the current
// one when none is).
TOptionsValues ApplyOptionsChoice(const TOptionsChoice& choice, const TOptionsValues& current);

// The line that says which devices could not be opened at the rate (the null device stands
// in for them), given why each fell back and whether the lists hold any device of each
// direction, then the lines that name the cause and what to do: the sound server, where it
// is the cause; else no device, where a direction that fell back lists none; else the rate.
// Empty when both were opened.
std::string DeviceFallbackText(TWaveFallback waveOut, TWaveFallback waveIn, uint16_t rate, bool outListed,
                               bool inListed);

// Places of the controls on a client below the menu. The labels take their own size.
struct TOptionsLayout {
  TRect Caption;
  TRect Separator;
  TPoint WaveOutLabel, WaveInLabel, WaveFormatLabel, BufferCountLabel, TouchLabel, VibrateLabel;
  TRect WaveOut, WaveIn, WaveFormat, BufferCount, Touch, Vibrate;
  bool operator==(const TOptionsLayout&) const = default;
};

// At width 240 the design places, whatever the height; otherwise the rows go to ninths
// of the height and the boxes follow the width.
TOptionsLayout OptionsLayout(int32_t width, int32_t height);
