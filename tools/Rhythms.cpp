/*
 * Builds the template's two rhythms as grids of steps. Helpers turn compact descriptions into
 * TPatternTrack notes: drum lines are strings parsed one character per step, while bass lines and
 * chords are lists of steps, keys and lengths. Each rhythm sets its step length in milliseconds
 * and appends its parts in a fixed order. A part's Next is an index into that same Parts vector,
 * so the order of the push_back calls decides where Intro and Fill lead.
 */
#include "tools/Rhythms.h"

#include <initializer_list>
#include <stdexcept>
#include <utility>

namespace {

// One drum per line: a character per step, "X" an accent, "x" a hit, "o" a ghost note,
// "." a rest; blanks only make the bars easier to read.
using TDrumLine = std::pair<int32_t, const char*>;

// Every drum track uses SustainMode 1, and its notes are one step long. Spaces are skipped without
// advancing the step, while '.' advances it with no note. Example: "X.x o" yields notes at step 0
// (velocity 180), step 2 (130) and step 3 (70).
TPatternTrack Drums(std::initializer_list<TDrumLine> lines) {
  TPatternTrack track{"Drums", tiDrums, 1, {}};
  for (const auto& [key, hits] : lines) {
    int32_t step = 0;
    for (const char* c = hits; *c; ++c) {
      if (*c == ' ') continue;
      const int32_t velocity = *c == 'X' ? 180 : *c == 'x' ? 130 : *c == 'o' ? 70 : 0;
      // Any character outside the four is rejected by throwing std::logic_error, so a malformed
      // table fails when the rhythm is built.
      if (velocity == 0 && *c != '.') throw std::logic_error("a drum line holds an unknown step");
      if (velocity > 0) track.Notes.push_back({step, key, 1, velocity});
      ++step;
    }
  }
  return track;
}

struct TStepNote {
  int32_t Step, Note, Steps;
};

// A bass line, damped at the end of each note.
TPatternTrack Bass(std::initializer_list<TStepNote> notes) {
  // SustainMode 0 and a fixed velocity of 150 for every bass note; each note lasts its own number
  // of steps.
  TPatternTrack track{"Bass", tiBass, 0, {}};
  for (const TStepNote& n : notes) track.Notes.push_back({n.Step, n.Note, n.Steps, 150});
  return track;
}

// The same chord struck at each step, damped after steps.
TPatternTrack Chords(const std::string& name, int32_t instrument, std::initializer_list<int32_t> at,
                     std::initializer_list<int32_t> chord, int32_t steps, int32_t velocity) {
  // Every step gets every note of the chord, so the track holds at.size() x chord.size() notes,
  // all of the same length and velocity.
  TPatternTrack track{name, instrument, 0, {}};
  for (int32_t step : at)
    for (int32_t note : chord) track.Notes.push_back({step, note, steps, velocity});
  return track;
}

// Takes the first track by value, keeps its name and instrument, and adds the other track's notes
// after its own.
TPatternTrack Append(TPatternTrack track, const TPatternTrack& more) {
  track.Notes.insert(track.Notes.end(), more.Notes.begin(), more.Notes.end());
  return track;
}

// Four beats of 16th steps at 120 beats a minute.
TPatternRhythm EightBeat() {
  // 125 ms a step: four 16th steps make a 500 ms beat, which is 120 beats a minute.
  TPatternRhythm r{"8 Beat", 125, {}};
  // The intro plays once, and its Next of 1 leads to Main A, the second part pushed.
  r.Parts.push_back({"Intro", false, 32, 1,
                     {Drums({{42, "x.x.x.x.x.x.x.x. x.x.x.x........."},
                             {36, "X.......X....... X.......X......."},
                             {37, "....x.......x... ....x..........."},
                             {38, "................ ........X.xx...."},
                             {48, "................ ............xx.."},
                             {45, "................ ..............x."},
                             {41, "................ ...............x"}}),
                      Bass({{0, 36, 6}, {8, 36, 6}, {16, 36, 4}, {20, 43, 4}, {24, 48, 4}, {28, 43, 2},
                            {30, 40, 2}})}});
  // Main A and Main B loop, so their Next stays -1.
  r.Parts.push_back({"Main A", true, 32, -1,
                     {Drums({{42, "X.x.X.x.X.x.X.x. X.x.X.x.X.x.X.x."},
                             {36, "X.......X.X..... X.....X.X......."},
                             {38, "....X.......X... ....X.......X..."}}),
                      Bass({{0, 36, 2}, {2, 36, 2}, {4, 36, 2}, {6, 36, 2}, {8, 36, 2}, {10, 36, 2}, {12, 48, 2},
                            {14, 43, 2}, {16, 36, 2}, {18, 36, 2}, {20, 36, 2}, {22, 36, 2}, {24, 43, 2},
                            {26, 43, 2}, {28, 48, 2}, {30, 43, 2}})}});
  r.Parts.push_back({"Main B", true, 32, -1,
                     {Drums({{51, "x.x.x.x.x.x.x.x. x.x.x.x.x.x.x.x."},
                             {46, "................ ..............x."},
                             {36, "X..X....X.X..... X..X....X...X..."},
                             {38, "....X.......X..o ....X.......X.o."}}),
                      Bass({{0, 36, 3}, {3, 36, 3}, {6, 48, 2}, {8, 43, 2}, {10, 36, 2}, {12, 43, 2}, {14, 48, 2},
                            {16, 36, 3}, {19, 36, 3}, {22, 43, 2}, {24, 36, 2}, {26, 40, 2}, {28, 43, 2},
                            {30, 47, 2}}),
                      Chords("Guitar", tiGuitar, {2, 6, 10, 14, 18, 22, 26, 30}, {48, 52, 55, 60}, 1, 70)}});
  // The fill is half as long as the main parts and returns to Main A. The Ending that follows has
  // 17 written steps with its last hit on step 16 and lasts 28 steps, so the 12 steps after that
  // hit give 1.5 s at 125 ms.
  r.Parts.push_back({"Fill", false, 16, 1,
                     {Drums({{42, "x.x.x.x........."},
                             {36, "X.......X......."},
                             {38, "....X...XxXx...."},
                             {48, "............Xx.."},
                             {45, "..............X."},
                             {41, "...............X"}}),
                      Bass({{0, 36, 4}, {4, 36, 2}, {6, 43, 2}, {8, 48, 4}, {12, 43, 2}, {14, 40, 2}})}});
  // The last hit rings for 1.5 s before the rhythm stops.
  r.Parts.push_back({"Ending", false, 28, -1,
                     {Drums({{42, "x.x.x.x.x.x....."},
                             {36, "X.......X.....X. X"},
                             {38, "....X.......X.xx"},
                             {49, "................ X"}}),
                      Bass({{0, 36, 4}, {4, 43, 4}, {8, 48, 4}, {12, 43, 2}, {14, 40, 2}, {16, 36, 10}})}});
  return r;
}

// Three beats of eighth steps at 150 beats a minute.
TPatternRhythm Waltz() {
  // 200 ms a step: six eighth steps make a bar of three beats, 400 ms a beat, which is 150 beats a
  // minute.
  TPatternRhythm r{"Waltz", 200, {}};
  // Shared with Main A: chords on beats two and three of each bar, at steps 2, 4, 8 and 10.
  const TPatternTrack piano = Chords("Piano", tiPiano, {2, 4, 8, 10}, {60, 64, 67}, 1, 65);
  // The intro is two bars long and leads into Main A.
  r.Parts.push_back({"Intro", false, 12, 1,
                     {Drums({{36, "X..... X....."}, {42, "..x.x. ..x..."}, {38, "...... ....xx"}}),
                      Bass({{0, 36, 2}, {6, 43, 2}, {10, 40, 1}, {11, 43, 1}})}});
  r.Parts.push_back({"Main A", true, 12, -1,
                     {Drums({{36, "X..... X....."}, {42, "..x.x. ..x.x."}}), Bass({{0, 36, 2}, {6, 43, 2}}), piano}});
  r.Parts.push_back(
      {"Main B", true, 12, -1,
       {Drums({{36, "X..... X....."}, {51, "x.x.x. x.x.x."}, {37, "..x.x. ..x.x."}}),
        Bass({{0, 36, 2}, {2, 40, 2}, {4, 43, 2}, {6, 48, 2}, {8, 43, 2}, {10, 40, 2}}),
        Chords("Piano", tiPiano, {2, 4, 8, 10}, {60, 64, 67, 72}, 1, 60)}});
  // A one-bar fill back to Main A.
  r.Parts.push_back({"Fill", false, 6, 1,
                     {Drums({{36, "X....."}, {38, "..X.x."}, {48, "...x.."}, {45, ".....X"}}),
                      Bass({{0, 36, 2}, {2, 43, 2}, {4, 40, 1}, {5, 43, 1}})}});
  // The last hit falls on step 6 and the part lasts 14 steps, leaving 8 steps, 1.6 s, to ring. The
  // final chord adds the top C and is held for 6 steps.
  r.Parts.push_back({"Ending", false, 14, -1,
                     {Drums({{36, "X..... X"}, {42, "..x.x."}, {38, "....xx"}, {49, "...... X"}}),
                      Bass({{0, 36, 2}, {2, 43, 2}, {4, 40, 2}, {6, 36, 6}}),
                      Append(Chords("Piano", tiPiano, {2, 4}, {60, 64, 67}, 1, 65),
                             Chords("Piano", tiPiano, {6}, {60, 64, 67, 72}, 6, 60))}});
  return r;
}

}  // namespace

// Rhythms come out in this order: the eight beat, then the waltz.
std::vector<TPatternRhythm> TemplateRhythms() { return {EightBeat(), Waltz()}; }
