// The on-screen instrument's mapping of a touch to a key and a velocity.
#pragma once

#include <cstdint>

#include "ui/GuitarChords.h"

// A touch that hits no key.
constexpr int32_t NoKey = 2147483647;

// Instrument modes.
constexpr int32_t imPiano = 1;
constexpr int32_t imBlow = 2;
constexpr int32_t imGuitar = 3;

// C, D, E, F, G, A, B as semitones above C.
extern const int32_t WhiteKeySemitones[7];
// The open strings, low E to high E, as semitones above the C below the low E.
extern const int32_t OpenStrings[GuitarStringCount];

// Note mapping of the piano and blow keyboards.
struct TKeyboardLayout {
  void Init() {}
  void Done() {}
  // The note of white key whiteIndex counted from C of octave 0, or of the black
  // key above it; -1 for a negative index.
  int32_t KeyToNote(int32_t whiteIndex, bool sharp) const;
};

// What the mapping reads of the main window, and the two fields it sets.
struct TTouchState {
  int32_t Mode = imPiano;
  int32_t Touch = 250;      // touch sensitivity
  int32_t Octave = 5;       // 1..9
  int32_t ChordGroup = 1;   // 1..8
  int32_t Velocity = 0;     // set in piano and guitar mode
  int32_t LastX = 0;        // x of the previous touch, guitar mode
};

// Colour of the keyboard picture under the touch.
struct TKeyColour {
  uint8_t R = 0;
  uint8_t G = 0;
  uint8_t B = 0;
};

// The key under (x, y) of a keyboard picture shown stretched to w x h pixels, as a
// note relative to the octave state.Octave - 1; NoKey when the touch hits none.
// pixel is the picture's colour at that point (piano and blow mode; a dark pixel in
// the left two thirds is a black key). A point past an edge of the picture plays
// the nearest key or string that the picture shows, a white key on the keyboards.
// A guitar note is kept within 0..127.
int32_t KeyAt(TTouchState& state, const TKeyboardLayout& layout, const TGuitarChordTable& chords, int32_t x,
              int32_t y, int32_t w, int32_t h, TKeyColour pixel);

// The octave strip, h pixels high: its right half chooses the octave (piano and blow)
// or the chord group (guitar), its left half the rhythm key, counted from the bottom
// edge. Each gives the choice for a touch at y, or current when the strip has no height.
// Octave 1..9: 68 units of h / 68 pixels, octave n within 3.5 units of 7 x n.
int32_t StripOctave(int32_t y, int32_t h, int32_t current);
// Chord group 1..8: eight equal cells.
int32_t StripChordGroup(int32_t y, int32_t h, int32_t current);
// Rhythm key 0..12 (none, C, C#, D, Eb, E, F, F#, G, Ab, A, Bb, B): thirteen equal cells.
int32_t StripRhythmKey(int32_t y, int32_t h, int32_t current);
