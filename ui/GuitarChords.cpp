/*
 * Holds the program's guitar chord table and converts it to and from the chord file's text.
 * Loading reads the whole file, splits it into lines, skips blank and ";" lines, splits each
 * remaining line at its colons into a name and six frets, and copies up to 64 chords into the
 * table in chord-number order. Saving writes a header line and group lines that the parser skips,
 * then one "name : frets" line per chord, so a saved file reads back in the same order.
 */
#include "ui/GuitarChords.h"

#include "common/Words.h"
#include "platform/Files.h"

TGuitarChordTable GuitarChords{};

namespace {

const TCharSet Colon{':'};
const TCharSet Space{' '};

// A decimal integer with an optional sign that fits 32 bits.
bool ParseInteger(const std::string& text, int32_t& value) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // An empty text or a bare sign has no digits and is refused.
  if (i == text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    // One more than INT32_MAX is let through so that -2147483648 parses; as a positive value it is
    // refused below.
    if (v > int64_t{INT32_MAX} + 1) return false;
  }
  if (negative) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return false;
  value = static_cast<int32_t>(v);
  return true;
}

// Calls take(line) for each line (CR LF, LF or CR ends one) until it returns false.
template <class F>
void ForEachLine(const std::string& text, size_t from, F take) {
  size_t start = from;
  for (size_t i = from; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    if (!take(text.substr(start, i - start))) return;
    // A CR directly followed by LF ends a single line, not two.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // A last line without a line end is still passed on; text that ends in a line end adds no empty
  // line.
  if (start < text.size()) take(text.substr(start));
}

}  // namespace

bool ChordNameAllowed(const std::string& name) {
  if (name.find_first_of(":\r\n") != std::string::npos) return false;
  const std::string trimmed = Trim(name);
  // The ";" test comes after trimming, so "  ;x" is refused too, matching the parser, which trims
  // a line before looking for ";".
  return trimmed.empty() || trimmed[0] != ';';
}

bool TGuitarChord::SetName(const std::string& name) {
  // A refused name returns before FName is touched; for example, "C major sev nine" is cut to "C
  // major sev " and then trimmed to "C major sev".
  if (!ChordNameAllowed(name)) return false;
  // The cut can leave a blank at the end.
  FName = Trim(Trim(name).substr(0, GuitarNameLength));
  return true;
}

TGuitarChord& ChordByNumber(TGuitarChordTable& table, int32_t k) {
  // k must lie in 0..63; k = 13 gives group 1, place 5.
  return table[static_cast<size_t>(k / GuitarChordsPerGroup)][static_cast<size_t>(k % GuitarChordsPerGroup)];
}

const TGuitarChord& ChordByNumber(const TGuitarChordTable& table, int32_t k) {
  return table[static_cast<size_t>(k / GuitarChordsPerGroup)][static_cast<size_t>(k % GuitarChordsPerGroup)];
}

TGuitarFrets FretsFromText(const std::string& text) {
  TGuitarFrets frets{};
  for (int32_t s = 0; s < GuitarStringCount; ++s) {
    int32_t value = NoFret;
    // ParseInteger writes value only on success, so the reset keeps a failed field at NoFret, e.g.
    // the "x" in "0 2 2 1 0 x".
    if (!ParseInteger(ExtractWord(text, s + 1, Space, true), value)) value = NoFret;
    frets[static_cast<size_t>(s)] = value;
  }
  return frets;
}

std::string FretsToText(const TGuitarFrets& frets, const std::string& sep) {
  std::string text;
  for (size_t s = 0; s < frets.size(); ++s) {
    if (s > 0) text += sep;
    text += frets[s] == NoFret ? std::string("x") : std::to_string(frets[s]);
  }
  return text;
}

std::vector<TGuitarChord> ParseGuitarChords(const std::string& text) {
  // A byte-order mark in front would make the first line a chord.
  const bool bom = text.compare(0, 3, "\xEF\xBB\xBF") == 0;
  std::vector<TGuitarChord> chords;
  ForEachLine(text, bom ? 3 : 0, [&chords](const std::string& raw) {
    const std::string line = Trim(raw);
    // The header and group lines that GuitarChordsText writes start with ";" and are skipped here.
    if (line.empty() || line[0] == ';') return true;
    TGuitarChord chord;
    // A name cut at the first colon of a line that begins with neither a blank
    // nor ";" is always accepted.
    chord.SetName(ExtractWord(line, 1, Colon, true));
    chord.Frets = FretsFromText(ExtractWord(line, 2, Colon, true));
    chords.push_back(std::move(chord));
    // Returning false stops ForEachLine once 64 chords are read; any later lines are ignored.
    return static_cast<int32_t>(chords.size()) < GuitarChordCount;
  });
  return chords;
}

void ApplyGuitarChords(TGuitarChordTable& table, const std::vector<TGuitarChord>& chords) {
  for (size_t k = 0; k < chords.size() && k < static_cast<size_t>(GuitarChordCount); ++k)
    ChordByNumber(table, static_cast<int32_t>(k)) = chords[k];
}

std::string GuitarChordsText(const TGuitarChordTable& table) {
  std::string text = "; Guitar Chords file\r\n";
  for (int32_t g = 0; g < GuitarGroupCount; ++g) {
    text += "; " + std::to_string(g + 1) + "\r\n";
    // Name and frets are joined by " : " and the frets by single spaces, the separators the parser
    // splits on; NoFret is written as "x", which reads back as NoFret.
    for (const TGuitarChord& chord : table[static_cast<size_t>(g)])
      text += Trim(chord.Name()) + " : " + FretsToText(chord.Frets, " ") + "\r\n";
  }
  return text;
}

void LoadGuitarChords(TGuitarChordTable& table, const std::string& fileName) {
  const std::vector<uint8_t> bytes = ReadWholeFile(fileName);
  // The whole file is parsed before the table is touched, and only as many chords as the file
  // holds are replaced.
  ApplyGuitarChords(table, ParseGuitarChords(std::string(bytes.begin(), bytes.end())));
}

void SaveGuitarChords(const TGuitarChordTable& table, const std::string& fileName) {
  const std::string text = GuitarChordsText(table);
  WriteFileAtomically(fileName, std::vector<uint8_t>(text.begin(), text.end()));
}
