/*
 * Checks the installation files that the build writes into the program folder against the
 * program's own code. Each data file is made again in this process and must match the installed
 * bytes, and the stamp file must list exactly those names in the same order. The pictures are
 * loaded through the decoder and probed at chosen pixels. The keyboards go through the same touch
 * mapping as the window, and strips and glyphs are checked for their size, alpha and states. The
 * default guitar chords must round-trip through the chord parser and writer and sound their chord.
 * The texts must be plain ASCII.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "engine/AudioSettings.h"
#include "platform/Files.h"
#include "platform/Picture.h"
#include "tests/engine/EngineFixtures.h"
#include "tests/support/TestSupport.h"
#include "tests/tools/ProgramFiles.h"
#include "tools/InstallationData.h"
#include "tools/Pictures.h"
#include "ui/DataFiles.h"
#include "ui/GuitarChords.h"
#include "ui/KeyMapping.h"
#include "ui/OptionsModel.h"

namespace {

// The sum of the three channels, compared below against thresholds such as 150, 450 and 600.
int Brightness(const TPixel& p) { return p.R + p.G + p.B; }

TEST(InstallationData, TheBuildMadeEveryFileWithTheseBytes) {
  // The stamp holds each data file's name followed by a newline, in InstallationData order.
  const std::vector<uint8_t> stamp = ReadWholeFile(TARNAVELLE_DATA_STAMP);
  std::string expected;
  std::set<std::string> names;
  for (const TDataFile& file : InstallationData()) {
    SCOPED_TRACE(file.Name);
    // insert returns false for a name seen before, so a duplicate entry fails here.
    EXPECT_TRUE(names.insert(file.Name).second);
    expected += file.Name + "\n";
    // Made again in this process: the same bytes as the build's run.
    EXPECT_TRUE(file.Make() == ReadWholeFile(ProgramFile(file.Name)));
  }
  // The stamp must match the names joined in this order, so a file added, dropped or reordered
  // fails here.
  EXPECT_EQ(std::string(stamp.begin(), stamp.end()), expected);
  for (const char* name : {PianoPictureFile, BlowPictureFile, GuitarPictureFile, AboutPictureFile, DefaultGuitarFile,
                           DefaultTemplateFile, ReadmeFile, UserGuideFile, SpecialThanksFile, InstalledSettingsFile, OctaveStripFile,
                           OctaveSelectFile, FileDialogUpFile, FolderPictureFile, FilePictureFile, TrackSwitchesFile,
                           TrackKindsFile})
    EXPECT_TRUE(names.count(name)) << name;
  for (const char* button : MainWindowButtons) EXPECT_TRUE(names.count(GlyphFile(button))) << button;
  for (const char* button : TracksDialogButtons) EXPECT_TRUE(names.count(GlyphFile(button))) << button;
}

// A new program folder's settings file is the one the program writes for the first format of the
// options' list on the default devices, and the program reads it back so.
TEST(InstallationData, TheSettingsFileIsTheProgramsOwnAtTheFirstFormat) {
  const std::vector<uint8_t> installed = ReadWholeFile(ProgramFile(InstalledSettingsFile));
  TAudioSettingsScope settings(WaveFormatItems[0].Rate);
  // The first format must be 48000 Hz on the default devices (-1), or the installed file would not
  // be the one written here.
  ASSERT_EQ(WaveFormatItems[0].Rate, 48000);
  ASSERT_EQ(woDevice, -1);
  ASSERT_EQ(wiDevice, -1);
  TProgramFolder folder;
  TFakeClock clock;
  SaveAudioSettings();
  EXPECT_EQ(folder.ReadText(InstalledSettingsFile), std::string(installed.begin(), installed.end()));

  // Values the load must overwrite, so a load that left the settings untouched would fail.
  SampleRate = 10000;
  FramesPerBlock = 100;
  folder.Write(InstalledSettingsFile, installed);
  LoadAudioSettings();
  EXPECT_EQ(SampleRate, 48000);
  // 480 frames at 48000 Hz is a 10 ms block.
  EXPECT_EQ(FramesPerBlock, 480);
  EXPECT_EQ(BufferCount, 6);
}

// The piano and blow pictures, read back through the decoder and stretched as the
// window shows them, give each key band's note through the touch mapping.
TEST(InstallationData, KeyPicturesGiveTheNoteOfEveryBand) {
  // The note of each white key, counted from the bottom of the picture.
  const int32_t whiteNotes[12] = {9, 11, 12, 14, 16, 17, 19, 21, 23, 24, 26, 28};
  // Boundary j lies between white keys j - 1 and j (from the bottom).
  const std::map<int32_t, int32_t> blackNotes = {{1, 10}, {3, 13}, {4, 15}, {6, 18}, {7, 20}, {8, 22}, {10, 25}, {11, 27}};
  for (const char* name : {PianoPictureFile, BlowPictureFile}) {
    const TRawImage picture = LoadPicture(ProgramFile(name));
    EXPECT_EQ(picture.Width, KeyboardPictureWidth);
    EXPECT_EQ(picture.Height, KeyboardPictureHeight);
    // Two window sizes, so that the stretch to each is tested.
    for (const auto& [w, h] : {std::pair{145, 393}, std::pair{199, 240}}) {
      SCOPED_TRACE(std::string(name) + " at " + std::to_string(w) + "x" + std::to_string(h));
      // Each probe uses a fresh touch state, so earlier probes cannot affect the key found.
      auto key = [&](int32_t x, double y) {
        const int32_t py = static_cast<int32_t>(y);
        const TPixel p = StretchedPixel(picture, x, py, w, h);
        TTouchState state;
        return KeyAt(state, TKeyboardLayout(), GuitarChords, x, py, w, h, TKeyColour{p.R, p.G, p.B});
      };
      // For h = 393 a band is 32.75 pixels, and band i is measured up from the bottom edge.
      const double band = h / 12.0;
      for (int32_t i = 0; i < 12; ++i) {
        // For i = 0 and h = 393 this gives 376.625, which truncates to row 376.
        const double middle = h - (i + 0.5) * band;
        // x = w/3 lies in the white key body and w - 2 at its front edge; both must give the same
        // note.
        EXPECT_EQ(key(w / 3, middle), whiteNotes[i]) << "white " << i;
        EXPECT_EQ(key(w - 2, middle), whiteNotes[i]) << "white front " << i;
      }
      for (int32_t j = 1; j < 12; ++j) {
        const auto black = blackNotes.find(j);
        for (const double d : {-0.2, 0.0, 0.2}) {
          // d = +0.2 is a fifth of a band above boundary j and d = -0.2 a fifth below it.
          const double y = h - (j + d) * band;
          if (black != blackNotes.end()) {
            EXPECT_EQ(key(w / 4, y), black->second) << "black " << j << " " << d;
          } else if (d != 0) {
            // Where there is no black key, just above the boundary is white key j and just below
            // is white key j - 1; d = 0 lies on the line itself and is skipped.
            EXPECT_EQ(key(w / 4, y), whiteNotes[d > 0 ? j : j - 1]) << "no black " << j << " " << d;
          }
        }
        // Beyond the black key: the white keys on either side.
        EXPECT_EQ(key(w / 4, h - (j + 0.4) * band), whiteNotes[j]) << j;
        // At 0.4 of a band from the boundary the probe is clear of the black key's height.
        EXPECT_EQ(key(w / 4, h - (j - 0.4) * band), whiteNotes[j - 1]) << j;
        // Past the black key's end.
        EXPECT_EQ(key(2 * w / 3 + 1, h - j * band - 1), whiteNotes[j]) << j;
      }
    }
  }
}

// The guitar mapping reads no pixels, only the columns and rows: the strings run
// down the middle of six columns, the frets lie between eight rows.
TEST(InstallationData, GuitarPictureHasSixStringsOverEightRows) {
  const TRawImage picture = LoadPicture(ProgramFile(GuitarPictureFile));
  const int32_t w = picture.Width, h = picture.Height;
  auto at = [&](int32_t x, int32_t y) { return Brightness(StretchedPixel(picture, x, y, w, h)); };
  for (int32_t row = 0; row < 8; ++row) {
    // The middle of row `row`, with each row h/8 high from the bottom, moved 7 pixels down.
    const int32_t y = h - (2 * row + 1) * h / 16 + 7;  // clear of the inlays
    for (int32_t s = 0; s < 6; ++s) {
      // The middle of column s when the width is cut into six.
      const int32_t centre = (2 * s + 1) * w / 12;
      int32_t string = 0;
      // The brightest of three pixels, so a string one pixel off centre still counts.
      for (int32_t x = centre - 1; x <= centre + 1; ++x) string = std::max(string, at(x, y));
      // The string must be brighter by 150 than the point half a column to its right, between
      // strings.
      EXPECT_GT(string, at(centre + w / 24, y) + 150) << "row " << row << " string " << s;
    }
    if (row > 0) {
      // The fret lines lie on the row boundaries; they are probed at x = w/24, left of the first
      // string.
      EXPECT_GT(at(w / 24, h - row * h / 8), 450) << "fret " << row;
    }
  }
}

TEST(InstallationData, OctaveStripAndItsMarker) {
  const TRawImage strip = LoadPicture(ProgramFile(OctaveStripFile));
  ASSERT_EQ(strip.Width, OctaveStripWidth);
  ASSERT_EQ(strip.Height, OctaveStripHeight);
  // The middle column (57..112 as the window copies it): 68 white keys from A.
  const double unit = strip.Height / 68.0;
  auto at = [&](int32_t x, double y) { return Brightness(StretchedPixel(strip, x, static_cast<int32_t>(y), strip.Width, strip.Height)); };
  for (int32_t u = 0; u < 68; ++u) {
    // x = 107 is inside the middle column, at the middle of white key u, which must be bright.
    EXPECT_GT(at(57 + 50, strip.Height - (u + 0.5) * unit), 600) << u;
    if (u == 0) continue;
    // m gives the place of boundary u in the seven-key cycle; for example, u = 2 gives m = 6 and u
    // = 5 gives m = 2, the two boundaries with no black key.
    const int32_t m = (u - 1 + 5) % 7;
    // x = 69 lies where a black key reaches; it is dark where a black key is and bright where none
    // is.
    const int32_t black = at(57 + 12, strip.Height - u * unit);
    if (m == 2 || m == 6) {
      EXPECT_GT(black, 500) << u;
    } else {
      EXPECT_LT(black, 200) << u;
    }
  }

  const TRawImage marker = LoadPicture(ProgramFile(OctaveSelectFile));
  ASSERT_EQ(marker.Width, OctaveSelectSize);
  ASSERT_EQ(marker.Height, OctaveSelectSize);
  ASSERT_EQ(marker.Channels, 4);
  // The corner is fully transparent, while (8, 0) on the top edge is fully opaque.
  EXPECT_EQ(marker.At(0, 0)[3], 0);
  EXPECT_EQ(marker.At(8, 0)[3], 255);
  const uint8_t* inside = marker.At(8, 8);
  EXPECT_GT(inside[3], 0);
  // The inside is partly see-through: alpha strictly between 0 and 255.
  EXPECT_LT(inside[3], 255);
  EXPECT_GT(inside[2], inside[0] + 100);  // blue
}

TEST(InstallationData, GlyphStripsHaveFiveStatesWithAlpha) {
  std::vector<std::pair<std::string, int32_t>> strips = {{FileDialogUpFile, FileDialogGlyphSize}};
  for (const char* button : MainWindowButtons) strips.emplace_back(GlyphFile(button), MainGlyphSize);
  for (const char* button : TracksDialogButtons) strips.emplace_back(GlyphFile(button), MainGlyphSize);
  for (const auto& [name, size] : strips) {
    SCOPED_TRACE(name);
    const TRawImage glyphs = LoadPicture(ProgramFile(name));
    // The states sit side by side, each a square of `size` pixels.
    ASSERT_EQ(glyphs.Width, GlyphStates * size);
    ASSERT_EQ(glyphs.Height, size);
    ASSERT_EQ(glyphs.Channels, 4);
    std::vector<std::vector<uint8_t>> states(GlyphStates);
    for (int32_t s = 0; s < GlyphStates; ++s) {
      int32_t opaque = 0;
      for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x) {
          const uint8_t* p = glyphs.At(s * size + x, y);
          // Each state's RGBA bytes are gathered so that whole states can be compared below.
          states[static_cast<size_t>(s)].insert(states[static_cast<size_t>(s)].end(), p, p + 4);
          // A pixel counts as drawn when its alpha is over 100.
          opaque += p[3] > 100;
        }
      EXPECT_GT(opaque, 10) << s;
      EXPECT_EQ(glyphs.At(s * size, 0)[3], 0) << s;  // a clear corner
    }
    // States 1, 2 and 4 must each differ from state 0; state 3 is not compared.
    EXPECT_NE(states[0], states[1]);  // disabled
    EXPECT_NE(states[0], states[2]);  // down
    EXPECT_NE(states[0], states[4]);  // hot
  }
  for (const char* name : {FolderPictureFile, FilePictureFile, RhythmPictureFile}) {
    const TRawImage picture = LoadPicture(ProgramFile(name));
    EXPECT_EQ(picture.Width, 32);
    EXPECT_EQ(picture.Height, 32);
    EXPECT_EQ(picture.Channels, 4);
  }
  // The tracks dialog's picture lists: every picture drawn, with clear corners.
  for (const auto& [name, count] : {std::pair{TrackSwitchesFile, TrackSwitchPictures}, std::pair{TrackKindsFile, TrackKindPictures}}) {
    SCOPED_TRACE(name);
    const TRawImage list = LoadPicture(ProgramFile(name));
    // As with the glyphs, the pictures are squares of TrackPictureSize laid side by side.
    ASSERT_EQ(list.Width, count * TrackPictureSize);
    ASSERT_EQ(list.Height, TrackPictureSize);
    ASSERT_EQ(list.Channels, 4);
    for (int32_t i = 0; i < count; ++i) {
      int32_t opaque = 0;
      for (int32_t y = 0; y < TrackPictureSize; ++y)
        for (int32_t x = 0; x < TrackPictureSize; ++x) opaque += list.At(i * TrackPictureSize + x, y)[3] > 100;
      EXPECT_GT(opaque, 10) << i;
      EXPECT_EQ(list.At(i * TrackPictureSize, 0)[3], 0) << i;
    }
  }
}

// Pitch classes of a chord name: a root (C .. B with # or b), then one of the kinds.
std::set<int32_t> ChordNotes(const std::string& name, int32_t& root) {
  // Semitones above C for each root letter.
  static const std::map<char, int32_t> roots = {{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5}, {'G', 7}, {'A', 9}, {'B', 11}};
  static const std::map<std::string, std::set<int32_t>> kinds = {
      {"", {0, 4, 7}},         {"m", {0, 3, 7}},        {"7", {0, 4, 7, 10}},    {"m7", {0, 3, 7, 10}},
      {"maj7", {0, 4, 7, 11}}, {"sus4", {0, 5, 7}},     {"sus2", {0, 2, 7}},     {"add9", {0, 2, 4, 7}}};
  // at() throws on an unknown letter or an empty name, which fails the calling test.
  root = roots.at(name.at(0));
  size_t i = 1;
  if (i < name.size() && name[i] == '#') root += 1, ++i;
  else if (i < name.size() && name[i] == 'b') root += 11, ++i;
  std::set<int32_t> notes;
  // The rest of the name must be a listed kind, or at() throws. For example, "Bbm7" gives root 22
  // and notes {10, 1, 5, 8}.
  for (int32_t n : kinds.at(name.substr(i))) notes.insert((root + n) % 12);
  // Reduced only after the notes are built; the mod in the loop already handles the raw root.
  root %= 12;
  return notes;
}

TEST(InstallationData, DefaultGuitarIsTheWritersTextOfUsefulChords) {
  const std::vector<uint8_t> bytes = ReadWholeFile(ProgramFile(DefaultGuitarFile));
  const std::string text(bytes.begin(), bytes.end());
  const std::vector<TGuitarChord> chords = ParseGuitarChords(text);
  // The file must hold 64 chords.
  ASSERT_EQ(chords.size(), 64u);
  TGuitarChordTable table{};
  ApplyGuitarChords(table, chords);
  // Rewriting the parsed table must give the file back byte for byte, including its CRLF line
  // ends.
  EXPECT_EQ(GuitarChordsText(table), text);  // byte for byte the writer's form
  // The header is 27 bytes: a comment line and a version line, each ending in CRLF.
  EXPECT_EQ(text.substr(0, 27), "; Guitar Chords file\r\n; 1\r\n");

  std::set<std::string> names;
  for (const TGuitarChord& chord : chords) {
    SCOPED_TRACE(chord.Name());
    EXPECT_TRUE(names.insert(chord.Name()).second);
    int32_t root = 0;
    const std::set<int32_t> expected = ChordNotes(chord.Name(), root);
    std::set<int32_t> played;
    int32_t lowest = -1;
    // The first sounding string in array order is taken as the bass note.
    for (int32_t s = 0; s < GuitarStringCount; ++s) {
      const int32_t fret = chord.Frets[static_cast<size_t>(s)];
      if (fret == NoFret) continue;
      EXPECT_GE(fret, 0);
      EXPECT_LE(fret, 12);
      // The pitch class is the open string plus the fret, mod 12.
      const int32_t note = (OpenStrings[s] + fret) % 12;
      if (lowest < 0) lowest = note;
      played.insert(note);
    }
    // Counts distinct pitch classes, so a doubled note does not help reach three.
    EXPECT_GE(played.size(), 3u);
    EXPECT_EQ(lowest, root);  // the root in the bass
    // No note outside the chord may be played.
    for (int32_t n : played) EXPECT_TRUE(expected.count(n)) << "note " << n;
    for (int32_t n : expected) {
      const bool fifth = n == (root + 7) % 12;  // the only note that may be left out
      EXPECT_TRUE(fifth || played.count(n)) << "missing " << n;
    }
  }
}

TEST(InstallationData, TextsArePlainAscii) {
  for (const char* name : {ReadmeFile, UserGuideFile, SpecialThanksFile}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> bytes = ReadWholeFile(ProgramFile(name));
    // Texts must be over 200 bytes and end with a newline.
    EXPECT_GT(bytes.size(), 200u);
    EXPECT_EQ(bytes.back(), '\n');
    // Only LF and the printable range 32 to 126 are allowed, so a CR or a tab fails.
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](uint8_t c) { return c == '\n' || (c >= 32 && c < 127); }));
  }
}

}  // namespace
