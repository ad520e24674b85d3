// The tracks dialog's logic without its widgets: the geometry and tap zones of a row,
// the function-key cycle, the layout of a client size, and the commands on the music,
// each of which takes the engine mutex itself (call them without it).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/Utils.h"
#include "engine/Music.h"

// The title line of the dialogs does not scale.
inline constexpr int32_t DialogCaptionHeight = 14;
inline constexpr int32_t DialogDesignSize = 240;

// Colours (0x00BBGGRR) of new tracks by kind: teal, teal, green, olive.
inline constexpr std::array<int32_t, 4> TrackKindColors = {8421376, 8421376, 32768, 32896};
int32_t TrackKindColor(TTrackKind kind);
// The picture of ImageListType for a kind: 0 music (and none), 1 wave, 2 rhythm.
int32_t TrackKindPicture(TTrackKind kind);

// Pictures of ImageList.
inline constexpr int32_t tpSoloOn = 0;
inline constexpr int32_t tpMuteOn = 1;
inline constexpr int32_t tpRecordOn = 2;
inline constexpr int32_t tpRowMenu = 3;
inline constexpr int32_t tpSoloOff = 4;
inline constexpr int32_t tpMuteOff = 5;
inline constexpr int32_t tpRecordOff = 6;

// A row of height h: cells of width w = h x 30 div 42 from the left (kind, solo, mute,
// record, then the name area), the function-key cell and the menu cell at the right end;
// pictures are inset by d = w div 4.
struct TRowGeometry {
  int32_t Cell = 0;
  int32_t Inset = 0;
};
TRowGeometry RowGeometry(int32_t rowHeight);

// What a tap at X on a row does; every bound is exclusive, and a border only selects.
enum TRowZone : int32_t { rzSelect, rzSolo, rzMute, rzRecord, rzInstrument, rzFunctionKey, rzMenu };
TRowZone RowZoneAt(int32_t X, int32_t rowHeight, int32_t listWidth, bool musicTrack);

// The function-key cycle none, F2 (113) .. F12 (123), none.
int32_t NextFunctionKey(int32_t key);
// "F2" .. "F12" for a code from F1 (112) on; "Fx" (drawn grey) for none.
std::string FunctionKeyLabel(int32_t key);
bool HasFunctionKeyLabel(int32_t key);

// Every control of the tracks dialog on a client of width x height whose top menuHeight
// pixels hold the menu bar. The toolbar's and the bar's items lie inside them.
struct TTracksLayout {
  int32_t Scale = 0;  // the smaller of width and height
  int32_t RowHeight = 0;
  TRect Menu;
  TRect Caption;
  TRect Separator0;
  TRect Toolbar;
  TRect Separator1;
  TRect List;
  TRect Separator2;
  TRect Nav;
  // btnTrackMusic, btnTrackWave, btnTrackRhythm, pnlSep3, btnTrackDuplicate, pnlSep4,
  // btnTrackRemove, and btnSystem at the right end.
  std::array<TRect, 8> ToolbarItems{};
  // btnProperties at the left end; from the right end btnRecord, btnPlay, pnlSep1,
  // btnPause, btnStop, pnlSep2, btnEnd, btnFirst.
  std::array<TRect, 9> NavItems{};
};
TTracksLayout TracksLayout(int32_t width, int32_t height, int32_t menuHeight);

// What a row shows of its track, read at one moment.
struct TTrackRow {
  TTrackKind Kind = tkNone;
  bool Solo = false;
  bool Mute = false;
  bool RecordArmed = false;
  int32_t FunctionKey = 0;
  bool HasEvents = false;
  std::string InstrumentName;  // of a music track
  bool Echo = false;
  bool Shake = false;
  bool Repeat = false;
};
TTrackRow ReadTrackRow(TMusic& music, const TTrack& track);

// The song's tracks (group 0) with their names, in collection order.
TItemStrings SongTracks(TMusic& music);

// Appends a song track of the kind following the pedal; it plays the selected track's
// instrument, or, with no track selected (an empty list), is armed for recording.
TTrack* AddTrack(TMusic& music, TTrackKind kind, const TTrack* selected);
// Appends a song track holding a copy of source's body; the ids of its events move by
// 256 x (its collection index - source's), wrapping at 32 bits, so that its rhythm
// controls reach its own part queue.
TTrack* DuplicateTrack(TMusic& music, const TTrack& source);
// Removes the track, unless it is the collection's only one.
bool RemoveTrack(TMusic& music, TTrack& track);
// Every event freed, after the voices reading their clips are gone.
void ClearTrackData(TMusic& music, TTrack& track);
// Clears the track and reads the track file into it. The file is read and checked first:
// one that cannot be read, of another kind or damaged changes nothing and says so in
// the error box (false).
bool ImportTrack(TMusic& music, TTrack& track, const std::string& fileName);
// Writes the track's file; a failed write says so in the error box (false).
bool ExportTrack(TMusic& music, const TTrack& track, const std::string& fileName);
// Adds the instrument file to the instruments and gives it to the track; a file that
// is refused or damaged adds nothing and says so (false).
bool SelectTrackInstrument(TMusic& music, TTrack& track, const std::string& fileName);
bool ExportTrackInstrument(TMusic& music, const TTrack& track, const std::string& fileName);
// Adds the music system file to the systems and gives it to every track.
bool SelectMusicSystem(TMusic& music, const std::string& fileName);

// The presets of the three effects the dialog switches.
struct TEffectPreset {
  int32_t Effect = 0;
  int32_t Delay = 0;
  bool PedalOnly = false;
  bool StopOnRelease = false;
  int32_t Speed = 0;
  int32_t Depth = 0;
  int32_t Depth2 = 0;
};
inline constexpr TEffectPreset EchoPreset{fxEcho, 0, false, false, 200, 50, 150};
inline constexpr TEffectPreset ShakePreset{fxShake, 50, false, false, 200, 100, 0};
inline constexpr TEffectPreset RepeatPreset{fxRepeat, 0, false, true, 500, 0, 0};
// The effect switched, with the preset written whether it is now on or off; the echo
// also gives the track an extra decay of 80 while it is on. Returns whether it is on.
bool ToggleTrackEffect(TMusic& music, TTrack& track, const TEffectPreset& preset);

// Deletes the instruments, then the music systems, that no track of any group uses,
// lowering the indices above each deleted item; the last item of each always stays.
void CleanUpCollections(TMusic& music);
