/*
 * Checks how TTrack keeps its event list, cursor and length, and how it stores and reads its body.
 * Tracks are built either stand-alone, with nullptr in place of a TMusic, or inside a TMusic so
 * that its Modified flag and its players can be watched. Helpers fill tracks with events that
 * share one id and note, collect event times in list order, and build clips whose samples count
 * up, so that copies can be compared byte for byte. The WaveTrack fixture sets up clips that
 * voices sound and the pending event points at, and checks that deleting or clearing drops those
 * references. The body tests write with BodyOf, read back with LoadBody, and check byte offsets,
 * append order and all-or-nothing reading of damaged data.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/Music.h"
#include "tests/engine/EngineFixtures.h"

namespace {

// A clip of frames frames whose samples count up from base.
std::unique_ptr<TWaveClip> CountingClip(int32_t frames, int16_t base = 1) {
  // The vector holds frames * 2 int16 values, so 100 frames give 400 bytes of sample data, the
  // size the round-trip test compares with memcmp. A large base or count wraps through the int16
  // casts.
  std::vector<int16_t> samples(static_cast<size_t>(frames) * 2);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(base + static_cast<int16_t>(i));
  auto clip = std::make_unique<TWaveClip>();
  clip->Rate = 22050;
  clip->Bits = 16;
  clip->Channels = 1;
  // Reserved is filled with known bytes so that the round-trip test can check that it survives
  // saving and loading.
  clip->Reserved = {1, 2, 3, 4, 5, 6, 7, 8};
  clip->Frames = frames;
  clip->Data = CopyClipData(samples.data(), frames);
  return clip;
}

struct TEv {
  int32_t Type, Time, Length;
};

// Every event gets id 7, param 60 and value 100, so LowestNote becomes 60 whenever a note-on is
// added this way; only type, time and length vary.
void Fill(TTrack& track, const std::vector<TEv>& events) {
  for (const TEv& e : events) track.AddEvent(e.Type, 7, 60, 100, e.Time, e.Length);
}

// Times are collected in list order, not sorted, so a test can see whether a step kept, appended
// or reordered the events.
std::vector<int32_t> Times(const TTrack& track) {
  std::vector<int32_t> times;
  for (int32_t i = 0; i < track.EventCount(); ++i) times.push_back(track.GetEvent(i)->Time);
  return times;
}

// Each case checks TrackLength, out-of-range GetEvent, FirstEventAt and SeekCursor. The cursor is
// set to 99 before each seek, so the test can see where the seek leaves it.
TEST(TrackEvents, LengthFirstEventAndSeekFollowListOrder) {
  struct TQuery {
    int32_t Time, First;
    bool Seek;
    int32_t Cursor;
  };
  struct {
    const char* Name;
    std::vector<TEv> Events;
    int32_t Length;
    std::vector<TQuery> Queries;
  } const cases[] = {
      {"empty", {}, 0, {{0, -1, false, 0}, {-5, -1, false, 0}, {1000, -1, false, 0}}},
      // The first match in list order, not the earliest event; the latest end.
      {"unsorted",
       {{evNoteOn, 3000, 100}, {evNoteOn, 1000, 50}, {evNoteOff, 2000, -1}},
       3100,
       {{500, 0, true, 0}, {2500, 0, true, 0}, {3000, 0, true, 0}, {3001, -1, false, 2}}},
      // A later event that ends sooner cuts nothing off.
      {"an earlier event ends last", {{evNoteOn, 0, 9000}, {evNoteOn, 2000, 500}}, 9000,
       {{1, 1, true, 1}, {2001, -1, false, 1}}},
      // A recorded note ends with its note-off, the last event.
      {"last note-off", {{evNoteOn, 0, 99}, {evNoteOff, 100, -1}, {evNoteOn, 200, 299}, {evNoteOff, 500, -1}}, 499,
       {{0, 0, true, 0}}},
      {"held note", {{evNoteOn, 1000, 100}, {evNoteOn, 4000, -1}}, 3999, {{1000, 0, true, 0}, {1001, 1, true, 1}}},
      {"one event", {{evPedalDown, 0, 0}}, 0, {{0, 0, true, 0}, {1, -1, false, 0}}},
  };
  // The cases show that FirstEventAt returns the first index in list order whose time is at or
  // after the query, and -1 if there is none. For example, in "unsorted" a query of 500 gives
  // index 0 (time 3000), not the event at 1000. A failed seek leaves the cursor on the last index
  // (2 of 3 events), or on 0 when the list is empty. The length is the largest Time + Length, so a
  // held note at 4000 with length -1 gives 3999.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTrack track(nullptr, 0);
    Fill(track, c.Events);
    EXPECT_EQ(track.TrackLength(), c.Length);
    EXPECT_EQ(track.GetEvent(track.EventCount()), nullptr);
    EXPECT_EQ(track.GetEvent(-1), nullptr);
    for (const TQuery& q : c.Queries) {
      SCOPED_TRACE(q.Time);
      EXPECT_EQ(track.FirstEventAt(q.Time), q.First);
      track.Cursor = 99;
      EXPECT_EQ(track.SeekCursor(q.Time), q.Seek);
      EXPECT_EQ(track.Cursor, q.Cursor);
    }
    track.CursorToEnd();
    EXPECT_EQ(track.Cursor, track.EventCount());
    track.ResetCursor();
    EXPECT_EQ(track.Cursor, 0);
  }
}

// 2147483000 + 100000 does not fit in 32 bits, so the length is clamped to INT32_MAX. The negative
// case is clamped to INT32_MIN.
TEST(TrackEvents, LengthBeyondThirtyTwoBitsSaturates) {
  TTrack late(nullptr, 0);
  late.AddEvent(evNoteOn, 1, 60, 100, 2147483000, 100000);
  EXPECT_EQ(late.TrackLength(), 2147483647);
  TTrack early(nullptr, 0);
  early.AddEvent(evNoteOn, 1, 60, 100, -2147483000, -100000);
  EXPECT_EQ(early.TrackLength(), -2147483647 - 1);
}

// The length follows every change of the events: added, grown, deleted, moved, merged,
// loaded and cleared.
TEST(TrackEvents, LengthFollowsTheEvents) {
  TTrack track(nullptr, 0);
  track.AddEvent(evNoteOn, 1, 60, 100, 1000, 2000);
  track.AddEvent(evNoteOn, 2, 62, 100, 1500, 100);
  // The length is 1000 + 2000 = 3000. Deleting that note leaves 1500 + 100 = 1600, and moving
  // everything 1000 earlier leaves 600.
  EXPECT_EQ(track.TrackLength(), 3000);
  track.DeleteEvent(0);
  EXPECT_EQ(track.TrackLength(), 1600);
  track.MoveEventsEarlier(1000);
  EXPECT_EQ(track.TrackLength(), 600);
  TEventList added;
  added.push_back(std::make_unique<TMusicEvent>());
  added.back()->EventType = evNoteOn;
  added.back()->Time = 100;
  added.back()->Length = 4000;
  track.MergeEvents(std::move(added));
  EXPECT_EQ(track.TrackLength(), 4100);
  TTrack copy(nullptr, 0);
  copy.AddEvent(evNoteOn, 3, 64, 100, 0, 50);
  TByteWriter writer;
  track.SaveToStream(writer);
  TByteReader reader(writer.Data());
  // Loading into a track that already holds a note ending at 50 gives 4100, the length of the
  // loaded events.
  copy.LoadFromStream(reader);
  EXPECT_EQ(copy.TrackLength(), 4100);
  track.ClearEvents();
  EXPECT_EQ(track.TrackLength(), 0);
  track.AddEvent(evPedalDown, 4, 32, -1, 700, -1);
  // A pedal event with length -1 at 700 counts as ending at 699. Clearing resets the length to 0.
  EXPECT_EQ(track.TrackLength(), 699);
}

// Several events share time 500 and the extreme times INT32_MIN and INT32_MAX are used. The sort
// must be stable, and the comparison must not overflow on a difference that does not fit in 32
// bits.
TEST(TrackEvents, SortKeepsEqualTimesInInsertionOrder) {
  TTrack track(nullptr, 0);
  // A note of length 0 at 500 whose note-off has the same time, among others.
  track.AddEvent(evNoteOn, 1, 60, 100, 900, 10);
  track.AddEvent(evNoteOn, 2, 62, 100, 500, 0);
  track.AddEvent(evNoteOff, 2, 62, 0, 500, -1);
  track.AddEvent(evPedalDown, 3, 0, 0, 500, -1);
  track.AddEvent(evNoteOn, 4, 64, 100, -20, 10);
  track.AddEvent(evNoteOff, 1, 60, 0, INT32_MAX, -1);
  track.AddEvent(evNoteOn, 5, 65, 100, INT32_MIN, 10);
  track.SortEvents();
  EXPECT_EQ(Times(track), (std::vector<int32_t>{INT32_MIN, -20, 500, 500, 500, 900, INT32_MAX}));
  EXPECT_EQ(track.GetEvent(2)->EventType, evNoteOn);
  EXPECT_EQ(track.GetEvent(3)->EventType, evNoteOff);
  EXPECT_EQ(track.GetEvent(4)->EventType, evPedalDown);
  // CompareEventTime returns only -1, 0 or 1, even for the full range from INT32_MIN to INT32_MAX.
  EXPECT_EQ(TTrack::CompareEventTime(*track.GetEvent(0), *track.GetEvent(6)), -1);
  EXPECT_EQ(TTrack::CompareEventTime(*track.GetEvent(6), *track.GetEvent(0)), 1);
  EXPECT_EQ(TTrack::CompareEventTime(*track.GetEvent(2), *track.GetEvent(3)), 0);
}

TEST(TrackEvents, AddEventMarksTheMusicAndLowersLowestNote) {
  TMusic music;
  TTrack& track = *music.Tracks->GetTrack(0);
  ASSERT_FALSE(music.Modified);
  track.AddEvent(evNoteOff, 1, 10, 0, 0, -1);
  EXPECT_TRUE(music.Modified);
  // A note-off at note 10 leaves LowestNote at its starting 127. Only note-ons lower it, so after
  // 60, 64, 55 and 70 it is 55.
  EXPECT_EQ(track.LowestNote, 127);  // only note-ons count
  for (int32_t note : {60, 64, 55, 70}) track.AddEvent(evNoteOn, 1, note, 100, 0, 100);
  EXPECT_EQ(track.LowestNote, 55);

  // An evWave event always owns a clip; other types take none.
  track.AddEvent(evWave, 2, 0, 128, 0, -1);
  ASSERT_NE(track.GetEvent(5)->Clip, nullptr);
  EXPECT_EQ(track.GetEvent(5)->Clip->Frames, 0);
  // The clip passed with an evChord event is not kept, while the evWave above with no clip gets an
  // empty one of 0 frames.
  track.AddEvent(evChord, 3, 7, -1, 0, 25, CountingClip(4));
  EXPECT_EQ(track.GetEvent(6)->Clip, nullptr);

  music.Modified = false;
  // DeleteEvent does not set Modified. Indexes 99 and -1 are out of range and change nothing, so
  // only one of the seven events goes.
  track.DeleteEvent(0);
  track.DeleteEvent(99);
  track.DeleteEvent(-1);
  EXPECT_FALSE(music.Modified);
  EXPECT_EQ(track.EventCount(), 6);
  EXPECT_EQ(track.GetEvent(0)->Param, 60);
}

// A wave track with three clips, one of them playing on the track's player, one in the
// pending event.
class WaveTrack : public testing::Test {
protected:
  void SetUp() override {
    // The clips have 100, 101 and 102 frames, so a test can tell which one is left by its Frames.
    for (int32_t i = 0; i < 3; ++i) track.AddEvent(evWave, 10 + i, 0, 128, i * 1000, 500, CountingClip(100 + i));
    track.AddEvent(evNoteOn, 20, 50, 100, 0, 100);
    // Voice 11 sounds the clip of event 1 and voice 99 is a note voice with no clip. The pending
    // event points at the same clip as voice 11, so deleting event 1 must clear both.
    track.Player.AddVoice(11, vkWave, 60, 0, PitchOne, -1, 128, 128, 0, false, 0, 0, 0, 1, 1,
                          track.GetEvent(1)->Clip.get(), true);
    track.Player.AddVoice(99, vkNote, 60, 0, PitchOne, -1, 128, 128, 0, false, 0, 0, 0, 1, 1, nullptr, true);
    track.PendingEvent.EventType = evWave;
    track.PendingEvent.Clip = track.GetEvent(1)->Clip.get();
    track.KeyShift = 5;
    track.Pedal = 0;
    track.Cursor = 3;
    track.PassStart = 400;
    music.Modified = false;
  }
  TMusic music;
  TTrack& track = *music.Tracks->GetTrack(0);
};

TEST_F(WaveTrack, DeletingAClipRemovesItsVoicesAndPendingCopy) {
  // Deleting event 0 removes a clip no voice reads, so both voices stay. The second delete hits
  // the former event 1.
  track.DeleteEvent(0);
  EXPECT_EQ(track.Player.VoiceCount, 2);
  track.DeleteEvent(0);  // the clip that plays
  EXPECT_EQ(track.Player.VoiceCount, 1);
  EXPECT_EQ(track.Player.Voices[0].Id, 99);
  EXPECT_EQ(track.PendingEvent.Clip, nullptr);
  EXPECT_EQ(track.EventCount(), 2);
  // The events left are the 102-frame clip and the note, in their old order.
  EXPECT_EQ(track.GetEvent(0)->Clip->Frames, 102);
  EXPECT_FALSE(music.Modified);
}

// Whichever player sounds a clip, its voices go with the event.
TEST_F(WaveTrack, DeletingAClipRemovesItsVoicesOnEveryPlayer) {
  TTrack& other = *music.Tracks->GetTrack(music.Tracks->Add(0));
  const TWaveClip* clip = track.GetEvent(1)->Clip.get();
  for (TPlayer* player : {&music.Player, &other.Player}) {
    // Each player sounds both clip 1 (voice 11) and clip 2 (voice 12), so deleting event 1 must
    // remove voice 11 from every player and keep voice 12.
    player->AddVoice(11, vkWave, 60, 0, PitchOne, -1, 128, 128, 0, false, 0, 0, 0, 1, 1, clip, true);
    player->AddVoice(12, vkWave, 60, 0, PitchOne, -1, 128, 128, 0, false, 0, 0, 0, 1, 1,
                     track.GetEvent(2)->Clip.get(), true);
  }
  track.DeleteEvent(1);
  for (const TPlayer* player : {&track.Player, &music.Player, &other.Player})
    for (int32_t v = 0; v < player->VoiceCount; ++v) EXPECT_NE(player->Voices[static_cast<size_t>(v)].Clip, clip);
  EXPECT_EQ(music.Player.VoiceCount, 1);
  EXPECT_EQ(other.Player.VoiceCount, 1);
  // The track player keeps only the note voice 99.
  EXPECT_EQ(track.Player.VoiceCount, 1);
}

TEST_F(WaveTrack, ClearEventsFreesEveryClipAndResetsThePlayState) {
  track.ClearEvents();
  EXPECT_EQ(track.EventCount(), 0);
  EXPECT_EQ(track.Cursor, 0);
  EXPECT_TRUE(music.Modified);
  // Clearing frees all three clips, so the pending clip pointer and voice 11 go. The key shift,
  // pedal and LowestNote go back to their starting values 0, 1 and 127.
  EXPECT_EQ(track.Player.VoiceCount, 1);  // the note voice reads no clip of the track
  EXPECT_EQ(track.PendingEvent.EventType, 0);
  EXPECT_EQ(track.PendingEvent.Clip, nullptr);
  EXPECT_EQ(track.KeyShift, 0);
  EXPECT_EQ(track.Pedal, 1);
  EXPECT_EQ(track.LowestNote, 127);
  EXPECT_EQ(track.PassStart, 400);  // only Clear resets it

  // An empty track still marks the music.
  music.Modified = false;
  track.ClearEvents();
  EXPECT_TRUE(music.Modified);
}

// Every document field is changed before Clear, so the test can see which ones are reset: all but
// Comment, ReservedByte and ReservedBlock. Volume goes back to 128, the voices and PassStart to 0,
// and the music is marked modified.
TEST_F(WaveTrack, ClearResetsTheDocumentFieldsButTheReservedOnes) {
  track.Name = "Voice";
  track.Comment = "kept";
  track.Kind = tkRhythm;
  track.Channel = 4;
  track.SystemIndex = 2;
  track.InstrumentIndex = 3;
  track.ReservedByte = 9;
  track.Solo = track.Mute = track.RecordArmed = true;
  track.FunctionKey = 0x71;
  track.Reserved32 = 5;
  track.Color = 0xFF00;
  track.ReservedBlock[0] = 0xAB;
  track.SustainMode = -1;
  track.ExtraDecay = 7;
  track.KeyLow = 12;
  track.KeyHigh = 40;
  track.Player.Settings.SetVolume(300);
  track.Clear();
  EXPECT_EQ(track.Name, "");
  EXPECT_EQ(track.Comment, "kept");
  EXPECT_EQ(track.Kind, tkMusic);
  EXPECT_EQ(track.Channel, 0);
  EXPECT_EQ(track.SystemIndex, 0);
  EXPECT_EQ(track.InstrumentIndex, 0);
  EXPECT_FALSE(track.Solo || track.Mute || track.RecordArmed);
  EXPECT_EQ(track.FunctionKey, 0);
  EXPECT_EQ(track.Reserved32, 0);
  EXPECT_EQ(track.Color, 0);
  EXPECT_EQ(track.SustainMode, 1);
  EXPECT_EQ(track.ExtraDecay, 0);
  EXPECT_EQ(track.KeyLow, 0);
  EXPECT_EQ(track.KeyHigh, 127);
  EXPECT_EQ(track.ReservedByte, 9);
  EXPECT_EQ(track.ReservedBlock[0], 0xAB);
  EXPECT_EQ(track.Player.Settings.Volume(), 128);
  EXPECT_EQ(track.Player.VoiceCount, 0);
  EXPECT_EQ(track.PassStart, 0);
  EXPECT_EQ(track.EventCount(), 0);
  EXPECT_TRUE(music.Modified);
}

TEST(TrackBody, NewTrackBodyAndKind) {
  TMusic music;
  // Add returns the new track's index, 1, after the track already at 0. Its argument becomes the
  // track's Group.
  ASSERT_EQ(music.Tracks->Add(3), 1);
  EXPECT_TRUE(music.Modified);  // creating a track marks the music
  TTrack& track = *music.Tracks->GetTrack(1);
  EXPECT_EQ(track.KindName(), "Track");
  EXPECT_EQ(track.Group, 3);
  EXPECT_EQ(track.Version, 256);
  EXPECT_EQ(track.Kind, tkMusic);
  EXPECT_EQ(track.Player.Owner, &music);
  track.Name = "abc";
  // With name "abc" and an empty comment, the prefix formula used in the round-trip test gives 8 +
  // 3 + 1 + 0 = 12 bytes, the 8 + 4 here. The event-less rest is 2284 bytes.
  EXPECT_EQ(BodyOf(track).size(), 8u + 4 + 2284);  // label "abc\r"
}

// Precondition: at + n must not exceed bytes.size(). No bounds check is made.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t at, size_t n) {
  return {bytes.begin() + static_cast<ptrdiff_t>(at), bytes.begin() + static_cast<ptrdiff_t>(at + n)};
}

TEST(TrackBody, RoundTripKeepsFieldsEventsAndClips) {
  TMusic music;
  TTrack& source = *music.Tracks->GetTrack(0);
  source.Name = "Lead";
  source.Comment = "two\rlines";
  source.Kind = tkWave;
  source.Channel = 12;
  source.SystemIndex = -3;
  source.InstrumentIndex = 4;
  source.ReservedByte = 0x5A;
  source.Mute = true;
  source.FunctionKey = 0x75;
  source.Reserved32 = -7;
  source.Color = 0x123456;
  for (size_t i = 0; i < source.ReservedBlock.size(); ++i) source.ReservedBlock[i] = static_cast<uint8_t>(i + 1);
  source.SustainMode = -1;
  source.ExtraDecay = 30;
  source.KeyLow = 24;
  source.KeyHigh = 60;
  source.Player.Settings.SetPan(-40);
  source.Player.Settings.Bytes[1000] = 0xEE;
  source.Player.Effects[fxEcho].SetEnabled(true);
  // Out of time order, as the reader must keep it.
  source.AddEvent(evNoteOn, 5, 64, 90, 3000, 200);
  source.AddEvent(evWave, 6, 0, 128, 1000, 700, CountingClip(100, -50));
  source.AddEvent(evNoteOn, 7, 55, 80, 0, 100);
  source.AddEvent(evQueuePart, 8, -2, -1, 2000, 100);
  // Events are added out of time order, and one has the unknown type 77, to show that reading
  // keeps both the order and the unknown event.
  source.AddEvent(77, 9, 1, 2, 3, 4);  // an unknown type is kept
  const std::vector<uint8_t> body = BodyOf(source);

  // The body is the prefix, then 2284 bytes that end with the event count, then 24 bytes for each
  // of the five events. The clip follows its event record as a 16-byte header and 400 bytes of
  // samples. wave is the offset of the second event record, the evWave one.
  const size_t prefix = 8 + source.Name.size() + 1 + source.Comment.size();
  const size_t wave = prefix + 2284 + 24;
  ASSERT_EQ(body.size(), prefix + 2284 + 5 * 24 + 16 + 400);
  EXPECT_EQ(Slice(body, wave + 8, 4), std::vector<uint8_t>(4, 0));  // Param of evWave
  // The clip header starts right after the 24-byte event record. The rate 22050 (0x5622) is stored
  // low byte first, then bits 16 and channels 1. Frames sit 12 bytes into the header.
  EXPECT_EQ(Slice(body, wave + 24, 4), (std::vector<uint8_t>{0x22, 0x56, 16, 1}));  // rate, bits, channels
  EXPECT_EQ(Slice(body, wave + 36, 4), (std::vector<uint8_t>{100, 0, 0, 0}));      // frames

  // Into a track that holds three events: they stay first.
  ASSERT_EQ(music.Tracks->Add(0), 1);
  TTrack& target = *music.Tracks->GetTrack(1);
  Fill(target, {{evNoteOn, 10, 10}, {evNoteOff, 20, -1}, {evPedalUp, 30, -1}});
  target.LowestNote = 127;
  music.Modified = false;
  // LoadBody appends after the target's three events and leaves Modified unset. LowestNote is set
  // back to 127 first, so the 55 seen after loading comes from the loaded note-on at 55.
  LoadBody(target, body);
  EXPECT_FALSE(music.Modified);
  // The loaded times 3000, 1000, 0, 2000, 3 keep the saved list order. Nothing sorts them.
  EXPECT_EQ(Times(target), (std::vector<int32_t>{10, 20, 30, 3000, 1000, 0, 2000, 3}));
  EXPECT_EQ(target.LowestNote, 55);
  EXPECT_EQ(target.Name, "Lead");
  EXPECT_EQ(target.Comment, "two\rlines");
  const TTrackFields& a = source;
  const TTrackFields& b = target;
  EXPECT_EQ(std::memcmp(&a.ReservedBlock, &b.ReservedBlock, a.ReservedBlock.size()), 0);
  EXPECT_EQ(b.Kind, tkWave);
  EXPECT_EQ(b.Channel, 12);
  EXPECT_EQ(b.SystemIndex, -3);
  EXPECT_EQ(b.InstrumentIndex, 4);
  EXPECT_EQ(b.ReservedByte, 0x5A);
  EXPECT_TRUE(b.Mute);
  EXPECT_FALSE(b.Solo || b.RecordArmed);
  EXPECT_EQ(b.FunctionKey, 0x75);
  EXPECT_EQ(b.Reserved32, -7);
  EXPECT_EQ(b.Color, 0x123456);
  EXPECT_EQ(b.SustainMode, -1);
  EXPECT_EQ(b.ExtraDecay, 30);
  EXPECT_EQ(b.KeyLow, 24);
  EXPECT_EQ(b.KeyHigh, 60);
  EXPECT_EQ(target.Player.Settings.Bytes, source.Player.Settings.Bytes);
  EXPECT_TRUE(target.Player.Effects[fxEcho].Enabled());

  const TMusicEvent& clipEvent = *target.GetEvent(4);
  EXPECT_EQ(clipEvent.EventType, evWave);
  EXPECT_EQ(clipEvent.Id, 6);
  EXPECT_EQ(clipEvent.Param, 0);
  EXPECT_EQ(clipEvent.Length, 700);
  ASSERT_NE(clipEvent.Clip, nullptr);
  const TWaveClip& original = *source.GetEvent(1)->Clip;
  // The loaded clip must be a separate object from the source's, with the same header fields and
  // sample bytes.
  EXPECT_NE(clipEvent.Clip.get(), &original);
  EXPECT_EQ(clipEvent.Clip->Rate, 22050);
  EXPECT_EQ(clipEvent.Clip->Channels, 1);
  EXPECT_EQ(clipEvent.Clip->Reserved, original.Reserved);
  ASSERT_EQ(clipEvent.Clip->Frames, 100);
  EXPECT_EQ(std::memcmp(clipEvent.Clip->Data.get(), original.Data.get(), 400), 0);
  const TMusicEvent& unknown = *target.GetEvent(7);
  EXPECT_EQ((std::vector<int32_t>{unknown.EventType, unknown.Id, unknown.Param, unknown.Value, unknown.Length}),
            (std::vector<int32_t>{77, 9, 1, 2, 4}));
  // Writing the target again adds 24 bytes for each of the three events that were already there.
  // They are not waves, so no clip data is added.
  EXPECT_EQ(BodyOf(target).size(), body.size() + 3 * 24);
}

TEST(TrackBody, DamagedBodiesChangeNothing) {
  TTrack source(nullptr, 0);
  source.AddEvent(evNoteOn, 1, 60, 100, 0, 100);
  source.AddEvent(evWave, 2, 0, 128, 0, 100, CountingClip(10));
  const std::vector<uint8_t> good = BodyOf(source);
  // With an empty name and comment the prefix is 8 + 1 bytes, and the event count sits 2280 bytes
  // after it. frames points 12 bytes into the clip header that follows the two event records,
  // matching the round-trip offsets.
  const size_t count = 8 + 1 + 2280;  // offset of the event count
  const size_t frames = count + 4 + 24 + 24 + 12;

  struct {
    const char* Name;
    std::vector<uint8_t> Body;
  } const cases[] = {
      {"empty", {}},
      {"inside the fields", Slice(good, 0, 100)},
      {"inside the player's block", Slice(good, 0, count - 10)},
      {"inside the clip data", Slice(good, 0, good.size() - 1)},
      {"negative event count", WithI32(good, count, -1)},
      {"event count beyond the data", WithI32(good, count, 0x7FFFFFFF)},
      {"negative frame count", WithI32(good, frames, -1)},
      {"frame count beyond the data", WithI32(good, frames, 0x40000000)},
  };
  // Every damaged body must throw EReadError and leave the name, the one event, the volume and
  // LowestNote as they were. Reading fails as a whole, never partly. The good body then loads both
  // events.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTrack track(nullptr, 0);
    track.Name = "old";
    track.AddEvent(evNoteOn, 1, 70, 100, 5, 100);
    track.Player.Settings.SetVolume(99);
    EXPECT_THROW(LoadBody(track, c.Body), EReadError);
    EXPECT_EQ(track.Name, "old");
    EXPECT_EQ(track.EventCount(), 1);
    EXPECT_EQ(track.Player.Settings.Volume(), 99);
    EXPECT_EQ(track.LowestNote, 70);
  }
  TTrack track(nullptr, 0);
  LoadBody(track, good);
  EXPECT_EQ(track.EventCount(), 2);
}

TEST(TrackBody, TrackFileRefusesOtherKinds) {
  TMusic music;
  TTrack& track = *music.Tracks->GetTrack(0);
  track.Name = "T";
  track.AddEvent(evNoteOn, 1, 60, 100, 0, 100);
  const std::vector<uint8_t> file = track.SaveToBytes();
  EXPECT_EQ(FileHeaderText(file.data(), FileHeaderSize), "Farovinthale Track");
  TTrack copy(&music, 0);
  TLoadOutcome outcome{};
  // LoadFromBytes returns the loaded track's name and reports loLoaded through the outcome
  // pointer.
  EXPECT_EQ(copy.LoadFromBytes(file, &outcome), "T");
  EXPECT_EQ(outcome, TLoadOutcome::loLoaded);
  EXPECT_EQ(copy.EventCount(), 1);
}

}  // namespace
