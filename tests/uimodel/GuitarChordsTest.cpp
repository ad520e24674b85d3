/*
 * These tests check how chord text becomes a name plus six frets and how chords fill a table of
 * eight groups of eight. Text goes through ParseGuitarChords into a list of chords, and
 * ApplyGuitarChords or LoadGuitarChords copies that list into the table slots in order.
 * GuitarChordsText and SaveGuitarChords write the table back out as text. MarkedTable fills every
 * slot with the name "old" and frets of -7, so any slot a load leaves alone stays visible.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/Files.h"
#include "tests/support/TestSupport.h"
#include "ui/GuitarChords.h"

namespace {

// x is a short alias for NoFret, so the fret lists read like chord charts where x marks a string
// that is not played.
constexpr int32_t x = NoFret;

struct TLineCase {
  const char* Line;
  const char* Name;
  TGuitarFrets Frets;
};

TEST(GuitarChords, ChordLinesTable) {
  // A field that is missing or not a number gives x. In the F line, 2147483648 does not fit in
  // int32_t and becomes x, while both int32_t limits parse as they stand.
  const TLineCase cases[] = {
      {"Am : x 0 2 2 1 0", "Am", {x, 0, 2, 2, 1, 0}},
      {"Am7", "Am7", {x, x, x, x, x, x}},
      {"C : 0  3 2", "C", {0, x, 3, 2, x, x}},                      // two spaces make an empty field
      {"ABCDEFGHIJKLMN : 1", "ABCDEFGHIJKL", {1, x, x, x, x, x}},   // cut to 12 bytes
      {"ABCDEFGHIJK MN : 1", "ABCDEFGHIJK", {1, x, x, x, x, x}},    // no blank left by the cut
      {"Am:0 1 2:3 4", "Am", {0, 1, 2, x, x, x}},                   // up to the second colon
      {"\tG\t:\t3 2 0 0 0 3\t", "G", {3, 2, 0, 0, 0, 3}},           // tabs are blanks at the ends
      {"G : 3\t2 0", "G", {x, 0, x, x, x, x}},                      // but not a separator
      {"E : 0 2 2 1 0 0 7 9", "E", {0, 2, 2, 1, 0, 0}},             // fields after the sixth
      {"D : x x 0 2 3 2a", "D", {x, x, 0, 2, 3, x}},
      {" : 1 2 3 4 5 6", "", {1, 2, 3, 4, 5, 6}},
      {"F : -3 +2 99 2147483647 -2147483648 2147483648", "F", {-3, 2, 99, INT32_MAX, INT32_MIN, x}},
      {"B\xE9 : 7", "B\xE9", {7, x, x, x, x, x}},                   // 8-bit names as they stand
  };
  for (const TLineCase& c : cases) {
    // Each failure is labelled with the input line, because one loop checks every case.
    SCOPED_TRACE(c.Line);
    const std::vector<TGuitarChord> chords = ParseGuitarChords(c.Line);
    ASSERT_EQ(chords.size(), 1u);
    EXPECT_EQ(chords[0].Name(), c.Name);
    EXPECT_EQ(chords[0].Frets, c.Frets);
  }
}

// Each text holds two chords among blank, whitespace-only and comment lines. A comment line may be
// indented before its ';'. All four must give the same two chords whatever the line ends.
TEST(GuitarChords, SkippedLinesAndLineEnds) {
  const struct {
    const char* What;
    std::string Text;
  } cases[] = {
      {"CR LF", "; Guitar Chords file\r\n; 1\r\nC : x 3 2 0 1 0\r\n   \r\n  ; note\r\nDm : x x 0 2 3 1\r\n"},
      {"LF", "; Guitar Chords file\n\nC : x 3 2 0 1 0\n \t \nDm : x x 0 2 3 1"},
      {"CR only", "; Guitar Chords file\r; 1\rC : x 3 2 0 1 0\r\rDm : x x 0 2 3 1\r"},
      {"byte-order mark", "\xEF\xBB\xBF; Guitar Chords file\r\nC : x 3 2 0 1 0\r\nDm : x x 0 2 3 1\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const std::vector<TGuitarChord> chords = ParseGuitarChords(c.Text);
    ASSERT_EQ(chords.size(), 2u);
    EXPECT_EQ(chords[0].Name(), "C");
    EXPECT_EQ(chords[0].Frets, (TGuitarFrets{x, 3, 2, 0, 1, 0}));
    EXPECT_EQ(chords[1].Name(), "Dm");
  }
}

// Line i reads "Ni : i", so a chord's name and first fret both show its position: the line "N3 :
// 3" lands in slot 3.
std::string ChordLines(int32_t count) {
  std::string text = "; Guitar Chords file\r\n";
  for (int32_t i = 0; i < count; ++i) text += "N" + std::to_string(i) + " : " + std::to_string(i) + "\r\n";
  return text;
}

TGuitarChordTable MarkedTable() {
  TGuitarChordTable table{};
  for (int32_t k = 0; k < GuitarChordCount; ++k) {
    TGuitarChord& chord = ChordByNumber(table, k);
    chord.SetName("old");
    chord.Frets = {-7, -7, -7, -7, -7, -7};
  }
  return table;
}

// Slots fill in order, eight to a group. table[g][s] is chord g*8+s, so chord 9 is table[1][1].
TEST(GuitarChords, ShortAndLongFilesReplaceOnlyWhatTheyHold) {
  TTempDir dir;
  dir.Write("ten.Guitar", ChordLines(10));
  TGuitarChordTable table = MarkedTable();
  LoadGuitarChords(table, dir.File("ten.Guitar"));
  for (int32_t k = 0; k < GuitarChordCount; ++k) {
    const TGuitarChord& chord = ChordByNumber(table, k);
    EXPECT_EQ(chord.Name(), k < 10 ? "N" + std::to_string(k) : "old") << k;
    EXPECT_EQ(chord.Frets[0], k < 10 ? k : -7) << k;
  }
  EXPECT_EQ(table[1][1].Name(), "N9");  // chords 8 and 9 are the first two of group 2

  // Only the first 64 lines are kept, so N63 lands in the last slot, table[7][7] (63 = 7*8+7).
  dir.Write("long.Guitar", ChordLines(65));
  LoadGuitarChords(table, dir.File("long.Guitar"));
  EXPECT_EQ(table[7][7].Name(), "N63");
  EXPECT_EQ(ParseGuitarChords(ChordLines(65)).size(), 64u);
}

// SetName trims "  A b  " to "A b". Empty slots are written as " : 0 0 0 0 0 0". The line count is
// 73: one header, eight "; n" group lines and 64 chords. Every line ends in CRLF, because the '\n'
// count equals the CRLF count. The last line has 24 bytes: 8 for the name, 3 for " : ", 11 for the
// zeros and 2 for CRLF.
TEST(GuitarChords, WriterTextAndRoundTrip) {
  TGuitarChordTable table{};
  ASSERT_TRUE(table[0][0].SetName("Am"));
  table[0][0].Frets = {x, 0, 2, 2, 1, 0};
  ASSERT_TRUE(table[0][1].SetName("  A b  "));
  table[0][1].Frets = {-5, 12, 0, x, 2000000000, 3};
  ASSERT_TRUE(table[7][7].SetName("Last one"));

  const std::string text = GuitarChordsText(table);
  const std::string head = "; Guitar Chords file\r\n; 1\r\nAm : x 0 2 2 1 0\r\nA b : -5 12 0 x 2000000000 3\r\n"
                           " : 0 0 0 0 0 0\r\n";
  EXPECT_EQ(text.substr(0, head.size()), head);
  EXPECT_NE(text.find("\r\n; 8\r\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 24), "Last one : 0 0 0 0 0 0\r\n");
  size_t lines = 0;
  for (size_t i = 0; i + 1 < text.size(); ++i) lines += text[i] == '\r' && text[i + 1] == '\n';
  EXPECT_EQ(lines, 73u);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 73);

  // The text is loaded into a marked table, so the round trip shows that every slot gets
  // overwritten.
  TGuitarChordTable back = MarkedTable();
  ApplyGuitarChords(back, ParseGuitarChords(text));
  EXPECT_EQ(back, table);
}

TEST(GuitarChords, NamesThatWouldCorruptTheFileAreRefused) {
  TGuitarChord chord;
  ASSERT_TRUE(chord.SetName(" Dm7 "));
  EXPECT_EQ(chord.Name(), "Dm7");
  // A refused name leaves the earlier name in place. Names with a colon, a line break or a leading
  // ';' after trimming are refused. A ';' inside a name is allowed.
  for (const char* bad : {"A:B", ":", ";x", "  ;x", "a\nb", "a\rb"}) {
    EXPECT_FALSE(chord.SetName(bad)) << bad;
    EXPECT_EQ(chord.Name(), "Dm7");
  }
  EXPECT_TRUE(chord.SetName("x;y"));
  EXPECT_TRUE(chord.SetName(""));
  EXPECT_EQ(chord.Name(), "");
}

TEST(GuitarChords, FilesThatCannotBeReadOrWrittenChangeNothing) {
  TTempDir dir;
  TGuitarChordTable table = MarkedTable();
  // A file that does not exist and a directory path both throw EFileError, and the table stays
  // unchanged.
  EXPECT_THROW(LoadGuitarChords(table, dir.File("missing.Guitar")), EFileError);
  EXPECT_THROW(LoadGuitarChords(table, dir.Path()), EFileError);
  EXPECT_EQ(table, MarkedTable());

  EXPECT_THROW(SaveGuitarChords(table, dir.File("no/such/folder.Guitar")), EFileError);
  SaveGuitarChords(table, dir.File("saved.Guitar"));
  EXPECT_EQ(dir.ReadText("saved.Guitar"), GuitarChordsText(table));
  TGuitarChordTable back{};
  LoadGuitarChords(back, dir.File("saved.Guitar"));
  EXPECT_EQ(back, table);
}

TEST(GuitarChords, FretsTextHelpers) {
  // FretsToText joins the six values with the given separator. FretsFromText fills any value that
  // is not given with x.
  EXPECT_EQ(FretsToText({x, 0, 2, 2, 1, 0}, "  "), "x  0  2  2  1  0");
  EXPECT_EQ(FretsFromText("0 2"), (TGuitarFrets{0, 2, x, x, x, x}));
  EXPECT_EQ(FretsFromText(""), (TGuitarFrets{x, x, x, x, x, x}));
}

}  // namespace
