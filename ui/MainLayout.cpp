/*
 * Derives every rectangle of the main window from one client size: the scale comes from the
 * smaller side, one pass stacks four controls from the left, and whatever the left side leaves is
 * split between a right-aligned seek bar and the keyboard.
 */
#include "ui/MainLayout.h"

#include <utility>

namespace {

TRect Box(int32_t left, int32_t width, int32_t height) { return TRect{left, 0, left + MaxValue(width, 0), height}; }

}  // namespace

TMainLayout MainLayout(int32_t width, int32_t height) {
  TMainLayout l;
  const int32_t n = MinValue(width, height);
  if (n <= 0) return l;
  l.Valid = true;
  l.Column = 24 * n / 240;
  l.Separator = n / 240;
  l.OctaveWidth = 56 * n / 240;
  l.SeekWidth = 8 * n / 240;
  l.WaveWidth = l.Column;
  l.WaveHeight = MinValue(2 * l.Column, 200);
  l.ShowF8ToF10 = static_cast<double>(height) / static_cast<double>(width) > 1.4;

  int32_t x = 0;
  for (auto [box, w] : {std::pair{&l.Toolbar, l.Column}, std::pair{&l.SeparatorBox, l.Separator},
                        std::pair{&l.Top, l.Column}, std::pair{&l.Octave, l.OctaveWidth}}) {
    // A control that no longer fits is squeezed to what is left.
    *box = Box(x, MinValue(w, width - x), height);
    x = box->Right;
  }
  // The seek bar never starts left of x, so on a narrow client the keyboard shrinks to width 0 and
  // the seek bar gets only what remains.
  const int32_t seekLeft = MaxValue(x, width - l.SeekWidth);
  l.Seek = Box(seekLeft, width - seekLeft, height);
  l.Keyboard = Box(x, seekLeft - x, height);
  return l;
}
