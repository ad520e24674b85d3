/*
 * Checks the properties dialog model: the inverted mapping between volume and the vertical bar,
 * and a layout in which only the separator line grows with screen size. The controls keep fixed
 * offsets and sizes and stretch only to fill the space.
 */
#include <gtest/gtest.h>

#include "ui/PropertiesModel.h"

namespace {

// The position is 1200 minus the volume clamped to 0 .. 1200, so 128 gives 1072. Reading the
// position back returns the clamped volume, not the original.
TEST(PropertiesModel, VolumeBarIsInverted) {
  const struct {
    int32_t Volume, Position, Back;
  } cases[] = {
      {0, 1200, 0},    {128, 1072, 128}, {1200, 0, 1200},
      // Beyond the bar: shown at its end; only moving the bar writes the end's value.
      {2000, 0, 1200}, {-50, 1200, 0},   {-2147483647 - 1, 1200, 0}, {2147483647, 0, 1200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Volume);
    EXPECT_EQ(VolumeBarPosition(c.Volume), c.Position);
    EXPECT_EQ(VolumeOfBarPosition(VolumeBarPosition(c.Volume)), c.Back);
  }
  EXPECT_EQ(VolumeOfBarPosition(VolumeBar.Min), 1200);
  EXPECT_EQ(VolumeOfBarPosition(VolumeBar.Max), 0);
}

int32_t Width(const TRect& r) { return r.Right - r.Left; }
int32_t Height(const TRect& r) { return r.Bottom - r.Top; }

TEST(PropertiesModel, OnlyTheSeparatorScales) {
  const struct {
    int32_t Width, Height, Separator, VolumeHeight, PanWidth, ResetLeft;
  } cases[] = {
      {240, 320, 1, 191, 160, 176},
      {480, 640, 2, 510, 400, 416},
      {320, 240, 1, 111, 240, 256},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Width);
    // The separator is 1 pixel at 240 wide and 2 at 480. The notebook starts 34 pixels plus the
    // separator down. The pan reset sits 16 pixels right of the pan bar, 160 + 16 = 176, and the
    // move bars are spaced 70 apart from 22.
    const TPropertiesLayout l = PropertiesLayout(c.Width, c.Height, 20);
    EXPECT_EQ(Height(l.Separator), c.Separator);
    EXPECT_EQ(l.Notebook.Top, 34 + c.Separator);
    EXPECT_EQ(l.Notebook.Bottom, c.Height);
    // The volume bar keeps its top, its left and its distance to the bottom.
    EXPECT_EQ(l.VolumeBarBox.Top, 22);
    EXPECT_EQ(Width(l.VolumeBarBox), 48);
    EXPECT_EQ(Height(l.VolumeBarBox), c.VolumeHeight);
    EXPECT_EQ(Height(l.Notebook) - l.PanBarBox.Bottom, 10);
    EXPECT_EQ(Width(l.PanBarBox), c.PanWidth);
    EXPECT_EQ(l.PanReset.Left, c.ResetLeft);
    EXPECT_EQ(Width(l.PanReset), 56);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(l.MoveBars[i].Top, 22 + 70 * static_cast<int32_t>(i));
      EXPECT_EQ(Width(l.MoveBars[i]), c.PanWidth);
      EXPECT_EQ(l.MoveResets[i].Left, c.ResetLeft);
    }
  }
}

}  // namespace
