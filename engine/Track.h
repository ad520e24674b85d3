// One track of a music: its settings, its own player and its timed events with the
// wave clips they own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/Numeric.h"
#include "engine/EventIndex.h"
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

  // Events come from a pool of their own whose memory is made resident in bulk: a song
  // holds hundreds of thousands of them.
  static void* operator new(size_t size);
  static void operator delete(void* event, size_t size) noexcept;
};
// An event as a track hands it out: read-only.
using PMusicEvent = const TMusicEvent*;
using TEventList = std::vector<std::unique_ptr<TMusicEvent>>;

// A list's events, read-only, in list order.
class TEventView {
public:
  class TIterator {
  public:
    explicit TIterator(TEventList::const_iterator At) : FAt(At) {}
    const TMusicEvent& operator*() const { return **FAt; }
    TIterator& operator++() {
      ++FAt;
      return *this;
    }
    bool operator==(const TIterator& Other) const = default;

  private:
    TEventList::const_iterator FAt;
  };
  explicit TEventView(const TEventList& List) : FList(List) {}
  TIterator begin() const { return TIterator{FList.begin()}; }
  TIterator end() const { return TIterator{FList.end()}; }

private:
  const TEventList& FList;
};

// A's Time comes before B's: the order of TTrack::SortEvents.
bool EarlierEvent(const std::unique_ptr<TMusicEvent>& A, const std::unique_ptr<TMusicEvent>& B);
// Every event's Time less Shift ms, saturated to 32 bits.
void MoveEventsEarlier(TEventList& Events, int64_t Shift);

// The next event that playback dispatches, copied from the list; EventType -1 once the
// list is exhausted. Clip is the clip of the evWave event it was copied from.
struct TPendingEvent : TEventFields {
  TWaveClip* Clip = nullptr;
};

// Bit k set when the key k semitones above C is a white key.
inline constexpr int32_t WhiteKeys = 2741;
// A clip being recorded grows until it holds more than this many frames.
inline constexpr int32_t ClipFrameLimit = 131072;
// A recorded note lasts at least this long (ms).
inline constexpr int32_t MinNoteLength = 100;
// The key of the pedal's events: recorded and imported at octave 0 they carry Param 32.
inline constexpr int32_t PedalKey = 32;

// Note moved by Steps semitones, by white keys (one for every two semitones, an odd
// count rounded away from zero) when Diatonic and Note is a white key, else
// chromatically; the result kept within 0 .. 127.
int32_t TransposeToChord(int32_t Note, int32_t Steps, bool Diatonic);

// The id of a live key or pedal on the track with that index: index x 256 + value + 1.
int32_t LiveEventId(int32_t TrackIndex, int32_t Value);
// The id of a recorded rhythm control or wave clip:
// eventCount x 65536 + index x 256 + 1, wrapped to 32 bits.
int32_t RecordedEventId(int32_t EventCount, int32_t TrackIndex);
// The part queue that a rhythm control with this id acts on: the low 16 bits as a signed
// number, minus 1, div 256. Outside 0 .. QueueCount - 1 for tracks of index 128 and up.
int32_t QueueOfEventId(int32_t Id);

struct TRhythmPart;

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

// The pass of a track's part that a seek falls in: the song time of its pass time 0,
// the song time at which it begins, and the song time until which it plays on whatever
// its events do (INT32_MIN: as they end it).
struct TPassPlace {
  int32_t PassStart = 0;
  int32_t Begins = 0;
  int32_t Until = INT32_MIN;
};

// A clip voice as a track starts it: its note, step (11 fraction bits) and amplitudes.
struct TClipVoice {
  int32_t Note = 0;
  int32_t Step = 0;
  int32_t AmpL = 0;
  int32_t AmpR = 0;
};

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
  size_t SavedSizeHint() const override;
  // Writes the fields over the current ones and appends the events read after those the
  // track holds, in the file's order. A damaged body raises EReadError and changes nothing.
  void LoadFromStream(TByteReader& stream) override;

  // Appends an event (no sorting, no checks) and marks the music modified; a note-on
  // lowers LowestNote. An evWave event owns clip (an empty clip when none is given);
  // other types take none.
  void AddEvent(int32_t EventType, int32_t Id, int32_t Param, int32_t Value, int32_t Time, int32_t Length,
                std::unique_ptr<TWaveClip> Clip = nullptr);
  // Frees the event and its clip, after the voices reading the clip are gone; an index
  // outside the list does nothing. Does not mark the music modified. The cursor stays on
  // the same next event.
  void DeleteEvent(int32_t Index);
  // Frees every event, marks the music modified, and resets the cursor and play state.
  void ClearEvents();
  // Puts Added into the list: the track's own events are sorted (SortEvents) and Added,
  // in time order, merged among them, the track's own first at equal times; a track
  // without events takes Added in its order. As AddEvent, marks the music modified and
  // lowers LowestNote. Nothing is freed, so the cursor keeps its index.
  void MergeEvents(TEventList Added);
  // Every event's Time less Shift ms, saturated to 32 bits; the list keeps its order.
  // Does not mark the music modified.
  void MoveEventsEarlier(int64_t Shift) {
    ::MoveEventsEarlier(FEvents, Shift);
    ForgetLength();
    FIndex.Changed(true);
  }
  // Adds Shift to every event's Id, wrapping: the ids of recorded controls and live keys
  // carry the index of their track (x 256), which a copy on another index takes on.
  void ShiftEventIds(uint32_t Shift);

  // The event at Index; null outside 0 .. EventCount - 1. The list changes only through
  // the track's operations, which keep the cursor, the take and the voices reading its
  // clips in step with it.
  PMusicEvent GetEvent(int32_t Index) const;
  int32_t EventCount() const { return static_cast<int32_t>(FEvents.size()); }
  // The events in list order, read-only.
  TEventView Events() const { return TEventView{FEvents}; }
  // The first index in list order whose Time >= Time; -1 when none.
  int32_t FirstEventAt(int32_t Time) const;
  // 0 without events; else the latest Time + Length over the events, so that no event
  // is cut off by one that starts later and ends sooner.
  int32_t TrackLength() const;
  // Ascending Time; equal times keep their order. A list known to be in order is not
  // looked at.
  void SortEvents();
  // Negative, 0 or positive as A.Time - B.Time.
  static int32_t CompareEventTime(const TMusicEvent& A, const TMusicEvent& B);

  // Cursor := FirstEventAt(Time) and True; when none, the last event (or 0) and False.
  // Every cursor operation drops the pending event: playback loads it again from the
  // new cursor.
  bool SeekCursor(int32_t Time);
  void CursorToStart() { MoveCursor(0); }
  void ResetCursor() { MoveCursor(0); }
  // Playback finds nothing more.
  void CursorToEnd() { MoveCursor(EventCount()); }

  // Carries out one event on the track's player at once. Live input passes the key
  // counted from the C of the octave as Param and Length -1; playback passes the whole
  // note as Param, Octave 0, and for evWave the clip to play and the song time (ms)
  // Elapsed since the event's: the clip sounds from the frame that belongs to that
  // moment at the tempo, or not at all once it is over.
  void HandleEvent(int32_t EventType, int32_t Id, int32_t Param, int32_t Octave, int32_t Value, int32_t Length,
                   const TWaveClip* Clip = nullptr, int64_t Elapsed = 0);

  // Where a track's clips sound from. Two rules place them:
  // - Where the position itself changes, the rule of the position: Rewind (Play, Record,
  //   a loop, a part taken from its queue, a range's start) and PlayFrom (a seek, Play or
  //   Record from a position). A clip that comes due from then on sounds from its first
  //   frame in the step it comes due; one passed over sounds from the frame of the song
  //   time since its start, at the tempo of that moment.
  // - Where the position goes on, the frames its voices played: CutVoices (Pause, and
  //   a track muted or soloed out) and SitOutStep (steps muted, soloed out or waiting
  //   for a chord). Every clip the track had started goes on from the frame its voice
  //   had reached, a block further for each step it sat out, as if heard through; a
  //   clip that came due while it sat out likewise, from its first frame at that step,
  //   with the key shift and pedal that the events before it left. No tempo change
  //   moves them.
  // ShiftPass (the live accompaniment through a seek) changes neither.

  // A new pass from song time PassStart: cursor 0, events in time order, voices released.
  // The events from pass time From on (a range's start) come due in the next play step.
  void Rewind(int32_t PassStart, int32_t From = 0);
  // Playing goes on from song time From (a seek) in the pass Place: the events before
  // it were passed over.
  void PlayFrom(int32_t From, const TPassPlace& Place);
  // The cursor goes back to the pass's start to replay it up to song time From, as
  // PlayFrom places it: the key shift and pedal start from where the pass starts, key
  // shift 0 and the pedal as live input left it, or in a loop's pass after its first,
  // as the events up to pass time Until left them at the end of the pass before.
  void ReplayFrom(int32_t From, const TPassPlace& Place, int32_t Until = INT32_MAX);
  // The key shift and pedal as the events up to pass time Until leave them, from those
  // given.
  void ShiftAndPedalAfterPass(int32_t Until, int32_t& keyShift, int32_t& pedal) const;
  // The play steps at the tempo of a pass that begins with a step at pass time From,
  // up to the one in which the track is found finished heard through: its last event
  // dispatched and its voice gone (a clip's lasts its frames, a note's release is not
  // counted).
  int64_t PassSteps(int32_t From, int32_t Tempo) const;
  // Live input moved the pedal (Pedal as it leaves it): the song's passes start with it.
  void TakeLivePedal() { FLivePedal = Pedal; }
  // The pass goes on unbroken while the song position jumps by Delta ms: voices,
  // cursor and the time within the pass stay as they are.
  void ShiftPass(int32_t Delta) { PassStart = SaturateInt32(int64_t{PassStart} + Delta); }
  // The play step at song time Time through Part (null: no range) with the chord set
  // Chord (0: none). True while the track still plays. Voices that a cut held sound on
  // first.
  bool PlayTrack(int32_t Time, const TRhythmPart* Part, int32_t Chord);
  // Every voice of the player is cut (a pause, a track muted or soloed out); its clip
  // voices are held where they stood and sound on in the track's next play step, or at
  // the end of the next tick (EndTick) when no part steps the track any more.
  void CutVoices();
  // Every clip voice leaves at once, the held ones too.
  void EndClips() {
    Player.RemoveWaveVoices();
    FHeldCount = 0;
  }
  // The play step at song time Time through Part (null: no range) passes without the
  // track: muted or soloed out, or, with Sounding, waiting for a chord, when what it
  // sounds sounds on (the clip voices a pause held among it). What came due is entered
  // when it plays again; the clips it holds move on a block, and those that come due now
  // are held from their first frame, started with the key shift and pedal of the events
  // before them, which are carried out as they come due. True while the track would
  // still play heard through, as far as its events and clips tell: a note's release
  // is not known.
  bool SitOutStep(int32_t Time, const TRhythmPart* Part, bool Sounding = false);
  // The sequencer's tick is over. A track that it did not step, as one whose part left
  // its queue while a clip of it rang on, sounds on the clip voices that a pause held.
  void EndTick();
  // A take starts, or goes on after a pause: the first event it records on the track is
  // preceded, at that event's time, by the pedal that the event sounded with (as the
  // track's play steps left it up to then), so that the take plays back with the pedal
  // it was played with and nothing of it stands before its first sound.
  void StartTake();
  // Records a live key event of a music track while the music records.
  void RecordEvent(int32_t Time, int32_t EventType, int32_t Id, int32_t Key, int32_t Octave, int32_t Velocity);
  // Records one input block of Frames 16-bit stereo frames (Data, 4 bytes a frame). The
  // clip being recorded has room for a full clip, so that a block is copied once, and its
  // Length is the song time its frames last at the tempo.
  void RecordWave(int32_t Time, int32_t EventType, int32_t Id, const void* Data, int32_t Frames, int32_t Value);
  // Records an evQueuePart or evChord, with the length of what it starts.
  void RecordControl(int32_t Time, int32_t EventType, int32_t Id, int32_t Param);
  // The recording ends at song time Time: every note still held gets its note-off there,
  // the clip being recorded is closed and keeps only its frames, and the last control
  // recorded lasts at least until Time, so that the song covers what the take sounded.
  void EndRecording(int32_t Time);
  // The track's instrument is not transposed to the rhythm chord.
  bool FixedPitch() const;

  TPlayer Player;

  // Play state: what playback holds beside the events, and what sets it.
  // - Cursor, PendingEvent, PendingLoaded: the next event. LoadPending takes it and moves
  //   on; MoveCursor (Rewind, ReplayFrom, the cursor operations) goes back to an index
  //   and drops it; DeleteEvent keeps it on the same event.
  // - PassStart: song time of pass time 0. Rewind, PlayFrom, ShiftPass.
  // - FDueFrom: the pass time from which events come due in the next step, those before
  //   it passed over. Rewind, PlayFrom; TakeStep at every step.
  // - FPassUntil: the song time until which a pass placed by a seek plays on. PlayFrom
  //   (TTracks::LoopPassAt places the pass); Rewind clears it.
  // - KeyShift, Pedal: HandleEvent, LiftPedal, SetShiftAndPedal (ReplayFrom); PlayTrack
  //   goes back to FReplayKeyShift and FReplayPedal for the notes that came due while the
  //   track sat out.
  // - FSatOutTo, FReplayKeyShift, FReplayPedal: how far SitOutStep carried the events
  //   out, and the key shift and pedal before them. MoveCursor clears FSatOutTo.
  // - FHeld, FHeldCount: clip voices held out of the player. CutVoices and SitOutStep
  //   hold them, AdvanceHeld moves them on, PutBackHeld (PlayTrack, a step waiting for
  //   a chord, EndTick) puts them back; Rewind, PlayFrom and EndClips drop them.
  // - FStepped: a step ran in this tick. PlayTrack and SitOutStep set it, EndTick clears it.
  // - FLivePedal: the pedal as live input left it. TakeLivePedal.
  // - FTakePedal: the pedal that a take records before its first event. StartTake,
  //   PlayTrack, RecordTakePedal, EndRecording.
  // What resets it:
  // - a seek (TTracks::Seek): a song track's voices are silenced and ReplayFrom places
  //   it (cursor, PassStart, FDueFrom, FPassUntil, the held voices, the key shift and
  //   pedal with their replay values); a rhythm track's cursor is sought and PlayFrom
  //   places it, its key shift and pedal stay; the tracks of queued parts only shift.
  // - a pause: nothing. CutVoices holds the clip voices where they stand.
  // - a mute or a solo: nothing. Each step cuts the voices and sits out (SitOutStep).
  // - Stop: the seek to 0, the cursor to 0 and every voice gone, the held ones too.
  //   Play and Record: Rewind(0), then the seek to the position.
  // ClearEvents brings the cursor, the pending event, the held voices, FSatOutTo and the
  // key shift and pedal back to a new track's (ResetPlayState); Clear PassStart and
  // FPassUntil too.
  // FIndex is no play state: it caches the list's order and what its events leave at each
  // place, for a seek and for the first step after one (PassOverSilent moves the cursor
  // past what leaves the player silent).
  int32_t Cursor = 0;  // index of the next event that playback loads
  int32_t PassStart = 0;
  int32_t KeyShift = 0;
  int32_t Pedal = 1;
  TPendingEvent PendingEvent;
  // PendingEvent was taken from the list at the present cursor; false after a cursor move.
  bool PendingLoaded = false;
  int32_t LowestNote = 127;

private:
  void MarkModified();
  // Pending event, key shift, pedal and lowest note as in a new track.
  void ResetPlayState();
  // The key shift and pedal, and those the steps sat out replay from.
  void SetShiftAndPedal(int32_t keyShift, int32_t pedal);
  // An event came into the list: a note-on lowers LowestNote, a clip is noted.
  void TakeIn(int32_t EventType, int32_t Param);
  // Where a clip that playback dispatches starts. The events from pass time FDueFrom on
  // come due in the next play step and start from their beginning there, as a note
  // does; those before it were passed over (by a seek, Play from a position, a range's
  // start, steps the track sat out) and a clip among them, or one started before a
  // pause, sounds from the frame of the song time since its start. FirstStep: from the
  // time of the next step itself (a track not yet placed).
  static constexpr int32_t FirstStep = INT32_MIN;
  int32_t FDueFrom = FirstStep;
  // Clip voices held (FHeld, below).
  int32_t FHeldCount = 0;
  // The events before this index were carried out while the track sat out, as far as a
  // clip is started with them: their clips started, their key shift and pedal taken.
  int32_t FSatOutTo = 0;
  // The key shift and pedal before the first of those events not yet played: the notes
  // among them enter with them when the track plays again, taking the events in order.
  int32_t FReplayKeyShift = 0;
  int32_t FReplayPedal = 1;
  // The pedal as live input last left it.
  int32_t FLivePedal = 1;
  // The song time until which a pass placed by a seek plays on (INT32_MIN: none).
  int32_t FPassUntil = INT32_MIN;
  // A play step or a step sat out ran in the present tick.
  bool FStepped = false;
  // For the step at pass time t: FDueFrom for this step, and the next step's events come
  // after t.
  int32_t TakeStep(int32_t t);
  // Song time (ms) that a clip of event time Time dispatched in the step at pass time t
  // has sounded for; due from dueFrom in this step.
  static int64_t ClipElapsed(int32_t Time, int32_t t, int32_t dueFrom) {
    return Time >= dueFrom ? 0 : int64_t{t} - Time;
  }
  // Carries out a pending or listed event in the step at pass time t.
  void Dispatch(const TEventFields& e, const TWaveClip* clip, int32_t t, int32_t dueFrom);
  // A clip voice is held; the oldest goes when the room is full. Waits: it came due while
  // the track waited for a chord, and is heard only once the track plays.
  void HoldVoice(const TVoice& voice, bool Waits = false);
  // The held voices sound on in the player; with WaitingToo false those that wait for
  // the track to play stay held.
  void PutBackHeld(bool WaitingToo);
  // Every held voice of the clip leaves; with none given, every one with the id.
  void DropHeld(const TWaveClip* clip, int32_t id);
  // The held voices move on by one block as the player would render them: at their
  // clip's end they fall silent, and leave a block later.
  void AdvanceHeld();
  // A voice with the id is held or sounds.
  bool HoldsVoice(int32_t id) const;
  // The clip voice that the track starts for Clip at Octave and level Value with the key
  // shift; false when none starts (no music, no tuning system).
  bool ClipVoice(const TWaveClip& Clip, int32_t Octave, int32_t Value, int32_t keyShift, TClipVoice& Voice) const;
  // The pedal goes up: Pedal 0, and where the voices follow the pedal, the voices of
  // that kind take it up (for clips the held ones too).
  void LiftPedal(int32_t VoiceKind);
  // The index of the first event playback has not dispatched.
  int32_t FirstUndispatched() const;
  // The first step of a pass or after a seek, at pass time t, from the list's start on a
  // player without voices: the cursor moves past the events before t that would leave
  // it so, and the key shift and pedal become what they leave.
  void PassOverSilent(int32_t t);
  void MoveCursor(int32_t index) {
    Cursor = index;
    PendingLoaded = false;
    FSatOutTo = 0;
  }
  // Copies the event at the cursor into PendingEvent and moves on; at the end of the list
  // marks it exhausted (EventType -1) and returns false.
  bool LoadPending();
  // Stores the pedal state that the take's first event, at Time, sounds with.
  void RecordTakePedal(int32_t Time);
  // Gives a recorded note-on the length up to Time and a new id, and stores its note-off.
  void CloseNote(TMusicEvent& NoteOn, int32_t Time, int32_t Id, int32_t Param, int32_t Velocity);

  TEventList FEvents;
  // What the present take holds open; events of the list, forgotten when deleted.
  std::vector<TMusicEvent*> FHeldNotes;  // note-ons whose note-off has not come
  TMusicEvent* FRecordClip = nullptr;    // the evWave whose clip grows
  int32_t FRecordCapacity = 0;           // frames the growing clip has room for
  int16_t* FRecordFrames = nullptr;      // its data, which the take alone writes, behind its frames
  TMusicEvent* FLastControl = nullptr;   // the last rhythm control recorded
  // The pedal state that the take records before its first event, taken again after
  // every play step until then; -1: none.
  int32_t FTakePedal = -1;
  // A cache of the list: transport commands that read it build it again when stale.
  mutable TEventIndex FIndex;
  // TrackLength, kept as events come and grow; counted again when not known.
  mutable int32_t FLength = 0;
  mutable bool FLengthKnown = true;
  // The track's length now takes in the end of e, an event of the list.
  void ExtendLength(const TMusicEvent& e);
  void ForgetLength() { FLengthKnown = false; }
  // Clip voices that a cut took from the player, or that came due while the track sat
  // out, where they stood: put back when the track sounds again. As many as the player
  // sounds, so that none is lost; past that the oldest goes, as in the player. The room
  // comes with the track's first clip, never in a play step: tracks of notes, most of
  // them, hold no clip voice.
  struct THeldVoice {
    TVoice Voice;
    bool Waits = false;
  };
  std::unique_ptr<std::array<THeldVoice, MaxVoices>> FHeld;
  THeldVoice& Held(int32_t index) { return (*FHeld)[static_cast<size_t>(index)]; }
  void MakeHeldRoom() {
    if (!FHeld) FHeld = std::make_unique<std::array<THeldVoice, MaxVoices>>();
  }
};
