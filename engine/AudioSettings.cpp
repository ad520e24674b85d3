/*
 * Holds the engine's audio settings as globals, reads and writes them in the settings file, and
 * builds the built-in sine table. LoadAudioSettings reads the values, then SanitizeAudioSettings
 * forces them into range and derives FramesPerBlock. FramesPerBlock only matches SampleRate after
 * sanitizing.
 */
#include "engine/AudioSettings.h"

#include <cmath>

#include "common/Utils.h"
#include "platform/IniFile.h"
#include "platform/System.h"

int32_t woDevice = -1;
int32_t wiDevice = -1;
uint8_t BitsPerSample = 16;
uint8_t Channels = 2;
uint16_t SampleRate = 10000;
int32_t BufferCount = 6;
int32_t FramesPerBlock = 100;

namespace {

const char KernelSection[] = "Kernel";

std::array<std::array<int16_t, 2>, SineWaveFrames> MakeSineWave() {
  std::array<std::array<int16_t, 2>, SineWaveFrames> wave{};
  for (int32_t i = 0; i < SineWaveFrames; ++i) {
    // Rounded to the nearest integer before narrowing. Example: i = 0 gives 0, and one period
    // spans 1000π, about 3142 frames.
    const auto v = static_cast<int16_t>(std::nearbyint(std::sin(i / 500.0) * 32767.0));
    wave[static_cast<size_t>(i)] = {v, v};
  }
  return wave;
}

}  // namespace

// Filled once before main, never changed.
const std::array<std::array<int16_t, 2>, SineWaveFrames> SineWave = MakeSineWave();

std::string SettingsFileName() { return ChangeExt(ExePath(), ".Ini", psNative); }

void SanitizeAudioSettings() {
  // Example: 44100 stays and gives FramesPerBlock 441. At the 48000 limit it gives 480, which is
  // MaxFramesPerBlock.
  if (SampleRate < 100 || SampleRate > 48000) SampleRate = 10000;
  BufferCount = ClampValue(BufferCount, 1, MaxBufferCount);
  // The engine's blocks are always 16-bit stereo; nothing else describes them.
  if (BitsPerSample != 16) BitsPerSample = 16;
  if (Channels != 2) Channels = 2;
  FramesPerBlock = SampleRate / 100;
}

void LoadAudioSettings() {
  {
    // The ini object lives only in this block, so it is destroyed before the values are sanitized.
    const TIniFile ini(SettingsFileName());
    woDevice = ini.ReadInteger(KernelSection, "woDevice", woDevice);
    wiDevice = ini.ReadInteger(KernelSection, "wiDevice", wiDevice);
    BitsPerSample = static_cast<uint8_t>(ini.ReadInteger(KernelSection, "BitsPerSample", BitsPerSample));
    Channels = static_cast<uint8_t>(ini.ReadInteger(KernelSection, "Channels", Channels));
    SampleRate = static_cast<uint16_t>(ini.ReadInteger(KernelSection, "SampleRate", SampleRate));
    BufferCount = ini.ReadInteger(KernelSection, "BufferCount", BufferCount);
  }
  SanitizeAudioSettings();
  Randomize();
}

void SaveAudioSettings() {
  TIniFile ini(SettingsFileName());
  // Writes the values as they are now, sanitized if LoadAudioSettings ran.
  ini.WriteInteger(KernelSection, "woDevice", woDevice);
  ini.WriteInteger(KernelSection, "wiDevice", wiDevice);
  ini.WriteInteger(KernelSection, "BitsPerSample", BitsPerSample);
  ini.WriteInteger(KernelSection, "Channels", Channels);
  ini.WriteInteger(KernelSection, "SampleRate", SampleRate);
  ini.WriteInteger(KernelSection, "BufferCount", BufferCount);
  ini.UpdateFile();
}
