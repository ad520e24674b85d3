/*
 * Tests loading and saving the kernel audio settings in tarnavelle.Ini. The fixture resets the
 * global settings before and after each test and holds a TProgramFolder, through which tests write
 * and read the file, plus a TFakeClock. The cases cover defaults with no file, sanitising of read
 * values, device ids kept as read, write-back that keeps other sections and key order, and spot
 * checks of the SineWave table.
 */
#include <gtest/gtest.h>

#include "engine/AudioSettings.h"
#include "tests/support/TestSupport.h"

namespace {

// Puts the settings back to their defaults around each test.
class AudioSettings : public ::testing::Test {
protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    woDevice = -1;
    wiDevice = -1;
    BitsPerSample = 16;
    Channels = 2;
    SampleRate = 10000;
    BufferCount = 6;
    FramesPerBlock = 100;
  }
  TProgramFolder Folder;
  TFakeClock Clock;
};

TEST_F(AudioSettings, NoFileGivesDefaultsAndWritesThemBack) {
  LoadAudioSettings();
  EXPECT_EQ(SampleRate, 10000);
  EXPECT_EQ(FramesPerBlock, 100);
  EXPECT_EQ(BufferCount, 6);
  EXPECT_EQ(woDevice, -1);
  SaveAudioSettings();
  EXPECT_EQ(Folder.ReadText("tarnavelle.Ini"),
            "[Kernel]\nwoDevice=-1\nwiDevice=-1\nBitsPerSample=16\nChannels=2\nSampleRate=10000\nBufferCount=6\n");
}

TEST_F(AudioSettings, ValuesFromTheFile) {
  // Each case writes one key. FramesPerBlock follows the rate divided by 100, for example 44100
  // gives 441. 70000 keeps its low 16 bits, 70000 - 65536 = 4464, which is in range, so 44 frames.
  // 48001, 99 and non-numbers give 10000. BufferCount is held to 1..32, and BitsPerSample and
  // Channels stay 16 and 2 whatever the file says.
  struct {
    const char* Key;
    const char* Text;
    uint16_t Rate;
    int32_t Frames;
    int32_t Buffers;
    uint8_t Bits;
    uint8_t Chans;
  } const cases[] = {
      {"SampleRate", "44100", 44100, 441, 6, 16, 2},
      {"SampleRate", "70000", 4464, 44, 6, 16, 2},  // low 16 bits, then within range
      {"SampleRate", "48001", 10000, 100, 6, 16, 2},
      {"SampleRate", "99", 10000, 100, 6, 16, 2},
      {"SampleRate", "fast", 10000, 100, 6, 16, 2},
      {"BufferCount", "0", 10000, 100, 1, 16, 2},
      {"BufferCount", "33", 10000, 100, 32, 16, 2},
      {"BufferCount", "-4", 10000, 100, 1, 16, 2},
      {"BitsPerSample", "8", 10000, 100, 6, 16, 2},
      {"Channels", "1", 10000, 100, 6, 16, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Key) + "=" + c.Text);
    // The fixture resets only once per test, so each case resets before writing its file.
    Reset();
    Folder.Write("tarnavelle.Ini", std::string("[Kernel]\n") + c.Key + "=" + c.Text + "\n");
    LoadAudioSettings();
    EXPECT_EQ(SampleRate, c.Rate);
    EXPECT_EQ(FramesPerBlock, c.Frames);
    EXPECT_EQ(BufferCount, c.Buffers);
    EXPECT_EQ(BitsPerSample, c.Bits);
    EXPECT_EQ(Channels, c.Chans);
  }
}

TEST_F(AudioSettings, DeviceIdsAreKeptAsRead) {
  // An id beyond the device list is not changed here: opening it falls back to the default device.
  Folder.Write("tarnavelle.Ini", "[Kernel]\nwoDevice=7\nwiDevice=mic\n");
  LoadAudioSettings();
  EXPECT_EQ(woDevice, 7);
  // "mic" is not a number, so wiDevice keeps its default of -1.
  EXPECT_EQ(wiDevice, -1);
  SaveAudioSettings();
  EXPECT_NE(Folder.ReadText("tarnavelle.Ini").find("woDevice=7\nwiDevice=-1\n"), std::string::npos);
}

TEST_F(AudioSettings, WriteBackKeepsOptionsAndOrder) {
  Folder.Write("tarnavelle.Ini", "[Options]\nTouch=2\n[Kernel]\nBufferCount=40\nSampleRate=22050\n");
  LoadAudioSettings();
  SaveAudioSettings();
  const std::string text = Folder.ReadText("tarnavelle.Ini");
  EXPECT_NE(text.find("[Options]\nTouch=2\n"), std::string::npos) << text;
  const size_t k = text.find("[Kernel]");
  ASSERT_NE(k, std::string::npos);
  // Keys already in the file keep their places; the sanitised values are written.
  EXPECT_NE(text.find("BufferCount=32\nSampleRate=22050\nwoDevice=-1\nwiDevice=-1\nBitsPerSample=16\nChannels=2\n", k),
            std::string::npos)
      << text;
}

TEST(SineWave, KnownFrames) {
  EXPECT_EQ(SineWave[0][0], 0);
  EXPECT_EQ(SineWave[1][0], 66);
  EXPECT_EQ(SineWave[785][1], 32767);
  EXPECT_EQ(SineWave[15750][0], 2752);
  EXPECT_EQ(SineWave[15750][1], 2752);
}

}  // namespace
