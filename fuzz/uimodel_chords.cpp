// Guitar chord files: any text gives at most 64 chords that the table takes from chord
// 0 on; the writer's text of the table reads back to the same table, and the file
// reader gives what the text reader gives.
#include "fuzz/FuzzTarget.h"
#include "tests/support/TestSupport.h"
#include "tools/DefaultChords.h"
#include "ui/GuitarChords.h"

namespace {

const TGuitarChordTable& Defaults() {
  static const TGuitarChordTable table = DefaultGuitarChords();
  return table;
}

std::string CheckChordFile(const TBytes& input) {
  const std::vector<TGuitarChord> chords = ParseGuitarChords(std::string(input.begin(), input.end()));
  if (chords.size() > static_cast<size_t>(GuitarChordCount)) return "more than 64 chords";
  TGuitarChordTable table = Defaults();
  ApplyGuitarChords(table, chords);
  for (int32_t k = 0; k < GuitarChordCount; ++k) {
    const TGuitarChord& chord = ChordByNumber(table, k);
    const TGuitarChord& expected = static_cast<size_t>(k) < chords.size() ? chords[static_cast<size_t>(k)] : ChordByNumber(Defaults(), k);
    if (!(chord == expected)) return "a chord is not the one read, or one not read changed";
    if (chord.Name().size() > GuitarNameLength) return "a name is longer than 12 bytes";
  }

  TGuitarChordTable again{};
  ApplyGuitarChords(again, ParseGuitarChords(GuitarChordsText(table)));
  if (again != table) return "the writer's text of the table reads back to another table";

  static const TTempDir folder;
  folder.Write("Input.Guitar", input);
  TGuitarChordTable loaded = Defaults();
  LoadGuitarChords(loaded, folder.File("Input.Guitar"));
  if (loaded != table) return "the file reader gives another table than the text reader";
  return {};
}

// The default chords, and lines of every form the reader names.
std::vector<TBytes> ChordSeeds() {
  return {BytesOf(GuitarChordsText(Defaults())),
          BytesOf("; Guitar Chords file\n; 1\nAm : x 0 2 2 1 0\nAm7\rC : 0  3 2\r\n  ; skipped\n \t \n"
                  "LongerThanTwelve : 1 2 3 4 5 6 7\nA:B : 1\n: 5 x -3 +4 2147483648 -2147483648\n"),
          BytesOf("\xEF\xBB\xBF" "E : 0 2 2 1 0 0")};
}

}  // namespace

TARNAVELLE_FUZZ_TARGET({.Name = "uimodel_chords",
                        .Dictionary = "chords",
                        .MaxLength = 8192,
                        .Seeds = ChordSeeds,
                        .Check = CheckChordFile})
