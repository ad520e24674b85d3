/*
 * Drives a music's transport through Play, Record, Pause and Stop. It checks the state each one
 * leaves, the state events reported, where the seek places the track cursors, and which voices
 * each operation cuts. The Transport fixture adds to TSequencerTest a song track and a rhythm
 * track whose controls queue part 10. A last test runs the music on the offline wave device to
 * check that stopping silences output that was already queued.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/OfflineWave.h"
#include "tests/engine/SequencerFixtures.h"
#include "tests/support/TestSupport.h"

namespace {

bool Silent(const std::vector<uint8_t>& block) {
  return std::all_of(block.begin(), block.end(), [](uint8_t b) { return b == 0; });
}

// A song of 10 s on a song part, with a rhythm track queuing a part at 2 s.
class Transport : public TSequencerTest {
protected:
  // Song refers to track 0 of the fixture's tracks; Rhythm is set in SetUp.
  TTrack& Song = *Tracks.GetTrack(0);
  TTrack* Rhythm = nullptr;

  void SetUp() override {
    TSequencerTest::SetUp();
    AddPart(0, pkSong);
    AddRangedPart(10, 1, 0);
    // The second note ends at 9000 + 1000, which makes the song 10000 long. The rhythm track
    // queues part 10 at 2000 and again at 8000.
    Song.AddEvent(evNoteOn, 1, 0, 100, 4000, 2000);
    Song.AddEvent(evNoteOn, 2, 0, 100, 9000, 1000);
    Rhythm = &AddTrack(0, tkRhythm);
    Rhythm->AddEvent(evQueuePart, 0, 10, -1, 2000, 100);
    Rhythm->AddEvent(evQueuePart, 0, 10, -1, 8000, 100);
  }
  void Sound() {
    // One voice starts on the song track's player and one on the music's own player, so a test can
    // tell which of the two an operation cuts.
    Song.Player.NoteOn(7, 0, 0, 100, -1, 0, 0, 128, 0, 0, 0, 0, 1, 1, 0, false);
    Music.Player.NoteOn(8, 0, 0, 100, -1, 0, 0, 128, 0, 0, 0, 0, 1, 1, 0, false);
  }
};

TEST_F(Transport, StatesAndEvents) {
  enum TOp { Play, Record, Pause, Stop };
  struct {
    TOp Op;
    std::vector<TMusicState> From, To;
    // Reported holds the events expected for each From state, or a single list that is used for
    // every From.
    std::vector<std::vector<TMusicState>> Reported;  // by From, or one for all
  } const cases[] = {
      {Play, {0, 1, 2, 3, 4}, {3, 3, 3, 3, 3}, {{msStopped, msPlaying}}},
      {Record, {0, 1, 2, 3, 4}, {4, 4, 4, 4, 4}, {{msStopped, msRecording}}},
      {Pause, {0, 1, 2, 3, 4}, {3, 3, 4, 1, 2}, {{3}, {3}, {4}, {1}, {2}}},
      {Stop, {0, 1, 2, 3, 4}, {0, 0, 0, 0, 0}, {{msStopped}}},
  };
  // Play always ends in 3 and Record in 4, each reporting a stop first. Pause swaps 3 with 1 and 4
  // with 2, and moves the stopped state 0 to 3, reporting only the new state. Stop always ends in
  // 0.
  for (const auto& c : cases)
    for (size_t i = 0; i < c.From.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "operation " << c.Op << " from " << c.From[i]);
      Enter(c.From[i]);
      // The position is set before each operation so that Play and Record start mid-song.
      Tracks.Position = 3000;
      Events.clear();
      Sound();
      switch (c.Op) {
        case Play: Music.Play(); break;
        case Record: Music.Record(); break;
        case Pause: Music.Pause(); break;
        case Stop: Music.Stop(); break;
      }
      EXPECT_EQ(Music.State(), c.To[i]);
      TStateEvents expected;
      for (TMusicState s : c.Reported[c.Reported.size() == 1 ? 0 : i]) expected.emplace_back(&Music, s);
      EXPECT_EQ(Events, expected);
      // Every operation cuts what sounds.
      EXPECT_EQ(Song.Player.VoiceCount, 0);
      // The music's own voice survives Play and Record, but not Pause or Stop.
      EXPECT_EQ(Music.Player.VoiceCount, c.Op == Pause || c.Op == Stop ? 0 : 1);
      // Silencing it here keeps the next case from starting with a voice left over.
      Music.Player.SilenceAll();
    }
}

TEST_F(Transport, PlayRestartsAtOrPastTheEndAndRecordGoesOn) {
  struct {
    const char* Name;
    bool Record;
    // To is the position after the operation, and RhythmCursor is the rhythm track's cursor after
    // the seek.
    int32_t From, To, RhythmCursor;
  } const cases[] = {
      {"play mid-song", false, 3000, 3000, 1},
      {"play at the end", false, 10000, 0, 0},
      {"play past the end of a shrunk song", false, 12000, 0, 0},
      {"record mid-song", true, 3000, 3000, 1},
      {"record at the end", true, 10000, 10000, 1},
      {"record past the end", true, 12000, 10000, 1},  // the seek keeps it within the song
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Music.Stop();
    Tracks.Position = c.From;
    // Playing from 10000 or later starts again at 0. Recording keeps the position, but brings a
    // position past the end back to 10000.
    c.Record ? Music.Record() : Music.Play();
    EXPECT_EQ(Tracks.Position, c.To);
    // The seek places every cursor: music tracks from their start, rhythm tracks at the
    // position.
    EXPECT_EQ(Song.Cursor, 0);
    EXPECT_EQ(Rhythm->Cursor, c.RhythmCursor);
    EXPECT_EQ(Rhythm->PassStart, 0);
  }
}

TEST_F(Transport, PlayingFromTheMiddleSkipsWhatIsOverAndReplaysNoControl) {
  Tracks.Position = 5000;
  Music.Play();
  Pump();
  EXPECT_EQ(VoiceIds(Song.Player), (std::vector<int32_t>{1}));  // 4000 .. 6000 sounds
  EXPECT_TRUE(Tracks.QueuesIdle());                             // the control at 2000 is behind
}

// Pause from stopped starts play where the tracks already are: the cursor, the pass start and the
// queued part 10 all stay as set. Each later Pause toggles between playing and paused play, and
// each one cuts the song's voice.
TEST_F(Transport, PauseFromStoppedPlaysOnWithoutPreparing) {
  Tracks.QueuePart(0, Tracks.FindPart(10));
  Song.Cursor = 1;
  Song.PassStart = 123;
  Music.Pause();
  EXPECT_EQ(Music.State(), msPlaying);
  EXPECT_EQ(Song.Cursor, 1);
  EXPECT_EQ(Song.PassStart, 123);
  EXPECT_EQ(Waiting(), (std::vector<int32_t>{10}));
  Sound();
  Music.Pause();
  EXPECT_EQ(Music.State(), msPausedPlay);
  EXPECT_EQ(Song.Player.VoiceCount, 0);
  Sound();
  Music.Pause();
  EXPECT_EQ(Music.State(), msPlaying);
  EXPECT_EQ(Song.Player.VoiceCount, 0);
}

TEST(TransportDevices, StopSilencesTheBlocksAlreadyQueued) {
  TAudioSettingsScope settings;
  TFakeClock clock;
  TOfflineWave offline;
  TMusic music(true);
  TTracks& tracks = *music.Tracks;
  tracks.SetPart(0, -1, "Song");
  tracks.SetPart(10, -1, "Loop");
  tracks.FindPart(10)->Kind = pkQueued;
  tracks.FindPart(10)->Loop = 1;
  TTrack& song = *tracks.GetTrack(0);
  song.AddEvent(evNoteOn, 1, 0, 120, 0, 5000);
  song.AddEvent(evNoteOn, 2, 0, 120, 6000, 100);
  {
    // The transport is changed under the music's lock, and the lock is dropped before the device
    // completes blocks.
    const auto lock = music.Lock();
    music.Play();
    tracks.QueuePart(3, tracks.FindPart(10));
  }
  // Twelve blocks are mixed and played, enough for the first note to be sounding.
  offline.CompleteOutput(12);
  {
    const auto lock = music.Lock();
    ASSERT_GT(tracks.Position, 0);
    ASSERT_GT(song.Player.VoiceCount, 0);
    TRingBlock queued{};
    // The block next in line for the device must hold sound before the stop, so the silence after
    // it is the stop's doing.
    music.CopyOutputBlock(queued);
    ASSERT_TRUE(std::any_of(queued.begin(), queued.begin() + 100, [](TStereoFrame f) { return f != 0; }));
    music.Stop();
    EXPECT_EQ(music.State(), msStopped);
    EXPECT_EQ(tracks.Position, 0);
    EXPECT_EQ(song.Cursor, 0);
    EXPECT_EQ(song.Player.VoiceCount, 0);
    EXPECT_EQ(music.Player.VoiceCount, 0);
    EXPECT_TRUE(tracks.QueuesIdle());
  }
  // The blocks the device held when the transport stopped play as silence, and so do
  // the ones mixed after.
  const auto blocks = offline.CompleteOutput(8);
  ASSERT_EQ(blocks.size(), 8u);
  for (size_t i = 0; i < blocks.size(); ++i) EXPECT_TRUE(Silent(blocks[i])) << i;
}

}  // namespace
