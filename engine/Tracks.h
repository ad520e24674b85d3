// The track collection: the tracks of a music, the rhythm part table stored after
// them, and the sequencer's state.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/Collections.h"
#include "engine/RhythmPart.h"
#include "engine/Track.h"

class TTracks : public TMusicCollection {
public:
  explicit TTracks(TMusic* owner);
  std::string KindName() const override { return "Tracks"; }

  // Appends a track; its Channel is its index, one more from index 9 on.
  int32_t Add(int32_t group) override;
  // Appends a track made without an owner, as Add does a new one: it becomes the
  // music's, gets its Channel and marks the music modified.
  int32_t Add(std::unique_ptr<TTrack> track);
  // Track 0 for an index outside the collection.
  TTrack* GetTrack(int32_t index) const { return static_cast<TTrack*>(GetItem(index)); }

  // Resets the sequencer fields and empties the part table, raises the music's state
  // change with the collection as sender, then destroys every track.
  void Clear() override;
  // The collection body, then the part table.
  void SaveToStream(TByteWriter& stream) const override;
  size_t SavedSizeHint() const override;
  // Replaces the tracks and the part table; a table of more than 1023 records keeps the
  // first 1023. A damaged body raises EReadError and changes nothing.
  void LoadFromStream(TByteReader& stream) override;
  // Appends the tracks of a body but its first, and its parts under a new rhythm named
  // after the collection, as far as the table has room.
  void MergeFromStream(TByteReader& stream) override;

  // The first of the counted entries with that id; null when none.
  PRhythmPart FindPart(int32_t Id);
  const TRhythmPart* FindPart(int32_t Id) const;
  // Renames the entry with that id, or appends one; at 1023 entries the new one goes to
  // the spare entry and is not counted.
  void SetPart(int32_t Id, int32_t ParentId, const std::string& PartName);
  // PartCount kept within the table.
  int32_t UsedParts() const;

  // Live input to the armed tracks: the key (counted from the C of the octave, or -1
  // for every armed track), the octave and the velocity; Value makes the live id.
  void KeyEvent(int32_t EventType, int32_t Value, int32_t Key, int32_t Octave, int32_t Velocity);
  // A rhythm control (evQueuePart with a part id, -2 for none; evChord with a chord set)
  // for the armed rhythm tracks: it acts on queue 0 at once, or is recorded.
  void RhythmEvent(int32_t EventType, int32_t Param);
  void RhythmChord(int32_t Chord) { RhythmEvent(evChord, Chord); }
  // Whether a track of this group plays with the song: its part is missing or a song part.
  bool IsSongGroup(int32_t Group) const;
  // The largest track length (ms) of the song (Group -1) or of one group; 0 when none.
  int32_t SongLength(int32_t Group) const;
  // Position := P within 0 .. the song length; the song's voices silenced; its rhythm
  // tracks seek their cursor to the position, the others start from their first event
  // with the key shift and pedal of their pass's start, a looping part's tracks in the
  // pass that the position falls in. The tracks of queued parts, the live
  // accompaniment, go on unbroken.
  void Seek(int32_t P);
  void GoFirst() { Seek(0); }
  // The pass of the looping song part Part that song time From falls in, as the part
  // plays heard through from the song's start at the tempo in force: the first pass
  // from pass time 0, those after it from the range's start, each as long as its
  // events, or its range, make it.
  TPassPlace LoopPassAt(const TRhythmPart& Part, int32_t From) const;
  // Position := the song length; every cursor at its end; voices keep sounding.
  void GoEnd();
  // Moves the song's events earlier by the whole seconds before its first event; marks
  // the music modified when that moves anything.
  void RemoveStartBlank();
  // The passes of the tracks of queued parts move with a jump of Delta ms of the
  // position they play on, so that they go on unbroken.
  void ShiftQueuedPasses(int64_t Delta);

  // Part queues. A queue index outside 0 .. QueueCount - 1 is ignored.
  // Puts a part (null: an end of play) at the end of a queue, unless the queue already
  // ends with that looping part.
  void QueuePart(int32_t QueueIndex, PRhythmPart Part);
  void SetQueueChord(int32_t QueueIndex, int32_t Chord);
  // Makes the next part of a queue current and starts its tracks' passes at Time.
  void NextPart(int32_t QueueIndex, int32_t Time);
  // No queue has a current or a waiting part.
  bool QueuesIdle() const;
  // One play step of a part's tracks at Time, for queue QueueIndex (-1 for a song part);
  // true when the pass of every track has ended.
  bool PlayPart(PRhythmPart Part, int32_t Time, int32_t QueueIndex, int32_t Chord);

  // Every queue empty: no part waiting or playing, no chord.
  void EmptyQueues();
  // One step of the sequencer, run by the mix before the players render: while playing
  // or recording the song position follows the device clock by the tempo, the song parts
  // and the queues play, and the song ends by itself; while stopped the queues and the
  // metronome run on their own position; while paused nothing moves.
  void SequencerTick();
  // Clicks on the master player at every new second (MetronomeLong) and quarter second
  // (MetronomeShort) of position P.
  void Metronome(int32_t P);
  // One filled input block of Frames 16-bit stereo frames (Data, 4 bytes a frame) from
  // the input device: recorded by every armed wave track while the music records.
  void RecordInput(int32_t EventType, const void* Data, int32_t Frames, int32_t Value);
  // A take starts, or goes on after a pause, at the song position (TTrack::StartTake).
  void StartRecording();
  // The recording ends at the song position: every track closes what its take holds open.
  void EndRecording();

  // Sequencer fields.
  int32_t RealTime = 1;  // 1: the sequencer advances Position from the device clock
  int32_t Position = 0;  // song position, ms
  int64_t LastClock = 0;
  int32_t StopPosition = 0;  // the rhythm position while the transport is stopped
  int64_t StopClock = 0;
  // What the division of the last advance of Position (StopPosition) left over, in
  // hundredths of a ms: carried into the next advance. PositionRest is 0 wherever
  // Position is set; StopRest only after Clear, the rhythm position running on.
  int32_t PositionRest = 0;
  int32_t StopRest = 0;
  uint32_t ChordSet = 0;  // notes held on armed rhythm tracks, bit (note mod 24)

  // The part table.
  int32_t PartCount = 0;
  std::array<TRhythmPart, PartTableSize> Parts{};

  // Part queues and the metronome's counters.
  std::array<TPartQueue, QueueCount> Queues{};
  int32_t SecondCount = 0;
  int32_t QuarterCount = 0;

protected:
  std::unique_ptr<TMusicObject> CreateItem(int32_t group) override;
  size_t MinItemBodySize() const override;

private:
  void SetChannel(int32_t index);
  // Some track is soloed: taken at every tick.
  bool FAnySolo = false;
  // The song ended at the last tick: its wave voices have sounded the block in progress.
  bool FSongEnded = false;
  // Every track of the part starts a new pass at Time (at its range start with UseRange).
  void RewindPart(const TRhythmPart& Part, int32_t Time);

  // Part records read from a body: the first room of them, the rest skipped.
  static std::vector<TRhythmPart> ReadParts(TByteReader& stream, int32_t room);
  struct TReadBody {
    TReadItems Items;
    std::vector<TRhythmPart> Parts;
  };
  // Parses a tracks body, keeping room part records; a damaged one raises EReadError and
  // leaves the music's Modified as it was.
  TReadBody ReadBody(TByteReader& stream, int32_t room);
};

// The device time of one block (ms): the device clock's step.
inline constexpr int64_t BlockMs = 10;

// The song time (ms) by which Step ms of device time move a position at the tempo
// (percent): Step x Tempo / 100, the remainder of the division carried in Rest
// (hundredths of a ms) from one step to the next, so that the steps add up exactly.
int64_t SongStep(int64_t Step, int32_t Tempo, int32_t& Rest);

// The rate at which output frames pass song time at the tempo (percent, at least 1):
// SongTime ms in Frames frames, a block of FramesPerBlock frames lasting BlockMs of
// device time.
struct TSongRate {
  int64_t SongTime = 0;
  int64_t Frames = 0;
};
TSongRate SongRate(int32_t Tempo);
// The song time (ms) that Steps play steps, one a block, move a position at the tempo
// from a step with nothing carried.
int64_t StepsSongTime(int64_t Steps, int32_t Tempo);
// The fewest play steps (at least 1) after such a step that reach Length ms of song time
// beyond it at the tempo.
int64_t StepsToReach(int64_t Length, int32_t Tempo);
// The most play steps after such a step that stay at or before Length ms beyond it.
int64_t StepsWithin(int64_t Length, int32_t Tempo);

// A new part id (1 .. 59995) that no counted entry of the table has: N x (1 .. 6) + 1
// for four random digits N.
uint16_t NewPartId(const TTracks& tracks);
