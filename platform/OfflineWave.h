// The offline wave device, driven by hand in tests. While a TOfflineWave lives, the
// device lists and the opens use the offline devices, and every call of the wave
// functions is logged. Buffers move only when the test says so; their messages still
// come from the messenger thread, and each operation below returns once they have been
// delivered (do not hold a lock there that the callback takes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/WaveApi.h"

struct TWaveCall {
  std::string Function;  // "waveOutWrite", ...
  uint32_t Handle = 0;   // 0 for the calls that take none
  const WAVEHDR* Header = nullptr;
  MMRESULT Result = MMSYSERR_NOERROR;
};

struct TWaveOpen {
  int32_t DeviceId = 0;  // as the device got it: an id outside the list became WAVE_MAPPER
  WAVEFORMATEX Format{};
};

class TOfflineWave {
public:
  TOfflineWave();   // selects the offline backend and starts an empty log
  ~TOfflineWave();  // selects the backend chosen before
  TOfflineWave(const TOfflineWave&) = delete;
  TOfflineWave& operator=(const TOfflineWave&) = delete;

  // The device names of a direction (none at first).
  void SetDevices(TWaveDirection direction, std::vector<std::string> names);
  // The opens that follow fail as for a device that cannot be opened, for the cause given,
  // so they fall back to the null device.
  void RefuseOpens(bool refuse, TWaveFallback cause = wfDevice);
  // The last device of the direction refused for wfNoAnswer, while the null device still
  // stands in for it, takes up its stream as when its sound server answers late; false when
  // none waits so.
  bool AnswerLate(TWaveDirection direction);

  // Plays the next n output buffers of the last output device opened here, one after
  // the other: each is returned and its WOM_DONE delivered before the next is taken.
  // Returns what they held; fewer when the queue runs dry or the device is closed.
  std::vector<std::vector<uint8_t>> CompleteOutput(size_t n);
  // Fills the oldest queued input buffer of the last input device opened here with
  // data (the rest silent) and returns it with WIM_DATA. False when the device is not
  // recording or has no buffer queued.
  bool DeliverInput(const std::vector<uint8_t>& data);
  // Buffers queued to the last device of the direction opened here and still open.
  size_t Queued(TWaveDirection direction) const;
  bool Recording() const;

  std::vector<TWaveCall> Calls() const;
  std::vector<std::string> CallNames() const;
  void ClearCalls();
  int32_t Opens(TWaveDirection direction) const;
  int32_t Closes(TWaveDirection direction) const;
  TWaveOpen LastOpen(TWaveDirection direction) const;
};
