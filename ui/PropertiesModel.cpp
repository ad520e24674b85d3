#include "ui/PropertiesModel.h"

#include "ui/TracksModel.h"

namespace {

// Distances of the design form: margins, label and bar heights, the reset button.
constexpr int32_t Margin = 8;
constexpr int32_t LabelHeight = 16;
constexpr int32_t BarThickness = 36;
constexpr int32_t VolumeBarWidth = 48;
constexpr int32_t ResetWidth = 56;
constexpr int32_t ResetHeight = 28;
constexpr int32_t PanAreaHeight = 72;  // below the volume bar: the pan label, bar and button
constexpr int32_t MoveRowHeight = 70;

TRect Box(int32_t left, int32_t top, int32_t width, int32_t height) {
  return TRect{left, top, left + MaxValue(width, 0), top + MaxValue(height, 0)};
}

}  // namespace

int32_t VolumeBarPosition(int32_t volume) {
  return static_cast<int32_t>(ClampValue<int64_t>(int64_t{VolumeBar.Max} - volume, VolumeBar.Min, VolumeBar.Max));
}

int32_t VolumeOfBarPosition(int32_t position) { return VolumeBar.Max - position; }

TPropertiesLayout PropertiesLayout(int32_t width, int32_t height, int32_t menuHeight) {
  TPropertiesLayout l;
  const int32_t s = MaxValue(MinValue(width, height), 0);
  l.Menu = Box(0, 0, width, menuHeight);
  l.Caption = Box(0, l.Menu.Bottom, width, DialogCaptionHeight);
  l.Separator = Box(0, l.Caption.Bottom, width, s / DialogDesignSize);
  l.Notebook = Box(0, l.Separator.Bottom, width, height - l.Separator.Bottom);
  const int32_t w = l.Notebook.Right - l.Notebook.Left;
  const int32_t h = l.Notebook.Bottom - l.Notebook.Top;

  // Volume: anchored to the top, the left and the bottom; pan: to the left, the right
  // and the bottom; the reset button to the right and the bottom.
  l.VolumeLabel = Box(Margin, Margin / 2, w - 2 * Margin, LabelHeight);
  const int32_t volumeTop = l.VolumeLabel.Bottom + 2;
  l.VolumeBarBox = Box(Margin, volumeTop, VolumeBarWidth, h - PanAreaHeight - volumeTop);
  const int32_t panTop = h - PanAreaHeight + Margin;
  l.PanLabel = Box(Margin, panTop, w - 2 * Margin, LabelHeight);
  l.PanBarBox = Box(Margin, l.PanLabel.Bottom + 2, w - 3 * Margin - ResetWidth, BarThickness);
  l.PanReset = Box(w - Margin - ResetWidth, l.PanBarBox.Top + (BarThickness - ResetHeight) / 2, ResetWidth,
                   ResetHeight);

  // Move: rows from the top, each stretched between the left and the right edge.
  for (size_t i = 0; i < 3; ++i) {
    const int32_t top = Margin / 2 + static_cast<int32_t>(i) * MoveRowHeight;
    l.MoveLabels[i] = Box(Margin, top, w - 2 * Margin, LabelHeight);
    l.MoveBars[i] = Box(Margin, l.MoveLabels[i].Bottom + 2, w - 3 * Margin - ResetWidth, BarThickness);
    l.MoveResets[i] =
        Box(w - Margin - ResetWidth, l.MoveBars[i].Top + (BarThickness - ResetHeight) / 2, ResetWidth, ResetHeight);
  }
  return l;
}
