// The guitar chord table of the guitar mode (8 groups of 8 chords) and its text
// file, the ".Guitar" chord file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t GuitarGroupCount = 8;
constexpr int32_t GuitarChordsPerGroup = 8;
constexpr int32_t GuitarChordCount = GuitarGroupCount * GuitarChordsPerGroup;
constexpr int32_t GuitarStringCount = 6;
// Bytes a chord name keeps.
constexpr size_t GuitarNameLength = 12;
// A string that is not played.
constexpr int32_t NoFret = -1;

using TGuitarFrets = std::array<int32_t, GuitarStringCount>;

// One chord: a name and a fret for each string E, A, D, G, B, E (low to high).
struct TGuitarChord {
  TGuitarFrets Frets{};

  const std::string& Name() const { return FName; }
  // Takes the name without blanks at both ends, cut to 12 bytes. Refuses (false,
  // nothing changes) a name that the chord file could not hold: one with a ":",
  // a line end, or a ";" in front.
  bool SetName(const std::string& name);

  bool operator==(const TGuitarChord&) const = default;

private:
  std::string FName;
};

// A name the chord file can hold: no ":", no line end, no ";" in front (after blanks).
bool ChordNameAllowed(const std::string& name);

// Group 0..7, then chord 0..7; chord number k is [k / 8][k % 8].
using TGuitarChordTable = std::array<std::array<TGuitarChord, GuitarChordsPerGroup>, GuitarGroupCount>;

// The one table of the program: empty names and frets 0 until a file is read.
extern TGuitarChordTable GuitarChords;

TGuitarChord& ChordByNumber(TGuitarChordTable& table, int32_t k);
const TGuitarChord& ChordByNumber(const TGuitarChordTable& table, int32_t k);

// Frets from a text of fields cut at each single space: field s + 1 gives string s;
// an empty, missing or non-numeric field gives NoFret.
TGuitarFrets FretsFromText(const std::string& text);
// The frets joined by sep, "x" for a string that is not played.
std::string FretsToText(const TGuitarFrets& frets, const std::string& sep);

// The chords of a chord file's text, in order, at most 64: one for each line that
// is not empty or a comment. Malformed lines never fail.
std::vector<TGuitarChord> ParseGuitarChords(const std::string& text);
// Puts the chords into the table from chord 0 on; the later ones keep their values.
void ApplyGuitarChords(TGuitarChordTable& table, const std::vector<TGuitarChord>& chords);
// The chord file of the whole table: 73 lines, each ended by CR LF.
std::string GuitarChordsText(const TGuitarChordTable& table);

// Reads a chord file into the table. A file that cannot be read raises EFileError
// and leaves the table as it was.
void LoadGuitarChords(TGuitarChordTable& table, const std::string& fileName);
// Writes the table to a chord file (replacing it atomically); raises EFileError.
void SaveGuitarChords(const TGuitarChordTable& table, const std::string& fileName);
