// The engine on PortAudio's devices of the tests' JACK server, at the server's rate, with
// the outputs connected to the inputs: what the engine plays comes back as what it records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "engine/Music.h"
#include "tests/engine/EngineFixtures.h"
#include "tests/engine/NullDevice.h"  // the device clock
#include "tests/support/JackServer.h"

namespace {

constexpr int32_t BlockFrames = TJackServer::Rate / 100;

// A block is known by its number, written in two digits of base 256, left and right, each
// digit d as the sample 16 (d + 1) once played: a clip of level 128 plays a sample times
// 128 div 768, and the server's float samples may come back one short.
constexpr int32_t Step = 16;
constexpr int32_t Base = 256;

int16_t DigitSample(int32_t digit) { return static_cast<int16_t>(Step * (digit + 1) * FullScaleAmp / UnityVolume); }

// The block number a frame as recorded holds; -1 for silence.
int32_t BlockOf(int16_t left, int16_t right) {
  if (left == 0 && right == 0) return -1;
  const auto digit = [](int16_t s) { return static_cast<int32_t>(std::lround(s / static_cast<double>(Step))) - 1; };
  return digit(right) * Base + digit(left);
}

// blocks blocks of BlockFrames frames, each holding its number.
std::unique_ptr<TWaveClip> NumberedBlocks(int32_t blocks) {
  std::vector<int16_t> frames;
  for (int32_t b = 0; b < blocks; ++b)
    for (int32_t f = 0; f < BlockFrames; ++f) frames.insert(frames.end(), {DigitSample(b % Base), DigitSample(b / Base)});
  auto clip = std::make_unique<TWaveClip>();
  clip->Rate = TJackServer::Rate;
  clip->Bits = 16;
  clip->Channels = 2;
  clip->Frames = blocks * BlockFrames;
  clip->Data = CopyClipData(frames.data(), clip->Frames);
  return clip;
}

// What a recording of the numbered blocks holds.
struct TTake {
  int32_t Lead = 0;    // silent frames before block 0
  int32_t Blocks = 0;  // blocks heard whole and in order from 0
  int32_t Gaps = 0;    // silent frames between blocks: the output queue ran dry meanwhile
  std::string Fault;   // a block out of order, repeated, cut short or garbled
};

// The frames of a recording, clip after clip: a long take is cut into several.
TTake ReadTake(const std::vector<int16_t>& frames) {
  TTake take;
  const auto count = static_cast<int32_t>(frames.size() / 2);
  const auto blockAt = [&frames](int32_t f) {
    return BlockOf(frames[2 * static_cast<size_t>(f)], frames[2 * static_cast<size_t>(f) + 1]);
  };
  int32_t f = 0;
  while (f < count && blockAt(f) < 0) ++f;
  take.Lead = f;
  int32_t run = 0;  // frames of block take.Blocks heard so far
  for (; f < count && take.Fault.empty(); ++f) {
    const int32_t block = blockAt(f);
    if (block < 0 && run == 0) {
      ++take.Gaps;
    } else if (block == take.Blocks) {
      if (++run == BlockFrames) {
        ++take.Blocks;
        run = 0;
      }
    } else {
      take.Fault = "frame " + std::to_string(f) + " holds block " + std::to_string(block) + " after " +
                   std::to_string(run) + " frames of block " + std::to_string(take.Blocks);
    }
  }
  return take;
}

// A music of two wave tracks on PortAudio's devices of the server: the first plays the numbered
// blocks from the song's start, the second, muted, records.
class PortAudioEngine : public ::testing::Test {
protected:
  static constexpr int32_t SongBlocks = 1000;  // ten seconds

  void SetUp() override {
    REQUIRE_JACK_SERVER();
    FBackend = SelectedWaveBackend();
    SelectWaveBackend(wbPortAudio);
    const std::optional<int32_t> out = JackWaveDevice(wdOutput), in = JackWaveDevice(wdInput);
    ASSERT_TRUE(out && in) << "PortAudio has no device of the JACK server";
    woDevice = *out;
    wiDevice = *in;
    Music = std::make_unique<TMusic>();
    {
      const auto lock = Music->Lock();
      TTracks& tracks = *Music->Tracks;
      tracks.SetPart(0, -1, "Song");
      TTrack& player = *tracks.GetTrack(0);
      player.Kind = tkWave;
      player.AddEvent(evWave, 1, 0, UnityVolume, 0, SongBlocks * 10, NumberedBlocks(SongBlocks));
      TTrack& recorder = *tracks.GetTrack(tracks.Add(0));
      recorder.Kind = tkWave;
      recorder.RecordArmed = true;
      // Unmuted, the take would play back as it grows and come round again.
      recorder.Mute = true;
    }
    Music->OpenDevices();
    ASSERT_EQ(AwaitDevice(Music->WaveOut().Handle), wfNone);
    ASSERT_EQ(AwaitDevice(Music->WaveIn().Handle), wfNone);
    ASSERT_TRUE(TJackServer::Running()->ConnectPortAudioLoop());
  }

  void TearDown() override {
    Music.reset();
    SelectWaveBackend(FBackend);
    woDevice = FDevices[0];
    wiDevice = FDevices[1];
  }

  void Transport(void (TMusic::*operation)()) {
    const auto lock = Music->Lock();
    (Music.get()->*operation)();
  }

  // Records for ms of the device clock from the song's start, then stops; returns the
  // blocks mixed meanwhile, and the frames recorded in frames.
  int64_t RecordTake(int64_t ms, std::vector<int16_t>& frames) {
    int64_t start = 0;
    {
      const auto lock = Music->Lock();
      Music->Record();
      start = Music->DeviceClock();
    }
    EXPECT_TRUE(RunFor(*Music, ms));
    const auto lock = Music->Lock();
    Music->Stop();
    // Read with the stop: the devices run on after it, and a busy machine may hold this
    // thread a while before its next look.
    const int64_t mixed = (Music->DeviceClock() - start) / 10;
    const TTrack& recorder = *Music->Tracks->GetTrack(1);
    frames.clear();
    for (int32_t i = 0; i < recorder.EventCount(); ++i) {
      const TWaveClip* clip = recorder.GetEvent(i)->Clip.get();
      if (recorder.GetEvent(i)->EventType == evWave && clip->Data)
        frames.insert(frames.end(), clip->Data.get(), clip->Data.get() + 2 * static_cast<size_t>(clip->Frames));
    }
    return mixed;
  }

  // The largest queues: a busy machine may keep the engine from its blocks for a while.
  TAudioSettingsScope Settings{TJackServer::Rate, MaxBufferCount};
  std::unique_ptr<TMusic> Music;

private:
  TWaveBackendKind FBackend = wbPortAudio;
  const int32_t FDevices[2] = {woDevice, wiDevice};
};

// What the engine renders comes back through the server whole and in order: block 0 after
// the engine's queue and the server's latency, then block after block.
TEST_F(PortAudioEngine, WhatPlaysComesBackThroughTheInputsAfterTheServersLatency) {
  std::vector<int16_t> frames;
  const int64_t mixed = RecordTake(1500, frames);
  const TTake take = ReadTake(frames);
  EXPECT_EQ(take.Fault, "");
  // The blocks mixed last were still queued or on their way when the take ended.
  EXPECT_LE(take.Blocks, mixed);
  EXPECT_GE(take.Blocks, mixed - (BufferCount + 3));
  // Block 0 went to the back of the queue, then through the server: the rest of the lead.
  const int32_t queued = (BufferCount - 1) * BlockFrames;
  const double ms = 1000.0 / TJackServer::Rate;
  std::printf("loopback through the JACK server %s at %u Hz, %u frames a cycle: block 0 recorded %d frames "
              "(%.1f ms) into the take; %d blocks queued ahead of it (%.1f ms), the server and PortAudio about %.1f ms\n",
              TJackServer::Running()->Name().c_str(), TJackServer::Rate, TJackServer::Period, take.Lead, take.Lead * ms,
              BufferCount - 1, queued * ms, (take.Lead - queued) * ms);
  EXPECT_LT(take.Lead, queued + BlockFrames + TJackServer::Rate / 5);
}

// Play, record and stop at the server's rate: the device clock moves on one block per
// output block, each block mixed is heard once and in turn, and none is lost.
TEST_F(PortAudioEngine, PlaysRecordsAndStopsWithoutLosingOrRepeatingABlock) {
  Transport(&TMusic::Play);
  const int64_t played = DeviceClockOf(*Music);
  EXPECT_TRUE(RunFor(*Music, 1000));
  {
    const auto lock = Music->Lock();
    EXPECT_EQ(Music->State(), msPlaying);
    // Each block mixed took its frames of the numbered clip.
    const TPlayer& player = Music->Tracks->GetTrack(0)->Player;
    ASSERT_EQ(player.VoiceCount, 1);
    EXPECT_EQ(player.Voices[0].Position / 2048, (Music->DeviceClock() - played) / 10 * BlockFrames);
  }
  Transport(&TMusic::Stop);

  std::vector<int16_t> frames;
  const int64_t mixed = RecordTake(3000, frames);
  const auto recorded = static_cast<int32_t>(frames.size() / 2);
  EXPECT_EQ(recorded % BlockFrames, 0);  // whole input blocks
  const TTake take = ReadTake(frames);
  EXPECT_EQ(take.Fault, "");
  EXPECT_LE(take.Blocks, mixed);
  EXPECT_GE(take.Blocks, mixed - (BufferCount + 3));
  std::printf("recorded %d input blocks: %d output blocks heard whole and in order of %lld mixed, %d frames of "
              "silence between them\n",
              recorded / BlockFrames, take.Blocks, static_cast<long long>(mixed), take.Gaps);

  // Stopped, the devices run on.
  EXPECT_TRUE(RunFor(*Music, 100));
  const auto lock = Music->Lock();
  EXPECT_EQ(Music->State(), msStopped);
}

}  // namespace
