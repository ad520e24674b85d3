// Names of the data files in the program folder (AppPath), shared by the windows
// that read them and the build's generator that makes them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/DataFiles.h"

inline constexpr char PianoPictureFile[] = "piano.jpg";
inline constexpr char BlowPictureFile[] = "blow.jpg";
inline constexpr char GuitarPictureFile[] = "guitar.jpg";
inline constexpr char AboutPictureFile[] = "About.jpg";
inline constexpr char DefaultGuitarFile[] = "Default.Guitar";
inline constexpr char LastGuitarFile[] = "Last.Guitar";
inline constexpr char DefaultTemplateFile[] = "Default.Template";
inline constexpr char ReadmeFile[] = "Readme.txt";
inline constexpr char UserGuideFile[] = "UserGuide.txt";
inline constexpr char SpecialThanksFile[] = "SpecialThanks.txt";
// The settings file of the program as installed (SettingsFileName of build/bin/tarnavelle).
inline constexpr char InstalledSettingsFile[] = "tarnavelle.Ini";

// The octave strip (168 x 696: rhythm keys, keyboard, chord groups) and its
// selection marker (16 x 16 with alpha).
inline constexpr char OctaveStripFile[] = "Pictures/OctaveStrip.jpg";
inline constexpr char OctaveSelectFile[] = "Pictures/OctaveSelect.png";
// The rhythm list's 32 x 32 picture of every row.
inline constexpr char RhythmPictureFile[] = "Pictures/Rhythm.png";

// The speed buttons of the main window. Each has a glyph strip of GlyphStates 24 x 24
// images.
inline constexpr std::array<const char*, 22> MainWindowButtons = {
    "btnRecord", "btnPlay", "btnPause", "btnStop", "btnEnd", "btnFirst", "btnInstMode", "btnTracks",
    "btnPedal", "btnTempoDown", "btnTempoUp", "btnRhythmSelect", "btnF1", "btnF2", "btnF3", "btnF4",
    "btnF5", "btnF6", "btnF7", "btnF8", "btnF9", "btnF10"};

// The speed buttons of the tracks dialog that the main window does not have.
inline constexpr std::array<const char*, 7> TracksDialogButtons = {
    "btnTrackMusic", "btnTrackWave", "btnTrackRhythm", "btnTrackDuplicate", "btnTrackRemove", "btnSystem",
    "btnProperties"};
// The tracks dialog's two picture lists, 24 x 24 pictures side by side with alpha: the
// switches (solo, mute, record on, the row menu, solo, mute, record off) and the kinds
// (music, wave, rhythm).
inline constexpr char TrackSwitchesFile[] = "Pictures/TrackSwitches.png";
inline constexpr char TrackKindsFile[] = "Pictures/TrackKinds.png";
inline constexpr int32_t TrackSwitchPictures = 7;
inline constexpr int32_t TrackKindPictures = 3;
inline constexpr int32_t TrackPictureSize = 24;

inline constexpr int32_t MainGlyphSize = 24;

// The glyph strip of a button: "Pictures/<button>.png".
inline std::string GlyphFile(const std::string& button) { return std::string(PictureFolder) + "/" + button + ".png"; }

// The keyboard picture of an instrument mode (1 piano, 2 blow, 3 guitar); empty for others.
inline std::string ModePictureFile(int32_t mode) {
  switch (mode) {
    case 1: return PianoPictureFile;
    case 2: return BlowPictureFile;
    case 3: return GuitarPictureFile;
    default: return std::string();
  }
}
