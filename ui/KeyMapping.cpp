#include "ui/KeyMapping.h"

#include <cmath>
#include <cstdlib>

#include "common/Utils.h"

const int32_t WhiteKeySemitones[7] = {0, 2, 4, 5, 7, 9, 11};
const int32_t OpenStrings[GuitarStringCount] = {4, 9, 14, 19, 23, 28};

namespace {

// White keys of the keyboard picture: A (5) at the bottom to E (16) at the top.
constexpr int32_t LowestWhite = 5;
constexpr int32_t HighestWhite = 16;

int32_t LimitVelocity(int64_t v, int32_t touch) {
  return static_cast<int32_t>(ClampValue<int64_t>(v, touch / 6, int64_t{3} * touch));
}

int32_t KeyboardKey(TTouchState& state, const TKeyboardLayout& layout, int32_t x, int32_t y, int32_t w, int32_t h,
                    TKeyColour pixel) {
  if (w <= 0 || h <= 0) return NoKey;
  // Outside the picture (a slide past its edge) there is no black key.
  const bool inside = x >= 0 && y >= 0 && x < w && y < h;
  const int32_t s = pixel.R + pixel.G + pixel.B;
  const int64_t u = int64_t{h} - y;  // height above the bottom edge
  int32_t key = 0;
  if (inside && s < 500 && x < 2 * w / 3) {
    // Lowered by half a white key: a black key gives the sharp of the white below it.
    key = layout.KeyToNote(static_cast<int32_t>((u - h / 24) * 12 / h) + LowestWhite, true);
  } else {
    // Limited to the keys shown: the top pixel row, and a slide past the top or the
    // bottom edge, would reach keys that the picture does not have.
    const int64_t band = ClampValue<int64_t>(u * 12 / h, 0, HighestWhite - LowestWhite);
    const int32_t white = static_cast<int32_t>(band) + LowestWhite;
    key = layout.KeyToNote(white, false);
  }
  if (state.Mode == imPiano) {
    // Farther to the right plays louder; black keys are shorter, so they gain twice.
    int64_t v = int64_t{state.Touch / 2} - w + int64_t{2} * x;
    switch (key % 12) {
      case 1: case 3: case 6: case 8: case 10: v += int64_t{2} * x; break;
      default: break;
    }
    state.Velocity = LimitVelocity(v, state.Touch);
  }
  return key;
}

int32_t GuitarKey(TTouchState& state, const TGuitarChordTable& chords, int32_t x, int32_t y, int32_t w, int32_t h) {
  // The faster the stroke across the strings, the louder.
  state.Velocity = LimitVelocity(int64_t{state.Touch / 6} + 5 * std::llabs(int64_t{state.LastX} - x), state.Touch);
  state.LastX = x;
  const int32_t rowHeight = h / 8;
  const int32_t stringWidth = w / 6;
  if (rowHeight <= 0 || stringWidth <= 0) return NoKey;
  if (state.ChordGroup < 1 || state.ChordGroup > GuitarGroupCount) return NoKey;
  const int32_t row = 7 - ClampValue(y / rowHeight, 0, 7);
  const int32_t string = ClampValue(x / stringWidth, 0, GuitarStringCount - 1);
  const int32_t fret = chords[static_cast<size_t>(state.ChordGroup - 1)][static_cast<size_t>(row)]
                           .Frets[static_cast<size_t>(string)];
  if (fret == NoFret) return NoKey;
  // The engine plays (Octave - 1) * 12 + key: the note stays put whatever the octave.
  const int64_t note = ClampValue<int64_t>(int64_t{fret} + OpenStrings[string] + 24, 0, 127);
  return static_cast<int32_t>(note - int64_t{12} * (state.Octave - 1));
}

}  // namespace

int32_t TKeyboardLayout::KeyToNote(int32_t whiteIndex, bool sharp) const {
  const int32_t m = whiteIndex % 7;
  if (m < 0) return -1;
  int32_t note = whiteIndex / 7 * 12 + WhiteKeySemitones[m];
  if (sharp && m != 2 && m != 6) ++note;
  return note;
}

int32_t KeyAt(TTouchState& state, const TKeyboardLayout& layout, const TGuitarChordTable& chords, int32_t x,
              int32_t y, int32_t w, int32_t h, TKeyColour pixel) {
  switch (state.Mode) {
    case imPiano:
    case imBlow: return KeyboardKey(state, layout, x, y, w, h, pixel);
    case imGuitar: return GuitarKey(state, chords, x, y, w, h);
    default: return NoKey;
  }
}

int32_t StripOctave(int32_t y, int32_t h, int32_t current) {
  if (h <= 0) return current;
  const double octave = std::nearbyint((static_cast<double>(h) - y) / (static_cast<double>(h) / 68 * 7));
  return static_cast<int32_t>(ClampValue(octave, 1.0, 9.0));
}

int32_t StripChordGroup(int32_t y, int32_t h, int32_t current) {
  if (h <= 0) return current;
  return static_cast<int32_t>(ClampValue<int64_t>((int64_t{h} - y) * 8 / h + 1, 1, 8));
}

int32_t StripRhythmKey(int32_t y, int32_t h, int32_t current) {
  if (h <= 0) return current;
  return static_cast<int32_t>(ClampValue<int64_t>((int64_t{h} - y) * 13 / h, 0, 12));
}
