#include <gtest/gtest.h>

#include "ui/KeyMapping.h"

namespace {

const TKeyColour Dark{20, 20, 30};
const TKeyColour Light{240, 240, 235};
const TGuitarChordTable NoChords{};

TEST(KeyMapping, KeyToNote) {
  const TKeyboardLayout layout;
  const struct {
    int32_t White;
    bool Sharp;
    int32_t Note;
  } cases[] = {{5, false, 9}, {7, false, 12}, {16, false, 28}, {9, true, 16}, {7, true, 13},
               {-1, false, -1}, {6, true, 11}, {0, false, 0}, {70, false, 120}};
  for (const auto& c : cases) EXPECT_EQ(layout.KeyToNote(c.White, c.Sharp), c.Note) << c.White << " " << c.Sharp;
}

int32_t PianoKey(int32_t x, int32_t y, int32_t w, int32_t h, TKeyColour pixel, int32_t* velocity = nullptr) {
  TTouchState state;
  const int32_t key = KeyAt(state, TKeyboardLayout(), NoChords, x, y, w, h, pixel);
  if (velocity) *velocity = state.Velocity;
  return key;
}

// Twelve white keys A..E from the bottom; black keys on the boundaries above A, C, D, F, G, A, C, D.
TEST(KeyMapping, KeyboardBands) {
  const int32_t whiteNotes[12] = {9, 11, 12, 14, 16, 17, 19, 21, 23, 24, 26, 28};
  const struct {
    int32_t Boundary;  // between white keys Boundary - 1 and Boundary
    int32_t Note;
  } blacks[] = {{1, 10}, {3, 13}, {4, 15}, {6, 18}, {7, 20}, {8, 22}, {10, 25}, {11, 27}};
  for (const auto& [w, h] : {std::pair{145, 393}, std::pair{199, 240}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    for (int32_t i = 0; i < 12; ++i) {
      const int32_t y = h - (2 * i + 1) * h / 24;  // middle of the band
      EXPECT_EQ(PianoKey(w / 3, y, w, h, Light), whiteNotes[i]) << i;
      EXPECT_EQ(PianoKey(w - 1, y, w, h, Dark), whiteNotes[i]) << i;  // no black key in the right third
    }
    for (const auto& b : blacks) {
      for (const int32_t dy : {-h / 48, 0, h / 48}) {
        const int32_t y = h - b.Boundary * h / 12 + dy;
        EXPECT_EQ(PianoKey(w / 3, y, w, h, Dark), b.Note) << b.Boundary << " " << dy;
        EXPECT_EQ(PianoKey(2 * w / 3, y, w, h, Dark), whiteNotes[(h - y) * 12 / h]) << b.Boundary;
      }
    }
    // The top pixel row and slides past the edges stay on the keys shown.
    EXPECT_EQ(PianoKey(w / 3, 0, w, h, Light), 28);
    EXPECT_EQ(PianoKey(w / 3, -100, w, h, Dark), 28);
    EXPECT_EQ(PianoKey(w / 3, h - 1, w, h, Light), 9);
    EXPECT_EQ(PianoKey(w / 3, h + 500, w, h, Dark), 9);
    EXPECT_EQ(PianoKey(-5, h - h / 8, w, h, Dark), 11);
  }
  EXPECT_EQ(PianoKey(0, 0, 0, 100, Light), NoKey);
  EXPECT_EQ(PianoKey(0, 0, 100, 0, Light), NoKey);
}

TEST(KeyMapping, PianoVelocity) {
  const int32_t h = 393;
  const int32_t whiteY = h - h / 24;   // the bottom A
  const int32_t blackY = h - h / 12;   // A sharp
  int32_t v = 0;
  PianoKey(0, whiteY, 145, h, Light, &v);
  EXPECT_EQ(v, 41);  // 125 - 145 = -20, limited to 250 div 6
  PianoKey(145, whiteY, 145, h, Light, &v);
  EXPECT_EQ(v, 270);
  EXPECT_EQ(PianoKey(90, blackY, 145, h, Dark, &v), 10);
  EXPECT_EQ(v, 340);
  PianoKey(1000, whiteY, 145, h, Light, &v);
  EXPECT_EQ(v, 750);

  TTouchState blow;
  blow.Mode = imBlow;
  blow.Velocity = 77;
  EXPECT_EQ(KeyAt(blow, TKeyboardLayout(), NoChords, 0, whiteY, 145, h, Light), 9);
  EXPECT_EQ(blow.Velocity, 77);
}

TEST(KeyMapping, Guitar) {
  TGuitarChordTable chords{};
  chords[2][0].Frets = {NoFret, 3, 2, 0, 1, 0};  // group 3, bottom row
  chords[2][7].Frets = {5, 5, 5, 5, 5, NoFret};  // group 3, top row
  chords[2][3].Frets = {2000000000, -500, 0, 0, 0, 0};
  TTouchState state;
  state.Mode = imGuitar;
  state.ChordGroup = 3;
  const int32_t w = 180, h = 400;
  auto key = [&](int32_t px, int32_t py) { return KeyAt(state, TKeyboardLayout(), chords, px, py, w, h, Dark); };

  state.LastX = 45;
  EXPECT_EQ(key(45, h - 1), 3 + 9 + 24 - 48);  // string 1, bottom row: note 36 in octave 4
  EXPECT_EQ(state.Velocity, 41);
  EXPECT_EQ(key(65, h - 1), 2 + 14 + 24 - 48);  // 20 pixels sideways: 100 louder
  EXPECT_EQ(state.Velocity, 141);
  EXPECT_EQ(state.LastX, 65);
  EXPECT_EQ(key(0, h - 1), NoKey);   // a string that is not played
  EXPECT_EQ(key(179, 0), NoKey);
  EXPECT_EQ(key(0, 0), 5 + 4 + 24 - 48);
  EXPECT_EQ(state.Velocity, 750);
  EXPECT_EQ(key(-40, -40), 5 + 4 + 24 - 48);  // past the edges: the nearest string and row
  EXPECT_EQ(state.Velocity, 241);

  state.Octave = 1;
  EXPECT_EQ(key(0, 0), 5 + 4 + 24);  // the same note in every octave
  // Notes out of the MIDI range are limited to 0..127.
  const int32_t row3 = h - 3 * h / 8 - h / 16;
  EXPECT_EQ(key(0, row3), 127);
  EXPECT_EQ(key(30, row3), 0);
  EXPECT_EQ(key(60, row3), 14 + 24);

  state.ChordGroup = 0;
  EXPECT_EQ(key(60, row3), NoKey);
  state.ChordGroup = 3;
  EXPECT_EQ(KeyAt(state, TKeyboardLayout(), chords, 0, 0, 5, 400, Dark), NoKey);
  EXPECT_EQ(KeyAt(state, TKeyboardLayout(), chords, 0, 0, 180, 7, Dark), NoKey);
  state.Mode = 0;
  EXPECT_EQ(key(60, row3), NoKey);
}

}  // namespace
