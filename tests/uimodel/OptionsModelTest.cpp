/*
 * Checks the pure logic behind the options dialog without any window. It covers how stored
 * settings map to combo-box indices, how the chosen boxes become new values, which message is
 * shown when a device falls back, and where each control sits for a given client size. Each test
 * feeds tables of inputs through one function and compares the exact result.
 */
#include <gtest/gtest.h>

#include "ui/OptionsModel.h"

namespace {

TEST(OptionsModel, SettingsShowInTheBoxes) {
  // Only rates that appear in the list have an index; 44100 and 22050 are not among the items and
  // give -1.
  EXPECT_EQ(WaveFormatIndex(48000), 0);
  EXPECT_EQ(WaveFormatIndex(44000), 1);
  EXPECT_EQ(WaveFormatIndex(10000), 10);
  EXPECT_STREQ(WaveFormatItems[10].Text, "10000 Hz, 16bit, stereo");
  EXPECT_EQ(WaveFormatIndex(3000), 15);
  // Rates below 10000 carry a leading space in their text, so the Hz column lines up.
  EXPECT_STREQ(WaveFormatItems[11].Text, " 8000 Hz, 16bit, stereo");
  EXPECT_EQ(WaveFormatIndex(44100), -1);
  EXPECT_EQ(WaveFormatIndex(22050), -1);

  // An index counts only inside 0 .. count-1: -1, index 2 of 2, and any index of an empty list all
  // give -1.
  EXPECT_EQ(DeviceIndex(-1, 2), -1);
  EXPECT_EQ(DeviceIndex(1, 2), 1);
  EXPECT_EQ(DeviceIndex(2, 2), -1);
  EXPECT_EQ(DeviceIndex(0, 0), -1);

  // Touch 50 .. 500 as its items stand (there is no 200); buffers likewise.
  EXPECT_EQ(TextItemIndex(TouchItems, 50), 0);
  // The value is looked up by its text among the items, so 250 is found at position 3.
  EXPECT_EQ(TextItemIndex(TouchItems, 250), 3);
  EXPECT_EQ(TextItemIndex(TouchItems, 500), 8);
  EXPECT_EQ(TextItemIndex(TouchItems, 200), -1);
  EXPECT_EQ(TextItemIndex(BufferCountItems, 6), 4);
  EXPECT_EQ(TextItemIndex(BufferCountItems, 7), -1);

  // Duration thresholds: up to 10 ms is index 0, 11 to 100 ms is index 1, anything above is index
  // 2; negative values, INT32_MIN included, also give 2.
  const struct {
    int32_t Ms, Index;
  } vibrations[] = {{0, 0}, {10, 0}, {11, 1}, {35, 1}, {100, 1}, {101, 2}, {250, 2}, {-1, 2}, {INT32_MIN, 2}};
  for (const auto& v : vibrations) EXPECT_EQ(VibrateIndex(v.Ms), v.Index) << v.Ms;
}

TEST(OptionsModel, OkReadsTheBoxes) {
  // Field order: output device, input device, rate, buffer count, touch, vibration.
  const TOptionsValues current{3, 4, 22050, 7, 200, 77};
  const struct {
    const char* What;
    TOptionsChoice Choice;
    TOptionsValues Result;
  } cases[] = {
      {"every box chosen", {0, 1, 11, "10", "500", 2}, {0, 1, 8000, 10, 500, 250}},
      {"Off and Short", {0, 0, 0, "2", "50", 0}, {0, 0, 48000, 2, 50, 0}},
      {"Short", {0, 0, 0, "2", "50", 1}, {0, 0, 48000, 2, 50, 35}},
      // Nothing selected: the default devices, the rate and the vibration as they were,
      // and the fallbacks of the texts.
      {"nothing selected", {-1, -1, -1, "", "", -1}, {-1, -1, 22050, 6, 250, 77}},
      {"no numbers", {-1, -1, -1, "many", "x", -1}, {-1, -1, 22050, 6, 250, 77}},
      // A box that lists no device (its sound server had not answered yet) keeps the device.
      {"no device listed", {-1, -1, 11, "10", "500", 2, false, false}, {3, 4, 8000, 10, 500, 250}},
      {"no input listed", {0, -1, 11, "10", "500", 2, true, false}, {0, 4, 8000, 10, 500, 250}},
  };
  // In the first case format item 11 gives 8000 Hz and vibration item 2 gives 250 ms; "many" and
  // "x" parse as no number and fall back to 6 buffers and touch 250.
  for (const auto& c : cases) EXPECT_EQ(ApplyOptionsChoice(c.Choice, current), c.Result) << c.What;
}

TEST(OptionsModel, FallbackText) {
  const std::string gone = "\nThe sound server is gone: start it,\nthen start the program again.";
  const std::string silent = "\nThe sound server does not answer:\nsee to it; the sound then comes back.";
  const std::string refused = "\nThe device refuses the rate or is\nbusy: choose another Wave Format\nor device in Options.";
  const std::string none = "\nNo sound device is found: start the\nsound server or connect a card,\nthen start the program again.";
  const struct {
    TWaveFallback Out, In;
    uint16_t Rate;
    bool OutListed, InListed;
    std::string Text;
  } cases[] = {
      {wfNone, wfNone, 8000, true, true, ""},
      {wfNone, wfNone, 8000, false, false, ""},
      {wfDevice, wfNone, 8000, true, true, "Cannot open wave out at 8000 Hz." + refused},
      {wfNone, wfDevice, 48000, true, true, "Cannot open wave in at 48000 Hz." + refused},
      {wfDevice, wfDevice, 3000, true, true, "Cannot open wave out/in at 3000 Hz." + refused},
      // No device listed where one fell back: that is the cause.
      {wfDevice, wfNone, 48000, false, true, "Cannot open wave out at 48000 Hz." + none},
      {wfDevice, wfNone, 48000, true, false, "Cannot open wave out at 48000 Hz." + refused},
      {wfDevice, wfDevice, 48000, true, false, "Cannot open wave out/in at 48000 Hz." + none},
      // The sound server as the cause, of one device or both: the rate is not.
      {wfServerGone, wfServerGone, 48000, true, true, "Cannot open wave out/in at 48000 Hz." + gone},
      {wfNone, wfServerGone, 48000, true, true, "Cannot open wave in at 48000 Hz." + gone},
      {wfNoAnswer, wfNoAnswer, 48000, false, false, "Cannot open wave out/in at 48000 Hz." + silent},
      {wfNoAnswer, wfDevice, 24000, true, true, "Cannot open wave out/in at 24000 Hz." + silent},
      {wfNoAnswer, wfServerGone, 48000, true, true, "Cannot open wave out/in at 48000 Hz." + gone},
  };
  // Two wfNone sides give an empty text whatever is listed. Otherwise the head names out, in or
  // out/in by which side fell back. The tail prefers a gone server, then a silent one, then the
  // none-found text if a side that fell back is unlisted, else the refused text.
  for (const auto& c : cases)
    EXPECT_EQ(DeviceFallbackText(c.Out, c.In, c.Rate, c.OutListed, c.InListed), c.Text)
        << c.Out << " " << c.In << " " << c.Rate << " " << c.OutListed << c.InListed;
}

TEST(OptionsModel, LayoutTable) {
  // At width 240 the controls keep their design coordinates, so these values are the base that
  // wider screens scale from.
  const TOptionsLayout design = OptionsLayout(240, 355);
  EXPECT_EQ(design.WaveOutLabel, (TPoint{25, 21}));
  EXPECT_EQ(design.WaveOut, (TRect{25, 40, 216, 61}));
  EXPECT_EQ(design.WaveIn, (TRect{25, 104, 216, 125}));
  EXPECT_EQ(design.WaveFormat, (TRect{25, 168, 216, 189}));
  EXPECT_EQ(design.BufferCountLabel, (TPoint{25, 213}));
  EXPECT_EQ(design.BufferCount, (TRect{24, 232, 78, 253}));
  EXPECT_EQ(design.TouchLabel, (TPoint{94, 213}));
  EXPECT_EQ(design.Touch, (TRect{94, 232, 148, 253}));
  EXPECT_EQ(design.VibrateLabel, (TPoint{162, 213}));
  EXPECT_EQ(design.Vibrate, (TRect{162, 232, 216, 253}));
  EXPECT_EQ(design.Caption, (TRect{0, 0, 240, 14}));
  EXPECT_EQ(design.Separator, (TRect{0, 14, 240, 15}));
  // At width 240 the design stands whatever the height.
  EXPECT_EQ(OptionsLayout(240, 320), design);

  const TOptionsLayout wide = OptionsLayout(320, 480);
  EXPECT_EQ(wide.WaveOutLabel, (TPoint{25, 53}));
  // At 320 wide the boxes stretch to 288 pixels while the left margin stays 25.
  EXPECT_EQ(wide.WaveOut, (TRect{25, 106, 313, 127}));  // 288 wide
  EXPECT_EQ(wide.WaveInLabel, (TPoint{25, 160}));
  EXPECT_EQ(wide.WaveIn, (TRect{25, 213, 313, 234}));
  EXPECT_EQ(wide.WaveFormatLabel, (TPoint{25, 266}));
  EXPECT_EQ(wide.WaveFormat, (TRect{25, 320, 313, 341}));
  EXPECT_EQ(wide.BufferCountLabel, (TPoint{25, 373}));
  EXPECT_EQ(wide.TouchLabel, (TPoint{128, 373}));
  EXPECT_EQ(wide.VibrateLabel, (TPoint{249, 373}));
  EXPECT_EQ(wide.BufferCount, (TRect{25, 426, 89, 447}));  // 64 wide
  EXPECT_EQ(wide.Touch, (TRect{128, 426, 192, 447}));
  EXPECT_EQ(wide.Vibrate, (TRect{249, 426, 313, 447}));
  EXPECT_EQ(wide.Caption, (TRect{0, 0, 320, 14}));

  // Turned to landscape, the rows follow the lower height.
  const TOptionsLayout landscape = OptionsLayout(480, 320);
  // The rows are placed by the 320 height, as in the portrait 240 by 320 case, while the box
  // widths still follow the 480 width.
  EXPECT_EQ(landscape.BufferCount, (TRect{25, 284, 121, 305}));
  EXPECT_EQ(landscape.WaveOut, (TRect{25, 71, 457, 92}));
}

}  // namespace
