// The null device: plays nothing and records silence, one buffer per buffer
// duration on absolute deadlines.
#include <chrono>
#include <condition_variable>
#include <thread>

#include "platform/BlockClock.h"
#include "platform/WaveStream.h"

namespace {

using TSteady = std::chrono::steady_clock;

int64_t NowNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(TSteady::now().time_since_epoch()).count();
}

class TNullDriver final : public TWaveDriver {
public:
  explicit TNullDriver(TWaveStream& stream) : FStream(stream), FClock(stream.Format.nSamplesPerSec) {
    // FThread is assigned in the body, after every other member exists, so Run finds the mutex,
    // clock and flags ready.
    FThread = std::thread([this] { Run(); });
  }

  ~TNullDriver() override {
    {
      const std::lock_guard lock(FMutex);
      FQuit = true;
    }
    FWake.notify_all();
    // join waits until Run has seen FQuit, so the stream is no longer touched once the destructor
    // returns.
    FThread.join();
  }

  void Start() override {
    {
      const std::lock_guard lock(FMutex);
      FRunning = true;
    }
    FWake.notify_all();
  }

  // The thread touches the stream only while it holds the mutex.
  void Stop() override {
    {
      const std::lock_guard lock(FMutex);
      FRunning = false;
      // A new generation makes Run drop the block it is timing and forget the clock, so the next
      // Start begins a fresh run.
      ++FGeneration;
    }
    FWake.notify_all();
  }

  void BlockQueued() override {
    { const std::lock_guard lock(FMutex); }
    FWake.notify_all();
  }

private:
  void Run() {
    std::unique_lock lock(FMutex);
    uint64_t generation = FGeneration;
    bool idle = true;
    while (!FQuit) {
      if (generation != FGeneration) {
        generation = FGeneration;
        FClock.Forget();
        idle = true;
      }
      // Zero frames, when stopped or with nothing queued, puts the thread to sleep until Start,
      // BlockQueued, Stop or destruction wakes it.
      const uint32_t frames = FRunning ? FStream.FrontFrames() : 0;
      if (frames == 0) {
        idle = true;
        FWake.wait(lock);
        continue;
      }
      // After a gap the run starts anew; blocks queued in time follow on without drift.
      if (idle) FClock.Resume(NowNanos());
      idle = false;
      // The block's end as a steady-clock time in nanoseconds, used below as an absolute deadline.
      const int64_t due = FClock.Advance(frames);
      const TSteady::time_point deadline{std::chrono::nanoseconds(due)};
      while (!FQuit && generation == FGeneration && TSteady::now() < deadline) FWake.wait_until(lock, deadline);
      if (FQuit || generation != FGeneration) continue;
      // The front block completes with no bytes supplied and none kept.
      FStream.FinishFront(nullptr, 0, nullptr);
    }
  }

  TWaveStream& FStream;
  TBlockClock FClock;
  std::mutex FMutex;
  std::condition_variable FWake;
  bool FRunning = false;
  bool FQuit = false;
  uint64_t FGeneration = 0;
  std::thread FThread;
};

class TNullBackend final : public TWaveBackend {
public:
  std::vector<TWaveDeviceInfo> Devices(TWaveDirection) override { return {}; }
  // The device id and the error are ignored; opening always gives a driver.
  std::unique_ptr<TWaveDriver> Open(TWaveStream& stream, int32_t, TWaveOpenError&) override {
    return std::make_unique<TNullDriver>(stream);
  }
};

}  // namespace

TWaveBackend& NullWaveBackend() {
  static TNullBackend backend;
  return backend;
}
