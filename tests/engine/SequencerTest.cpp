#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>

#include "tests/engine/SequencerFixtures.h"

namespace {

class Sequencer : public TSequencerTest {};

// The song moves by the clock's time at the tempo, each block's division carrying what
// it leaves to the next: k blocks move it k x Tempo / 10 ms, the fraction cut off, while
// playing and recording; the rhythm position runs the same way while stopped. A pause
// moves nothing.
TEST_F(Sequencer, PositionFollowsTheClockByTheTempo) {
  Tracks.GetTrack(0)->AddEvent(evNoteOn, 1, 60, 100, 1000000, 100);
  const auto moved = [](int64_t blocks, int32_t tempo) { return static_cast<int32_t>(blocks * tempo / 10); };
  for (int32_t tempo : {25, 33, 38, 42, 54, 58, 63, 115, 333, 50, 100, 200}) {
    SCOPED_TRACE(tempo);
    Music.Tempo = tempo;
    Music.Pause();  // from the stop: plays on from the position
    for (int32_t k = 1; k <= 1000; ++k) {
      Pump();
      ASSERT_EQ(Tracks.Position, moved(k, tempo)) << k;
    }
    EXPECT_EQ(Tracks.Position, 100 * tempo);
    // Paused: nothing moves, and resuming does not catch up.
    Music.Pause();
    Pump(5);
    EXPECT_EQ(Tracks.Position, 100 * tempo);
    Music.Pause();
    Pump();
    EXPECT_EQ(Tracks.Position, moved(1001, tempo));
    Music.Record();
    Pump();
    EXPECT_EQ(Tracks.Position, moved(1001, tempo) + tempo / 10);
    // Stopped: the rhythm position runs on its own, from what it left before.
    Music.Stop();
    const int32_t stopped = Tracks.StopPosition;
    for (int32_t k = 1; k <= 1000; ++k) {
      Pump();
      ASSERT_LE(std::abs(Tracks.StopPosition - stopped - k * tempo / 10.0), 1.0) << k;
    }
    EXPECT_EQ(Tracks.StopPosition, stopped + 100 * tempo);
    EXPECT_EQ(Tracks.Position, 0);
  }
  // Out of real time the position is the caller's to move.
  Music.Pause();
  Tracks.Position = 20;
  Tracks.RealTime = 0;
  Pump(3);
  EXPECT_EQ(Tracks.Position, 20);
}

// What the division leaves starts at 0 wherever the position is set; a tempo change
// goes on from it. Three blocks at tempo 33 move 9.9 ms: the fourth block ends at 13.
TEST_F(Sequencer, TheCarriedFractionStartsAnewWhereThePositionIsSet) {
  Tracks.GetTrack(0)->AddEvent(evNoteOn, 1, 60, 100, 1000000, 100);
  struct {
    const char* Name;
    std::function<void()> Then;
    int32_t After;  // the position one block later
  } const cases[] = {
      {"nothing", [] {}, 13},
      {"a seek", [&] { Tracks.Seek(100); }, 103},
      {"Play", [&] { Music.Play(); }, 12},
      {"Record", [&] { Music.Record(); }, 12},
      {"Stop, then Pause from the stop", [&] { Music.Stop(), Music.Pause(); }, 3},
      {"a tempo change to 67", [&] { Music.Tempo = 67; }, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Music.Stop();
    Music.Tempo = 33;
    Music.Play();
    Pump(3);
    ASSERT_EQ(Tracks.Position, 9);
    c.Then();
    Pump();
    EXPECT_EQ(Tracks.Position, c.After);
  }
}

TEST_F(Sequencer, MetronomeClicksOnNewSecondsAndQuarters) {
  struct TStep {
    int32_t P;
    bool Long, Short;
    int32_t Clicks;  // voices added on the master player
  };
  const std::vector<TStep> steps = {
      {0, true, false, 0},     {500, true, false, 0},  {999, true, false, 0},
      {1000, true, false, 1},  {1010, true, false, 0}, {1500, false, false, 0},
      {1990, true, false, 0},  {2000, true, false, 1},  // switched on within the second
      {2250, false, true, 1},  {2260, false, true, 0},  {3000, true, true, 2},
      {-250, true, true, 2},  // div truncates toward zero: second 0, quarter -1
  };
  for (const TStep& s : steps) {
    SCOPED_TRACE(s.P);
    Music.MetronomeLong = s.Long;
    Music.MetronomeShort = s.Short;
    const int32_t before = Music.Player.VoiceCount;
    Tracks.Metronome(s.P);
    ASSERT_EQ(Music.Player.VoiceCount - before, s.Clicks);
  }
  // The clicks are released at once: 60 at full velocity, 48 at half.
  const TVoice& longClick = Music.Player.Voices[3];
  EXPECT_EQ(longClick.Note, 60);
  EXPECT_TRUE(longClick.Released);
  EXPECT_EQ(longClick.AmpL, 1024);
  EXPECT_EQ(Music.Player.Voices[4].Note, 48);
  EXPECT_EQ(Music.Player.Voices[4].AmpL, 512);

  // The tick drives it from the song position.
  Music.Player.SilenceAll();
  Tracks.GetTrack(0)->AddEvent(evNoteOn, 1, 60, 100, 100000, 100);
  Tracks.Position = 0;
  Tracks.SecondCount = 0;
  Music.MetronomeShort = false;
  Music.Pause();  // plays on from the position
  Pump(99);
  EXPECT_EQ(Music.Player.VoiceCount, 0);
  Pump();
  EXPECT_EQ(Music.Player.VoiceCount, 1);
}

TEST_F(Sequencer, SongPartsPlayTheirTracksWithSoloAndMute) {
  AddPart(0, pkSong);
  TTrack& a = *Tracks.GetTrack(0);
  TTrack& b = AddTrack(0);
  TTrack& orphan = AddTrack(77);  // its group names no part: not played, but counted
  TTrack& queued = AddTrack(5);
  AddPart(5, pkQueued);
  for (TTrack* t : {&a, &b, &orphan, &queued}) t->AddEvent(evNoteOn, 1, 60, 100, 0, 2000);
  orphan.AddEvent(evNoteOn, 2, 60, 100, 3000, 500);
  queued.AddEvent(evNoteOn, 2, 60, 100, 9000, 500);
  EXPECT_EQ(Tracks.SongLength(-1), 3500);
  EXPECT_EQ(Tracks.SongLength(5), 9500);
  for (TTrack* t : {&a, &b, &orphan, &queued}) t->Rewind(0);
  Music.Pause();  // plays on from the position
  Pump(2);
  EXPECT_EQ(a.Player.VoiceCount, 1);
  EXPECT_EQ(b.Player.VoiceCount, 1);
  EXPECT_EQ(orphan.Player.VoiceCount, 0);
  EXPECT_EQ(queued.Player.VoiceCount, 0);

  // A solo silences the other song tracks at once; a mute silences its track.
  b.Solo = true;
  Pump();
  EXPECT_EQ(a.Player.VoiceCount, 0);
  EXPECT_EQ(b.Player.VoiceCount, 1);
  b.Solo = false;
  b.Mute = true;
  Pump();
  EXPECT_EQ(b.Player.VoiceCount, 0);
}

TEST_F(Sequencer, SeekGoEndSongLengthAndStartBlank) {
  AddPart(0, pkSong);
  AddPart(5, pkQueued);
  TTrack& song = *Tracks.GetTrack(0);
  TTrack& rhythm = AddTrack(0, tkRhythm);
  TTrack& queued = AddTrack(5);
  song.AddEvent(evNoteOn, 1, 60, 100, 3700, 300);
  song.AddEvent(evNoteOn, 1, 60, 100, 6000, 1000);
  rhythm.AddEvent(evQueuePart, 1, 5, -1, 5000, 100);
  rhythm.AddEvent(evQueuePart, 1, 5, -1, 8000, 100);
  queued.AddEvent(evNoteOn, 1, 60, 100, 500, 100);
  EXPECT_EQ(Tracks.SongLength(-1), 8100);

  struct {
    int32_t Seek, Position, SongCursor, RhythmCursor;
  } const seeks[] = {{-500, 0, 0, 0}, {5000, 5000, 0, 0}, {5001, 5001, 0, 1}, {99999, 8100, 0, 1}};
  for (const auto& s : seeks) {
    SCOPED_TRACE(s.Seek);
    song.Player.NoteOn(9, 0, 5, 100, -1, 0, 0, 128, 0, 0, 0, 0, 1, 1, 0, false);
    song.Cursor = 2;
    Tracks.Seek(s.Seek);
    EXPECT_EQ(Tracks.Position, s.Position);
    EXPECT_EQ(song.Cursor, s.SongCursor);
    EXPECT_EQ(rhythm.Cursor, s.RhythmCursor);
    EXPECT_EQ(song.Player.VoiceCount, 0);
  }
  song.Player.NoteOn(9, 0, 5, 100, -1, 0, 0, 128, 0, 0, 0, 0, 1, 1, 0, false);
  Tracks.GoEnd();
  EXPECT_EQ(Tracks.Position, 8100);
  EXPECT_EQ(song.Cursor, 2);
  EXPECT_EQ(queued.Cursor, 1);
  EXPECT_EQ(song.Player.VoiceCount, 1);  // voices keep sounding
  Tracks.GoFirst();
  EXPECT_EQ(Tracks.Position, 0);

  // The whole seconds before the first song event go, which marks the music; queued
  // parts stay.
  Music.Modified = false;
  Tracks.RemoveStartBlank();
  EXPECT_EQ(song.GetEvent(0)->Time, 700);
  EXPECT_EQ(rhythm.GetEvent(1)->Time, 5000);
  EXPECT_EQ(queued.GetEvent(0)->Time, 500);
  EXPECT_TRUE(Music.Modified);
  Music.Modified = false;
  Tracks.RemoveStartBlank();  // first event at 700: nothing moves
  EXPECT_EQ(song.GetEvent(0)->Time, 700);
  EXPECT_FALSE(Music.Modified);

  // Only tracks of queued parts: the song is empty.
  song.ClearEvents();
  rhythm.ClearEvents();
  EXPECT_EQ(Tracks.SongLength(-1), 0);
  Tracks.RemoveStartBlank();
  EXPECT_EQ(queued.GetEvent(0)->Time, 500);
}

class LiveInput : public TSequencerTest {
protected:
  TTrack& Wide = *Tracks.GetTrack(0);  // armed, every key
  TTrack* Narrow = nullptr;            // armed, 60 .. 71
  TTrack* Rhythm = nullptr;            // armed
  TTrack* Idle = nullptr;              // not armed
  TTrack* Wave = nullptr;              // armed

  void SetUp() override {
    TSequencerTest::SetUp();
    Wide.RecordArmed = true;
    Narrow = &AddTrack(0);
    Narrow->RecordArmed = true;
    Narrow->KeyLow = 60;
    Narrow->KeyHigh = 71;
    Narrow->SustainMode = -1;
    Rhythm = &AddTrack(0, tkRhythm);
    Rhythm->RecordArmed = true;
    Idle = &AddTrack(0);
    Wave = &AddTrack(0, tkWave);
    Wave->RecordArmed = true;
  }
  void Key(int32_t type, int32_t key, int32_t octave) {
    Tracks.KeyEvent(type, key, key, octave, type == evNoteOn ? 100 : -1);
  }
};

TEST_F(LiveInput, KeysReachTheArmedTracksInTheirRange) {
  struct TStep {
    int32_t Type, Key, Octave;
    std::vector<int32_t> Wide, Narrow;  // voice ids afterwards (released ones included)
    uint32_t ChordSet;
    int32_t Chord;  // of queue 0
  };
  const std::vector<TStep> steps = {
      {evNoteOn, 9, 5, {10}, {266}, 1u << 21, 0},                          // note 69
      {evNoteOn, 4, 4, {10, 5}, {266}, (1u << 21) | (1u << 4), 0},         // 52: outside 60 .. 71
      {evNoteOn, 7, 4, {10, 5, 8}, {266}, (1u << 21) | 0x90u, 0x200090},   // three notes: a chord
      {evNoteOn, 11, 5, {10, 5, 8, 12}, {266, 268}, 0xA00090u, 0xA00090},  // four
      {evNoteOn, 0, 5, {10, 5, 8, 12, 1}, {266, 268, 257}, 0xA01090u, 0xA00090},  // five: nothing sent
      {evNoteOff, 0, 5, {10, 5, 8, 12, 1}, {266, 268, 257}, 0xA00090u, 0xA00090},  // a release sends nothing
  };
  for (const TStep& s : steps) {
    SCOPED_TRACE(testing::Message() << s.Key << " octave " << s.Octave);
    Key(s.Type, s.Key, s.Octave);
    EXPECT_EQ(VoiceIds(Wide.Player), s.Wide);
    EXPECT_EQ(VoiceIds(Narrow->Player), s.Narrow);
    EXPECT_EQ(Tracks.ChordSet, s.ChordSet);
    EXPECT_EQ(Tracks.Queues[0].Chord, s.Chord);
  }
  EXPECT_EQ(VoiceNotes(Wide.Player), (std::vector<int32_t>{69, 52, 55, 71, 60}));
  EXPECT_TRUE(Wide.Player.Voices[4].Released);
  EXPECT_EQ(Idle->Player.VoiceCount, 0);
  EXPECT_EQ(Wave->Player.VoiceCount, 0);
  for (TTrack* t : {&Wide, Narrow, Rhythm, Idle, Wave}) EXPECT_EQ(t->EventCount(), 0);

  // The pedal reaches every armed music track; released, it lets a following track go.
  Narrow->Player.Voices[0].Pedal = 1;
  Tracks.KeyEvent(evPedalUp, 0, -1, 0, -1);
  EXPECT_EQ(Wide.Pedal, 0);
  EXPECT_EQ(Narrow->Pedal, 0);
  EXPECT_EQ(Idle->Pedal, 1);
  EXPECT_EQ(Narrow->Player.Voices[0].Pedal, 0);
  EXPECT_EQ(Wide.Player.Voices[0].Pedal, 1);
  Tracks.KeyEvent(evPedalDown, 0, -1, 0, -1);
  EXPECT_EQ(Narrow->Pedal, 1);
}

TEST_F(LiveInput, RecordingStoresNotesPedalsAndChords) {
  Music.Record();
  Tracks.Position = 1000;
  Key(evNoteOn, 0, 5);
  Key(evNoteOn, 4, 5);
  Tracks.Position = 1500;
  Key(evNoteOn, 7, 5);
  Tracks.KeyEvent(evPedalDown, 0, -1, 0, -1);
  Tracks.Position = 2000;
  Key(evNoteOff, 0, 5);
  // Sounding at once as well.
  EXPECT_EQ(Wide.Player.VoiceCount, 3);
  // First, with the first note, the pedal it sounded with (pressed, as on a new track).
  ASSERT_EQ(Wide.EventCount(), 6);
  EXPECT_EQ(Wide.GetEvent(0)->EventType, evPedalDown);
  EXPECT_EQ(Wide.GetEvent(0)->Time, 1000);
  EXPECT_EQ(Wide.GetEvent(1)->Length, 999);
  EXPECT_EQ(Wide.GetEvent(1)->Param, 60);
  EXPECT_EQ(Wide.GetEvent(2)->Id, 5);  // still held: the live id
  EXPECT_EQ(Wide.GetEvent(4)->EventType, evPedalDown);
  EXPECT_EQ(Wide.GetEvent(4)->Param, 32);
  EXPECT_EQ(Wide.GetEvent(4)->Value, -1);
  EXPECT_EQ(Wide.GetEvent(5)->Id, Wide.GetEvent(1)->Id);
  EXPECT_EQ(Narrow->EventCount(), 6);

  // C, E and G held: one chord stored, not sent to the queue.
  ASSERT_EQ(Rhythm->EventCount(), 1);
  const TMusicEvent& chord = *Rhythm->GetEvent(0);
  EXPECT_EQ(chord.EventType, evChord);
  EXPECT_EQ(chord.Param, (1 << 12) | (1 << 16) | (1 << 19));
  EXPECT_EQ(chord.Length, 25);
  EXPECT_EQ(chord.Time, 1500);
  EXPECT_EQ(chord.Id & 0xFFFF, 2 * 256 + 1);
  EXPECT_EQ(Tracks.Queues[0].Chord, 0);

  // Rhythm controls are recorded on the armed rhythm tracks only.
  Tracks.RhythmEvent(evQueuePart, -2);
  ASSERT_EQ(Rhythm->EventCount(), 2);
  EXPECT_EQ(Rhythm->GetEvent(1)->Id, RecordedEventId(1, 2));
  EXPECT_EQ(Rhythm->GetEvent(1)->Length, 100);
  EXPECT_EQ(Wide.EventCount(), 6);
  EXPECT_EQ(Tracks.Queues[0].Count, 0);
}

TEST_F(LiveInput, LiveControlsActOnQueueZero) {
  AddRangedPart(10, 1, 0);
  Tracks.RhythmEvent(evQueuePart, 10);
  Tracks.RhythmChord(0x91);
  EXPECT_EQ(Waiting(), (std::vector<int32_t>{10}));
  EXPECT_EQ(Tracks.Queues[0].Chord, 0x91);
  Tracks.RhythmEvent(evQueuePart, 999);  // not in the table: an end of play
  EXPECT_EQ(Waiting(), (std::vector<int32_t>{10, -1}));
  Rhythm->RecordArmed = false;
  Tracks.RhythmEvent(evQueuePart, 10);
  EXPECT_EQ(Waiting().size(), 2u);
}

class Queues : public TSequencerTest {};

TEST_F(Queues, LoopChainAndFollowers) {
  AddRangedPart(10, 1, 0);   // loops
  AddRangedPart(20, 0, 0);   // plays once
  AddRangedPart(30, 0, -1);  // back to the last looping part
  AddRangedPart(40, 0, 10);  // chains to part 10
  const std::vector<int32_t> idle(5, -1);
  const auto five = [](int32_t id) { return std::vector<int32_t>(5, id); };
  const auto join = [](std::vector<std::vector<int32_t>> parts) {
    std::vector<int32_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  struct {
    const char* Name;
    std::vector<int32_t> Queue;
    std::vector<int32_t> Currents;  // after each tick
  } const cases[] = {
      {"once, then idle", {20}, join({five(20), idle})},
      {"twice", {20, 20}, join({five(20), five(20), {-1}})},
      {"a loop keeps its turn", {10}, join({five(10), five(10), five(10)})},
      {"a loop until something waits", {10, 20}, join({five(10), five(20), {-1}})},
      {"back to the loop", {10, 30}, join({five(10), five(30), five(10)})},
      {"nothing to go back to", {30}, join({five(30), idle})},
      {"a chain", {40}, join({five(40), five(10), five(10)})},
      {"an end of play", {10, -1, 20}, join({five(10), {-1}, five(20), {-1}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Tracks.EmptyQueues();
    for (int32_t id : c.Queue) Tracks.QueuePart(0, id < 0 ? nullptr : Tracks.FindPart(id));
    EXPECT_EQ(Currents(static_cast<int32_t>(c.Currents.size())), c.Currents);
  }
}

TEST_F(Queues, QueuingLoopsTwiceAndTheLimit) {
  TRhythmPart& loop = AddRangedPart(10, 1, 0);
  TRhythmPart& once = AddRangedPart(20, 0, 0);
  Tracks.QueuePart(0, &once);
  Tracks.QueuePart(0, &loop);
  Tracks.QueuePart(0, &loop);  // not behind itself
  Tracks.QueuePart(0, &once);
  Tracks.QueuePart(0, &once);
  EXPECT_EQ(Waiting(), (std::vector<int32_t>{20, 10, 20, 20}));
  // A looping part that is current, with nothing waiting, is not queued again.
  Tracks.EmptyQueues();
  Tracks.QueuePart(0, &loop);
  Pump();
  EXPECT_EQ(CurrentId(), 10);
  Tracks.QueuePart(0, &loop);
  EXPECT_TRUE(Waiting().empty());

  // 255 parts wait; one more is lost.
  Tracks.EmptyQueues();
  for (int32_t i = 0; i < 300; ++i) Tracks.QueuePart(3, i % 2 ? &loop : &once);
  EXPECT_EQ(Tracks.Queues[3].Count, 255);
  // Queues outside 0 .. 255 are ignored.
  Tracks.QueuePart(-1, &once);
  Tracks.QueuePart(256, &once);
  Tracks.SetQueueChord(256, 5);
  Tracks.NextPart(-128, 0);
  EXPECT_EQ(Tracks.Queues[0].Count, 0);
}

TEST_F(Queues, ChordsClearWhenIdleAndWaitForTheFirstChord) {
  Tracks.SetQueueChord(4, 0x91);
  Pump();
  EXPECT_EQ(Tracks.Queues[4].Chord, 0);

  // Before the first chord only the drums of a queued part sound; a pitched-only part
  // passes at once, a looping one starts its pass again every tick.
  TRhythmPart& part = AddPart(50, pkQueued, 1, 0);
  TTrack& bass = AddTrack(50);
  bass.AddEvent(evNoteOn, 7, 48, 100, 0, 5000);
  TTrack& drum = AddTrack(50, tkMusic, Drums);
  drum.AddEvent(evNoteOn, 8, 36, 100, 0, 5000);
  Tracks.QueuePart(0, &part);
  Pump(3);
  EXPECT_EQ(bass.Player.VoiceCount, 0);
  EXPECT_EQ(VoiceIds(drum.Player), (std::vector<int32_t>{8}));
  Tracks.SetQueueChord(0, (1 << 2) | (1 << 6) | (1 << 9));  // D
  Pump();
  EXPECT_EQ(VoiceNotes(bass.Player), (std::vector<int32_t>{50}));
  EXPECT_FALSE(Tracks.QueuesIdle());
  Tracks.EmptyQueues();
  EXPECT_TRUE(Tracks.QueuesIdle());
}

TEST_F(Queues, ARangedPartPlaysItsRangeFromTheMomentItIsTaken) {
  TRhythmPart& part = AddPart(60, pkQueued, 0, 0);
  part.UseRange = 1;
  part.StartTime = 2000;
  part.EndTime = 6000;
  TTrack& track = AddTrack(60, tkMusic, Drums);
  track.AddEvent(evNoteOn, 1, 40, 100, 500, 1000);   // over before the range
  track.AddEvent(evNoteOn, 2, 41, 100, 1000, 3000);  // still sounding at 2000
  track.AddEvent(evNoteOn, 3, 42, 100, 3000, 100);
  track.AddEvent(evNoteOn, 4, 43, 100, 7000, 100);   // after the range
  Tracks.StopPosition = 9990;
  Tracks.QueuePart(0, &part);
  Pump();
  EXPECT_EQ(Tracks.StopPosition, 10000);
  EXPECT_EQ(track.PassStart, 8000);
  EXPECT_EQ(VoiceIds(track.Player), (std::vector<int32_t>{2}));
  Pump(99);  // 10990
  EXPECT_FALSE(track.Player.HasVoice(3));
  Pump();  // 11000
  EXPECT_TRUE(track.Player.HasVoice(3));
  Pump(299);  // 13990
  EXPECT_EQ(CurrentId(), 60);
  Pump();  // 14000: the range ends
  EXPECT_EQ(CurrentId(), -1);
  EXPECT_FALSE(track.Player.HasVoice(4));
}

TEST_F(Queues, KindsOtherThanSongArePlayedFromQueues) {
  TRhythmPart& odd = AddRangedPart(70, 0, 0);
  odd.Kind = 2;
  EXPECT_EQ(Tracks.SongLength(-1), 0);
  Tracks.QueuePart(0, &odd);
  EXPECT_EQ(Currents(7), (std::vector<int32_t>{70, 70, 70, 70, 70, -1, -1}));
}

TEST_F(Queues, RecordedControlsActOnTheQueueOfTheirTrack) {
  AddPart(0, pkSong);
  TRhythmPart& loop = AddRangedPart(10, 1, 0, 100000);
  TTrack& rhythm = AddTrack(0, tkRhythm);
  const int32_t index = Tracks.IndexOf(&rhythm);
  rhythm.AddEvent(evQueuePart, RecordedEventId(0, index), loop.Id, -1, 0, 100);
  rhythm.AddEvent(evChord, RecordedEventId(1, index), 0x91, -1, 0, 25);
  // A control of a track index above 127 names no queue.
  rhythm.AddEvent(evQueuePart, RecordedEventId(2, 200), loop.Id, -1, 0, 100);
  rhythm.AddEvent(evChord, RecordedEventId(3, 200), 0x91, -1, 0, 25);
  rhythm.Rewind(0);
  Music.Pause();  // plays on from the position
  Pump(2);  // the song ends at 25
  EXPECT_EQ(CurrentId(index), 10);
  EXPECT_EQ(Tracks.Queues[static_cast<size_t>(index)].Chord, 0x91);
  for (int32_t q = 0; q < QueueCount; ++q)
    if (q != index) {
      EXPECT_EQ(CurrentId(q), -1) << q;
    }
}

class SongEnd : public TSequencerTest {
protected:
  void SetUp() override {
    TSequencerTest::SetUp();
    AddPart(0, pkSong);
    // Note 0 plays the sine at its own rate: it sounds longer than the song.
    Song.AddEvent(evNoteOn, 1, 0, 100, 0, 100);
    Song.Rewind(0);
  }
  TTrack& Song = *Tracks.GetTrack(0);
};

TEST_F(SongEnd, StopsAtTheSongLengthAndReports) {
  Music.Pause();  // plays on from the position
  Tracks.QueuePart(0, &AddRangedPart(10, 1, 0));  // plays on: does not hold the end back
  Pump(9);
  EXPECT_EQ(Music.State(), msPlaying);
  EXPECT_EQ(CurrentId(), 10);
  EXPECT_EQ(Song.Player.VoiceCount, 1);
  Pump();
  EXPECT_EQ(Music.State(), msStopped);
  EXPECT_EQ(Tracks.Position, 100);
  EXPECT_EQ(Events, (TStateEvents{{&Music, msPlaying}, {&Tracks, msStopped}}));
  EXPECT_TRUE(Tracks.QueuesIdle());
  EXPECT_TRUE(Song.Player.Voices[0].Released);
  // Position held past the end: it comes back to the song length.
  Music.Pause();
  Tracks.Position = 5000;
  Pump();
  EXPECT_EQ(Tracks.Position, 100);
  EXPECT_EQ(Events,
            (TStateEvents{{&Music, msPlaying}, {&Tracks, msStopped}, {&Music, msPlaying}, {&Tracks, msStopped}}));
}

TEST_F(SongEnd, AWaitingPartOrRecordingHoldsItBack) {
  TRhythmPart& loop = AddRangedPart(10, 1, 0, 150);
  TRhythmPart& once = AddRangedPart(20, 0, 0);
  Tracks.QueuePart(0, &loop);
  Tracks.QueuePart(0, &once);
  Music.Pause();  // plays on from the position
  Pump(15);  // past the song length while part 20 waits
  EXPECT_EQ(Music.State(), msPlaying);
  EXPECT_EQ(Waiting(), (std::vector<int32_t>{20}));
  Pump();  // 160: the loop's pass ends and part 20 is taken
  EXPECT_EQ(Music.State(), msPlaying);
  EXPECT_EQ(CurrentId(), 20);
  Pump();
  EXPECT_EQ(Music.State(), msStopped);
  EXPECT_EQ(Tracks.Position, 100);

  // Recording never ends by itself.
  Music.Record();
  Pump(20);
  EXPECT_EQ(Music.State(), msRecording);
  EXPECT_EQ(Tracks.Position, 300);

  // Without a song part nothing plays, and the song still ends.
  Tracks.PartCount = 0;
  Tracks.Position = 0;
  Song.Rewind(0);
  Song.Player.SilenceAll();
  Music.Play();
  Events.clear();
  Pump(9);
  EXPECT_EQ(Song.Player.VoiceCount, 0);
  Pump();
  EXPECT_EQ(Events, (TStateEvents{{&Tracks, msStopped}}));
}

// A rhythm track queuing parts at 1000, 3000 and 5000 ms.
class StalePending : public TSequencerTest {
protected:
  void SetUp() override {
    TSequencerTest::SetUp();
    AddPart(0, pkSong);
    for (int32_t id : {1, 2, 3}) AddRangedPart(id, 0, 0, 100000);
    Rhythm.Kind = tkRhythm;
    for (int32_t id : {1, 2, 3}) Rhythm.AddEvent(evQueuePart, 0, id, -1, id * 2000 - 1000, 100);
    Rhythm.Rewind(0);
    Music.Pause();  // plays on from the position
    Pump(200);  // 2000: part 1 plays, the control at 3000 is pending
  }
  TTrack& Rhythm = *Tracks.GetTrack(0);
};

TEST_F(StalePending, SeekingBackBeforeThePendingControlDispatchesItOnce) {
  ASSERT_EQ(CurrentId(), 1);
  Tracks.Seek(2500);
  Pump(100);  // 3500
  EXPECT_EQ(Waiting(), (std::vector<int32_t>{2}));
}

TEST_F(StalePending, SeekingPastThePendingControlSkipsIt) {
  Tracks.Seek(4000);
  Pump(50);  // 4500
  EXPECT_TRUE(Waiting().empty());
  Pump(50);  // 5000
  EXPECT_EQ(Waiting(), (std::vector<int32_t>{3}));
}

TEST_F(StalePending, GoingToTheEndDispatchesNothing) {
  Tracks.GoEnd();
  Pump();
  EXPECT_TRUE(Waiting().empty());
  EXPECT_EQ(Music.State(), msStopped);
  EXPECT_EQ(Events, (TStateEvents{{&Music, msPlaying}, {&Tracks, msStopped}}));
}

}  // namespace
