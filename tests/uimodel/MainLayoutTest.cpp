#include <gtest/gtest.h>

#include "ui/KeyMapping.h"
#include "ui/MainLayout.h"

namespace {

TEST(MainLayout, SizesScaleWithTheShorterSide) {
  const struct {
    int32_t W, H;
    int32_t Column, Separator, Octave, Seek, WaveW, WaveH;
    bool Tall;
  } cases[] = {
      {240, 320, 24, 1, 56, 8, 24, 48, false},   // ratio 1.33
      {240, 400, 24, 1, 56, 8, 24, 48, true},    // ratio 1.67
      {320, 240, 24, 1, 56, 8, 24, 48, false},   // landscape
      {480, 640, 48, 2, 112, 16, 48, 96, false},  // all doubled
      {250, 350, 25, 1, 58, 8, 25, 50, false},   // exactly 1.4 hides F8 .. F10
      {266, 393, 26, 1, 62, 8, 26, 52, true},    // design size
      {1200, 2400, 120, 5, 280, 40, 120, 200, true},  // the meter stops at 200
  };
  for (const auto& c : cases) {
    const TMainLayout l = MainLayout(c.W, c.H);
    SCOPED_TRACE(testing::Message() << c.W << "x" << c.H);
    ASSERT_TRUE(l.Valid);
    EXPECT_EQ(l.Column, c.Column);
    EXPECT_EQ(l.Separator, c.Separator);
    EXPECT_EQ(l.OctaveWidth, c.Octave);
    EXPECT_EQ(l.SeekWidth, c.Seek);
    EXPECT_EQ(l.WaveWidth, c.WaveW);
    EXPECT_EQ(l.WaveHeight, c.WaveH);
    EXPECT_EQ(l.ShowF8ToF10, c.Tall);
    // From the left: toolbar, separator, function column, strip; the seek bar at the right.
    EXPECT_EQ(l.Toolbar.Left, 0);
    EXPECT_EQ(l.SeparatorBox.Left, c.Column);
    EXPECT_EQ(l.Top.Left, c.Column + c.Separator);
    EXPECT_EQ(l.Octave.Left, 2 * c.Column + c.Separator);
    EXPECT_EQ(l.Keyboard.Left, l.Octave.Right);
    EXPECT_EQ(l.Keyboard.Right, c.W - c.Seek);
    EXPECT_EQ(l.Seek.Right, c.W);
    EXPECT_EQ(l.Keyboard.Bottom, c.H);
  }
}

TEST(MainLayout, TinyClients) {
  EXPECT_FALSE(MainLayout(0, 300).Valid);
  EXPECT_FALSE(MainLayout(300, -1).Valid);
  // Narrower than its columns: nothing reaches past the right edge or gets a negative width.
  const TMainLayout l = MainLayout(20, 100);
  ASSERT_TRUE(l.Valid);
  for (const TRect& r : {l.Toolbar, l.SeparatorBox, l.Top, l.Octave, l.Keyboard, l.Seek}) {
    EXPECT_LE(r.Left, r.Right);
    EXPECT_LE(r.Right, 20);
  }
}

TEST(OctaveStrip, SelectionsFromTheBottom) {
  const int32_t h = 680;
  const struct {
    int32_t Y, Octave, Group, Rhythm;
  } cases[] = {
      {0, 9, 8, 12},      // the top: 9.71 rounds to 10, limited; 9 limited to 8; 13 limited to 12
      {h / 2, 5, 5, 6},   // the middle: 4.86 rounds to 5
      {h, 1, 1, 0},       // the bottom: 0 limited to 1; no rhythm chord
      {h - 315, 4, 4, 6},  // 315 pixels up is exactly 4.5 units of 7: rounds to 4
      {h - 325, 5, 4, 6},
      {-500, 9, 8, 12},   // dragged above the strip
      {h + 500, 1, 1, 0},  // and below it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Y);
    EXPECT_EQ(StripOctave(c.Y, h, 3), c.Octave);
    EXPECT_EQ(StripChordGroup(c.Y, h, 3), c.Group);
    EXPECT_EQ(StripRhythmKey(c.Y, h, 3), c.Rhythm);
  }
  // A strip without height keeps the selections.
  EXPECT_EQ(StripOctave(0, 0, 3), 3);
  EXPECT_EQ(StripChordGroup(0, 0, 3), 3);
  EXPECT_EQ(StripRhythmKey(5, -2, 3), 3);
}

}  // namespace
