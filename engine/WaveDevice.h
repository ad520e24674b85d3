// The engine's wave output and input devices: thin records over the wave functions
// that pass every driver message to a handler.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/WaveApi.h"

// Called for every message of the driver with (User, Msg, Param1, Param2), on the
// messenger thread.
using TWaveHandler = std::function<void(uintptr_t User, uint16_t Msg, uintptr_t Param1, uintptr_t Param2)>;

// The open flags of both devices.
inline constexpr uint32_t WaveOpenFlags = CALLBACK_FUNCTION | WAVE_ALLOWSYNC;

// Handler and user value of a device record.
class TWaveDevice {
public:
  TWaveHandler Handler;
  uintptr_t User = 0;

  void SetHandler(TWaveHandler handler, uintptr_t user);

protected:
  TWaveDevice() = default;
  ~TWaveDevice() = default;
  TWaveDevice(const TWaveDevice&) = delete;
  TWaveDevice& operator=(const TWaveDevice&) = delete;

  // The instance value handed to the driver; WaveCallback turns it back into the record.
  uintptr_t Instance() { return reinterpret_cast<uintptr_t>(this); }
};

// The driver callback of both directions: passes the message to the record's Handler,
// when one is set.
void WaveCallback(HWAVE Handle, uint32_t Msg, uintptr_t Instance, uintptr_t Param1, uintptr_t Param2);

// Header fields for a buffer: everything else 0.
void FillWaveHeader(WAVEHDR& Header, void* Buffer, uint32_t Length, uint32_t Loops);

class TWaveOutDevice : public TWaveDevice {
public:
  HWAVEOUT Handle{};
  WAVEFORMATEX Format{};

  TWaveOutDevice() = default;
  ~TWaveOutDevice();  // closes a device still open

  // Closes a device still open first. DeviceId WAVE_MAPPER (-1) is the default device.
  MMRESULT Open(uint8_t Channels, uint16_t SampleRate, uint8_t Bits, int32_t DeviceId, TWaveHandler Handler,
                uintptr_t User);
  MMRESULT Prepare(WAVEHDR& Header, void* Buffer, uint32_t Length, uint32_t Loops);
  MMRESULT Unprepare(WAVEHDR& Header);
  MMRESULT Write(WAVEHDR& Header);
  MMRESULT Reset();
  // Reset, then close; afterwards no message of the device runs.
  MMRESULT Close();
  // The device is open on the null device in place of one that could not be opened, and why.
  bool FellBack() const { return WaveOutFellBack(Handle); }
  TWaveFallback Fallback() const { return WaveOutFallback(Handle); }
  // The devices' names; a name's position is its device id.
  static void ListDevices(std::vector<std::string>& Strings);
};

class TWaveInDevice : public TWaveDevice {
public:
  HWAVEIN Handle{};
  WAVEFORMATEX Format{};

  TWaveInDevice() = default;
  ~TWaveInDevice();

  MMRESULT Open(uint8_t Channels, uint16_t SampleRate, uint8_t Bits, int32_t DeviceId, TWaveHandler Handler,
                uintptr_t User);
  MMRESULT Prepare(WAVEHDR& Header, void* Buffer, uint32_t Length);
  MMRESULT Unprepare(WAVEHDR& Header);
  MMRESULT AddBuffer(WAVEHDR& Header);
  MMRESULT Start();
  MMRESULT Stop();
  MMRESULT Reset();
  MMRESULT Close();
  bool FellBack() const { return WaveInFellBack(Handle); }
  TWaveFallback Fallback() const { return WaveInFallback(Handle); }
  static void ListDevices(std::vector<std::string>& Strings);
};
