#include "tools/DefaultChords.h"

#include <stdexcept>

namespace {

constexpr int32_t x = NoFret;

struct TChordEntry {
  const char* Name;
  TGuitarFrets Frets;
};

// Eight groups of eight, each in the order C, D, E, F, G, A, Bb, B where it can;
// every chord has its root as the lowest string played.
const TChordEntry Entries[GuitarChordCount] = {
    // Major
    {"C", {x, 3, 2, 0, 1, 0}}, {"D", {x, x, 0, 2, 3, 2}}, {"E", {0, 2, 2, 1, 0, 0}}, {"F", {1, 3, 3, 2, 1, 1}},
    {"G", {3, 2, 0, 0, 0, 3}}, {"A", {x, 0, 2, 2, 2, 0}}, {"Bb", {x, 1, 3, 3, 3, 1}}, {"B", {x, 2, 4, 4, 4, 2}},
    // Minor
    {"Cm", {x, 3, 5, 5, 4, 3}}, {"Dm", {x, x, 0, 2, 3, 1}}, {"Em", {0, 2, 2, 0, 0, 0}}, {"Fm", {1, 3, 3, 1, 1, 1}},
    {"Gm", {3, 5, 5, 3, 3, 3}}, {"Am", {x, 0, 2, 2, 1, 0}}, {"Bbm", {x, 1, 3, 3, 2, 1}}, {"Bm", {x, 2, 4, 4, 3, 2}},
    // Seventh
    {"C7", {x, 3, 2, 3, 1, 0}}, {"D7", {x, x, 0, 2, 1, 2}}, {"E7", {0, 2, 0, 1, 0, 0}}, {"F7", {1, 3, 1, 2, 1, 1}},
    {"G7", {3, 2, 0, 0, 0, 1}}, {"A7", {x, 0, 2, 0, 2, 0}}, {"Bb7", {x, 1, 3, 1, 3, 1}}, {"B7", {x, 2, 1, 2, 0, 2}},
    // Minor seventh
    {"Cm7", {x, 3, 5, 3, 4, 3}}, {"Dm7", {x, x, 0, 2, 1, 1}}, {"Em7", {0, 2, 0, 0, 0, 0}}, {"Fm7", {1, 3, 1, 1, 1, 1}},
    {"Gm7", {3, 5, 3, 3, 3, 3}}, {"Am7", {x, 0, 2, 0, 1, 0}}, {"Bbm7", {x, 1, 3, 1, 2, 1}}, {"Bm7", {x, 2, 4, 2, 3, 2}},
    // Major seventh
    {"Cmaj7", {x, 3, 2, 0, 0, 0}}, {"Dmaj7", {x, x, 0, 2, 2, 2}}, {"Emaj7", {0, 2, 1, 1, 0, 0}},
    {"Fmaj7", {x, x, 3, 2, 1, 0}}, {"Gmaj7", {3, 2, 0, 0, 0, 2}}, {"Amaj7", {x, 0, 2, 1, 2, 0}},
    {"Bbmaj7", {x, 1, 3, 2, 3, 1}}, {"Bmaj7", {x, 2, 4, 3, 4, 2}},
    // The other keys, major and minor
    {"C#", {x, 4, 6, 6, 6, 4}}, {"Eb", {x, 6, 8, 8, 8, 6}}, {"F#", {2, 4, 4, 3, 2, 2}}, {"Ab", {4, 6, 6, 5, 4, 4}},
    {"C#m", {x, 4, 6, 6, 5, 4}}, {"Ebm", {x, 6, 8, 8, 7, 6}}, {"F#m", {2, 4, 4, 2, 2, 2}}, {"G#m", {4, 6, 6, 4, 4, 4}},
    // The other keys, seventh and minor seventh
    {"C#7", {x, 4, 6, 4, 6, 4}}, {"Eb7", {x, 6, 8, 6, 8, 6}}, {"F#7", {2, 4, 2, 3, 2, 2}}, {"Ab7", {4, 6, 4, 5, 4, 4}},
    {"C#m7", {x, 4, 6, 4, 5, 4}}, {"Ebm7", {x, 6, 8, 6, 7, 6}}, {"F#m7", {2, 4, 2, 2, 2, 2}}, {"G#m7", {4, 6, 4, 4, 4, 4}},
    // Suspended and added notes
    {"Csus4", {x, 3, 3, 0, 1, 1}}, {"Dsus4", {x, x, 0, 2, 3, 3}}, {"Esus4", {0, 2, 2, 2, 0, 0}},
    {"Gsus4", {3, 3, 0, 0, 1, 3}}, {"Asus4", {x, 0, 2, 2, 3, 0}}, {"Dsus2", {x, x, 0, 2, 3, 0}},
    {"Asus2", {x, 0, 2, 2, 0, 0}}, {"Cadd9", {x, 3, 2, 0, 3, 0}},
};

}  // namespace

TGuitarChordTable DefaultGuitarChords() {
  TGuitarChordTable table{};
  for (int32_t k = 0; k < GuitarChordCount; ++k) {
    TGuitarChord& chord = ChordByNumber(table, k);
    if (!chord.SetName(Entries[k].Name)) throw std::logic_error("bad chord name");
    chord.Frets = Entries[k].Frets;
  }
  return table;
}
