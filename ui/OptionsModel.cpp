/*
 * Maps between the stored settings and the options dialog's lists. Index lookups turn a rate, a
 * device id or a vibration length into a selected line, and ApplyOptionsChoice turns the selected
 * lines and texts back into settings, keeping the current value wherever nothing usable is
 * selected. DeviceFallbackText builds the message shown when a device fell back. OptionsLayout
 * places the controls at fixed design coordinates or proportionally.
 */
#include "ui/OptionsModel.h"

#include "platform/IniFile.h"

namespace {

constexpr int32_t CaptionHeight = 14;
constexpr int32_t BoxHeight = 21;
constexpr int32_t LabelLeft = 25;

TRect Box(int32_t left, int32_t top, int32_t width) { return TRect{left, top, left + width, top + BoxHeight}; }

// Any text that TryParseInteger rejects gives the fallback; a parsed number is taken as it is,
// even one that no list item shows.
int32_t IntegerOr(const std::string& text, int32_t fallback) {
  int32_t value = 0;
  return TryParseInteger(text, value) ? value : fallback;
}

}  // namespace

int32_t WaveFormatIndex(uint16_t rate) {
  for (size_t i = 0; i < WaveFormatItems.size(); ++i)
    if (WaveFormatItems[i].Rate == rate) return static_cast<int32_t>(i);
  return -1;
}

int32_t DeviceIndex(int32_t id, int32_t count) { return id >= 0 && id < count ? id : -1; }

int32_t VibrateIndex(int32_t ms) {
  if (ms >= 0 && ms <= 10) return 0;
  if (ms >= 11 && ms <= 100) return 1;
  return 2;
}

std::optional<int32_t> VibrateLength(int32_t index) {
  switch (index) {
    case 0: return 0;
    case 1: return 35;
    case 2: return 250;
    default: return std::nullopt;
  }
}

TOptionsValues ApplyOptionsChoice(const TOptionsChoice& choice, const TOptionsValues& current) {
  TOptionsValues v = current;
  const auto device = [](bool listed, int32_t line, int32_t kept) { return !listed ? kept : line < 0 ? -1 : line; };
  v.woDevice = device(choice.WaveOutListed, choice.WaveOut, current.woDevice);
  v.wiDevice = device(choice.WaveInListed, choice.WaveIn, current.wiDevice);
  // No format is selected only for a rate from the settings file that is none of the
  // list: it stays.
  if (choice.Format >= 0 && static_cast<size_t>(choice.Format) < WaveFormatItems.size())
    v.SampleRate = WaveFormatItems[static_cast<size_t>(choice.Format)].Rate;
  v.BufferCount = IntegerOr(choice.BufferText, FallbackBufferCount);
  v.Touch = IntegerOr(choice.TouchText, FallbackTouch);
  v.Vibrate = VibrateLength(choice.Vibrate).value_or(current.Vibrate);
  return v;
}

std::string DeviceFallbackText(TWaveFallback waveOut, TWaveFallback waveIn, uint16_t rate, bool outListed,
                               bool inListed) {
  const bool out = waveOut != wfNone, in = waveIn != wfNone;
  if (!out && !in) return std::string();
  // Lines short enough for the message of a screen 240 pixels wide.
  const char* which = out && in ? "wave out/in" : out ? "wave out" : "wave in";
  std::string text = std::string("Cannot open ") + which + " at " + std::to_string(rate) + " Hz.";
  const auto either = [&](TWaveFallback cause) { return waveOut == cause || waveIn == cause; };
  // The causes are checked in a fixed order, so wave out at wfServerGone and wave in at wfNoAnswer
  // give the server-gone lines.
  if (either(wfServerGone)) text += "\nThe sound server is gone: start it,\nthen start the program again.";
  else if (either(wfNoAnswer)) text += "\nThe sound server does not answer:\nsee to it; the sound then comes back.";
  else if ((out && !outListed) || (in && !inListed))
    text += "\nNo sound device is found: start the\nsound server or connect a card,\nthen start the program again.";
  else text += "\nThe device refuses the rate or is\nbusy: choose another Wave Format\nor device in Options.";
  return text;
}

TOptionsLayout OptionsLayout(int32_t width, int32_t height) {
  TOptionsLayout l;
  l.Caption = TRect{0, 0, width, CaptionHeight};
  l.Separator = TRect{0, CaptionHeight, width, CaptionHeight + 1};
  // Only exactly the design width takes the fixed places, so a 240 x 600 client keeps them and
  // leaves its extra height unused.
  if (width == OptionsDesignWidth) {
    l.WaveOutLabel = {LabelLeft, 21};
    l.WaveOut = Box(LabelLeft, 40, 191);
    l.WaveInLabel = {LabelLeft, 85};
    l.WaveIn = Box(LabelLeft, 104, 191);
    l.WaveFormatLabel = {LabelLeft, 149};
    l.WaveFormat = Box(LabelLeft, 168, 191);
    l.BufferCountLabel = {LabelLeft, 213};
    l.BufferCount = Box(24, 232, 54);
    l.TouchLabel = {94, 213};
    l.Touch = Box(94, 232, 54);
    l.VibrateLabel = {162, 213};
    l.Vibrate = Box(162, 232, 54);
    return l;
  }
  const int32_t w = width;
  // Row k starts k ninths of the way down: at height 450 the labels sit at 50, 150, 250 and 350,
  // and the boxes at 100, 200, 300 and 400.
  const auto row = [height](int32_t k) { return k * height / 9; };
  const int32_t boxWidth = w - w / 10;
  const int32_t small = w / 5;
  l.WaveOutLabel = {LabelLeft, row(1)};
  l.WaveOut = Box(LabelLeft, row(2), boxWidth);
  l.WaveInLabel = {LabelLeft, row(3)};
  l.WaveIn = Box(LabelLeft, row(4), boxWidth);
  l.WaveFormatLabel = {LabelLeft, row(5)};
  l.WaveFormat = Box(LabelLeft, row(6), boxWidth);
  l.BufferCountLabel = {LabelLeft, row(7)};
  // At width 300 the boxes are 270 and 60 wide, the touch column starts at (150 + 60) / 2 + 15 =
  // 120, and the vibration column at 25 + 270 - 60 = 235, so its right edge meets the wide boxes'
  // edge at 295.
  l.TouchLabel = {(w / 2 + w / 5) / 2 + w / 20, row(7)};
  l.VibrateLabel = {LabelLeft + boxWidth - small, row(7)};
  l.BufferCount = Box(LabelLeft, row(8), small);
  l.Touch = Box(l.TouchLabel.X, row(8), small);
  l.Vibrate = Box(l.VibrateLabel.X, row(8), small);
  return l;
}
