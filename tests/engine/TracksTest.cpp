/*
 * Exercises the track collection of a music: the channels given to added tracks, the table of
 * rhythm parts and its fixed size, reading, writing and merging track bodies, clearing the
 * sequencer, and when the music's Modified flag is set. The helpers build part records and bodies
 * by hand, so a body's part count and its records can disagree. A scripted generator takes the
 * place of the global random source, so the part ids drawn by NewPartId are known in advance. Each
 * test builds its own TMusic and reaches its tracks through music.Tracks.
 */
#include <gtest/gtest.h>

#include <deque>

#include "engine/Music.h"
#include "platform/System.h"
#include "tests/engine/EngineFixtures.h"

namespace {

// Only the id, parent, name and kind are set; every other field keeps the TRhythmPart default.
TRhythmPart Part(int32_t id, int32_t parentId, const std::string& name, uint8_t kind = pkQueued) {
  TRhythmPart p;
  p.Id = id;
  p.ParentId = parentId;
  p.SetName(name);
  p.Kind = kind;
  return p;
}

// A tracks body with one track named "t" and count part records, of which the bytes
// of present are there.
std::vector<uint8_t> TracksBody(int32_t count, int32_t present) {
  // The qualified base-class call writes only the collection's own share of a body, here the
  // single track named "t". That lets the part count and the records that follow be written by
  // hand; when present is below count, the body ends early.
  TTracks source(nullptr);
  source.GetTrack(0)->Name = "t";
  TByteWriter w;
  static_cast<const TMusicCollection&>(source).TMusicCollection::SaveToStream(w);
  w.WriteI32(count);
  for (int32_t i = 0; i < present; ++i) WriteRhythmPart(Part(i + 1, -1, "p"), w);
  return w.Take();
}

TEST(Tracks, ChannelsSkipNine) {
  TMusic music;
  // Add returns the new track's index, counting on from track 0, so the eleven calls give 1 to 11.
  for (int32_t i = 1; i < 12; ++i) EXPECT_EQ(music.Tracks->Add(0), i);
  std::vector<int32_t> channels;
  for (int32_t i = 0; i < 12; ++i) channels.push_back(music.Tracks->GetTrack(i)->Channel);
  // The channels run on from 0 but pass over 9, so the tenth track, index 9, gets channel 10.
  EXPECT_EQ(channels, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12}));
  // An index past the last track gives back track 0.
  EXPECT_EQ(music.Tracks->GetTrack(12), music.Tracks->GetTrack(0));
  EXPECT_EQ(music.Tracks->KindName(), "Tracks");
}

TEST(Tracks, PartCountsOfABody) {
  // Kept is the part count after a good read. The table holds at most 1023 parts: with 1024 or
  // 5000 records only 1023 are kept, but all of them are still read. A count with fewer records
  // present than it claims, even beyond the limit, or a negative count, is refused.
  struct {
    int32_t Count, Present;
    int32_t Kept;  // -1: the body is refused
  } const cases[] = {
      {0, 0, 0},       {1, 1, 1},       {1023, 1023, 1023}, {1024, 1024, 1023}, {5000, 5000, 1023},
      {1, 0, -1},      {1023, 1022, -1}, {1024, 1023, -1},  {5000, 1023, -1},   {-1, 0, -1},
      {-1, 3, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Count << " records, " << c.Present << " present");
    TMusic music;
    TTracks& tracks = *music.Tracks;
    // An old entry and a cleared flag show whether a read replaced the state or left it as it was.
    tracks.SetPart(-77, -1, "old");
    music.Modified = false;
    const std::vector<uint8_t> body = TracksBody(c.Count, c.Present);
    TByteReader r(body);
    // A refused body changes nothing: the old part stays, track 0 keeps its default name "-", and
    // the music stays unmodified.
    if (c.Kept < 0) {
      EXPECT_THROW(tracks.LoadFromStream(r), EReadError);
      EXPECT_EQ(tracks.PartCount, 1);
      EXPECT_NE(tracks.FindPart(-77), nullptr);
      EXPECT_EQ(tracks.GetTrack(0)->Name, "-");
      EXPECT_FALSE(music.Modified);
      continue;
    }
    // The reader must stop exactly at the body's end, even when records past the limit were
    // dropped. The ids 1 to Kept survive, and Kept + 1 does not.
    tracks.LoadFromStream(r);
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(tracks.PartCount, c.Kept);
    EXPECT_EQ(tracks.GetTrack(0)->Name, "t");
    EXPECT_TRUE(music.Modified);
    EXPECT_EQ(tracks.FindPart(-77), nullptr);
    if (c.Kept > 0) {
      EXPECT_EQ(tracks.FindPart(c.Kept)->NameText(), "p");
      EXPECT_EQ(tracks.FindPart(c.Kept + 1), nullptr);
    }
  }
}

TEST(Tracks, PartRecordsRoundTripByteForByte) {
  TRhythmPart p;
  p.Id = -5;
  p.ParentId = 300;
  for (size_t i = 0; i < p.Name.size(); ++i) p.Name[i] = static_cast<uint8_t>('a' + i);
  // The length byte 200 goes through the record unchanged. NameText reads at most 31 characters,
  // so it gives Name[1] to Name[31]: 'b' up to 'a' + 31, which is 0x80.
  p.Name[0] = 200;  // a length byte above 31
  p.Reserved1 = 0x11;
  p.Kind = 7;
  p.Loop = 1;
  p.UseRange = 2;
  p.StartTime = 2000;
  p.EndTime = -6000;
  p.NextId = -1;
  p.Reserved2 = {1, 2, 3, 4, 5, 6, 7, 8};
  p.FunctionKey = 0x7B;
  p.Reserved3 = {9, 10, 11, 12};
  TByteWriter w;
  WriteRhythmPart(p, w);
  const std::vector<uint8_t> bytes = w.Take();
  ASSERT_EQ(bytes.size(), RhythmPartSize);
  // Fixed offsets in the record: Reserved1 at 40, Kind at 41, FunctionKey at 64, and the last byte
  // of Reserved3 at 71.
  EXPECT_EQ(bytes[40], 0x11);
  EXPECT_EQ(bytes[41], 7);
  EXPECT_EQ(bytes[56], 1);
  EXPECT_EQ(bytes[64], 0x7B);
  EXPECT_EQ(bytes[71], 12);

  TMusic music;
  // The entry is stored directly rather than through SetPart, so its raw length byte reaches the
  // body.
  music.Tracks->PartCount = 1;
  music.Tracks->Parts[0] = p;
  TMusic copy;
  LoadBody(*copy.Tracks, BodyOf(*music.Tracks));
  ASSERT_EQ(copy.Tracks->PartCount, 1);
  TByteWriter again;
  WriteRhythmPart(copy.Tracks->Parts[0], again);
  EXPECT_EQ(again.Data(), bytes);
  EXPECT_EQ(copy.Tracks->Parts[0].NameText(), std::string("bcdefghijklmnopqrstuvwxyz{|}~\x7f\x80", 31));
}

TEST(Tracks, FindAndSetParts) {
  TMusic music;
  TTracks& tracks = *music.Tracks;
  // SetPart appends an id it does not know and cuts a name to 31 characters.
  tracks.SetPart(4, -1, "Rhythm");
  tracks.SetPart(5, 4, std::string(40, 'x'));
  // An entry past PartCount is unseen by FindPart until the count takes it in. Once it does, the
  // search returns the earlier of the two equal ids.
  tracks.Parts[2] = Part(4, 9, "second");  // beyond the count
  EXPECT_EQ(tracks.PartCount, 2);
  EXPECT_EQ(tracks.FindPart(5)->NameText(), std::string(31, 'x'));
  tracks.PartCount = 3;
  EXPECT_EQ(tracks.FindPart(4), &tracks.Parts[0]);  // the first of two
  tracks.PartCount = 2;

  // Renaming keeps the rest of the entry.
  TRhythmPart& part = tracks.Parts[1];
  part.Kind = pkQueued;
  part.Loop = 1;
  part.UseRange = 1;
  part.StartTime = 10;
  part.EndTime = 20;
  part.NextId = -1;
  part.FunctionKey = 0x70;
  // SetPart on a known id changes only its parent and name. Byte 6, an 'x' of the old 31-character
  // name, is zeroed by the shorter new one.
  tracks.SetPart(5, 8, "Fill");
  EXPECT_EQ(tracks.PartCount, 2);
  EXPECT_EQ(part.ParentId, 8);
  EXPECT_EQ(part.NameText(), "Fill");
  EXPECT_EQ(part.Name[6], 0);
  EXPECT_EQ((std::vector<int32_t>{part.Kind, part.Loop, part.UseRange, part.StartTime, part.EndTime, part.NextId,
                                  part.FunctionKey}),
            (std::vector<int32_t>{pkQueued, 1, 1, 10, 20, -1, 0x70}));

  // A full table takes a new entry into the spare one, uncounted.
  tracks.PartCount = MaxPartCount;
  tracks.Parts[MaxPartCount].Loop = 1;
  tracks.SetPart(999, -1, "spare");
  EXPECT_EQ(tracks.PartCount, MaxPartCount);
  EXPECT_EQ(tracks.FindPart(999), nullptr);
  EXPECT_EQ(tracks.Parts[MaxPartCount].Id, 999);
  EXPECT_EQ(tracks.Parts[MaxPartCount].Loop, 0);
}

// Plays back the draws it is given, whatever the seed.
class TScriptedRandom : public TRandomGenerator {
public:
  // The constructor installs this object as the random source and the destructor removes it. Each
  // scoped instance therefore governs only the NewPartId calls inside its own block.
  explicit TScriptedRandom(std::deque<int32_t> draws) : FDraws(std::move(draws)) { SetRandomGenerator(this); }
  ~TScriptedRandom() override { SetRandomGenerator(nullptr); }
  void Seed(uint32_t) override {}
  int32_t Next(int32_t n) override {
    // Once the draws run out, every call gives 0; each draw is reduced modulo n.
    if (FDraws.empty()) return 0;
    const int32_t v = FDraws.front();
    FDraws.pop_front();
    return v % n;
  }

private:
  std::deque<int32_t> FDraws;
};

TEST(Tracks, NewPartIdDrawsAgainWhileTheIdIsTaken) {
  TMusic music;
  TTracks& tracks = *music.Tracks;
  {
    // Digits 0, 0, 1, 2 and a factor of 3: 12 x 3 + 1.
    TScriptedRandom random({0, 0, 1, 2, 2});
    EXPECT_EQ(NewPartId(tracks), 37);
  }
  {
    // The first four draws give the digits 9999, and the fifth draw plus one gives the factor:
    // 9999 x 6 + 1.
    TScriptedRandom random({9, 9, 9, 9, 5});
    EXPECT_EQ(NewPartId(tracks), 59995);
  }
  tracks.SetPart(37, -1, "taken");
  {
    // The first five draws give 37 again, which is now taken, so NewPartId goes on to the next
    // five.
    TScriptedRandom random({0, 0, 1, 2, 2, 0, 0, 0, 5, 1});
    EXPECT_EQ(NewPartId(tracks), 11);  // 5 x 2 + 1
  }
  tracks.SetPart(1, -1, "taken");
  tracks.SetPart(2, -1, "taken");
  {
    // A generator that always gives 0 (id 1) ends on the first free id.
    TScriptedRandom random({});
    EXPECT_EQ(NewPartId(tracks), 3);
  }
}

TEST(Tracks, ClearResetsTheSequencerAndReportsTheState) {
  TMusic music;
  TTracks& tracks = *music.Tracks;
  tracks.Add(0);
  tracks.SetPart(0, -1, "Song");
  // Each field is set away from its reset value, so the test sees every one of them put back:
  // RealTime to 1, the rest to 0.
  tracks.RealTime = 0;
  tracks.Position = 5;
  tracks.LastClock = 6;
  tracks.StopPosition = 7;
  tracks.StopClock = 8;
  tracks.PositionRest = 10;
  tracks.StopRest = 11;
  tracks.ChordSet = 9;
  tracks.SecondCount = 3;
  tracks.Queues[4].Count = 2;
  music.Pause();  // playing on from the position
  std::vector<std::pair<TMusicObject*, int32_t>> calls;
  int32_t tracksAtCall = -1;
  // The handler records each event and how many tracks exist at that moment.
  music.OnStateChange = [&](TMusicObject* sender, TMusicState state) {
    calls.emplace_back(sender, state);
    tracksAtCall = tracks.Count();
  };
  music.Modified = false;
  // Clear raises a single event, from the tracks, carrying the current state. It removes every
  // track, track 0 included, and every part.
  tracks.Clear();
  EXPECT_EQ(calls, (std::vector<std::pair<TMusicObject*, int32_t>>{{&tracks, msPlaying}}));
  EXPECT_EQ(tracksAtCall, 2);  // raised before the tracks go
  EXPECT_EQ(tracks.Count(), 0);
  EXPECT_TRUE(music.Modified);
  EXPECT_EQ((std::vector<int64_t>{tracks.RealTime, tracks.Position, tracks.LastClock, tracks.StopPosition,
                                  tracks.StopClock, tracks.PositionRest, tracks.StopRest, tracks.ChordSet,
                                  tracks.PartCount}),
            (std::vector<int64_t>{1, 0, 0, 0, 0, 0, 0, 0, 0}));
  // The queues and the metronome are not touched.
  EXPECT_EQ(tracks.SecondCount, 3);
  EXPECT_EQ(tracks.Queues[4].Count, 2);

  // Reading a body clears first, with the event.
  LoadBody(tracks, TracksBody(0, 0));
  EXPECT_EQ(calls.size(), 2u);
}

TEST(Tracks, DestroyingTheMusicRaisesNoEvent) {
  int32_t calls = 0;
  {
    TMusic music;
    music.Tracks->Add(0);
    // The handler is set on a music with a track, yet its destructor raises nothing.
    music.OnStateChange = [&](TMusicObject*, TMusicState) { ++calls; };
  }
  EXPECT_EQ(calls, 0);
}

TEST(Tracks, ModifiedRules) {
  TMusic music;
  EXPECT_FALSE(music.Modified);  // a new music
  music.Tracks->Add(0);
  EXPECT_TRUE(music.Modified);
  music.Modified = false;
  // Delete returns true for an existing track and marks the music, as Add does.
  EXPECT_TRUE(music.Tracks->Delete(1));
  EXPECT_TRUE(music.Modified);
  music.Modified = false;
  music.Tracks->GetTrack(0)->Solo = true;  // switches do not count
  music.Tracks->GetTrack(0)->Player.Settings.SetVolume(10);
  EXPECT_FALSE(music.Modified);
  const std::vector<uint8_t> body = BodyOf(*music.Tracks);
  LoadBody(*music.Tracks, body);
  EXPECT_TRUE(music.Modified);  // reading creates tracks
  music.Modified = false;
  // A body one byte short throws and leaves the flag as it was.
  EXPECT_THROW(LoadBody(*music.Tracks, std::vector<uint8_t>(body.begin(), body.end() - 1)), EReadError);
  EXPECT_FALSE(music.Modified);
}

TEST(Tracks, BodyRoundTripKeepsTracksAndParts) {
  TMusic music;
  TTracks& tracks = *music.Tracks;
  tracks.Name = "Kit";
  tracks.GetTrack(0)->Name = "song";
  // The argument of Add becomes the track's group; its channel is 1, the next one after track 0.
  tracks.Add(12);
  tracks.GetTrack(1)->Name = "drums";
  tracks.GetTrack(1)->AddEvent(evNoteOn, 1, 36, 100, 0, 100);
  tracks.SetPart(0, -1, "Song");
  tracks.Parts[0].Kind = pkSong;
  tracks.SetPart(12, -1, "Beat");
  const std::vector<uint8_t> body = BodyOf(tracks);

  TMusic copy;
  LoadBody(*copy.Tracks, body);
  ASSERT_EQ(copy.Tracks->Count(), 2);
  EXPECT_EQ(copy.Tracks->Name, "Kit");
  EXPECT_EQ(copy.Tracks->GetTrack(1)->Group, 12);
  EXPECT_EQ(copy.Tracks->GetTrack(1)->Channel, 1);
  EXPECT_EQ(copy.Tracks->GetTrack(1)->EventCount(), 1);
  // Loaded tracks belong to the music that read them, and saving the copy gives back the same
  // bytes.
  EXPECT_EQ(copy.Tracks->GetTrack(1)->Owner, &copy);
  EXPECT_EQ(copy.Tracks->PartCount, 2);
  EXPECT_EQ(copy.Tracks->FindPart(12)->NameText(), "Beat");
  EXPECT_EQ(BodyOf(*copy.Tracks), body);
}

TEST(Tracks, MergeAppendsTracksAndPartsUnderANewRhythm) {
  TMusic source;
  TTracks& from = *source.Tracks;
  // Track 0 of a merged body is not taken over, as its name "dropped" shows.
  from.GetTrack(0)->Name = "dropped";
  from.Add(30);
  from.GetTrack(1)->Name = "kept";
  from.SetPart(30, -1, "Rhythm");
  from.SetPart(31, 30, "Fill");
  const std::vector<uint8_t> body = BodyOf(from);

  TMusic music;
  TTracks& tracks = *music.Tracks;
  tracks.Name = "Mine";
  tracks.SetPart(0, -1, "Song");
  // Draws 0, 0, 0, 4 and 0 give the digits 0004 times a factor of 1, plus one, which is 5.
  TScriptedRandom random({0, 0, 0, 4, 0});  // id 5
  TByteReader r(body);
  tracks.MergeFromStream(r);
  // After the merge the tracks keep their own name. A new root part with the drawn id takes that
  // name, the merged root part 30 is hung under it, and 31 keeps its parent 30; the song part
  // stays first.
  ASSERT_EQ(tracks.Count(), 2);
  EXPECT_EQ(tracks.GetTrack(1)->Name, "kept");
  EXPECT_EQ(tracks.GetTrack(1)->Group, 30);
  EXPECT_EQ(tracks.Name, "Mine");
  ASSERT_EQ(tracks.PartCount, 4);
  EXPECT_EQ(tracks.Parts[1].Id, 5);
  EXPECT_EQ(tracks.Parts[1].ParentId, -1);
  EXPECT_EQ(tracks.Parts[1].NameText(), "Mine");
  EXPECT_EQ(tracks.Parts[2].Id, 30);
  EXPECT_EQ(tracks.Parts[2].ParentId, 5);
  EXPECT_EQ(tracks.Parts[3].Id, 31);
  EXPECT_EQ(tracks.Parts[3].ParentId, 30);

  // A table near its end takes only what fits.
  tracks.PartCount = MaxPartCount - 2;
  TByteReader again(body);
  tracks.MergeFromStream(again);
  EXPECT_EQ(tracks.PartCount, MaxPartCount);
  EXPECT_EQ(tracks.Parts[MaxPartCount - 2].ParentId, -1);
  EXPECT_EQ(tracks.Parts[MaxPartCount - 1].Id, 30);
  TByteReader full(body);
  tracks.MergeFromStream(full);
  EXPECT_EQ(tracks.PartCount, MaxPartCount);
  EXPECT_EQ(tracks.Count(), 4);
}

}  // namespace
