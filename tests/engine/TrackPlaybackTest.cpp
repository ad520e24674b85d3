#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/System.h"
#include "tests/engine/SequencerFixtures.h"

namespace {

TEST(TransposeToChord, WhiteKeysBlackKeysAndLimits) {
  struct {
    int32_t Note, Steps;
    bool Diatonic;
    int32_t Result;
  } const cases[] = {
      {64, 4, true, 67},     // E up two white keys: G
      {60, 4, true, 64},     // C to E
      {67, 4, true, 71},     // G to B
      {61, 4, true, 65},     // C sharp is a black key: chromatic
      {60, 3, false, 63},    // a chord on a black key: chromatic
      {126, 5, false, 127},  // limited to 127
      {60, 1, true, 62},     // an odd count rounds away from zero
      {60, -1, true, 59},
      {60, 0, true, 60},
      {2, -5, true, 0},    // walks below 0: the note mod 12 stays an index
      {0, -2, true, 0},    // C down to B below 0, limited
      {-5, 2, true, 0},    // a negative G is still a white key
      {-1, 24, true, 19},  // B below 0 up twelve white keys
      {60, 5, true, 65},   // a part on C under a chord on F: C to F
      {60, 7, true, 67},   // under G: C to G
      {64, -3, true, 60},  // E down two white keys
      {130, -4, true, 126},
      {60, 2147483647, true, 127},
      {60, -2147483647 - 1, false, 0},
      {2147483647, 1, false, 127},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Note << " by " << c.Steps << (c.Diatonic ? " diatonic" : ""));
    EXPECT_EQ(TransposeToChord(c.Note, c.Steps, c.Diatonic), c.Result);
  }
}

TEST(EventIds, LiveRecordedAndQueues) {
  EXPECT_EQ(LiveEventId(2, 9), 522);
  EXPECT_EQ(RecordedEventId(3, 2), 3 * 65536 + 513);
  // Event counts from 32768 on wrap to negative ids, as 32-bit arithmetic does.
  EXPECT_EQ(RecordedEventId(40000, 1), static_cast<int32_t>(40000u * 65536u + 257u));
  EXPECT_EQ(QueueOfEventId(RecordedEventId(40000, 1)), 1);
  EXPECT_EQ(QueueOfEventId(0), 0);
  EXPECT_EQ(QueueOfEventId(RecordedEventId(7, 127)), 127);
  EXPECT_EQ(QueueOfEventId(RecordedEventId(7, 128)), -128);  // no queue: ignored
  EXPECT_EQ(QueueOfEventId(RecordedEventId(7, 255)), -1);
}

class TrackPlayback : public TSequencerTest {
protected:
  TTrack& Track = *Tracks.GetTrack(0);
};

TEST_F(TrackPlayback, NotesAlreadyOverAreSkipped) {
  struct {
    int32_t Length;
    bool Sounds;
  } const cases[] = {
      {2000, true}, {1000, true},  // ends at 5000: not before the position
      {999, false}, {500, false}, {0, true},  // length 0 sounds until its note-off
      {-1, false},                             // its note-off was never recorded
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Length);
    Track.ClearEvents();
    Track.AddEvent(evNoteOn, 5, 60, 100, 4000, c.Length);
    Track.Rewind(0);
    Track.PlayTrack(5000, nullptr, 0);
    EXPECT_EQ(Track.Player.HasVoice(5), c.Sounds);
    Track.Player.SilenceAll();
  }
}

TEST_F(TrackPlayback, PlayingFromFiveSecondsAppliesPedalAndKeyShift) {
  Tracks.SetPart(0, -1, "Song");
  Track.AddEvent(evPedalUp, 1, 32, 0, 1000, -1);
  Track.AddEvent(evKeyShift, 2, 3, 0, 2000, -1);
  Track.AddEvent(evNoteOn, 3, 60, 100, 4000, 2000);
  Track.AddEvent(evNoteOn, 4, 62, 100, 4000, 500);
  Track.AddEvent(evNoteOn, 6, 64, 100, 8000, 100);
  Track.Rewind(0);
  Tracks.Seek(5000);
  Music.Pause();  // plays on from the position
  ASSERT_EQ(Music.DeviceClock(), Tracks.LastClock);  // the first tick advances by one block
  Pump();
  EXPECT_EQ(Tracks.Position, 5010);
  EXPECT_EQ(VoiceIds(Track.Player), (std::vector<int32_t>{3}));
  EXPECT_EQ(VoiceNotes(Track.Player), (std::vector<int32_t>{63}));
  EXPECT_EQ(Track.Player.Voices[0].Pedal, 0);
  EXPECT_EQ(Track.KeyShift, 3);
  EXPECT_EQ(Track.Pedal, 0);
}

TEST_F(TrackPlayback, NotesFollowTheChordRootOfTheLowBits) {
  struct {
    const char* Name;
    int32_t Chord;
    int32_t Instrument;
    std::vector<int32_t> Notes;
  } const cases[] = {
      {"no chord", 0, 0, {60, 64, 67}},
      {"root E: by white keys", (1 << 4) | (1 << 8) | (1 << 11), 0, {64, 67, 71}},
      {"root E flat: chromatic", (1 << 3) | (1 << 7) | (1 << 10), 0, {63, 67, 70}},
      {"notes held high give no root", (1 << 12) | (1 << 16) | (1 << 19), 0, {60, 64, 67}},
      {"the same held low: root C", (1 << 0) | (1 << 4) | (1 << 7), 0, {60, 64, 67}},
      {"root D", (1 << 2) | (1 << 6) | (1 << 9), 0, {62, 65, 69}},
      {"fixed pitch", (1 << 4) | (1 << 8) | (1 << 11), Drums, {60, 64, 67}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Track.ClearEvents();
    Track.InstrumentIndex = c.Instrument;
    for (int32_t note : {60, 64, 67}) Track.AddEvent(evNoteOn, note, note, 100, 0, 100);
    Track.Player.SilenceAll();
    Track.Rewind(0);
    // Each pass transposes afresh: the list keeps its notes.
    for (int pass = 0; pass < 2; ++pass) {
      Track.Player.SilenceAll();
      Track.Rewind(0);
      Track.PlayTrack(0, nullptr, c.Chord);
      Track.PlayTrack(10, nullptr, c.Chord);  // the last event comes a step later
      EXPECT_EQ(VoiceNotes(Track.Player), c.Notes);
    }
    EXPECT_EQ(Track.GetEvent(0)->Param, 60);
  }
}

TEST_F(TrackPlayback, PlaysOnWhileTheLastVoiceSoundsAndEndsWithTheRange) {
  Track.AddEvent(evNoteOn, 1, 60, 100, 0, 30);
  Track.Rewind(0);
  EXPECT_TRUE(Track.PlayTrack(0, nullptr, 0));
  EXPECT_TRUE(Track.PlayTrack(10, nullptr, 0));
  EXPECT_TRUE(Track.Player.HasVoice(1));
  Track.Player.SilenceAll();
  EXPECT_FALSE(Track.PlayTrack(20, nullptr, 0));

  TRhythmPart range;
  range.UseRange = 1;
  range.EndTime = 50;
  Track.Rewind(0);
  EXPECT_TRUE(Track.PlayTrack(20, &range, 0));
  EXPECT_TRUE(Track.PlayTrack(49, &range, 0));
  EXPECT_FALSE(Track.PlayTrack(50, &range, 0));
  EXPECT_TRUE(Track.Player.Voices[0].Released);
}

TEST_F(TrackPlayback, RecordedNoteLengthsAndIds) {
  RandSeed(4242);
  const int32_t first = Random(2147483647);
  const int32_t second = Random(2147483647);
  RandSeed(4242);
  Track.RecordEvent(1000, evNoteOn, 77, 9, 5, 100);
  Track.RecordEvent(1100, evNoteOn, 78, 11, 5, 90);
  EXPECT_EQ(Track.GetEvent(0)->Id, 77);  // the live id while held
  EXPECT_EQ(Track.GetEvent(0)->Length, -1);
  Track.RecordEvent(1030, evNoteOff, 77, 9, 5, -1);
  Track.RecordEvent(2100, evNoteOff, 78, 11, 5, -1);
  // Released before recording began: dropped.
  Track.RecordEvent(2200, evNoteOff, 79, 4, 5, -1);
  ASSERT_EQ(Track.EventCount(), 4);
  struct {
    int32_t Type, Id, Param, Value, Time, Length;
  } const expected[] = {
      {evNoteOn, first, 69, 100, 1000, 100},  // 30 ms: the least length
      {evNoteOn, second, 71, 90, 1100, 999},  // 1000 ms
      {evNoteOff, first, 69, -1, 1030, -1},
      {evNoteOff, second, 71, -1, 2100, -1},
  };
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const TMusicEvent& e = *Track.GetEvent(i);
    EXPECT_EQ(e.EventType, expected[i].Type);
    EXPECT_EQ(e.Id, expected[i].Id);
    EXPECT_EQ(e.Param, expected[i].Param);
    EXPECT_EQ(e.Value, expected[i].Value);
    EXPECT_EQ(e.Time, expected[i].Time);
    EXPECT_EQ(e.Length, expected[i].Length);
  }
  // Breath loudness is kept only while a voice sounds.
  Track.RecordEvent(2300, evNoteVolume, 0, 0, 0, 50);
  EXPECT_EQ(Track.EventCount(), 4);
  Track.HandleEvent(evNoteOn, 5, 0, 5, 100, -1);
  Track.RecordEvent(2300, evNoteVolume, 0, 0, 0, 50);
  EXPECT_EQ(Track.EventCount(), 5);
  EXPECT_EQ(Track.GetEvent(4)->EventType, evNoteVolume);
}

TEST_F(TrackPlayback, WaveClipsSplitPastTheFrameLimit) {
  TTrack& wave = AddTrack(0, tkWave);
  wave.RecordArmed = true;
  const int32_t index = 1;
  Music.Record();
  std::vector<int16_t> block(200);
  // 1311 blocks of 100 frames make 131100 frames: the next block starts a new clip.
  const int32_t blocks = 1313;
  for (int32_t b = 0; b < blocks; ++b) {
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<int16_t>(b * 3 + static_cast<int32_t>(i));
    Tracks.Position = b * 10;
    Tracks.RecordInput(evWave, block.data(), FramesPerBlock, 128);
  }
  ASSERT_EQ(wave.EventCount(), 3);
  const TMusicEvent& clip1 = *wave.GetEvent(0);
  const TMusicEvent& off = *wave.GetEvent(1);
  const TMusicEvent& clip2 = *wave.GetEvent(2);
  EXPECT_EQ(clip1.EventType, evWave);
  EXPECT_EQ(clip1.Id, RecordedEventId(0, index));
  EXPECT_EQ(clip1.Time, 0);
  EXPECT_EQ(clip1.Length, 13110);
  EXPECT_EQ(clip1.Value, 128);
  EXPECT_EQ(clip1.Clip->Frames, 131100);
  EXPECT_EQ(clip1.Clip->Rate, 10000);
  EXPECT_EQ(off.EventType, evNoteOff);
  EXPECT_EQ(off.Id, clip1.Id);
  EXPECT_EQ(off.Time, 13110);
  EXPECT_EQ(clip2.EventType, evWave);
  EXPECT_EQ(clip2.Id, RecordedEventId(1, index));
  EXPECT_EQ(clip2.Time, 13110);
  EXPECT_EQ(clip2.Length, 20);  // the song time of its two blocks
  EXPECT_EQ(clip2.Clip->Frames, 200);
  // The blocks lie one behind the other.
  EXPECT_EQ(clip1.Clip->Data[0], 0);
  EXPECT_EQ(clip1.Clip->Data[200 * 1310 + 5], 1310 * 3 + 5);
  EXPECT_EQ(clip2.Clip->Data[0], 1311 * 3);
  EXPECT_EQ(clip2.Clip->Data[200], 1312 * 3);

  // Nothing is recorded unless the music records.
  Music.Play();
  Tracks.RecordInput(evWave, block.data(), FramesPerBlock, 128);
  EXPECT_EQ(wave.EventCount(), 3);
}

TEST_F(TrackPlayback, WaveNoteOffsAndRecordedClipsPlayBack) {
  // A note-off on an empty track, or behind a note-off, stores nothing.
  Track.RecordWave(0, evNoteOff, 1, nullptr, 0, 128);
  EXPECT_EQ(Track.EventCount(), 0);
  std::vector<int16_t> block(200, 1000);
  Track.RecordWave(0, evWave, 9, block.data(), 100, 128);
  Track.RecordWave(10, evNoteOff, 3, nullptr, 0, 128);
  Track.RecordWave(20, evNoteOff, 3, nullptr, 0, 128);
  ASSERT_EQ(Track.EventCount(), 2);
  EXPECT_EQ(Track.GetEvent(1)->Id, 9);
  EXPECT_EQ(Track.GetEvent(0)->Length, 10);

  // The clip plays at its own rate, and its note-off removes the voice.
  Track.Rewind(0);
  Track.PlayTrack(0, nullptr, 0);
  ASSERT_EQ(VoiceIds(Track.Player), (std::vector<int32_t>{9}));
  const TVoice& v = Track.Player.Voices[0];
  EXPECT_EQ(v.Kind, vkWave);
  EXPECT_EQ(v.Step, PitchOne);
  EXPECT_EQ(v.AmpL, 128);
  EXPECT_EQ(v.Clip, Track.GetEvent(0)->Clip.get());
  Track.PlayTrack(10, nullptr, 0);
  EXPECT_EQ(Track.Player.VoiceCount, 0);
}

TEST_F(TrackPlayback, RecordedControlLengths) {
  TRhythmPart& part = AddPart(30, pkQueued);
  AddTrack(30).AddEvent(evNoteOn, 1, 60, 100, 1000, 500);
  AddPart(31, pkQueued);
  Track.Kind = tkRhythm;
  Track.RecordControl(0, evQueuePart, 1, -2);
  Track.RecordControl(0, evQueuePart, 1, part.Id);
  Track.RecordControl(0, evQueuePart, 1, 31);  // a part without tracks
  Track.RecordControl(0, evChord, 1, 7);
  Track.RecordControl(0, evNoteOn, 1, 7);  // not a control
  ASSERT_EQ(Track.EventCount(), 4);
  EXPECT_EQ(Track.GetEvent(0)->Length, 100);
  EXPECT_EQ(Track.GetEvent(1)->Length, 1500);
  EXPECT_EQ(Track.GetEvent(2)->Length, 100);
  EXPECT_EQ(Track.GetEvent(3)->Length, 25);
  EXPECT_EQ(Track.GetEvent(3)->Value, -1);
}

}  // namespace

// The first step after a seek, at pass time t, sounds what a plain pass over the events
// from the list's start leaves: the notes still sounding (each with the key shift of its
// moment), released by their note-offs, and the key shift and pedal of the last events,
// taken in list order up to the first event after t. It holds after every change of the
// list, made after a seek had found its place in the list as it was.
TEST_F(TrackPlayback, ASeekSoundsWhatThePassOverTheEventsLeavesAfterEveryChangeOfTheList) {
  struct TVoiceOf {
    int32_t Id, Note;
    bool Released;
    bool operator==(const TVoiceOf&) const = default;
  };
  const auto plainPass = [&](int32_t t, int32_t& keyShift, int32_t& pedal) {
    std::vector<TVoiceOf> voices;
    keyShift = 0;
    pedal = 1;
    for (const TMusicEvent& e : Track.Events()) {
      if (e.Time > t) break;
      if (e.EventType == evNoteOn && (e.Length == 0 || int64_t{e.Time} + e.Length >= t))
        voices.push_back({e.Id, e.Param + keyShift, false});
      if (e.EventType == evNoteOff)
        for (TVoiceOf& v : voices) v.Released = v.Released || v.Id == e.Id;
      if (e.EventType == evKeyShift) keyShift = e.Param;
      if (e.EventType == evPedalUp || e.EventType == evPedalDown) pedal = e.EventType == evPedalDown ? 1 : 0;
    }
    return voices;
  };
  const auto sought = [&](int32_t place) {
    Tracks.Seek(place);
    Track.PlayTrack(place + 10, nullptr, 0);
    std::vector<TVoiceOf> voices;
    for (int32_t i = 0; i < Track.Player.VoiceCount; ++i) {
      const TVoice& v = Track.Player.Voices[static_cast<size_t>(i)];
      voices.push_back({v.Id, v.Note, v.Released});
    }
    return voices;
  };
  // A note sounding through the song, short ones with their note-offs, key shifts and
  // pedal events.
  const auto build = [&] {
    Track.ClearEvents();
    Track.AddEvent(evNoteOn, 1, 48, 100, 0, 2500);
    for (int32_t i = 0; i < 40; ++i) {
      const int32_t at = 100 + i * 150;
      Track.AddEvent(evNoteOn, 10 + i, 60 + i % 12, 100, at, 120);
      if (i % 5 == 0) Track.AddEvent(evKeyShift, 0, i % 7, -1, at + 5, -1);
      if (i % 4 == 1) Track.AddEvent(i % 8 == 1 ? evPedalUp : evPedalDown, 0, PedalKey, -1, at + 7, -1);
      if (i % 3 != 0) Track.AddEvent(evNoteOff, 10 + i, 60, -1, at + 120, -1);
    }
  };
  const auto events = [](std::initializer_list<TEventFields> fields) {
    TEventList list;
    for (const TEventFields& f : fields) {
      list.push_back(std::make_unique<TMusicEvent>());
      static_cast<TEventFields&>(*list.back()) = f;
    }
    return list;
  };
  struct {
    const char* Name;
    std::function<void()> Change;
  } const cases[] = {
      {"as built", [] {}},
      {"a long note appended", [&] { Track.AddEvent(evNoteOn, 3, 50, 100, 6200, 3000); }},
      {"a note of length 0 appended",
       [&] {
         Track.AddEvent(evNoteOn, 2, 72, 100, 6100, 0);
         Track.AddEvent(evNoteOff, 2, 72, -1, 8500, -1);
       }},
      {"appended out of order", [&] { Track.AddEvent(evNoteOn, 3, 50, 100, 1000, 3000); }},
      {"appended out of order, then sorted",
       [&] {
         Track.AddEvent(evNoteOn, 3, 50, 100, 1000, 3000);
         Track.AddEvent(evKeyShift, 0, 9, -1, 1500, -1);
         Track.SortEvents();
       }},
      {"merged", [&] { Track.MergeEvents(events({{evNoteOn, 3, 50, 100, 1000, 3000}, {evPedalUp, 0, 32, -1, 1500, -1}})); }},
      {"the long note deleted", [&] { Track.DeleteEvent(0); }},
      {"a key shift deleted", [&] { Track.DeleteEvent(2); }},
      {"moved earlier", [&] { Track.MoveEventsEarlier(700); }},
      {"moved later", [&] { Track.MoveEventsEarlier(-2500); }},
      {"loaded after its own",
       [&] {
         TTrack other(nullptr, 0);
         other.AddEvent(evKeyShift, 0, 11, -1, 6100, -1);
         other.AddEvent(evNoteOn, 3, 50, 100, 6200, 2000);
         TByteWriter writer;
         other.SaveToStream(writer);
         TByteReader reader(writer.Data());
         Track.LoadFromStream(reader);
       }},
      {"a held note recorded and closed",
       [&] {
         Track.RecordEvent(6100, evNoteOn, 3, 2, 4, 100);
         Track.RecordEvent(6200, evKeyShift, 0, 5, 0, 100);
         Track.RecordEvent(9000, evNoteOff, 3, 2, 4, -1);
       }},
      {"cleared and built again", [&] { build(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    build();
    sought(3000);
    c.Change();
    for (const int32_t place : {0, 90, 1000, 2005, 3050, 4600, 6150, 6300, 8000, 9500}) {
      SCOPED_TRACE(place);
      const std::vector<TVoiceOf> voices = sought(place);
      int32_t keyShift = 0;
      int32_t pedal = 0;
      EXPECT_EQ(voices, plainPass(place + 10, keyShift, pedal));
      EXPECT_EQ(Track.KeyShift, keyShift);
      EXPECT_EQ(Track.Pedal, pedal);
    }
  }
}
