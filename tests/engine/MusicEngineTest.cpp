/*
 * Tests TMusic's mixing and its device ring against an offline wave device and a fake clock. The
 * tests cover the per-frame master gain and channel-mode arithmetic, the summing of players into a
 * block, and the open, refill, copy, fail and close sequences. The device tests read the header
 * each queued block used, by pointer, from the offline device's call log and compare it with the
 * ring's own headers in order. At the default settings a ring holds six blocks of 100 frames (400
 * bytes) at 10000 Hz, so ring indices wrap modulo 6.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/Music.h"
#include "platform/OfflineWave.h"
#include "tests/engine/EngineFixtures.h"
#include "tests/support/TestSupport.h"

namespace {

// A held note on the built-in sine of instrument 0.
void Sound(TPlayer& player, int32_t id, int32_t key) {
  player.NoteOn(id, key, 0, 300, -1, 0, 0, 128, 0, 0, 0, 0, 1, 1, 0, false);
}

bool Silent(const std::vector<uint8_t>& block) {
  // True only when every byte of a completed block is zero; an empty block counts as silent.
  return std::all_of(block.begin(), block.end(), [](uint8_t b) { return b == 0; });
}

bool Silent(const TRing& ring) {
  // Checks every frame of every ring block, including frames past the block length in use.
  for (const TRingBlock& block : ring)
    for (TStereoFrame f : block)
      if (f != 0) return false;
  return true;
}

std::vector<const WAVEHDR*> HeadersOf(const TOfflineWave& offline, const std::string& function) {
  std::vector<const WAVEHDR*> headers;
  // Keeps the header pointer of each recorded call to the named function, in call order, so a test
  // can see which ring block each write or add used.
  for (const TWaveCall& call : offline.Calls())
    if (call.Function == function) headers.push_back(call.Header);
  return headers;
}

std::vector<const WAVEHDR*> RingOrder(const std::array<WAVEHDR, MaxBufferCount>& headers,
                                      std::initializer_list<size_t> indices) {
  std::vector<const WAVEHDR*> result;
  // Addresses, not copies, so the comparison with HeadersOf is by identity with the music's own
  // headers.
  for (size_t i : indices) result.push_back(&headers[i]);
  return result;
}

TEST(MasterMix, GainsAndChannelModes) {
  // The cases pin the arithmetic. Volume 128 is unity. Pan adds pan/1024 of the volume to the
  // right gain and takes it from the left, and a gain below 0 becomes 0: pan 2000 gives right 1000
  // × (1 + 2000/1024) ≈ 2953 and left 0. Mode 0 passes through, 1 swaps, and -1, 2 and 7 all give
  // mono here.
  struct {
    int32_t Volume, Pan, Mode;
    int64_t L, R;
    int16_t OutL, OutR;
  } const cases[] = {
      {128, 0, 0, 1000, -2000, 1000, -2000},   // unity passes the sum
      {0, 0, 0, 1000, -2000, 0, 0},            // silence
      {256, 0, 0, 1000, 20000, 2000, 32767},   // doubled, then clamped
      {256, 0, 0, -20000, 5, -32768, 10},
      {128, 256, 0, 1000, 1000, 750, 1250},    // 0.75 and 1.25 of the volume
      {128, 1024, 0, 1000, 1000, 0, 2000},     // the left channel silenced
      {128, 2000, 0, 1000, 1000, 0, 2953},     // a negative gain is 0
      {128, -1024, 0, 1000, 1000, 2000, 0},
      {100, 0, 0, -3, 3, -2, 2},               // division truncates toward zero
      {128, 0, 1, 1000, -2000, -2000, 1000},   // swapped
      {128, 0, 2, -3, 0, -1, -1},              // mono: the mean truncated toward zero
      {128, 0, -1, -3, 0, -1, -1},
      {128, 0, 2, 3, 0, 1, 1},
      {128, 0, 7, 40000, 40000, 32767, 32767}, // clamped before the mean
      {2147483647, -2147483647 - 1, 0, 1, 1, 32767, 0},
      {-2147483647 - 1, 1024, 0, 1, 1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "volume " << c.Volume << " pan " << c.Pan << " mode " << c.Mode << " sums "
                                    << c.L << ", " << c.R);
    TPlayerSettings m;
    m.SetVolume(c.Volume);
    m.SetPan(c.Pan);
    // Gains are derived once from the settings and then applied to a pair of 64-bit sums, so sums
    // beyond the int16 range are only clamped at the output.
    const TStereoFrame f = MasterFrame(c.L, c.R, MasterGains(m), c.Mode);
    EXPECT_EQ(FrameLeft(f), c.OutL);
    EXPECT_EQ(FrameRight(f), c.OutR);
  }
  // The left sample -2 fills the low half as 0xFFFE, and the right sample 3 fills the high half.
  EXPECT_EQ(PackFrame(-2, 3), 0x0003FFFEu);  // left first in memory
}

class MusicMix : public testing::Test {
protected:
  TAudioSettingsScope Settings;
  TMusic Music;
  std::array<TStereoFrame, MaxFramesPerBlock> Buffer{};

  // A sentinel pattern, so frames that Mix must not touch stay recognisable.
  void SetUp() override { Buffer.fill(0xA5A5A5A5u); }
};

TEST_F(MusicMix, WithoutVoicesTheBlockIsSilent) {
  EXPECT_EQ(Music.Mix(Buffer.data(), 100), 100);
  EXPECT_TRUE(std::all_of(Buffer.begin(), Buffer.begin() + 100, [](TStereoFrame f) { return f == 0; }));
  // The frame just past the count keeps the sentinel: Mix writes exactly the requested number of
  // frames.
  EXPECT_EQ(Buffer[100], 0xA5A5A5A5u);
}

TEST_F(MusicMix, SumsOnlyThePlayersThatHaveVoices) {
  // Track 2 is filled below with stale frames but given no voice, so it must not reach the sum.
  Music.Tracks->Add(0);
  Music.Tracks->Add(0);
  Sound(Music.Tracks->GetTrack(0)->Player, 1, 0);
  Sound(Music.Tracks->GetTrack(0)->Player, 2, 7);
  Sound(Music.Player, 3, 12);
  // A player without voices still holding an old block.
  for (auto& frame : Music.Tracks->GetTrack(2)->Player.MixBuffer) frame = {20000, -20000};
  Music.Player.Settings.SetVolume(200);
  Music.Player.Settings.SetPan(300);
  Music.ChannelMode = 1;
  // 441 frames, as at 44100 Hz: the rest of the buffer stays as it was.
  ASSERT_EQ(Music.Mix(Buffer.data(), 441), 441);
  const TMasterGains gains = MasterGains(Music.Player.Settings);
  bool sound = false;
  for (size_t f = 0; f < 441; ++f) {
    const auto& a = Music.Tracks->GetTrack(0)->Player.MixBuffer[f];
    const auto& b = Music.Player.MixBuffer[f];
    // Each output frame must equal the master of track 0's buffer plus the music's own player's
    // buffer; adding track 2's stale ±20000 would change it.
    ASSERT_EQ(Buffer[f], MasterFrame(int64_t{a[0]} + b[0], int64_t{a[1]} + b[1], gains, 1)) << f;
    sound = sound || Buffer[f] != 0;
  }
  EXPECT_TRUE(sound);
  // The sentinel survives from frame 441 on.
  EXPECT_TRUE(std::all_of(Buffer.begin() + 441, Buffer.end(), [](TStereoFrame f) { return f == 0xA5A5A5A5u; }));
}

// A music on the offline device, with the sleeps recorded.
class MusicDevices : public testing::Test {
protected:
  TAudioSettingsScope Settings;
  TFakeClock Clock;
  TOfflineWave Offline;
  TMusic Music;
  // Every state change in order, with its sender.
  std::vector<std::pair<TMusicObject*, TMusicState>> Events;

  void SetUp() override {
    Music.OnStateChange = [this](TMusicObject* sender, TMusicState state) { Events.emplace_back(sender, state); };
  }
  void Open() {
    // Opening queues blocks and sleeps; clearing both logs afterwards leaves a test only what
    // happens next.
    Music.OpenDevices();
    Offline.ClearCalls();
    Clock.Sleeps.clear();
  }
};

TEST_F(MusicDevices, OpeningQueuesTheBlocksAndWaitsTwice) {
  EXPECT_FALSE(Music.DevicesOpen());
  Music.OpenDevices();
  EXPECT_TRUE(Music.DevicesOpen());
  // The tests expect 12 per ring block for each wait: six blocks give 72 here, and two give 24
  // below.
  EXPECT_EQ(Clock.Sleeps, (std::vector<uint32_t>{72, 72}));
  std::vector<std::string> expected{"waveOutOpen"};
  for (int i = 0; i < 6; ++i) expected.insert(expected.end(), {"waveOutPrepareHeader", "waveOutWrite"});
  expected.insert(expected.end(), {"waveInOpen", "waveInStart"});
  for (int i = 0; i < 6; ++i) expected.insert(expected.end(), {"waveInPrepareHeader", "waveInAddBuffer"});
  EXPECT_EQ(Offline.CallNames(), expected);
  // Blocks go out in ring order 0 to 5, each prepared just before its write.
  EXPECT_EQ(HeadersOf(Offline, "waveOutWrite"), RingOrder(Music.OutputHeaders(), {0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(HeadersOf(Offline, "waveInAddBuffer"), RingOrder(Music.InputHeaders(), {0, 1, 2, 3, 4, 5}));
  for (size_t i = 0; i < 6; ++i) {
    // 100 frames of 4 bytes at the default 10000 Hz.
    EXPECT_EQ(Music.OutputHeaders()[i].dwBufferLength, 400u);
    // The header points into the ring block itself, so refilling the block changes what the device
    // plays.
    EXPECT_EQ(Music.OutputHeaders()[i].lpData, reinterpret_cast<const uint8_t*>(Music.OutputRing()[i].data()));
    EXPECT_EQ(Music.InputHeaders()[i].dwBufferLength, 400u);
  }
  EXPECT_EQ(Offline.Queued(wdOutput), 6u);
  EXPECT_EQ(Offline.Queued(wdInput), 6u);
  EXPECT_TRUE(Offline.Recording());
  EXPECT_EQ(Offline.LastOpen(wdOutput).Format.nSamplesPerSec, 10000u);
  EXPECT_EQ(Offline.LastOpen(wdOutput).DeviceId, WAVE_MAPPER);

  // Open already: nothing happens.
  Offline.ClearCalls();
  Music.OpenDevices();
  EXPECT_TRUE(Offline.Calls().empty());
  EXPECT_EQ(Clock.Sleeps.size(), 2u);
}

TEST(MusicDevicesSettings, BlocksAndWaitsFollowTheSettingsTakenAtOpening) {
  TAudioSettingsScope settings(44100, 2);
  TFakeClock clock;
  TOfflineWave offline;
  // Passing true opens the devices in the constructor, as the sleeps and queued blocks show.
  TMusic music(true);
  EXPECT_EQ(clock.Sleeps, (std::vector<uint32_t>{24, 24}));
  // 441 frames per block at 44100 Hz, four bytes each: 1764.
  EXPECT_EQ(music.OutputHeaders()[0].dwBufferLength, 441u * 4);
  EXPECT_EQ(offline.Queued(wdOutput), 2u);
  // Changed while open: the ring keeps the values it was opened with.
  BufferCount = 5;
  FramesPerBlock = 100;
  offline.ClearCalls();
  // Three completions on the two-block ring requeue blocks 0, 1, 0, so the count of 5 set above is
  // not used.
  offline.CompleteOutput(3);
  EXPECT_EQ(HeadersOf(offline, "waveOutWrite"), RingOrder(music.OutputHeaders(), {0, 1, 0}));
  EXPECT_EQ(music.OutputHeaders()[0].dwBufferLength, 441u * 4);
}

TEST_F(MusicDevices, FinishedBlocksAdvanceTheClockMixAndQueueAgainInRingOrder) {
  Open();
  {
    const auto lock = Music.Lock();
    Sound(Music.Tracks->GetTrack(0)->Player, 1, 0);
  }
  const auto blocks = Offline.CompleteOutput(8);
  ASSERT_EQ(blocks.size(), 8u);
  // Each finished block adds 10 to the clock here, so 8 blocks give 80, and the index is 8 mod 6 =
  // 2.
  EXPECT_EQ(Music.DeviceClock(), 80);
  EXPECT_EQ(Music.OutputIndex(), 2);
  EXPECT_EQ(HeadersOf(Offline, "waveOutWrite"), RingOrder(Music.OutputHeaders(), {0, 1, 2, 3, 4, 5, 0, 1}));
  // The blocks queued at opening are silent; the refilled ones carry the voice.
  for (size_t i = 0; i < 6; ++i) EXPECT_TRUE(Silent(blocks[i])) << i;
  EXPECT_FALSE(Silent(blocks[6]));
  EXPECT_FALSE(Silent(blocks[7]));
  EXPECT_EQ(blocks[6].size(), 400u);
  EXPECT_EQ(Offline.Queued(wdOutput), 6u);
}

TEST_F(MusicDevices, InputBlocksQueueAgainInRingOrder) {
  Open();
  // Seven deliveries fill blocks 0 to 5 and then overwrite block 0 with the seventh, leaving
  // InputIndex at 7 mod 6 = 1.
  for (uint8_t n = 1; n <= 7; ++n) ASSERT_TRUE(Offline.DeliverInput(std::vector<uint8_t>(400, n)));
  EXPECT_EQ(Music.InputIndex(), 1);
  EXPECT_EQ(HeadersOf(Offline, "waveInAddBuffer"), RingOrder(Music.InputHeaders(), {0, 1, 2, 3, 4, 5, 0}));
  EXPECT_EQ(Music.DeviceClock(), 0);  // input does not move the clock
  // The block at InputIndex: the second one delivered.
  TRingBlock copy{};
  {
    const auto lock = Music.Lock();
    Music.CopyInputBlock(copy);
  }
  // Bytes of 2 make each frame 0x02020202; frame 100 lies past the 100-frame block and keeps the
  // copy's zero.
  EXPECT_EQ(copy[0], 0x02020202u);
  EXPECT_EQ(copy[99], 0x02020202u);
  EXPECT_EQ(copy[100], 0u);
}

// The block at OutputIndex is the one the device plays next: at 48000 Hz every one of
// its 480 frames.
TEST(MusicDevicesBlocks, CopyOutputBlockTakesTheBlockThatPlaysNext) {
  TAudioSettingsScope settings(48000, 6);
  TFakeClock clock;
  TOfflineWave offline;
  TMusic music(true);
  {
    const auto lock = music.Lock();
    Sound(music.Tracks->GetTrack(0)->Player, 1, 0);
  }
  // Every block of the ring mixed with the voice, and one more.
  ASSERT_EQ(offline.CompleteOutput(7).size(), 7u);
  TRingBlock copy{};
  copy.fill(0xA5A5A5A5u);
  {
    const auto lock = music.Lock();
    // Seven completions leave the index at 7 mod 6 = 1.
    ASSERT_EQ(music.OutputIndex(), 1);
    music.CopyOutputBlock(copy);
  }
  const auto next = offline.CompleteOutput(2);
  ASSERT_EQ(next.size(), 2u);
  ASSERT_EQ(next[0].size(), sizeof(copy));
  EXPECT_FALSE(Silent(next[0]));
  // The copy matches the next block played byte for byte, but not the block after it, which was
  // mixed later.
  EXPECT_EQ(std::memcmp(copy.data(), next[0].data(), sizeof(copy)), 0);
  EXPECT_NE(std::memcmp(copy.data(), next[1].data(), sizeof(copy)), 0);
}

TEST_F(MusicDevices, MessagesWhileClosedChangeNothing) {
  for (uint16_t msg : {uint16_t(WOM_DONE), uint16_t(WIM_DATA), uint16_t(WOM_OPEN)})
    Music.DeviceMessage(0, msg, 0, 0);
  EXPECT_EQ(Music.DeviceClock(), 0);
  EXPECT_EQ(Music.OutputIndex(), 0);
  EXPECT_EQ(Music.InputIndex(), 0);
  EXPECT_TRUE(Offline.Calls().empty());

  // After closing as well.
  Open();
  Offline.CompleteOutput(2);
  Music.CloseDevices();
  Offline.ClearCalls();
  Music.DeviceMessage(0, WOM_DONE, 0, 0);
  // The clock keeps the 20 from the two blocks before the close, and a late WOM_DONE neither moves
  // it nor requeues a block.
  EXPECT_EQ(Music.DeviceClock(), 20);
  EXPECT_TRUE(Offline.Calls().empty());
}

TEST_F(MusicDevices, ClosingWaitsStopsThenResetsAndCloses) {
  Open();
  {
    const auto lock = Music.Lock();
    Music.Pause();  // plays on from the position
    Sound(Music.Tracks->GetTrack(0)->Player, 1, 0);
    Sound(Music.Player, 2, 0);
    // A song long enough not to end while the blocks play.
    Music.Tracks->GetTrack(0)->AddEvent(evNoteOn, 1, 60, 100, 100000, 100);
    Music.Tracks->Position = 1234;
    Music.Tracks->GetTrack(0)->Cursor = 3;
    // A queued entry, to show that closing empties the queues too.
    Music.Tracks->Queues[7].Count = 1;
  }
  Offline.CompleteOutput(7);
  ASSERT_FALSE(Silent(Music.OutputRing()));
  Offline.ClearCalls();
  size_t sleepsAtStop = 0;
  // Starts at 1 so that the 0 checked below proves the handler ran at the stop.
  size_t callsAtStop = 1;
  Music.OnStateChange = [&](TMusicObject* sender, TMusicState state) {
    Events.emplace_back(sender, state);
    sleepsAtStop = Clock.Sleeps.size();
    callsAtStop = Offline.Calls().size();
  };
  Music.CloseDevices();
  EXPECT_FALSE(Music.DevicesOpen());
  // One wait of 72 for the six queued blocks, before anything closes.
  EXPECT_EQ(Clock.Sleeps, (std::vector<uint32_t>{72}));
  EXPECT_EQ(sleepsAtStop, 1u);  // stopped after the wait
  EXPECT_EQ(callsAtStop, 0u);   // and before the devices close
  EXPECT_EQ(Events, (std::vector<std::pair<TMusicObject*, TMusicState>>{{&Music, msPlaying}, {&Music, msStopped}}));
  // Each device is reset and closed before its six headers are unprepared; input is also stopped
  // first.
  std::vector<std::string> expected{"waveOutReset", "waveOutClose"};
  expected.insert(expected.end(), 6, "waveOutUnprepareHeader");
  expected.insert(expected.end(), {"waveInStop", "waveInReset", "waveInClose"});
  expected.insert(expected.end(), 6, "waveInUnprepareHeader");
  EXPECT_EQ(Offline.CallNames(), expected);
  EXPECT_EQ(Offline.Closes(wdOutput), 1);
  EXPECT_EQ(Offline.Closes(wdInput), 1);

  EXPECT_EQ(Music.State(), msStopped);
  // Closing rewinds the song, drops every voice and queued entry, and zeroes both rings.
  EXPECT_EQ(Music.Tracks->Position, 0);
  EXPECT_EQ(Music.Tracks->GetTrack(0)->Cursor, 0);
  EXPECT_EQ(Music.Tracks->GetTrack(0)->Player.VoiceCount, 0);
  EXPECT_EQ(Music.Player.VoiceCount, 0);
  EXPECT_EQ(Music.Tracks->Queues[7].Count, 0);
  EXPECT_TRUE(Silent(Music.OutputRing()));
  EXPECT_TRUE(Silent(Music.InputRing()));

  // Closed already: nothing happens.
  Offline.ClearCalls();
  Music.CloseDevices();
  EXPECT_TRUE(Offline.Calls().empty());
  EXPECT_EQ(Clock.Sleeps.size(), 1u);
}

TEST_F(MusicDevices, BlocksAfterAReopenAreSilent) {
  Open();
  {
    const auto lock = Music.Lock();
    Sound(Music.Tracks->GetTrack(0)->Player, 1, 0);
  }
  Offline.CompleteOutput(8);
  Music.CloseDevices();
  Music.OpenDevices();
  {
    const auto lock = Music.Lock();
    Sound(Music.Tracks->GetTrack(0)->Player, 1, 0);
  }
  const auto blocks = Offline.CompleteOutput(7);
  ASSERT_EQ(blocks.size(), 7u);
  // Blocks queued at the reopen are silent, although a voice sounded before the close.
  for (size_t i = 0; i < 6; ++i) EXPECT_TRUE(Silent(blocks[i])) << i;
  EXPECT_FALSE(Silent(blocks[6]));
  EXPECT_EQ(Offline.Opens(wdOutput), 2);
}

// A mix that fails, here at the song's end, costs its block and nothing more: the block
// plays as silence and goes back to the device, the ring index moves on, the failure is
// said once, and the next block sounds.
TEST_F(MusicDevices, AFailedMixPlaysSilenceAndTheRingStaysInStep) {
  Open();
  {
    const auto lock = Music.Lock();
    Sound(Music.Tracks->GetTrack(0)->Player, 1, 0);
  }
  // Every block of the ring sounds once.
  ASSERT_EQ(Offline.CompleteOutput(6).size(), 6u);
  std::atomic<int32_t> ends{0};
  {
    const auto lock = Music.Lock();
    // ends counts each time the end is played, so the check below shows it ran once.
    PlayAnEndThatFailsOnce(Music, ends);
  }
  ::testing::internal::CaptureStderr();
  // Block 0 finishes and its refill fails, so it is requeued silent and the index still moves to
  // 1.
  ASSERT_EQ(Offline.CompleteOutput(1).size(), 1u);  // its mix fails
  EXPECT_EQ(ends.load(), 1);
  EXPECT_EQ(Music.OutputIndex(), 1);
  EXPECT_EQ(Offline.Queued(wdOutput), 6u);
  {
    const auto lock = Music.Lock();
    Sound(Music.Tracks->GetTrack(0)->Player, 2, 0);
  }
  const auto blocks = Offline.CompleteOutput(12);
  const std::string said = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(blocks.size(), 12u);
  EXPECT_FALSE(Silent(blocks[4]));  // mixed before the failure
  // In order, the 12 completions play blocks 1 to 5 mixed before the failure, then block 0
  // refilled as silence, then block 1 mixed anew.
  EXPECT_TRUE(Silent(blocks[5]));   // the failed block
  EXPECT_FALSE(Silent(blocks[6]));  // mixed after it, with the new key
  EXPECT_EQ(HeadersOf(Offline, "waveOutWrite"),
            RingOrder(Music.OutputHeaders(), {0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 0}));
  EXPECT_EQ(Music.OutputIndex(), 1);
  EXPECT_EQ(Offline.Queued(wdOutput), 6u);
  // The message appears once across all twelve later completions.
  EXPECT_EQ(said, "tarnavelle: an output block could not be mixed; it plays as silence (std::bad_alloc)\n");
}

TEST(MusicLifetime, DestroyingAnOpenMusicClosesTheDevicesWithoutAnEvent) {
  TAudioSettingsScope settings;
  TFakeClock clock;
  TOfflineWave offline;
  int32_t events = 0;
  {
    TMusic music(true);
    music.OnStateChange = [&](TMusicObject*, TMusicState) { ++events; };
    offline.CompleteOutput(3);
  }
  // The handler is never called, even though both devices close.
  EXPECT_EQ(events, 0);
  EXPECT_EQ(offline.Closes(wdOutput), 1);
  EXPECT_EQ(offline.Closes(wdInput), 1);
  // The third 72 is the wait before closing, as in CloseDevices.
  EXPECT_EQ(clock.Sleeps, (std::vector<uint32_t>{72, 72, 72}));
}

}  // namespace
