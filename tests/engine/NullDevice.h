// The engine on the threaded null device: a backend scope, and waiting for the device
// clock while the messenger thread mixes.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

#include "engine/Music.h"
#include "platform/WaveApi.h"

class TNullBackendScope {
public:
  TNullBackendScope() : FBefore(SelectedWaveBackend()) { SelectWaveBackend(wbNull); }
  ~TNullBackendScope() { SelectWaveBackend(FBefore); }
  TNullBackendScope(const TNullBackendScope&) = delete;
  TNullBackendScope& operator=(const TNullBackendScope&) = delete;

private:
  TWaveBackendKind FBefore;
};

inline int64_t DeviceClockOf(TMusic& music) {
  const auto lock = music.Lock();
  return music.DeviceClock();
}

// Waits until the device clock has run ms further; false after a long time without it.
inline bool RunFor(TMusic& music, int64_t ms) {
  const int64_t until = DeviceClockOf(music) + ms;
  for (int i = 0; i < 6000; ++i) {
    if (DeviceClockOf(music) >= until) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}
