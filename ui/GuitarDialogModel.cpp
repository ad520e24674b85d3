/*
 * Computes the guitar dialog's rectangles from its client size and the x positions inside a chord
 * row, all scaled by one row height, and converts frets to and from the edit field's text. The
 * name field's right edge equals the first fret line of a row, so the edit row lines up with the
 * list.
 */
#include "ui/GuitarDialogModel.h"

#include "common/Words.h"

namespace {

constexpr int32_t CaptionHeight = 14;

}  // namespace

TGuitarDialogLayout GuitarDialogLayout(int32_t width, int32_t height) {
  TGuitarDialogLayout l;
  const int32_t n = MaxValue(MinValue(width, height), 0);
  const int32_t h = 24 * n / GuitarDesignWidth;
  l.RowHeight = h;
  l.Caption = TRect{0, 0, width, CaptionHeight};
  l.Separator = TRect{0, CaptionHeight, width, CaptionHeight + 1};
  const int32_t editTop = l.Separator.Bottom;
  l.Edit = TRect{0, editTop, width, editTop + h};
  l.Cat = TRect{0, 0, h, h};
  // The name field ends at the line before the first fret column of the rows.
  const int32_t nameWidth = (4 * h / 5) * 6 - h / 5 + 1 - h;
  // At the 240 x 380 design size h is 24, the name spans 24..111, and ChordRowGeometry(24) puts
  // the first fret line at 111.
  l.Name = TRect{h, 0, h + nameWidth, h};
  l.Data = TRect{l.Name.Right, 0, MaxValue(width, l.Name.Right), h};
  l.List = TRect{0, l.Edit.Bottom, width, MaxValue(height, l.Edit.Bottom)};
  return l;
}

TChordRowGeometry ChordRowGeometry(int32_t h) {
  TChordRowGeometry g;
  g.Square = h;
  g.NameX = h + h / 5;
  for (int32_t s = 0; s < GuitarStringCount; ++s) {
    const int32_t x = (s + 6) * (4 * h / 5);
    g.FretX[static_cast<size_t>(s)] = x;
    g.LineX[static_cast<size_t>(s)] = x - h / 5 + 1;
  }
  return g;
}

std::string FretsField(const TGuitarFrets& frets) { return FretsToText(frets, "  "); }

TGuitarFrets FretsOfField(const std::string& text) { return FretsFromText(CollapseRuns(Trim(text), ' ')); }
