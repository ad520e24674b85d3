// The sequencer side of the track collection: live input, seeking, the song length and
// the part queues.
#include <bit>
#include <climits>

#include "common/Numeric.h"
#include "common/Utils.h"
#include "engine/Music.h"

namespace {

// A null owner counts as not recording.
bool Recording(const TMusic* music) { return music && music->State() == msRecording; }

bool InGroup(const TTrack& track, int32_t id) { return int32_t{track.Group} == id; }

}  // namespace

// Sends a live key to every record-armed track whose key range holds the note: music tracks play
// it and, while recording, store it; rhythm tracks collect held notes into a chord.
void TTracks::KeyEvent(int32_t EventType, int32_t Value, int32_t Key, int32_t Octave, int32_t Velocity) {
  const int64_t note = int64_t{Octave} * 12 + Key;
  const bool pedal = EventType == evPedalDown || EventType == evPedalUp;
  for (int32_t i = 0; i < Count(); ++i) {
    TTrack& track = *GetTrack(i);
    if (!track.RecordArmed) continue;
    // Key -1 passes every key range.
    if (Key != -1 && (note < track.KeyLow || note > track.KeyHigh)) continue;
    switch (track.Kind) {
      case tkNone:
      case tkMusic: {
        const int32_t k = pedal ? PedalKey : Key;
        const int32_t id = LiveEventId(i, Value);
        track.HandleEvent(EventType, id, k, Octave, Velocity, -1);
        if (pedal) track.TakeLivePedal();
        if (Recording(Owner)) track.RecordEvent(Position, EventType, id, k, Octave, Velocity);
        break;
      }
      case tkRhythm: {
        // One bit per note within two octaves, made non-negative: note 30 gives bit 6, note -1
        // gives bit 23.
        const uint32_t bit = 1u << static_cast<uint32_t>(((note % 24) + 24) % 24);
        if (EventType == evNoteOn) ChordSet |= bit;
        if (EventType == evNoteOff) ChordSet &= ~bit;
        if (EventType != evNoteOn) break;
        // A chord is three or four held notes.
        const int held = std::popcount(ChordSet & 0xFFFFFFu);
        // Only a note-on that leaves three or four bits set sends a chord; a note-off only clears
        // its bit.
        if (held != 3 && held != 4) break;
        const auto chord = static_cast<int32_t>(ChordSet);
        // While recording, the chord is stored as a control event instead of being played.
        if (Recording(Owner))
          track.RecordControl(Position, evChord, RecordedEventId(track.EventCount(), i), chord);
        else
          track.HandleEvent(evChord, 0, chord, 0, -1, -1);
        break;
      }
      default:
        break;
    }
  }
}

void TTracks::RhythmEvent(int32_t EventType, int32_t Param) {
  for (int32_t i = 0; i < Count(); ++i) {
    TTrack& track = *GetTrack(i);
    if (!track.RecordArmed || track.Kind != tkRhythm) continue;
    if (Recording(Owner))
      track.RecordControl(Position, EventType, RecordedEventId(track.EventCount(), i), Param);
    else
      track.HandleEvent(EventType, 0, Param, 0, -1, -1);
  }
}

// A group without a part counts as song.
bool TTracks::IsSongGroup(int32_t Group) const {
  const TRhythmPart* part = FindPart(Group);
  return !part || !IsQueuedPart(*part);
}

// Group -1 takes every song group; the longest matching track gives the length, and no match gives
// 0.
int32_t TTracks::SongLength(int32_t Group) const {
  bool counted = false;
  int32_t length = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    const TTrack& track = *GetTrack(i);
    if (Group == -1 ? !IsSongGroup(track.Group) : !InGroup(track, Group)) continue;
    const int32_t l = track.TrackLength();
    length = counted ? MaxValue(length, l) : l;
    counted = true;
  }
  return length;
}

void TTracks::ShiftQueuedPasses(int64_t Delta) {
  const int32_t delta = SaturateInt32(Delta);
  if (delta == 0) return;
  for (int32_t i = 0; i < Count(); ++i)
    if (!IsSongGroup(GetTrack(i)->Group)) GetTrack(i)->ShiftPass(delta);
}

void TTracks::Seek(int32_t P) {
  const int32_t from = Position;
  Position = ClampValue(P, 0, SongLength(-1));
  PositionRest = 0;
  // While stopped the accompaniment runs on its own position.
  const int32_t jump = Owner && Owner->State() != msStopped ? SaturateInt32(int64_t{Position} - from) : 0;
  const TRhythmPart* placed = nullptr;
  TPassPlace place;
  for (int32_t i = 0; i < Count(); ++i) {
    TTrack& track = *GetTrack(i);
    const TRhythmPart* part = FindPart(track.Group);
    if (part && IsQueuedPart(*part)) {
      track.ShiftPass(jump);
      continue;
    }
    track.Player.SilenceAll();
    // The tracks of a part lie one after another, mostly.
    if (part != placed) place = part && part->Loop ? LoopPassAt(*part, Position) : TPassPlace{};
    placed = part;
    if (track.Kind == tkRhythm) {
      track.SeekCursor(Position);
      track.PlayFrom(Position, place);
    } else {
      // A ranged pass ends at its range's end.
      track.ReplayFrom(Position, place, part && part->UseRange ? part->EndTime : INT32_MAX);
    }
  }
}

// With StepHundredths 1000, first 5, later 3 and From 100: firstEnd 50, StepsWithin 10, step = 5 +
// (10 - 5) / 3 x 3 = 8, begins 80, and the pass ends at step 11, time 110.
TPassPlace TTracks::LoopPassAt(const TRhythmPart& Part, int32_t From) const {
  const int32_t tempo = Owner ? Owner->Tempo : 100;
  // Steps of the first pass and of those after it: a range's end ends them, else the
  // track of the part that is found finished last.
  int64_t first = 1;
  int64_t later = 1;
  if (Part.UseRange) {
    first = StepsToReach(Part.EndTime, tempo);
    later = StepsToReach(int64_t{Part.EndTime} - Part.StartTime, tempo);
  } else {
    for (int32_t i = 0; i < Count(); ++i)
      if (InGroup(*GetTrack(i), Part.Id)) first = MaxValue(first, GetTrack(i)->PassSteps(0, tempo));
    later = first;
  }
  const int64_t firstEnd = StepsSongTime(first, tempo);
  // From the song's start the first pass lasts as its events make it.
  if (From < firstEnd) return {0, 0, From > 0 && !Part.UseRange ? SaturateInt32(firstEnd) : INT32_MIN};
  // The passes after it begin at the steps of the song played from its start.
  const int64_t step = first + (StepsWithin(From, tempo) - first) / later * later;
  const int64_t begins = StepsSongTime(step, tempo);
  // A ranged pass is moved back by StartTime so that its range starts at begins.
  const int64_t passStart = begins - (Part.UseRange ? Part.StartTime : 0);
  return {SaturateInt32(passStart), SaturateInt32(begins),
          Part.UseRange ? INT32_MIN : SaturateInt32(StepsSongTime(step + later, tempo))};
}

void TTracks::GoEnd() {
  Position = SongLength(-1);
  PositionRest = 0;
  for (int32_t i = 0; i < Count(); ++i) GetTrack(i)->CursorToEnd();
}

// Sorting puts each song track's earliest event first. The shift is the earliest time rounded down
// to a multiple of 1000: 2750 gives 2000, and below 1000 nothing moves.
void TTracks::RemoveStartBlank() {
  int32_t first = INT32_MAX;
  for (int32_t i = 0; i < Count(); ++i) {
    TTrack& track = *GetTrack(i);
    if (!IsSongGroup(track.Group) || track.EventCount() == 0) continue;
    track.SortEvents();
    first = MinValue(first, track.GetEvent(0)->Time);
  }
  const int32_t shift = first / 1000 * 1000;
  // INT32_MAX: no song track has events.
  if (first == INT32_MAX || shift == 0) return;
  for (int32_t i = 0; i < Count(); ++i) {
    TTrack& track = *GetTrack(i);
    if (!IsSongGroup(track.Group)) continue;
    track.MoveEventsEarlier(shift);
  }
  if (Owner) Owner->Modified = true;
}

void TTracks::QueuePart(int32_t QueueIndex, PRhythmPart Part) {
  if (QueueIndex < 0 || QueueIndex >= QueueCount) return;
  TPartQueue& q = Queues[static_cast<size_t>(QueueIndex)];
  const PRhythmPart last = q.Count > 0 ? q.Items[static_cast<size_t>(q.Count - 1)] : q.Current;
  // A looping part is not queued behind itself.
  if (last && last == Part && Part->Loop) return;
  // At 255 waiting parts Count stays put, so each further part lands in the spare slot and the
  // next one overwrites it.
  q.Items[static_cast<size_t>(q.Count)] = Part;
  if (q.Count < MaxQueuedParts) ++q.Count;
}

void TTracks::SetQueueChord(int32_t QueueIndex, int32_t Chord) {
  if (QueueIndex < 0 || QueueIndex >= QueueCount) return;
  Queues[static_cast<size_t>(QueueIndex)].Chord = Chord;
}

// Time 5000 with StartTime 1200 gives passStart 3800 and from 1200; without a range from is 0.
void TTracks::RewindPart(const TRhythmPart& Part, int32_t Time) {
  const int32_t passStart = Part.UseRange ? SaturateInt32(int64_t{Time} - Part.StartTime) : Time;
  // The pass begins at this moment: what lies from here on comes due as it plays.
  const int32_t from = SaturateInt32(int64_t{Time} - passStart);
  for (int32_t i = 0; i < Count(); ++i) {
    TTrack& track = *GetTrack(i);
    if (InGroup(track, Part.Id)) track.Rewind(passStart, from);
  }
}

void TTracks::NextPart(int32_t QueueIndex, int32_t Time) {
  if (QueueIndex < 0 || QueueIndex >= QueueCount) return;
  TPartQueue& q = Queues[static_cast<size_t>(QueueIndex)];
  // A waiting part comes first, and the rest move down one slot. Failing that, a current part that
  // does not loop follows its NextId; a looping one stays current.
  if (q.Count > 0) {
    q.Current = q.Items[0];
    for (int32_t i = 1; i < q.Count; ++i) q.Items[static_cast<size_t>(i - 1)] = q.Items[static_cast<size_t>(i)];
    --q.Count;
  } else if (q.Current && !q.Current->Loop) {
    const int32_t next = q.Current->NextId;
    q.Current = next < 0 ? q.LastLooping : (next > 0 ? FindPart(next) : nullptr);
  }
  // A part with a negative id ends play from this queue.
  if (q.Current && q.Current->Id < 0) q.Current = nullptr;
  if (q.Current && q.Current->Loop) q.LastLooping = q.Current;
  if (q.Current)
    RewindPart(*q.Current, Time);
  else
    q.Chord = 0;
}

bool TTracks::QueuesIdle() const {
  for (const TPartQueue& q : Queues)
    if (q.Current || q.Count > 0) return false;
  return true;
}

// True when every track of the part has finished its pass, or for no part.
bool TTracks::PlayPart(PRhythmPart Part, int32_t Time, int32_t QueueIndex, int32_t Chord) {
  if (!Part) return true;
  const bool queued = IsQueuedPart(*Part);
  bool finished = true;
  for (int32_t i = 0; i < Count(); ++i) {
    TTrack& track = *GetTrack(i);
    if (!InGroup(track, Part->Id)) continue;
    // Before the first chord only the fixed-pitch instruments of a queued part sound.
    if (queued && Chord == 0 && !track.FixedPitch()) {
      track.SitOutStep(Time, Part, true);
      continue;
    }
    // Queued parts ignore mute and solo; song tracks play when soloed if any track is, else when
    // not muted.
    const bool plays = queued || (FAnySolo ? track.Solo : !track.Mute);
    if (plays) {
      if (track.PlayTrack(Time, Part, Chord)) finished = false;
    } else {
      track.CutVoices();
      // The pass goes on as if the track were heard.
      if (track.SitOutStep(Time, Part)) finished = false;
    }
  }
  // A finished looping pass starts again at Time; a queued part given a queue index then lets the
  // queue advance.
  if (finished) {
    if (Part->Loop) RewindPart(*Part, Time);
    if (queued && QueueIndex != -1) NextPart(QueueIndex, Time);
  }
  return finished;
}

void TTracks::RecordInput(int32_t EventType, const void* Data, int32_t Frames, int32_t Value) {
  if (!Recording(Owner)) return;
  for (int32_t i = 0; i < Count(); ++i) {
    TTrack& track = *GetTrack(i);
    if (track.RecordArmed && track.Kind == tkWave)
      track.RecordWave(Position, EventType, RecordedEventId(track.EventCount(), i), Data, Frames, Value);
  }
}

void TTracks::StartRecording() {
  for (int32_t i = 0; i < Count(); ++i) GetTrack(i)->StartTake();
}

void TTracks::EndRecording() {
  for (int32_t i = 0; i < Count(); ++i) GetTrack(i)->EndRecording(Position);
}

// A long click on each change of P div 1000 and a short one on each change of P div 250: P from
// 990 to 1010 gives both. The counters follow P even with the clicks off, so switching one on does
// not sound for a change already past.
void TTracks::Metronome(int32_t P) {
  if (!Owner) return;
  TPlayer& master = Owner->Player;
  const int32_t second = P / 1000;
  if (second != SecondCount && Owner->MetronomeLong) {
    master.Click(0, 0, 5, 1024, 0, 0, 0);
    master.NoteOff(0);
  }
  SecondCount = second;
  const int32_t quarter = P / 250;
  if (quarter != QuarterCount && Owner->MetronomeShort) {
    master.Click(0, 0, 4, 512, 0, 0, 0);
    master.NoteOff(0);
  }
  QuarterCount = quarter;
}

namespace {

// position advanced by the clock's step at the tempo, once per tick.
int32_t Advance(int32_t position, int32_t& rest, int64_t step, int32_t tempo) {
  return SaturateInt32(int64_t{position} + SongStep(step, tempo, rest));
}

}  // namespace

// Rest carries the hundredths: step 3, tempo 110, Rest 50 gives 380, so 3 returned and Rest 80.
int64_t SongStep(int64_t Step, int32_t Tempo, int32_t& Rest) {
  const int64_t moved = Step * Tempo + Rest;
  Rest = static_cast<int32_t>(moved % 100);
  return moved / 100;
}

TSongRate SongRate(int32_t Tempo) {
  // BlockMs x Tempo / 100 ms in a block, both sides divided by BlockMs.
  return {MaxValue(Tempo, 1), int64_t{ClampValue(FramesPerBlock, 1, MaxFramesPerBlock)} * (100 / BlockMs)};
}

namespace {

// Song time x 100 that a step moves at the tempo, at least 1 a step.
int64_t StepHundredths(int32_t tempo) { return BlockMs * MaxValue(tempo, 1); }

}  // namespace

// Truncates to whole song time.
int64_t StepsSongTime(int64_t Steps, int32_t Tempo) { return Steps * StepHundredths(Tempo) / 100; }

// The fewest steps, at least 1, that reach Length; with StepHundredths 1000, length 25 gives 3; a
// length of 0 or less gives 1.
int64_t StepsToReach(int64_t Length, int32_t Tempo) {
  const int64_t step = StepHundredths(Tempo);
  return Length > 0 ? MaxValue<int64_t>((Length * 100 + step - 1) / step, 1) : 1;
}

// The most steps whose StepsSongTime stays within Length: with StepHundredths 1000, length 100
// gives 10 (time 100, while 11 gives 110); a negative length gives -1.
int64_t StepsWithin(int64_t Length, int32_t Tempo) {
  return Length >= 0 ? ((Length + 1) * 100 - 1) / StepHundredths(Tempo) : -1;
}

void TTracks::SequencerTick() {
  if (!Owner) return;
  TMusic& music = *Owner;
  // FSongEnded was set when the previous tick ended the song.
  if (FSongEnded) {
    // No wave voice sounds longer than the block in progress when the song ended.
    FSongEnded = false;
    for (int32_t i = 0; i < Count(); ++i) GetTrack(i)->EndClips();
  }
  const int64_t clock = music.DeviceClock();
  const bool running = music.State() == msPlaying || music.State() == msRecording;
  if (!running) {
    // LastClock follows the clock while not running, so play resumes without a jump.
    LastClock = clock;
    // Only a stopped player in real-time mode moves the stop position.
    if (music.State() != msStopped || RealTime != 1) return;
    if (StopClock < clock) {
      StopPosition = Advance(StopPosition, StopRest, clock - StopClock, music.Tempo);
      StopClock = clock;
      Metronome(StopPosition);
    }
  } else {
    StopClock = clock;
    if (RealTime == 1 && LastClock < clock) {
      Position = Advance(Position, PositionRest, clock - LastClock, music.Tempo);
      LastClock = clock;
      Metronome(Position);
    }
  }
  // Recomputed every tick before PlayPart reads it.
  FAnySolo = false;
  for (int32_t i = 0; i < Count(); ++i) FAnySolo = FAnySolo || GetTrack(i)->Solo;

  const int32_t time = running ? Position : StopPosition;
  // Song parts play only while running, with no queue, so they never advance one.
  if (running)
    for (int32_t i = 0; i < UsedParts(); ++i) {
      TRhythmPart& part = Parts[static_cast<size_t>(i)];
      if (!IsQueuedPart(part)) PlayPart(&part, time, -1, 0);
    }
  bool songEnds = true;
  for (int32_t q = 0; q < QueueCount; ++q) {
    TPartQueue& queue = Queues[static_cast<size_t>(q)];
    // Only parts still waiting keep the song going; a current queued part does not.
    if (queue.Count > 0) songEnds = false;
    // An empty queue takes its next part first, so that part plays in this tick.
    if (!queue.Current) NextPart(q, time);
    if (queue.Current) PlayPart(queue.Current, time, q, queue.Chord);
  }
  for (int32_t i = 0; i < Count(); ++i) GetTrack(i)->EndTick();
  // Recording never stops at the song's end.
  if (!running || !songEnds || music.State() == msRecording) return;
  const int32_t length = SongLength(-1);
  if (Position < length) return;
  // A wave clip still sounding is heard in the block in progress, so that one whose
  // frames end with the song sounds to its last frame; the next tick removes it.
  for (int32_t i = 0; i < Count(); ++i) GetTrack(i)->Player.ReleaseNotes();
  FSongEnded = true;
  music.Player.ReleaseAll();
  music.FState = msStopped;
  EmptyQueues();
  Position = length;
  PositionRest = 0;
  if (music.OnStateChange) music.OnStateChange(this, msStopped);
}
