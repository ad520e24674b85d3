// The engine on the threaded null device while another thread plays on it: run under
// ThreadSanitizer, it shows that every shared access goes through the engine mutex or
// the rings' atomic accesses.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "engine/Music.h"
#include "tests/engine/EngineFixtures.h"
#include "tests/engine/NullDevice.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace std::chrono_literals;

// One engine operation of the playing thread, chosen by its step number.
void Operate(TMusic& music, uint32_t step, TRingBlock& block) {
  TTracks& tracks = *music.Tracks;
  TTrack& track = *tracks.GetTrack(static_cast<int32_t>(step % 4));
  const auto id = static_cast<int32_t>(step % 16);
  switch (step % 10) {
    case 0:
    case 1:
      track.Player.NoteOn(id, id, 4, 300, -1, 0, 0, 128, 0, 0, 0, 0, -1, 1, 0, true);
      break;
    case 2:
      track.Player.NoteOff(id - 1);
      break;
    case 3:
      music.CopyOutputBlock(block);
      music.CopyInputBlock(block);
      break;
    case 4:
      music.Player.Settings.SetVolume(static_cast<int32_t>(step % 300));
      music.Player.Settings.SetPan(static_cast<int32_t>(step % 512) - 256);
      music.ChannelMode = static_cast<int32_t>(step % 3);
      break;
    case 5:
      // A clip that sounds, then goes with its event.
      track.AddEvent(evWave, 1000, 0, 128, 0, -1, std::make_unique<TWaveClip>());
      track.Player.AddVoice(1000, vkWave, 60, 0, PitchOne, -1, 128, 128, 0, false, 0, 0, 0, 1, 1,
                            track.GetEvent(track.EventCount() - 1)->Clip.get(), true);
      if (step % 20 == 5) track.ClearEvents();
      break;
    case 6:
      if (step % 50 == 6) music.Stop();
      break;
    case 7:
      if (tracks.Count() < 8) tracks.Add(0);
      break;
    case 8:
      if (tracks.Count() > 4) tracks.Delete(tracks.Count() - 1);
      break;
    default:
      if (step % 20 == 9)
        music.Play();
      else
        music.Stop();
      break;
  }
}

TEST(MusicStress, NullDeviceAgainstKeysTransportAndBlockCopies) {
  TAudioSettingsScope settings(48000, 3);
  TNullBackendScope backend;
  TMusic music;
  for (int i = 0; i < 3; ++i) music.Tracks->Add(0);
  std::atomic<int32_t> events{0};
  music.OnStateChange = [&](TMusicObject*, TMusicState) { events.fetch_add(1); };
  music.OpenDevices();

  std::atomic<bool> done{false};
  std::atomic<uint32_t> steps{0};
  std::thread player([&] {
    TRingBlock block{};
    for (uint32_t step = 0; !done.load(); ++step) {
      {
        const auto lock = music.Lock();
        Operate(music, step, block);
      }
      steps.store(step);
      std::this_thread::yield();
    }
  });

  EXPECT_TRUE(RunFor(music, 200));
  // Closing and opening again while the other thread goes on.
  music.CloseDevices();
  music.OpenDevices();
  EXPECT_TRUE(RunFor(music, 200));
  // On a busy machine the other thread may have had few turns yet: let it have enough.
  for (int i = 0; i < 6000 && steps.load() <= 100u; ++i) std::this_thread::sleep_for(5ms);
  done.store(true);
  player.join();
  music.CloseDevices();
  EXPECT_GT(steps.load(), 100u);
  EXPECT_GE(events.load(), 1);
}

// On the device that runs in time: the block whose mix fails still goes back, so the
// ring index keeps pace with the blocks finished and the next blocks sound.
TEST(MusicStress, NullDeviceGoesOnAfterAFailedMix) {
  TAudioSettingsScope settings(10000, 6);
  TNullBackendScope backend;
  TFakeClock clock;  // no waits at opening
  TMusic music;
  ::testing::internal::CaptureStderr();
  music.OpenDevices();
  std::atomic<int32_t> ends{0};
  {
    const auto lock = music.Lock();
    PlayAnEndThatFailsOnce(music, ends);
  }
  EXPECT_TRUE(RunFor(music, 30));
  EXPECT_EQ(ends.load(), 1);
  {
    const auto lock = music.Lock();
    EXPECT_EQ(music.OutputIndex(), music.DeviceClock() / 10 % 6);
    music.Tracks->GetTrack(0)->Player.NoteOn(1, 0, 0, 300, -1, 0, 0, 128, 0, 0, 0, 0, 1, 1, 0, false);
  }
  // Once every queued block has been mixed with the key, the one that plays next sounds.
  EXPECT_TRUE(RunFor(music, 100));
  TRingBlock block{};
  {
    const auto lock = music.Lock();
    EXPECT_EQ(music.OutputIndex(), music.DeviceClock() / 10 % 6);
    music.CopyOutputBlock(block);
  }
  music.CloseDevices();
  EXPECT_TRUE(std::any_of(block.begin(), block.begin() + 100, [](TStereoFrame f) { return f != 0; }));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "tarnavelle: an output block could not be mixed; it plays as silence (std::bad_alloc)\n");
}

TEST(MusicStress, SavingWhileRecordingTakesTheBodyAtOneMoment) {
  TAudioSettingsScope settings(48000, 3);
  TNullBackendScope backend;
  TTempDir dir;
  TMusic music;
  music.Tracks->SetPart(0, -1, "Song");
  TTrack& wave = *music.Tracks->GetTrack(music.Tracks->Add(0));
  wave.Kind = tkWave;
  wave.RecordArmed = true;
  music.OpenDevices();
  {
    const auto lock = music.Lock();
    music.Record();
  }
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(RunFor(music, 30));
    music.Save(dir.File("Take.Music"));
  }
  music.CloseDevices();
  TMusic copy;
  EXPECT_EQ(copy.LoadFromBytes(dir.Read("Take.Music")), "");
  ASSERT_EQ(copy.Tracks->Count(), 2);
  const TTrack& taken = *copy.Tracks->GetTrack(1);
  ASSERT_GE(taken.EventCount(), 1);
  EXPECT_EQ(taken.GetEvent(0)->EventType, evWave);
  EXPECT_GT(taken.GetEvent(0)->Clip->Frames, 0);
}

}  // namespace
