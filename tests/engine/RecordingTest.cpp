#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "engine/Instrument.h"
#include "platform/OfflineWave.h"
#include "tests/engine/SequencerFixtures.h"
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

class Takes : public TSequencerTest {
protected:
  TTrack& Track = *Tracks.GetTrack(0);

  void SetUp() override {
    TSequencerTest::SetUp();
    AddPart(0, pkSong);
    Track.RecordArmed = true;
  }

  // One take from the song's start of blocks input blocks, each after a tick.
  void RecordWaveTake(int32_t blocks) {
    std::vector<int16_t> block(static_cast<size_t>(FramesPerBlock) * 2, 1000);
    Music.Record();
    for (int32_t b = 0; b < blocks; ++b) {
      Pump();
      Tracks.RecordInput(evWave, block.data(), FramesPerBlock, 128);
    }
    Music.Stop();
  }

  // The bass notes started at each tick, by song position, while the music plays or records.
  std::vector<std::pair<int32_t, int32_t>> NoteStarts(const TTrack& track, int32_t ticks) {
    std::vector<std::pair<int32_t, int32_t>> starts;
    std::set<int32_t> before;
    for (int32_t v = 0; v < track.Player.VoiceCount; ++v) before.insert(track.Player.Voices[static_cast<size_t>(v)].Id);
    for (int32_t i = 0; i < ticks && Music.State() != msStopped; ++i) {
      Pump();
      std::set<int32_t> now;
      for (int32_t v = 0; v < track.Player.VoiceCount; ++v) {
        const TVoice& voice = track.Player.Voices[static_cast<size_t>(v)];
        now.insert(voice.Id);
        if (!before.contains(voice.Id)) starts.emplace_back(Tracks.Position, voice.Note);
      }
      before = std::move(now);
    }
    return starts;
  }
};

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
  // The sine loops, so that a voice lasts until it is released.
  TInstrumentKey& key = Music.Instruments->GetInstrument(0)->Keys[0];
  key.LoopMode = lmAlways;
  key.LoopEnd = SineWaveFrames;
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
    ASSERT_EQ(Track.EventCount(), 4);
    const TMusicEvent& held = *Track.GetEvent(0);
    const TMusicEvent& off = *Track.GetEvent(3);
    EXPECT_EQ(held.Param, 69);
    EXPECT_EQ(held.Time, 100);
    EXPECT_EQ(held.Length, 899);
    EXPECT_EQ(off.EventType, evNoteOff);
    EXPECT_EQ(off.Id, held.Id);
    EXPECT_EQ(off.Param, 69);
    EXPECT_EQ(off.Time, 1000);
    EXPECT_EQ(Track.GetEvent(1)->Length, 299);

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
  ASSERT_EQ(Track.EventCount(), 1);
  ASSERT_EQ(rhythm.EventCount(), 1);
  wave.DeleteEvent(0);
  Track.DeleteEvent(0);
  rhythm.ClearEvents();

  input(2);                                   // a new clip from 40
  Tracks.KeyEvent(evNoteOff, 9, 9, 5, -1);    // its note-on is gone: nothing is stored
  Tracks.KeyEvent(evNoteOn, 11, 11, 5, 100);  // held until the take ends
  Pump(5);
  Music.Stop();
  ASSERT_EQ(wave.EventCount(), 1);
  EXPECT_EQ(wave.GetEvent(0)->Time, 40);
  EXPECT_EQ(wave.GetEvent(0)->Clip->Frames, 2 * FramesPerBlock);
  ASSERT_EQ(Track.EventCount(), 2);
  EXPECT_EQ(Track.GetEvent(0)->EventType, evNoteOn);
  EXPECT_EQ(Track.GetEvent(0)->Param, 71);
  EXPECT_EQ(Track.GetEvent(0)->Length, MinNoteLength);
  EXPECT_EQ(Track.GetEvent(1)->EventType, evNoteOff);
  EXPECT_EQ(Track.GetEvent(1)->Time, 100);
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

}  // namespace
