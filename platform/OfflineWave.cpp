/*
 * Provides a wave backend whose devices exist only as shared state, for tests: TOfflineWave
 * selects it for its lifetime, restores the previous backend afterwards, and lets a test name
 * devices, refuse opens and act as the device. Open records each stream in TOfflineState under its
 * mutex; DriveDevice later finds that stream through a weak pointer, takes the stream's lock and
 * completes blocks in place of a sound card. Counters, the last open and a log of wave calls let
 * tests check what the program asked for.
 */
#include "platform/OfflineWave.h"

#include <functional>
#include <memory>
#include <mutex>

#include "platform/WaveMessenger.h"
#include "platform/WaveStream.h"

namespace {

struct TOfflineState {
  std::mutex Mutex;
  bool Active = false;
  TWaveBackendKind Previous = wbPortAudio;
  bool Refuse = false;
  TWaveFallback RefuseCause = wfDevice;
  // Indexed by TWaveDirection, as are the other two-element arrays.
  std::vector<std::string> Names[2];
  std::vector<TWaveCall> Calls;
  int32_t Opens[2] = {};
  int32_t Closes[2] = {};
  TWaveOpen Last[2];
  // Weak, so the state never keeps a closed stream alive; lock() gives null once the stream is
  // gone.
  std::weak_ptr<TWaveStream> Current[2];
  std::weak_ptr<TWaveStream> Refused[2];  // the last stream of the direction refused

  // A new session: nothing logged, counted or configured.
  void Restart() {
    Refuse = false;
    RefuseCause = wfDevice;
    for (int d = 0; d < 2; ++d) {
      Names[d].clear();
      Opens[d] = 0;
      Closes[d] = 0;
      Last[d] = {};
      Current[d].reset();
      Refused[d].reset();
    }
    Calls.clear();
  }
};

TOfflineState& State() {
  static TOfflineState state;
  return state;
}

// Start and Stop run with the stream's lock held, and so does the test's driving.
class TOfflineDriver final : public TWaveDriver {
public:
  explicit TOfflineDriver(TWaveDirection direction) : FDirection(direction) {}
  ~TOfflineDriver() override {
    TOfflineState& state = State();
    const std::lock_guard lock(state.Mutex);
    // Counted when the driver is destroyed, whatever path destroys it.
    ++state.Closes[FDirection];
  }
  void Start() override { Running = true; }
  void Stop() override { Running = false; }

  bool Running = false;

private:
  const TWaveDirection FDirection;
};

class TOfflineBackend final : public TWaveBackend {
public:
  std::vector<TWaveDeviceInfo> Devices(TWaveDirection direction) override {
    TOfflineState& state = State();
    const std::lock_guard lock(state.Mutex);
    std::vector<TWaveDeviceInfo> devices;
    for (const std::string& name : state.Names[direction]) devices.push_back({name, 2});
    return devices;
  }

  std::unique_ptr<TWaveDriver> Open(TWaveStream& stream, int32_t id, TWaveOpenError& error) override {
    TOfflineState& state = State();
    const std::lock_guard lock(state.Mutex);
    if (state.Refuse) {
      error = {"refused", state.RefuseCause};
      // The refused stream is kept so that AnswerLate can later give it a driver, as if the device
      // had answered after all.
      state.Refused[stream.Direction] = stream.weak_from_this();
      return nullptr;
    }
    const TWaveDirection direction = stream.Direction;
    ++state.Opens[direction];
    state.Last[direction] = {id, stream.Format};
    state.Current[direction] = stream.weak_from_this();
    return std::make_unique<TOfflineDriver>(direction);
  }
};

std::shared_ptr<TWaveStream> CurrentStream(TWaveDirection direction) {
  TOfflineState& state = State();
  const std::lock_guard lock(state.Mutex);
  return state.Current[direction].lock();
}

// Runs step on the device side of the last device of the direction while it is open
// and running, then waits for the messages it caused.
bool DriveDevice(TWaveDirection direction, const std::function<bool(TWaveStream&)>& step) {
  const std::shared_ptr<TWaveStream> stream = CurrentStream(direction);
  if (!stream) return false;
  {
    const std::lock_guard lock(stream->Lock);
    const auto* driver = dynamic_cast<const TOfflineDriver*>(stream->Driver.get());
    // Each test fails before step runs, so a stream that is closing, stopped or driven by another
    // backend sees no device activity; a false from step fails the drive too.
    if (stream->Closing || !driver || !driver->Running || !step(*stream)) return false;
  }
  // The wait comes after the stream lock is released, so that the messages step caused can be
  // delivered.
  if (!stream->Messenger.OnThread()) stream->Messenger.WaitDelivered(*stream);
  return true;
}

}  // namespace

TWaveBackend& OfflineWaveBackend() {
  static TOfflineBackend backend;
  return backend;
}

void LogWaveCall(const char* function, uint32_t handle, const WAVEHDR* header, MMRESULT result) {
  TOfflineState& state = State();
  const std::lock_guard lock(state.Mutex);
  // Calls are logged only while a TOfflineWave exists; outside a session they are dropped.
  if (state.Active) state.Calls.push_back({function, handle, header, result});
}

TOfflineWave::TOfflineWave() {
  TOfflineState& state = State();
  {
    const std::lock_guard lock(state.Mutex);
    // Restart and Active change under one lock, so no call is logged against what the previous
    // session left.
    state.Restart();
    state.Active = true;
  }
  state.Previous = SelectedWaveBackend();
  SelectWaveBackend(wbOffline);
}

TOfflineWave::~TOfflineWave() {
  TOfflineState& state = State();
  SelectWaveBackend(state.Previous);
  const std::lock_guard lock(state.Mutex);
  // Counters, log and stream pointers stay until the next TOfflineWave restarts them; only logging
  // and refusing end here.
  state.Active = false;
  state.Refuse = false;
}

void TOfflineWave::SetDevices(TWaveDirection direction, std::vector<std::string> names) {
  TOfflineState& state = State();
  const std::lock_guard lock(state.Mutex);
  state.Names[direction] = std::move(names);
}

void TOfflineWave::RefuseOpens(bool refuse, TWaveFallback cause) {
  TOfflineState& state = State();
  const std::lock_guard lock(state.Mutex);
  state.Refuse = refuse;
  state.RefuseCause = cause;
}

bool TOfflineWave::AnswerLate(TWaveDirection direction) {
  TOfflineState& state = State();
  std::shared_ptr<TWaveStream> stream;
  {
    const std::lock_guard lock(state.Mutex);
    stream = state.Refused[direction].lock();
  }
  // The stream's lock comes before the state's, as in an open.
  if (!stream || !WaveDeviceWaits(*stream)) return false;
  // The stream takes a new driver with the given reason; the open is counted only when that
  // succeeds.
  if (!WaveDeviceTakesUp(*stream, std::make_unique<TOfflineDriver>(direction), "the sound server answered late"))
    return false;
  const std::lock_guard lock(state.Mutex);
  ++state.Opens[direction];
  state.Last[direction] = {stream->DeviceId, stream->Format};
  // From here DriveDevice reaches this stream, and clearing Refused makes a second AnswerLate
  // return false.
  state.Current[direction] = stream;
  state.Refused[direction].reset();
  return true;
}

std::vector<std::vector<uint8_t>> TOfflineWave::CompleteOutput(size_t n) {
  std::vector<std::vector<uint8_t>> blocks;
  // Stops early when the device cannot be driven or FinishFront refuses, so fewer than n blocks
  // means output was stopped, closing or had no block to finish.
  while (blocks.size() < n) {
    std::vector<uint8_t> held;
    if (!DriveDevice(wdOutput, [&](TWaveStream& s) { return s.FinishFront(nullptr, 0, &held); })) break;
    blocks.push_back(std::move(held));
  }
  return blocks;
}

bool TOfflineWave::DeliverInput(const std::vector<uint8_t>& data) {
  return DriveDevice(wdInput, [&](TWaveStream& s) { return s.FinishFront(data.data(), data.size(), nullptr); });
}

size_t TOfflineWave::Queued(TWaveDirection direction) const {
  const std::shared_ptr<TWaveStream> stream = CurrentStream(direction);
  return stream ? stream->QueuedCount() : 0;
}

bool TOfflineWave::Recording() const {
  // The step does nothing, so the result is true exactly when an input stream of this backend is
  // open, not closing and started.
  return DriveDevice(wdInput, [](TWaveStream&) { return true; });
}

std::vector<TWaveCall> TOfflineWave::Calls() const {
  TOfflineState& state = State();
  const std::lock_guard lock(state.Mutex);
  return state.Calls;
}

std::vector<std::string> TOfflineWave::CallNames() const {
  std::vector<std::string> names;
  // Only the function names, in the order of the calls.
  for (const TWaveCall& call : Calls()) names.push_back(call.Function);
  return names;
}

void TOfflineWave::ClearCalls() {
  TOfflineState& state = State();
  const std::lock_guard lock(state.Mutex);
  state.Calls.clear();
}

int32_t TOfflineWave::Opens(TWaveDirection direction) const {
  TOfflineState& state = State();
  const std::lock_guard lock(state.Mutex);
  return state.Opens[direction];
}

int32_t TOfflineWave::Closes(TWaveDirection direction) const {
  TOfflineState& state = State();
  const std::lock_guard lock(state.Mutex);
  return state.Closes[direction];
}

TWaveOpen TOfflineWave::LastOpen(TWaveDirection direction) const {
  TOfflineState& state = State();
  const std::lock_guard lock(state.Mutex);
  return state.Last[direction];
}
