// The engine's audio settings (section "Kernel" of the settings file) and the built-in sine.
#pragma once

#include <array>
#include <cstdint>
#include <string>

extern int32_t woDevice;        // wave-output device id; -1 the default device
extern int32_t wiDevice;        // wave-input device id; -1 the default device
extern uint8_t BitsPerSample;   // announced to the devices and the WAV header
extern uint8_t Channels;        // announced to the devices and the WAV header
extern uint16_t SampleRate;     // frames per second of the devices and the mix
extern int32_t BufferCount;     // buffers kept queued in each direction
extern int32_t FramesPerBlock;  // SampleRate div 100: one 10 ms block

inline constexpr int32_t MaxFramesPerBlock = 480;
inline constexpr int32_t MaxBufferCount = 32;
inline constexpr int32_t SineWaveFrames = 15751;

// Stereo frames of sin(i / 500) * 32767, left and right alike.
extern const std::array<std::array<int16_t, 2>, SineWaveFrames> SineWave;

// The settings file: the executable's path with the extension ".Ini".
std::string SettingsFileName();

// Start-up: reads section "Kernel" (values out of range are made safe), sets
// FramesPerBlock and seeds the random generator.
void LoadAudioSettings();
// Shutdown: writes the six keys of section "Kernel" back, keeping the rest of the file.
void SaveAudioSettings();
// Brings out-of-range values into the ranges the engine relies on and sets FramesPerBlock.
void SanitizeAudioSettings();
