// The main window's layout for a client size: its columns, the octave strip, the
// keyboard picture and the seek bar, laid out from the left and the right edges.
#pragma once

#include <cstdint>

#include "common/Utils.h"

// Design client size of the main window.
inline constexpr int32_t MainDesignWidth = 266;
inline constexpr int32_t MainDesignHeight = 393;
// Buttons at the top and at the bottom of the transport column, and at the bottom of the
// function column (the rhythm button, then F1 .. F10 upwards).
inline constexpr int32_t ToolbarTopButtons = 6;
inline constexpr int32_t ToolbarBottomButtons = 5;
inline constexpr int32_t FunctionButtons = 11;

struct TMainLayout {
  bool Valid = false;       // false for an empty client: nothing is laid out
  int32_t Column = 0;       // width of a column and height of a button
  int32_t Separator = 0;
  int32_t OctaveWidth = 0;
  int32_t SeekWidth = 0;
  int32_t WaveWidth = 0;
  int32_t WaveHeight = 0;
  bool ShowF8ToF10 = false;  // only on a tall portrait client
  TRect Toolbar;
  TRect SeparatorBox;
  TRect Top;
  TRect Octave;
  TRect Keyboard;
  TRect Seek;
};

// Sizes scale by min(width, height) / 240; left-aligned controls stack from the left in
// the order toolbar, separator, function column, strip; the seek bar takes the right
// edge and the keyboard what lies between. Widths never go below 0.
TMainLayout MainLayout(int32_t width, int32_t height);

// Top of button i of a column of buttons Column high stacked from the top, or from the
// bottom edge of a column Height high.
inline int32_t ButtonTopFromTop(const TMainLayout& l, int32_t i) { return i * l.Column; }
inline int32_t ButtonTopFromBottom(const TMainLayout& l, int32_t height, int32_t i) {
  return height - (i + 1) * l.Column;
}
