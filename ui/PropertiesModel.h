// The properties dialog's logic without its widgets: the bars' ranges, the inverted
// volume bar, and the layout of a client size (only the separator scales; the other
// controls keep their distances to the edges they are anchored to).
#pragma once

#include <array>
#include <cstdint>

#include "common/Utils.h"

struct TBarRange {
  int32_t Min = 0;
  int32_t Max = 0;
  int32_t Ticks = 0;  // distance of the tick marks
  int32_t Page = 0;
};
inline constexpr TBarRange VolumeBar{0, 1200, 200, 200};
inline constexpr TBarRange PanBar{-256, 256, 128, 128};
inline constexpr TBarRange OctaveBar{-6, 6, 1, 1};
inline constexpr TBarRange KeyBar{-12, 12, 1, 1};
inline constexpr TBarRange FreqBar{-128, 128, 16, 16};

// The volume bar is inverted: its top end (position 0) is 1200. A volume beyond the
// bar shows at its end.
int32_t VolumeBarPosition(int32_t volume);
int32_t VolumeOfBarPosition(int32_t position);

// Every control on a client of width x height whose top menuHeight pixels hold the menu
// bar; the page controls lie inside the notebook, the same for both pages.
struct TPropertiesLayout {
  TRect Menu;
  TRect Caption;
  TRect Separator;
  TRect Notebook;
  // Page "Main".
  TRect VolumeLabel;
  TRect VolumeBarBox;
  TRect PanLabel;
  TRect PanBarBox;
  TRect PanReset;
  // Page "Move": octave, key and tune, one row each.
  std::array<TRect, 3> MoveLabels{};
  std::array<TRect, 3> MoveBars{};
  std::array<TRect, 3> MoveResets{};
};
TPropertiesLayout PropertiesLayout(int32_t width, int32_t height, int32_t menuHeight);
