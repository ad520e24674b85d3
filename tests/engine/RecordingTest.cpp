#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "engine/Instrument.h"
#include "common/Utils.h"
#include "engine/WaveExport.h"
#include "platform/OfflineWave.h"
#include "tests/engine/TakeFixtures.h"
#include "tests/support/TestSupport.h"

namespace {

// One input block of noise: FramesPerBlock frames of 16-bit stereo.
std::vector<uint8_t> NoiseBlock(uint32_t& seed) {
  std::vector<uint8_t> bytes(static_cast<size_t>(FramesPerBlock) * BytesPerFrame);
  for (size_t i = 0; i < bytes.size(); i += 2) {
    seed = seed * 1664525u + 1013904223u;
    const auto sample = static_cast<uint16_t>(seed >> 16);
    bytes[i] = static_cast<uint8_t>(sample & 0xFFu);
    bytes[i + 1] = static_cast<uint8_t>(sample >> 8);
  }
  return bytes;
}

// A recorded block as a clip of level 128 plays it on a track and master of unity volume:
// each sample times 128 div 768.
std::vector<uint8_t> AsPlayed(const std::vector<uint8_t>& block) {
  std::vector<uint8_t> out(block.size());
  for (size_t i = 0; i < block.size(); i += 2) {
    int16_t s = 0;
    std::memcpy(&s, &block[i], 2);
    const auto played = static_cast<int16_t>(int32_t{s} * 128 / FullScaleAmp);
    std::memcpy(&out[i], &played, 2);
  }
  return out;
}

bool Silent(const std::vector<uint8_t>& block) {
  return std::all_of(block.begin(), block.end(), [](uint8_t b) { return b == 0; });
}
// The numbered takes' own, beside these.
using ::AsPlayed;
using ::Silent;

TEST(WaveRecording, PlaysBackFrameForFrameAcrossClips) {
  struct {
    int32_t Blocks;
    std::vector<int32_t> ClipFrames;
  } const cases[] = {
      {300, {30000}},
      {1400, {131100, 8900}},  // the first clip passes 131072 frames after 1311 blocks
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Blocks);
    TAudioSettingsScope settings;  // 10000 Hz: 100 frames a block
    TFakeClock clock;
    TOfflineWave offline;
    TMusic music(true);
    TTracks& tracks = *music.Tracks;
    tracks.SetPart(0, -1, "Song");
    TTrack& wave = *tracks.GetTrack(0);
    wave.Kind = tkWave;
    wave.RecordArmed = true;
    {
      const auto lock = music.Lock();
      music.Record();
    }
    std::vector<std::vector<uint8_t>> recorded;
    uint32_t seed = 7;
    for (int32_t b = 0; b < c.Blocks; ++b) {
      ASSERT_EQ(offline.CompleteOutput(1).size(), 1u);
      recorded.push_back(NoiseBlock(seed));
      ASSERT_TRUE(offline.DeliverInput(recorded.back()));
    }
    {
      const auto lock = music.Lock();
      music.Stop();
      std::vector<int32_t> frames;
      for (int32_t i = 0; i < wave.EventCount(); ++i)
        if (wave.GetEvent(i)->EventType == evWave) frames.push_back(wave.GetEvent(i)->Clip->Frames);
      EXPECT_EQ(frames, c.ClipFrames);
      music.Play();
    }
    const auto played = offline.CompleteOutput(static_cast<size_t>(c.Blocks) + 20);
    ASSERT_EQ(played.size(), static_cast<size_t>(c.Blocks) + 20);
    // The blocks queued before playing are silent; then every recorded block comes back
    // in turn, and nothing after the last.
    const auto first = std::find_if(played.begin(), played.end(), [](const auto& b) { return !Silent(b); });
    ASSERT_EQ(first - played.begin(), BufferCount);
    for (int32_t b = 0; b < c.Blocks; ++b)
      ASSERT_EQ(first[b], AsPlayed(recorded[static_cast<size_t>(b)])) << "block " << b;
    for (auto rest = first + c.Blocks; rest != played.end(); ++rest) EXPECT_TRUE(Silent(*rest));
    const auto lock = music.Lock();
    EXPECT_EQ(music.State(), msStopped);  // the song ended by itself
  }
}

// The frames of a track's clips one after the other, as bytes.
std::vector<uint8_t> ClipBytesOf(const TTrack& track) {
  std::vector<uint8_t> bytes;
  for (const TMusicEvent& e : track.Events())
    if (e.EventType == evWave && e.Clip && e.Clip->Data) {
      const auto* data = reinterpret_cast<const uint8_t*>(e.Clip->Data.get());
      bytes.insert(bytes.end(), data, data + static_cast<size_t>(e.Clip->Frames) * BytesPerFrame);
    }
  return bytes;
}

// Saving holds the engine mutex for moments: the wave data goes to the file outside it,
// while the take goes on appending to the clip being saved.
TEST(WaveRecording, SavesWhileATakeRecordsLoseNothing) {
  constexpr int32_t Blocks = 1400;  // two clips: the first passes 131072 frames
  TAudioSettingsScope settings;     // 10000 Hz: 100 frames a block
  TFakeClock clock;
  TTempDir dir;
  TOfflineWave offline;
  TMusic music(true);
  TTracks& tracks = *music.Tracks;
  std::vector<uint8_t> large;  // the body of a minute of wave on another track
  {
    const auto lock = music.Lock();
    tracks.SetPart(0, -1, "Song");
    TTrack& take = *tracks.GetTrack(0);
    take.Kind = tkWave;
    take.RecordArmed = true;
    TTrack& held = *tracks.GetTrack(tracks.Add(0));
    held.Kind = tkWave;
    uint32_t seed = 3;
    for (int32_t clip = 0; clip < 5; ++clip) {
      std::vector<uint8_t> frames;
      for (int32_t b = 0; b < 1200; ++b) {
        const std::vector<uint8_t> block = NoiseBlock(seed);
        frames.insert(frames.end(), block.begin(), block.end());
      }
      auto wave = std::make_unique<TWaveClip>();
      wave->Rate = SampleRate;
      wave->Frames = 120000;
      wave->Data = CopyClipData(frames.data(), wave->Frames);
      held.AddEvent(evWave, clip + 1, 0, 128, clip * 12000, 12000, std::move(wave));
    }
    large = BodyOf(held);
    music.Record();
  }
  std::vector<uint8_t> input;
  uint32_t seed = 7;
  for (int32_t b = 0; b < Blocks; ++b) {
    const std::vector<uint8_t> block = NoiseBlock(seed);
    input.insert(input.end(), block.begin(), block.end());
  }

  // Each file is checked as a music with no devices: it saves to the same bytes again,
  // holds the other track whole and of the take a run of whole blocks from its start.
  // While the test moves no block (Still), a save writes the body of that moment.
  std::atomic<bool> still{false};
  std::atomic<int32_t> saves{0};
  std::jthread saver([&](const std::stop_token& stop) {
    for (int32_t n = 0; !stop.stop_requested(); ++n) {
      if (still) {
        music.Save(dir.File("Still.Music"));
        const std::vector<uint8_t> now = [&] {
          const auto lock = music.Lock();
          return music.SaveToBytes();
        }();
        EXPECT_TRUE(dir.Read("Still.Music") == now) << n;
        still = false;
        continue;
      }
      const std::string file = "Take" + std::to_string(n % 2) + ".Music";
      music.Save(dir.File(file));
      const std::vector<uint8_t> bytes = dir.Read(file);
      TMusic loaded;
      loaded.LoadFromBytes(bytes);
      EXPECT_TRUE(loaded.SaveToBytes() == bytes) << n;
      if (loaded.Tracks->Count() == 2) {
        EXPECT_TRUE(BodyOf(*loaded.Tracks->GetTrack(1)) == large) << n;
        const std::vector<uint8_t> taken = ClipBytesOf(*loaded.Tracks->GetTrack(0));
        EXPECT_EQ(taken.size() % (static_cast<size_t>(FramesPerBlock) * BytesPerFrame), 0u) << n;
        EXPECT_TRUE(taken.size() <= input.size() && std::equal(taken.begin(), taken.end(), input.begin())) << n;
      } else {
        ADD_FAILURE() << n << ": " << loaded.Tracks->Count() << " tracks";
      }
      ++saves;
    }
  });
  const auto await = [](const auto& until) {
    for (int32_t ms = 0; ms < 60000 && !until(); ++ms) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  const size_t blockBytes = static_cast<size_t>(FramesPerBlock) * BytesPerFrame;
  for (int32_t b = 0; b < Blocks; ++b) {
    ASSERT_EQ(offline.CompleteOutput(1).size(), 1u) << b;
    const auto at = input.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(b) * blockBytes);
    ASSERT_TRUE(offline.DeliverInput(std::vector<uint8_t>(at, at + static_cast<ptrdiff_t>(blockBytes)))) << b;
    // Saves start at many moments of the take.
    if (b % 100 == 50) {
      const int32_t before = saves;
      await([&] { return saves > before; });
    }
    if (b % 350 == 200) {
      still = true;
      await([&] { return !still; });
    }
  }
  saver.request_stop();
  saver.join();
  EXPECT_GE(saves, Blocks / 100);
  const auto lock = music.Lock();
  music.Stop();
  const TTrack& take = *tracks.GetTrack(0);
  std::vector<int32_t> frames;
  for (const TMusicEvent& e : take.Events())
    if (e.EventType == evWave) frames.push_back(e.Clip->Frames);
  EXPECT_EQ(frames, (std::vector<int32_t>{131100, 8900}));
  EXPECT_TRUE(ClipBytesOf(take) == input);
  EXPECT_EQ(BodyOf(*tracks.GetTrack(1)), large);
}

TEST_F(Takes, ASecondWaveTakeRecordsAClipOfItsOwn) {
  Track.Kind = tkWave;
  RecordWaveTake(5);
  RecordWaveTake(3);
  ASSERT_EQ(Track.EventCount(), 2);
  EXPECT_EQ(Track.GetEvent(0)->Clip->Frames, 500);
  EXPECT_EQ(Track.GetEvent(0)->Length, 50);
  EXPECT_EQ(Track.GetEvent(1)->Clip->Frames, 300);
  EXPECT_EQ(Track.GetEvent(1)->Length, 30);
}

TEST_F(Takes, AClipWhoseLengthFallsShortStillPlaysOut) {
  // Recorded before: the length stops one block before the clip's last frames.
  std::vector<int16_t> frames(1000, 3000);
  auto clip = std::make_unique<TWaveClip>();
  clip->Rate = 10000;
  clip->Frames = 500;
  clip->Data = CopyClipData(frames.data(), 500);
  Track.Kind = tkWave;
  Track.AddEvent(evWave, 1, 0, 128, 10, 40, std::move(clip));
  Music.Play();
  int32_t sounding = 0;
  for (int32_t i = 0; i < 10; ++i) {
    Pump();
    if (Track.Player.VoiceCount > 0 && Track.Player.MixBuffer[0][0] != 0) ++sounding;
  }
  EXPECT_EQ(Music.State(), msStopped);
  EXPECT_EQ(sounding, 5);
}

TEST_F(Takes, ANoteHeldWhenTheTakeEndsPlaysUpToThatMoment) {
  // A voice lasts until it is released.
  LoopTheSine();
  enum TEnd { Stop, PauseThenStop, PlayAgain };
  for (TEnd end : {Stop, PauseThenStop, PlayAgain}) {
    SCOPED_TRACE(end);
    Music.Stop();
    Track.ClearEvents();
    Music.Record();
    Pump(10);
    Tracks.KeyEvent(evNoteOn, 9, 9, 5, 100);  // 69, held to the end
    Pump(20);
    Tracks.KeyEvent(evNoteOn, 11, 11, 5, 100);  // 71, released at 600
    Pump(30);
    Tracks.KeyEvent(evNoteOff, 11, 11, 5, -1);
    Pump(40);
    switch (end) {
      case Stop: Music.Stop(); break;
      case PauseThenStop:
        Music.Pause();
        Pump(5);
        Music.Stop();
        break;
      case PlayAgain: Music.Play(); break;
    }
    // After the pedal the take began with.
    ASSERT_EQ(Track.EventCount(), 5);
    const TMusicEvent& held = *Track.GetEvent(1);
    const TMusicEvent& off = *Track.GetEvent(4);
    EXPECT_EQ(held.Param, 69);
    EXPECT_EQ(held.Time, 100);
    EXPECT_EQ(held.Length, 899);
    EXPECT_EQ(off.EventType, evNoteOff);
    EXPECT_EQ(off.Id, held.Id);
    EXPECT_EQ(off.Param, 69);
    EXPECT_EQ(off.Time, 1000);
    EXPECT_EQ(Track.GetEvent(2)->Length, 299);

    Music.Stop();
    Music.Play();
    const auto starts = NoteStarts(Track, 98);  // to 980
    EXPECT_EQ(starts, (std::vector<std::pair<int32_t, int32_t>>{{100, 69}, {300, 71}}));
    const auto heldVoice = [this]() -> const TVoice* {
      for (int32_t v = 0; v < Track.Player.VoiceCount; ++v)
        if (Track.Player.Voices[static_cast<size_t>(v)].Note == 69) return &Track.Player.Voices[static_cast<size_t>(v)];
      return nullptr;
    };
    ASSERT_NE(heldVoice(), nullptr);
    EXPECT_FALSE(heldVoice()->Released);
    Pump(2);
    ASSERT_NE(heldVoice(), nullptr);
    EXPECT_TRUE(heldVoice()->Released);
  }
}

TEST_F(Takes, RecordedAccompanimentPlaysBackUntilTheStop) {
  Track.Kind = tkRhythm;
  TRhythmPart& mainA = AddPart(10, pkQueued, 1);
  mainA.UseRange = 1;
  mainA.EndTime = 1000;
  TTrack& bass = AddTrack(10);
  const int32_t notes[] = {36, 38, 40, 43};
  for (int32_t n = 0; n < 4; ++n) bass.AddEvent(evNoteOn, n + 1, notes[n], 100, 250 * n, 100);
  const int32_t onC = (1 << 0) | (1 << 4) | (1 << 7);
  const int32_t onE = (1 << 4) | (1 << 8) | (1 << 11);

  Music.Record();
  auto heard = NoteStarts(bass, 20);
  Tracks.RhythmEvent(evQueuePart, mainA.Id);
  Tracks.RhythmChord(onC);
  const auto more = NoteStarts(bass, 230);
  heard.insert(heard.end(), more.begin(), more.end());
  ASSERT_EQ(Tracks.Position, 2500);
  Tracks.RhythmChord(onE);
  const auto rest = NoteStarts(bass, 170);
  heard.insert(heard.end(), rest.begin(), rest.end());
  ASSERT_EQ(Tracks.Position, 4200);
  Music.Stop();
  EXPECT_EQ(Tracks.SongLength(-1), 4200);

  Music.Play();
  const auto played = NoteStarts(bass, 1000);
  EXPECT_EQ(Music.State(), msStopped);
  EXPECT_EQ(Tracks.Position, 4200);
  // A control recorded at a position is heard from the next tick while recording, and at
  // that position on playback: every note comes one block earlier.
  ASSERT_EQ(heard.size(), 16u);
  // A pass ends at the tick its range does, and the next one sounds from the tick after.
  EXPECT_EQ(heard[8], (std::pair<int32_t, int32_t>{2220, 36}));
  EXPECT_EQ(heard[11], (std::pair<int32_t, int32_t>{2960, 47}));  // G under the chord on E
  for (auto& [position, note] : heard) position -= 10;
  EXPECT_EQ(played, heard);
}

// What the track's operations delete leaves the take: the clip that grows, a note still
// held and the last control recorded. The take goes on with events of its own, and its
// end touches none of those deleted.
TEST_F(Takes, EventsDeletedDuringATakeLeaveNothingOfThemOpen) {
  TTrack& wave = AddTrack(0, tkWave);
  wave.RecordArmed = true;
  TTrack& rhythm = AddTrack(0, tkRhythm);
  rhythm.RecordArmed = true;
  const std::vector<int16_t> block(static_cast<size_t>(FramesPerBlock) * 2, 1000);
  const auto input = [&](int32_t blocks) {
    for (int32_t b = 0; b < blocks; ++b) {
      Pump();
      Tracks.RecordInput(evWave, block.data(), FramesPerBlock, 128);
    }
  };
  Music.Record();
  input(3);  // a clip from 10
  Tracks.KeyEvent(evNoteOn, 9, 9, 5, 100);
  Tracks.RhythmEvent(evQueuePart, -2);
  ASSERT_EQ(wave.EventCount(), 1);
  ASSERT_EQ(Track.EventCount(), 2);  // the pedal the take began with, the note
  ASSERT_EQ(rhythm.EventCount(), 1);
  wave.DeleteEvent(0);
  Track.DeleteEvent(1);
  rhythm.ClearEvents();

  input(2);                                   // a new clip from 40
  Tracks.KeyEvent(evNoteOff, 9, 9, 5, -1);    // its note-on is gone: nothing is stored
  Tracks.KeyEvent(evNoteOn, 11, 11, 5, 100);  // held until the take ends
  Pump(5);
  Music.Stop();
  ASSERT_EQ(wave.EventCount(), 1);
  EXPECT_EQ(wave.GetEvent(0)->Time, 40);
  EXPECT_EQ(wave.GetEvent(0)->Clip->Frames, 2 * FramesPerBlock);
  ASSERT_EQ(Track.EventCount(), 3);
  EXPECT_EQ(Track.GetEvent(1)->EventType, evNoteOn);
  EXPECT_EQ(Track.GetEvent(1)->Param, 71);
  EXPECT_EQ(Track.GetEvent(1)->Length, MinNoteLength);
  EXPECT_EQ(Track.GetEvent(2)->EventType, evNoteOff);
  EXPECT_EQ(Track.GetEvent(2)->Time, 100);
  EXPECT_EQ(rhythm.EventCount(), 0);
}

TEST_F(Takes, DeletingAnEventKeepsTheCursorOnTheNextOne) {
  struct {
    const char* Name;
    int32_t Index;
    std::vector<int32_t> Played;  // notes started after the deletion
  } const cases[] = {
      {"before the cursor", 0, {62, 63, 64}},
      {"the pending event", 2, {63, 64}},
      {"after the cursor", 4, {62, 63}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Music.Stop();
    Track.ClearEvents();
    for (int32_t n = 0; n < 5; ++n) Track.AddEvent(evNoteOn, n + 1, 60 + n, 100, 100 * n, 50);
    Music.Play();
    Pump(15);  // 150: the notes at 0 and 100 have started, the one at 200 is pending
    Track.DeleteEvent(c.Index);
    std::vector<int32_t> notes;
    for (const auto& [position, note] : NoteStarts(Track, 40)) notes.push_back(note);
    EXPECT_EQ(notes, c.Played);
  }
}

TEST_F(Takes, AClipEnteredInsideSoundsFromTheFrameOfThatSongPosition) {
  enum THow { SeekThenPlay, SeekWhilePlaying };
  struct {
    int32_t RecordTempo;
    int32_t PlayTempo;
    int32_t Seek;
    bool Inside;  // the clip still sounds there
  } const cases[] = {
      {100, 100, 1500, true}, {200, 200, 1500, true}, {33, 33, 600, true}, {250, 250, 2500, true},
      {500, 500, 4000, true},
      {100, 200, 1500, true},  // the clip plays at its own speed, the song at twice its own
      {200, 100, 1500, true},
      {100, 100, 4000, false},  // past the clip's end
      // Tempos whose block moves the song by a fraction of a ms, sought so that the block
      // after the seek falls on a step of the tempo from the song's start.
      {115, 115, 1507, true}, {58, 58, 604, true}, {115, 100, 1500, true}, {100, 115, 1507, true},
  };
  for (const auto& c : cases)
    for (THow how : {SeekThenPlay, SeekWhilePlaying}) {
      SCOPED_TRACE(testing::Message() << c.RecordTempo << " " << c.PlayTempo << " " << c.Seek << " " << how);
      Music.Tempo = c.RecordTempo;
      const std::map<int32_t, int32_t> recordedAt = RecordNumberedTake(300);
      // A later event keeps the song going past the clip.
      Track.AddEvent(evKeyShift, 0, 0, 0, 20000, 0);
      Music.Tempo = c.PlayTempo;
      // The block heard at that moment when the song plays through from its start: one
      // block after the seek moves the song by tempo / 10 ms.
      const int32_t heardAt = c.Seek + c.PlayTempo / 10;
      Music.Play();
      while (Tracks.Position < heardAt) Pump();
      ASSERT_EQ(Tracks.Position, heardAt);
      const TBlock through(Block.begin(), Block.begin() + FramesPerBlock);
      if (c.RecordTempo == c.PlayTempo) {
        // At the tempo of the take, the block recorded at that song position.
        const auto recorded = recordedAt.find(heardAt);
        if (recorded == recordedAt.end())
          EXPECT_TRUE(Silent(through));
        else
          EXPECT_EQ(through, PlayedBlock(recorded->second));
      }
      Music.Stop();
      if (how == SeekThenPlay) {
        Tracks.Seek(c.Seek);
        Music.Play();
      } else {
        Music.Play();
        Pump(5);
        Tracks.Seek(c.Seek);
      }
      const TBlock entered = Heard();
      EXPECT_EQ(Tracks.Position, heardAt);
      ASSERT_EQ(Track.Player.VoiceCount, c.Inside ? 1 : 0);
      // The take's clip starts at its first tick. Playing through, a clip starts from its
      // first frame in the step in which it comes due; where that step begins after the
      // clip (its time lies off the steps of the playing tempo), the clip runs that much
      // later than a clip entered inside, which sounds from the frame of the moment.
      // At a tempo whose block moves the song by a fraction of a ms the steps' positions
      // are whole ms, short of the song's time by that fraction.
      const int32_t clipTime = c.RecordTempo / 10;
      if (c.PlayTempo % 10 == 0 && clipTime % (c.PlayTempo / 10) == 0) {
        EXPECT_EQ(entered, through);
      }
      if (c.Inside) {
        // The frame of the song time inside the clip: a block of frames lasts
        // tempo / 10 ms of song.
        const int64_t first = int64_t{heardAt - clipTime} * FramesPerBlock * 10 / c.PlayTempo;
        EXPECT_EQ(Track.Player.Voices[0].Position / PitchOne, first + FramesPerBlock);
      }
    }
}

// Playing through, a clip sounds from its first frame in the step in which it comes due,
// wherever its time lies between two steps: nothing of it is lost.
TEST_F(Takes, AClipThatComesDueSoundsFromItsFirstFrame) {
  for (const int32_t time : {0, 5, 10, 1503}) {
    SCOPED_TRACE(time);
    Music.Stop();
    Track.ClearEvents();
    Track.Kind = tkWave;
    AddNumberedClip(Track, time, 20);
    Music.Play();
    std::vector<TBlock> heard;
    for (int32_t i = 0; i < 200; ++i) heard.push_back(Heard());
    ExpectWholeTake(heard, 20);
  }
}

// A track that sits out steps (muted, or silenced by another's solo) enters its clip
// inside when it plays again: one that came due meanwhile, or one that it cut.
TEST_F(Takes, AClipThatCameDueWhileMutedIsEnteredInside) {
  TTrack& other = AddTrack(0);
  for (const int32_t from : {0, 50}) {
    for (const bool solo : {false, true}) {
      SCOPED_TRACE(testing::Message() << from << " " << solo);
      Track.Mute = false;
      other.Solo = false;
      RecordNumberedTake(300);
      Track.AddEvent(evKeyShift, 0, 0, 0, 20000, 0);  // the song goes on
      Music.Play();
      Pump(from);
      (solo ? other.Solo : Track.Mute) = true;
      Pump(100 - from);
      EXPECT_TRUE(Silent(Heard()));
      (solo ? other.Solo : Track.Mute) = false;
      // The take's block 0 was recorded at the first tick, 10 ms: at 1020 ms, block 101.
      for (int32_t b = 101; b < 300; ++b) ASSERT_EQ(Heard(), PlayedBlock(b)) << "block " << b;
    }
  }
}

// A pass of a part begins at the tick in which the part loops or is taken, and its first
// step comes one tick later: what lies at the pass's start still comes due in that step.
TEST_F(Takes, AClipAtTheStartOfAPassSoundsFromItsFirstFrameOnEveryPass) {
  struct {
    const char* What;
    TLoop How;
    int32_t ClipAt;  // in the ranged loop
    int32_t First;   // the clip block each pass begins with
  } const cases[] = {
      {"a looping song part", lpSong, 0, 0},
      {"a looping queued part", lpQueued, 0, 0},
      {"the next part of a queue, then its loops", lpChain, 0, 0},
      {"a ranged loop, the clip at the range's start", lpRanged, RangeStart, 0},
      // Passed over by the range's start: entered at the frame of the moment, 20 ms
      // inside (10 ms in the first pass, which plays in the tick the part is taken).
      {"a ranged loop, the clip before the range's start", lpRanged, RangeStart - 10, 2},
  };
  for (const auto& c : cases)
    for (const int32_t tempo : {100, 115, 58}) {
      // Entered inside, a clip starts off the block's frames at tempos 115 and 58.
      if (c.First != 0 && tempo != 100) continue;
      SCOPED_TRACE(testing::Message() << c.What << ", tempo " << tempo);
      TRhythmPart* queued = BuildLoop(c.How, c.ClipAt);
      Music.Tempo = tempo;
      Music.Play();
      if (queued) Tracks.QueuePart(0, queued);
      const std::vector<int32_t> starts = PassStarts(60, c.How == lpRanged ? 8 : 5);
      ASSERT_GE(starts.size(), 4u);
      std::vector<int32_t> expected(starts.size(), c.First);
      if (c.First != 0) expected[0] = 1;
      EXPECT_EQ(starts, expected);
    }
}

// A punch recorded over a take ends before it: the song still ends with the take, which
// is heard and exported to its last block.
TEST_F(Takes, APunchInIsHeardAndExportedWithTheTakeUnderIt) {
  TOfflineWave offline;
  TFakeClock clock;
  TTempDir dir;
  RecordNumberedTake(200);  // from 10 to 2010
  // A silent punch from 1000: the take is heard alone through it.
  Tracks.Seek(1000);
  RecordWaveTake(50, 0);
  ASSERT_EQ(Track.EventCount(), 2);
  EXPECT_EQ(Track.GetEvent(1)->Time + Track.GetEvent(1)->Length, 1510);
  EXPECT_EQ(Tracks.SongLength(-1), 2010);

  Music.Play();
  std::vector<TBlock> heard;
  while (Music.State() == msPlaying && heard.size() < 1000) heard.push_back(Heard());
  ExpectWholeTake(heard, 200);
  EXPECT_EQ(Tracks.Position, 2010);

  const TWaveExportResult result = ExportWave(Music, dir.File("Punch.wav"), nullptr);
  const std::vector<uint8_t> file = dir.Read(PathName(result.FileName, psNative));
  ASSERT_EQ(file.size(), WaveHeaderSize + result.DataBytes);
  std::vector<TBlock> exported;
  const size_t blockBytes = static_cast<size_t>(FramesPerBlock) * BytesPerFrame;
  for (size_t at = WaveHeaderSize; at + blockBytes <= file.size(); at += blockBytes) {
    TBlock block(static_cast<size_t>(FramesPerBlock));
    std::memcpy(block.data(), &file[at], blockBytes);
    exported.push_back(block);
  }
  Music.CloseDevices();
  ExpectWholeTake(exported, 200);
}

// Pause and Pause again: the take sounds on from the frame of the position, which the
// pause held, also where a seek moved it meanwhile.
TEST_F(Takes, AResumedTakeSoundsOnFromThePosition) {
  struct {
    int32_t Tempo;
    int32_t Seek;  // in the pause; -1: none
    int32_t Next;  // the block heard after the resume
  } const cases[] = {{100, -1, 100}, {115, -1, 100}, {100, 2000, 200}, {100, 500, 50}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Tempo << " " << c.Seek);
    Music.Tempo = c.Tempo;
    RecordNumberedTake(300);
    Music.Play();
    std::vector<TBlock> heard;
    for (int32_t i = 0; i < 100; ++i) heard.push_back(Heard());
    Music.Pause();
    for (int32_t i = 0; i < 20; ++i) EXPECT_TRUE(Silent(Heard()));
    if (c.Seek >= 0) Tracks.Seek(c.Seek);
    Music.Pause();
    ASSERT_EQ(Music.State(), msPlaying);
    for (int32_t b = c.Next; b < 300; ++b) ASSERT_EQ(Heard(), PlayedBlock(b)) << "block " << b;
    while (Music.State() == msPlaying && heard.size() < 1000) EXPECT_TRUE(Silent(Heard()));
  }
}

// A tempo change while a take plays moves the song faster, not the take: it sounds on
// frame for frame until the song, which ends with the take's song time, ends.
TEST_F(Takes, ATempoChangeLeavesTheTakeSoundingOn) {
  RecordNumberedTake(300);  // from 10 to 3010
  Music.Play();
  Pump(100);
  Music.Tempo = 200;
  int32_t b = 100;
  while (Music.State() == msPlaying && b < 300) ASSERT_EQ(Heard(), PlayedBlock(b++)) << "block " << b - 1;
  EXPECT_GE(Tracks.Position, 3010);
  EXPECT_EQ(b, 201);  // 1000 + 101 blocks of 20 ms
  EXPECT_TRUE(Silent(Heard()));
}

// A pause cuts the notes that sound; after it the next note-on sounds, on time.
TEST_F(Takes, AfterAResumeTheNotesGoOnWithTheNextNoteOn) {
  LoopTheSine();
  Track.AddEvent(evNoteOn, 1, 60, 100, 0, 2000);
  Track.AddEvent(evNoteOn, 2, 62, 100, 1500, 500);
  Music.Play();
  Pump(100);
  ASSERT_EQ(VoiceNotes(Track.Player), (std::vector<int32_t>{60}));
  Music.Pause();
  Pump(20);
  Music.Pause();
  EXPECT_EQ(NoteStarts(Track, 60), (std::vector<std::pair<int32_t, int32_t>>{{1500, 62}}));
}

// A take begun where the track's own events have set the pedal records the pedal that
// its notes sound with, and plays back as it was heard.
TEST_F(Takes, AnOverdubRecordsThePedalItsNotesSoundWith) {
  LoopTheSine();
  Track.SustainMode = -1;
  Track.AddEvent(evPedalUp, 5, PedalKey, -1, 100, -1);
  Track.AddEvent(evKeyShift, 6, 0, 0, 20000, 0);  // the song goes on
  Tracks.KeyEvent(evPedalDown, 0, -1, 0, -1);
  ASSERT_EQ(Track.Pedal, 1);
  Tracks.Seek(1000);
  Music.Record();
  Pump(5);
  const auto noteOn = [this] { Tracks.KeyEvent(evNoteOn, 9, 9, 5, 100); };
  const auto noteOff = [this] { Tracks.KeyEvent(evNoteOff, 9, 9, 5, -1); };
  const int32_t live = SoundingBlocks(10, noteOn, noteOff);
  Music.Stop();
  std::vector<std::pair<int32_t, int32_t>> pedals;
  for (const TMusicEvent& e : Track.Events())
    if (e.EventType == evPedalUp || e.EventType == evPedalDown) pedals.emplace_back(e.EventType, e.Time);
  // With the take's first note, at 1050.
  EXPECT_EQ(pedals, (std::vector<std::pair<int32_t, int32_t>>{{evPedalUp, 100}, {evPedalUp, 1050}}));
  Tracks.Seek(1000);
  Music.Play();
  while (Track.Player.VoiceCount == 0 && Tracks.Position < 2000) Pump();
  // Played with the pedal up, the note is damped soon after its release; a recorded note
  // is 1 ms shorter than held, which may end it a block early.
  EXPECT_LT(live, 40);
  EXPECT_NEAR(SoundingBlocks(0, nullptr, nullptr) + 1, live, 1);
}

// Whatever a take adds after a save is still to be saved: its frames, its events and
// what its end closes.
TEST_F(Takes, WhatATakeAddsAfterASaveMarksTheMusic) {
  TTempDir dir;
  TTrack& wave = AddTrack(0, tkWave);
  wave.RecordArmed = true;
  TTrack& rhythm = AddTrack(0, tkRhythm);
  rhythm.RecordArmed = true;
  const std::vector<int16_t> block(static_cast<size_t>(FramesPerBlock) * 2, 1000);
  const auto input = [&] {
    Pump();
    Tracks.RecordInput(evWave, block.data(), FramesPerBlock, 128);
  };
  enum TAfter { Frames, ANote, HeldNoteClosed, ControlLengthened };
  for (TAfter after : {Frames, ANote, HeldNoteClosed, ControlLengthened}) {
    SCOPED_TRACE(after);
    Music.Stop();
    for (TTrack* t : {&Track, &wave, &rhythm}) t->ClearEvents();
    Music.Record();
    for (int32_t b = 0; b < 5; ++b) input();
    if (after == HeldNoteClosed) Tracks.KeyEvent(evNoteOn, 9, 9, 5, 100);
    if (after == ControlLengthened) Tracks.RhythmEvent(evQueuePart, -2);
    Music.Save(dir.File("Take.Music"));
    ASSERT_FALSE(Music.Modified);
    switch (after) {
      case Frames: input(); break;
      case ANote: Tracks.KeyEvent(evNoteOn, 11, 11, 5, 100); break;
      case HeldNoteClosed:
      case ControlLengthened: Pump(30); break;
    }
    if (after == HeldNoteClosed || after == ControlLengthened) {
      EXPECT_FALSE(Music.Modified);
    }
    Music.Stop();
    EXPECT_TRUE(Music.Modified);
  }
}

TEST_F(Takes, EveryBlockOfATakeComesBackToTheLastAtItsTempo) {
  struct {
    uint16_t Rate;
    int32_t Tempo;
    int32_t Blocks;
  } const cases[] = {
      {10000, 100, 300}, {10000, 200, 300}, {10000, 33, 300}, {10000, 250, 300},
      // A block holds 110 frames, not 110.25: each lasts the block's song time all the same.
      {11025, 100, 1190}, {11025, 115, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Rate << " " << c.Tempo);
    TAudioSettingsScope rate(c.Rate);
    Music.Tempo = c.Tempo;
    RecordNumberedTake(c.Blocks);
    Music.Play();
    std::vector<TBlock> heard;
    while (Music.State() == msPlaying && heard.size() < 2000) heard.push_back(Heard());
    const size_t first = ExpectWholeTake(heard, c.Blocks);
    // The song ends in the tick after the last block, at any tempo and rate.
    EXPECT_EQ(heard.size() - first, static_cast<size_t>(c.Blocks) + 1);
    // Rounded up: a block lasts Tempo / 10 ms of song.
    EXPECT_EQ(Track.GetEvent(0)->Length, (c.Blocks * c.Tempo + 9) / 10);
    EXPECT_TRUE(Silent(Heard()));
  }
}

// A take recorded at tempo 115 beside notes. Played at 115, each note starts in the block
// that sounds the clip's block recorded with it; played at 100 too, the clip is heard
// whole, at its own speed, and its first block with the first note.
TEST_F(Takes, ATakeLinesUpWithTheNotesRecordedWithIt) {
  TTrack& keys = AddTrack(0);
  keys.RecordArmed = true;
  constexpr int32_t Blocks = 200;
  constexpr int32_t Every = 23;  // a note with every 23rd block, 5 blocks long
  Music.Tempo = 115;
  Track.Kind = tkWave;
  std::vector<int32_t> noted;  // the blocks recorded with a note
  TBlock block(static_cast<size_t>(FramesPerBlock));
  Music.Record();
  for (int32_t b = 0; b < Blocks; ++b) {
    Pump();
    for (int32_t f = 0; f < FramesPerBlock; ++f) block[static_cast<size_t>(f)] = NumberedFrame(b, f);
    Tracks.RecordInput(evWave, block.data(), FramesPerBlock, 128);
    const int32_t key = b / Every;
    if (b % Every == 0) {
      Tracks.KeyEvent(evNoteOn, key, key, 5, 100);
      noted.push_back(b);
    }
    if (b % Every == 5) Tracks.KeyEvent(evNoteOff, key, key, 5, -1);
  }
  Music.Stop();
  for (const int32_t tempo : {115, 100}) {
    SCOPED_TRACE(tempo);
    Music.Tempo = tempo;
    // The clip alone, the notes' track muted.
    keys.Mute = true;
    Music.Play();
    std::vector<TBlock> heard;
    while (Music.State() == msPlaying && heard.size() < 1000) heard.push_back(Heard());
    ExpectWholeTake(heard, Blocks);
    Music.Stop();
    // With the notes: the clip's block that sounds in the block in which each note starts.
    keys.Mute = false;
    Music.Play();
    std::vector<int32_t> withNotes;
    for (int32_t voices = 0; Music.State() == msPlaying;) {
      Pump();
      if (keys.Player.VoiceCount > voices)
        withNotes.push_back(Track.Player.VoiceCount == 1
                                ? Track.Player.Voices[0].Position / PitchOne / FramesPerBlock - 1
                                : -1);
      voices = keys.Player.VoiceCount;
    }
    ASSERT_EQ(withNotes.size(), noted.size());
    EXPECT_EQ(withNotes[0], 0);
    if (tempo == 115) {
      EXPECT_EQ(withNotes, noted);
    }
  }
}

// The latest Time + Length over a track's events, counted afresh.
int32_t LatestEnd(const TTrack& track) {
  int32_t end = 0;
  bool any = false;
  for (const TMusicEvent& e : track.Events()) {
    const int32_t eventEnd = e.Time + e.Length;
    end = any ? std::max(end, eventEnd) : eventEnd;
    any = true;
  }
  return end;
}

// A clip being recorded lasts the song time of its frames at the tempo of each block, so
// it grows shorter when the tempo goes down: the song's length follows it there, and the
// song ends with the take's last block.
TEST_F(Takes, TheSongLengthFollowsATakeWhoseTempoIsLowered) {
  Track.Kind = tkWave;
  Track.AddEvent(evKeyShift, 0, 0, 0, 0, 0);
  TBlock block(static_cast<size_t>(FramesPerBlock));
  Music.Tempo = 200;
  Music.Record();
  for (int32_t b = 0; b < 150; ++b) {
    if (b == 100) Music.Tempo = 100;
    Pump();
    for (int32_t f = 0; f < FramesPerBlock; ++f) block[static_cast<size_t>(f)] = NumberedFrame(b, f);
    Tracks.RecordInput(evWave, block.data(), FramesPerBlock, 128);
    ASSERT_EQ(Track.TrackLength(), LatestEnd(Track)) << "block " << b;
  }
  Music.Stop();
  // From 20 ms, 150 blocks of 10 ms at the tempo of the stop.
  EXPECT_EQ(Tracks.SongLength(-1), 1520);
  EXPECT_EQ(Track.TrackLength(), LatestEnd(Track));

  Music.Play();
  std::vector<TBlock> heard;
  while (Music.State() == msPlaying && heard.size() < 1000) heard.push_back(Heard());
  const size_t first = ExpectWholeTake(heard, 150);
  EXPECT_EQ(heard.size() - first, 151u);  // the song ends in the tick after the last block
  EXPECT_EQ(Tracks.Position, 1520);

  // A reload and a deletion count it the same.
  TMusic reloaded;
  LoadBody(*reloaded.Tracks, BodyOf(Tracks));
  EXPECT_EQ(reloaded.Tracks->SongLength(-1), 1520);
  Track.DeleteEvent(0);
  EXPECT_EQ(Tracks.SongLength(-1), 1520);
}

// The pedal a take records stands with its first event, so a take from the song's start
// leaves the silence before its first note for Remove Start Blank to take away, and it
// plays back with the pedal it was heard with. Moving anything marks the music.
TEST_F(Takes, RemoveStartBlankTakesTheSilenceBeforeATake) {
  LoopTheSine();
  Track.SustainMode = -1;
  const auto pedal = [this](int32_t type) { Tracks.KeyEvent(type, 0, -1, 0, -1); };
  struct {
    const char* What;
    int32_t From;      // the take's start
    int32_t Pedal;     // as the take begins
    int32_t Existing;  // a note of the track before the take, or -1
    int32_t Note;      // when the take's note is played
    std::vector<std::pair<int32_t, int32_t>> Moved;  // type and time of every event after
  } const cases[] = {
      {"a take from the start", 0, evPedalDown, -1, 2200,
       {{evPedalDown, 200}, {evNoteOn, 200}, {evNoteOff, 400}}},
      {"a take from the start, the pedal up", 0, evPedalUp, -1, 2200,
       {{evPedalUp, 200}, {evNoteOn, 200}, {evNoteOff, 400}}},
      {"an overdub", 1000, evPedalDown, 3500, 2300,
       {{evPedalDown, 300}, {evNoteOn, 300}, {evNoteOff, 500}, {evNoteOn, 1500}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    Music.Stop();
    Track.ClearEvents();
    if (c.Existing >= 0) Track.AddEvent(evNoteOn, 7, 48, 100, c.Existing, 100);
    pedal(c.Pedal);
    Tracks.Seek(c.From);
    Music.Record();
    while (Tracks.Position < c.Note) Pump();
    const int32_t live = SoundingBlocks(
        20, [this] { Tracks.KeyEvent(evNoteOn, 9, 9, 5, 100); }, [this] { Tracks.KeyEvent(evNoteOff, 9, 9, 5, -1); });
    Music.Stop();
    Music.Modified = false;
    Tracks.RemoveStartBlank();
    EXPECT_TRUE(Music.Modified);
    std::vector<std::pair<int32_t, int32_t>> moved;
    for (const TMusicEvent& e : Track.Events()) moved.emplace_back(e.EventType, e.Time);
    EXPECT_EQ(moved, c.Moved);
    // Played back, the note sounds as long as it did live, with the same pedal.
    pedal(c.Pedal == evPedalDown ? evPedalUp : evPedalDown);
    Music.Play();
    while (Track.Player.VoiceCount == 0 && Tracks.Position < 1000) Pump();
    if (c.Existing < 0) {
      EXPECT_EQ(Tracks.Position, 200);
      EXPECT_NEAR(SoundingBlocks(0, nullptr, nullptr) + 1, live, 1);
    }
  }
  // Nothing before the first whole second: nothing moves, nothing is marked.
  Music.Stop();
  Music.Modified = false;
  Tracks.RemoveStartBlank();
  EXPECT_FALSE(Music.Modified);
}

TEST_F(Takes, NoWaveVoiceSoundsPastTheBlockInWhichTheTransportStops) {
  enum TStop { Stop, Pause, SongEnd };
  struct {
    const char* What;
    TStop How;
    int32_t Tempo;  // of playing a take of tempo 100
    int32_t Seek;
  } const cases[] = {
      {"Stop", Stop, 100, 0},
      {"Pause", Pause, 100, 0},
      {"the song's end, the take played at twice its tempo", SongEnd, 200, 0},
      {"the song's end, after a seek into the clip", SongEnd, 100, 1500},
      {"the song's end at tempo 500, after a seek", SongEnd, 500, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    Music.Tempo = 100;
    RecordNumberedTake(300);
    Music.Tempo = c.Tempo;
    Tracks.Seek(c.Seek);
    Music.Play();
    Pump(10);
    ASSERT_FALSE(Silent(Heard()));
    switch (c.How) {
      case Stop: Music.Stop(); break;
      case Pause: Music.Pause(); break;
      case SongEnd:
        while (Music.State() == msPlaying) Pump();
        break;
    }
    EXPECT_TRUE(Silent(Heard()));
    EXPECT_EQ(Track.Player.VoiceCount, 0);
  }
}

TEST_F(Takes, ATakePlaysBackWithThePedalItBeganWith) {
  // The sine loops, so that a note lasts while its envelope does; released, it is damped
  // while the pedal is up and rings on while it is down.
  LoopTheSine();
  Track.SustainMode = -1;
  const auto pedal = [this](int32_t type) { return [this, type] { Tracks.KeyEvent(type, 0, -1, 0, -1); }; };

  // A take with nothing played on the track leaves it as it was.
  Music.Record();
  Pump(3);
  Music.Stop();
  EXPECT_EQ(Track.EventCount(), 0);

  struct {
    const char* What;
    int32_t Begun;       // the pedal before Record
    int32_t InAPause;    // 0, or the pedal pressed in a pause before the first note
    int32_t Ended;       // the pedal after the first note
    std::vector<std::pair<int32_t, int32_t>> Pedals;  // recorded: type and time
  } const cases[] = {
      // The pedal stands with the first note, at 100 ms.
      {"begun up, ended down", evPedalUp, 0, evPedalDown, {{evPedalUp, 100}, {evPedalDown, 5000}}},
      {"begun down, ended up", evPedalDown, 0, evPedalUp, {{evPedalDown, 100}, {evPedalUp, 5000}}},
      // Nothing was recorded before the pause: the take goes on from there.
      {"pressed in a pause", evPedalUp, evPedalDown, evPedalUp, {{evPedalDown, 100}, {evPedalUp, 5000}}},
  };
  std::vector<int32_t> lengths;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    Music.Stop();
    Track.ClearEvents();
    pedal(c.Begun)();
    Music.Record();
    Pump(5);
    if (c.InAPause) {
      Music.Pause();
      pedal(c.InAPause)();
      Music.Pause();
    }
    Pump(5);
    const int32_t live = SoundingBlocks(
        10, [this] { Tracks.KeyEvent(evNoteOn, 9, 9, 5, 100); }, [this] { Tracks.KeyEvent(evNoteOff, 9, 9, 5, -1); });
    ASSERT_LT(Tracks.Position, 5000);
    while (Tracks.Position < 5000) Pump();
    pedal(c.Ended)();
    Pump(5);
    Music.Stop();

    std::vector<std::pair<int32_t, int32_t>> pedals;
    for (const TMusicEvent& e : Track.Events())
      if (e.EventType == evPedalUp || e.EventType == evPedalDown) {
        pedals.emplace_back(e.EventType, e.Time);
        EXPECT_EQ(e.Param, 32);
        EXPECT_EQ(e.Value, -1);
      }
    EXPECT_EQ(pedals, c.Pedals);
    Music.Play();
    while (Track.Player.VoiceCount == 0 && Tracks.Position < 1000) Pump();
    // A recorded note is 1 ms shorter than held, which may end it a block early.
    EXPECT_NEAR(SoundingBlocks(0, nullptr, nullptr) + 1, live, 1);
    lengths.push_back(live);
  }
  // Played up, the note is damped at once.
  EXPECT_LT(lengths[0] + 20, lengths[1]);
}

}  // namespace
