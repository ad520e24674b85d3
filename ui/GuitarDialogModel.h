// The guitar chord dialog without its widgets: its layout on a client size, the places
// within one row of the chord list, and the frets field's text.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/Utils.h"
#include "ui/GuitarChords.h"

// Design client size, below the menu.
inline constexpr int32_t GuitarDesignWidth = 240;
inline constexpr int32_t GuitarDesignHeight = 380;

// The colours of the rows, as 0x00BBGGRR.
inline constexpr uint32_t ChordSquareColor = 70436;   // red 36, green 19, blue 1
inline constexpr uint32_t ChordFretColor = 0x47ACFF;   // orange: red 255, green 172, blue 71
inline constexpr uint32_t ChordOffColor = 0xC0C0C0;    // silver

// The controls on a client below the menu; pnlCat, edtName and edtData lie inside pnlEdit.
struct TGuitarDialogLayout {
  int32_t RowHeight = 0;  // 24 x the smaller side div 240
  TRect Caption;
  TRect Separator;
  TRect Edit;
  TRect Cat;
  TRect Name;
  TRect Data;
  TRect List;
};

TGuitarDialogLayout GuitarDialogLayout(int32_t width, int32_t height);

// Places within a row of height h, from the row's left edge: the dark square, the name,
// and for each string its fret text and the line before it.
struct TChordRowGeometry {
  int32_t Square = 0;
  int32_t NameX = 0;
  std::array<int32_t, GuitarStringCount> FretX{};
  std::array<int32_t, GuitarStringCount> LineX{};
};

TChordRowGeometry ChordRowGeometry(int32_t h);

// The frets field of a chord: the frets joined by two spaces, "x" for a string that is
// not played.
std::string FretsField(const TGuitarFrets& frets);
// The frets of the field's text: blanks at the ends dropped and runs of spaces made one,
// so the two spaces of FretsField read as one separator.
TGuitarFrets FretsOfField(const std::string& text);
