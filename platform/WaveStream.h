// Inside the wave functions: one open device (a stream), its queues of headers, and
// the interfaces of the backends that move the audio.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/WaveApi.h"

class TWaveMessenger;
class TWaveStream;

// FIFO of headers between one producer and one consumer, without locks.
class THeaderRing {
public:
  static constexpr uint32_t Capacity = 1024;

  bool Push(WAVEHDR* header) noexcept;
  // The oldest header; nullptr when empty.
  WAVEHDR* Front() const noexcept;
  void Pop() noexcept;
  uint32_t Size() const noexcept;

private:
  std::array<WAVEHDR*, Capacity> FSlots{};
  std::atomic<uint32_t> FHead{0};
  std::atomic<uint32_t> FTail{0};
};

// The device side of one open stream: the backend's hold on the hardware.
class TWaveDriver {
public:
  virtual ~TWaveDriver() = default;  // closes the device; it no longer touches the stream
  virtual void Start() = 0;          // the device begins taking the queued buffers
  virtual void Stop() = 0;           // when it returns, the device no longer touches the stream
  virtual void BlockQueued() {}      // a buffer was queued
};

struct TWaveDeviceInfo {
  std::string Name;
  uint16_t Channels = 0;
};

// Why a device cannot be opened.
struct TWaveOpenError {
  std::string Text;  // for the line on standard error
  TWaveFallback Cause = wfDevice;
};

class TWaveBackend {
public:
  virtual ~TWaveBackend() = default;
  // The devices of a direction; a device id is a position in this list.
  virtual std::vector<TWaveDeviceInfo> Devices(TWaveDirection direction) = 0;
  // Opens device id (WAVE_MAPPER the default) for the stream; nullptr and the reason
  // when it cannot be opened.
  virtual std::unique_ptr<TWaveDriver> Open(TWaveStream& stream, int32_t id, TWaveOpenError& error) = 0;
};

// The id a device opens as among count devices: one outside the list is the default device.
int32_t ListedDeviceId(int32_t id, size_t count);

// The stream's device stopped while open (its sound server gone, say): the null device takes
// its place, so that the buffers queued and those to come are returned in time, and one line
// on standard error names the cause. Nothing when the stream closes or fell back already.
// From a backend's own thread; the caller holds no lock that a driver's destructor takes.
void WaveDeviceStopped(TWaveStream& stream, TWaveFallback kind, const char* cause);

// Whether the stream still stands on the null device for its device, whose sound server did
// not answer in time.
bool WaveDeviceWaits(TWaveStream& stream);
// Such a stream takes up the driver opened for it since, in place of the null device, at the
// boundary of a buffer (the null device finishes whole ones), with the buffers queued kept in
// order, and says so in one line naming the cause. False, and the driver goes, when the
// stream no longer waits. Called as WaveDeviceStopped is.
bool WaveDeviceTakesUp(TWaveStream& stream, std::unique_ptr<TWaveDriver> driver, const char* cause);
// Such a stream whose device cannot be opened after all: it stays on the null device for the
// cause given, and one line says so. Called as WaveDeviceStopped is.
void WaveDeviceRefused(TWaveStream& stream, const TWaveOpenError& error);

TWaveBackend& PortAudioWaveBackend();
TWaveBackend& NullWaveBackend();
TWaveBackend& OfflineWaveBackend();

// Writes the call to the offline device's log while a test session lives.
void LogWaveCall(const char* function, uint32_t handle, const WAVEHDR* header, MMRESULT result);

class TWaveStream : public std::enable_shared_from_this<TWaveStream> {
public:
  TWaveStream(TWaveDirection direction, uint32_t handle, const WAVEFORMATEX& format, TWaveCallbackProc callback,
              uintptr_t instance, TWaveMessenger& messenger);
  ~TWaveStream();  // closes a device still open before the queues go
  TWaveStream(const TWaveStream&) = delete;
  TWaveStream& operator=(const TWaveStream&) = delete;

  const TWaveDirection Direction;
  const uint32_t Handle;
  const WAVEFORMATEX Format;
  TWaveMessenger& Messenger;

  // Device side: one device thread at a time; no lock, no allocation.
  // Output: fills dst with the queued data, silence where nothing is queued.
  void Play(uint8_t* dst, size_t bytes) noexcept;
  // Input: stores src (nullptr for silence) in the queued buffers; what finds no buffer is lost.
  void Record(const uint8_t* src, size_t bytes) noexcept;
  // Frames left in the oldest queued buffer; 0 when none is queued.
  uint32_t FrontFrames() const noexcept;
  // Finishes the oldest queued buffer at once. Output: its bytes go to held when given.
  // Input: filled from data, the rest silent. False when none is queued.
  bool FinishFront(const uint8_t* data, size_t size, std::vector<uint8_t>* held);
  uint32_t QueuedCount() const noexcept { return FQueued.Size(); }

  // Caller side. Lock guards Closing, Started and Driver and keeps the device side to
  // one thread while the caller takes buffers back.
  std::mutex Lock;
  bool Closing = false;
  bool Started = false;  // input: recording
  std::unique_ptr<TWaveDriver> Driver;
  // The id the device was opened with; set before the stream is published, never changed.
  int32_t DeviceId = WAVE_MAPPER;
  // Why the null device stands in for one that could not be opened (set before the stream
  // is published) or that stopped while open (WaveDeviceStopped); wfNone again once a
  // device that was not answered in time takes its place (WaveDeviceTakesUp).
  std::atomic<TWaveFallback> Fallback{wfNone};

  MMRESULT Queue(WAVEHDR* header);
  // Output: returns every buffer and plays on. Input: stops and returns every buffer.
  MMRESULT Reset();
  MMRESULT Start();
  MMRESULT Stop();
  MMRESULT Close();
  // Called with Lock held: the device stopped, takes back the partly used oldest buffer
  // (all: every queued one) and has them returned in queue order.
  void TakeBack(bool all);

  // Messenger side.
  THeaderRing Finished;       // buffers the device is done with, oldest first
  std::atomic<int32_t> InFlight{0};  // buffers queued and not yet returned
  int32_t Pending = 0;        // messages queued or running (guarded by the messenger)
  uint32_t DoneMessage() const { return Direction == wdOutput ? WOM_DONE : WIM_DATA; }
  uint32_t OpenMessage() const { return Direction == wdOutput ? WOM_OPEN : WIM_OPEN; }
  uint32_t CloseMessage() const { return Direction == wdOutput ? WOM_CLOSE : WIM_CLOSE; }
  void Deliver(uint32_t msg, uintptr_t param1) const;

private:
  void FinishOldest(WAVEHDR* header) noexcept;
  template <class TCopy>
  size_t Transfer(size_t bytes, TCopy copy) noexcept;

  const TWaveCallbackProc FCallback;
  const uintptr_t FInstance;
  const uint8_t FSilence;
  THeaderRing FQueued;             // written, not yet done, oldest first
  std::atomic<uint32_t> FOffset{0};  // bytes of the oldest queued buffer used so far
};
