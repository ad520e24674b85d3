// One track of a music: its settings, its own player and its timed events with the
// wave clips they own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/MusicObject.h"
#include "engine/Player.h"
#include "engine/WaveClip.h"

// Event types.
inline constexpr int32_t evNoteOff = 1;
inline constexpr int32_t evNoteOn = 2;
inline constexpr int32_t evPedalUp = 11;
inline constexpr int32_t evPedalDown = 12;
inline constexpr int32_t evKeyShift = 41;
inline constexpr int32_t evNoteVolume = 53;
inline constexpr int32_t evWave = 101;
inline constexpr int32_t evQueuePart = 201;
inline constexpr int32_t evChord = 202;

// The 24-byte event record of files.
inline constexpr size_t EventRecordSize = 24;

// The six fields of an event, in the order files hold them.
struct TEventFields {
  int32_t EventType = 0;
  int32_t Id = 0;      // a note-on and its note-off share it; voices are found by it
  int32_t Param = 0;   // by type: the note, semitones, a part id, a chord set; 0 for evWave
  int32_t Value = 0;   // velocity, loudness; -1 for rhythm controls
  int32_t Time = 0;    // ms from the start of the track's pass
  int32_t Length = 0;  // ms; -1 while a recorded note is still held
};

// An event of a track's list. An evWave event owns its clip here: files carry 0 in
// Param and the clip after the record.
struct TMusicEvent : TEventFields {
  std::unique_ptr<TWaveClip> Clip;
};
using PMusicEvent = TMusicEvent*;

// The next event that playback dispatches, copied from the list; EventType -1 once the
// list is exhausted. Clip is the clip of the evWave event it was copied from.
struct TPendingEvent : TEventFields {
  TWaveClip* Clip = nullptr;
};

// Track kinds, held as the 16-bit value that files carry.
enum TTrackKind : uint16_t { tkNone = 0, tkMusic = 1, tkWave = 2, tkRhythm = 3 };

// The document fields of a track, in the order its body holds them.
struct TTrackFields {
  TTrackKind Kind = tkMusic;
  uint16_t Channel = 0;  // given by TTracks::Add; stored, used by nothing else
  int32_t SystemIndex = 0;
  int32_t InstrumentIndex = 0;
  uint8_t ReservedByte = 0;
  bool Solo = false;
  bool Mute = false;
  bool RecordArmed = false;
  int32_t FunctionKey = 0;  // virtual-key code that arms the track, 0 for none
  int32_t Reserved32 = 0;
  int32_t Color = 0;
  std::array<uint8_t, 124> ReservedBlock{};
  int32_t SustainMode = 1;  // 1 rings on, 0 damped, -1 follows the pedal
  int32_t ExtraDecay = 0;
  int32_t KeyLow = 0;  // live input range, octave x 12 + key
  int32_t KeyHigh = 127;
};

// The fields from Kind to KeyHigh: 168 bytes.
TTrackFields ReadTrackFields(TByteReader& stream);
void WriteTrackFields(const TTrackFields& fields, TByteWriter& stream);

class TTrack : public TMusicObject, public TTrackFields {
public:
  // Starts cleared, with the play state of a new track; creating it marks the music modified.
  TTrack(TMusic* owner, int32_t group);
  // Clears (every event and clip freed, the music marked modified).
  ~TTrack() override;

  // Name empty, the document fields as for a new track (the reserved fields stay), the
  // player initialised, the play state reset, every event freed.
  void Clear() override;
  std::string KindName() const override { return "Track"; }
  void SaveToStream(TByteWriter& stream) const override;
  // Writes the fields over the current ones and appends the events read after those the
  // track holds, in the file's order. A damaged body raises EReadError and changes nothing.
  void LoadFromStream(TByteReader& stream) override;

  // Appends an event (no sorting, no checks) and marks the music modified; a note-on
  // lowers LowestNote. An evWave event owns clip (an empty clip when none is given);
  // other types take none.
  void AddEvent(int32_t EventType, int32_t Id, int32_t Param, int32_t Value, int32_t Time, int32_t Length,
                std::unique_ptr<TWaveClip> Clip = nullptr);
  // Frees the event and its clip, after the voices reading the clip are gone; an index
  // outside the list does nothing. Does not mark the music modified.
  void DeleteEvent(int32_t Index);
  // Frees every event, marks the music modified, and resets the cursor and play state.
  void ClearEvents();
  // The event at Index; null outside 0 .. EventCount - 1.
  PMusicEvent GetEvent(int32_t Index) const;
  int32_t EventCount() const { return static_cast<int32_t>(Events.size()); }
  // The first index in list order whose Time >= Time; -1 when none.
  int32_t FirstEventAt(int32_t Time) const;
  // 0 without events; else Time + Length of the last event in list order.
  int32_t TrackLength() const;
  // Ascending Time; equal times keep their order.
  void SortEvents();
  // Negative, 0 or positive as A.Time - B.Time.
  static int32_t CompareEventTime(const TMusicEvent& A, const TMusicEvent& B);

  // Cursor := FirstEventAt(Time) and True; when none, the last event (or 0) and False.
  bool SeekCursor(int32_t Time);
  void CursorToStart() { Cursor = 0; }
  void ResetCursor() { Cursor = 0; }
  // Playback finds nothing more.
  void CursorToEnd() { Cursor = EventCount(); }

  TPlayer Player;
  std::vector<std::unique_ptr<TMusicEvent>> Events;

  // Play state.
  int32_t Cursor = 0;  // index of the next event that playback loads
  int32_t PassStart = 0;
  int32_t KeyShift = 0;
  int32_t Pedal = 1;
  TPendingEvent PendingEvent;
  int32_t LowestNote = 127;

private:
  void MarkModified();
  // Pending event, key shift, pedal and lowest note as in a new track.
  void ResetPlayState();
  void LowerLowestNote(int32_t EventType, int32_t Param);
};
