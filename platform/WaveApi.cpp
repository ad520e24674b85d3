/*
 * Implements the waveform functions over a single TWaveSystem that holds the backend choice, the
 * open streams by handle value and the messenger. Every function but the opens resolves its handle
 * to a shared TWaveStream through Find, runs its work on it and logs the call with its result.
 * Opening validates the request, opens a driver of the selected backend or the null one in its
 * place, and registers the stream before posting its open message. The WaveDevice functions move a
 * stream between its device and the null device under the stream's lock, with Fallback recording
 * which one runs and why.
 */
#include "platform/WaveApi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

#include "platform/WaveMessenger.h"
#include "platform/WaveStream.h"

namespace {

const char* DirectionName(TWaveDirection direction) { return direction == wdOutput ? "output" : "input"; }

// The one line that says a device is replaced by the null device, or takes its place again,
// and why.
void SayDevice(const TWaveStream& stream, const std::string& what, const char* running) {
  // For output device 0 that stops, the line reads "tarnavelle: wave output device 0 stopped
  // (cause); running without it".
  std::fprintf(stderr, "tarnavelle: wave %s device %d %s; running %s it\n", DirectionName(stream.Direction),
               stream.DeviceId, what.c_str(), running);
}

std::string AtRate(const TWaveStream& stream) { return "at " + std::to_string(stream.Format.nSamplesPerSec) + " Hz"; }

void SayCannotOpen(const TWaveStream& stream, const TWaveOpenError& error) {
  SayDevice(stream, "cannot be opened " + AtRate(stream) + " (" + error.Text + ")", "without");
}

// The open devices, the messenger and the backend choice.
class TWaveSystem {
public:
  // Function-local statics are destroyed in reverse order of construction, so backends made here,
  // before System's own static finishes, are destroyed after it.
  TWaveSystem() {
    // The backends are made first so that they outlive the devices closed here.
    PortAudioWaveBackend();
    NullWaveBackend();
    OfflineWaveBackend();
  }

  // Devices still open at exit are stopped without further messages.
  ~TWaveSystem() {
    // Setting Closing under each lock makes the WaveDevice functions leave the stream alone while
    // its driver goes.
    for (auto& [handle, stream] : FStreams) {
      const std::lock_guard lock(stream->Lock);
      stream->Closing = true;
      stream->Driver.reset();
    }
  }

  TWaveBackendKind Selected() {
    const std::lock_guard lock(FMutex);
    return FSelected;
  }

  void Select(TWaveBackendKind kind) {
    const std::lock_guard lock(FMutex);
    FSelected = kind;
  }

  // Any kind other than wbNull and wbOffline, wbPortAudio included, gives the PortAudio backend.
  static TWaveBackend& Backend(TWaveBackendKind kind) {
    switch (kind) {
      case wbNull: return NullWaveBackend();
      case wbOffline: return OfflineWaveBackend();
      default: return PortAudioWaveBackend();
    }
  }

  // The direction check rejects a handle of the other type with the same value. The shared pointer
  // keeps the stream alive through the caller's work even if Forget erases it meanwhile.
  std::shared_ptr<TWaveStream> Find(TWaveDirection direction, uint32_t handle) {
    const std::lock_guard lock(FMutex);
    const auto it = FStreams.find(handle);
    if (it == FStreams.end() || it->second->Direction != direction) return nullptr;
    return it->second;
  }

  // The handle is set before the open message is posted, so the callback may use it.
  template <class THandle>
  MMRESULT Open(TWaveDirection direction, THandle* handle, int32_t id, const WAVEFORMATEX* format,
                TWaveCallbackProc callback, uintptr_t instance, uint32_t flags);

  void Forget(uint32_t handle) {
    const std::lock_guard lock(FMutex);
    FStreams.erase(handle);
  }

private:
  std::mutex FMutex;
  TWaveBackendKind FSelected = wbPortAudio;
  // Keyed by handle value. Values come from one counter for both directions and are skipped while
  // open, so a value names at most one stream.
  std::map<uint32_t, std::shared_ptr<TWaveStream>> FStreams;
  uint32_t FNextHandle = 0;

public:
  // Goes first: a message delivered at exit may call the functions, which look up the streams.
  TWaveMessenger Messenger;
};

// Made on the first call of any wave function, which also makes the PortAudio, null and offline
// backends through the constructor.
TWaveSystem& System() {
  static TWaveSystem system;
  return system;
}

// The block size must match the channels and bits: 2 channels of 16 bits need nBlockAlign 4.
// nAvgBytesPerSec and cbSize are not looked at.
bool ValidFormat(const WAVEFORMATEX& f) {
  return f.wFormatTag == WAVE_FORMAT_PCM && f.nChannels > 0 && f.nSamplesPerSec > 0 &&
         (f.wBitsPerSample == 8 || f.wBitsPerSample == 16 || f.wBitsPerSample == 24 || f.wBitsPerSample == 32) &&
         f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8;
}

template <class THandle>
MMRESULT TWaveSystem::Open(TWaveDirection direction, THandle* handle, int32_t id, const WAVEFORMATEX* format,
                           TWaveCallbackProc callback, uintptr_t instance, uint32_t flags) {
  if (!handle || !format) return MMSYSERR_INVALPARAM;
  *handle = THandle{};
  const uint32_t callbackType = flags & CALLBACK_TYPEMASK;
  // Only the type bits and WAVE_ALLOWSYNC may be set: 0x30002 passes, 0x30004 gives
  // MMSYSERR_INVALFLAG.
  if ((callbackType != CALLBACK_NULL && callbackType != CALLBACK_FUNCTION) ||
      (flags & ~(CALLBACK_TYPEMASK | WAVE_ALLOWSYNC)) != 0)
    return MMSYSERR_INVALFLAG;
  if (callbackType == CALLBACK_FUNCTION && !callback) return MMSYSERR_INVALPARAM;
  if (!ValidFormat(*format)) return WAVERR_BADFORMAT;

  TWaveBackend& backend = Backend(Selected());
  const size_t count = backend.Devices(direction).size();
  // With no device listed, the id is passed on unchanged. Otherwise an id outside the list, 7 of 3
  // devices say, becomes WAVE_MAPPER.
  if (count > 0) id = ListedDeviceId(id, count);

  uint32_t value = 0;
  {
    const std::lock_guard lock(FMutex);
    // Skips 0, the no-device value, and values still open. After 0xFFFFFFFF the counter wraps to
    // 0, which is skipped, and hands out 1 if it is free.
    do value = ++FNextHandle;
    while (value == 0 || FStreams.contains(value));
  }
  // A callback given with CALLBACK_NULL is dropped.
  auto stream = std::make_shared<TWaveStream>(direction, value, *format,
                                              callbackType == CALLBACK_FUNCTION ? callback : nullptr, instance,
                                              Messenger);
  stream->DeviceId = id;
  {
    // Held while the device opens: one that opens late (WaveDeviceTakesUp) finds the null
    // device in its place.
    const std::lock_guard lock(stream->Lock);
    TWaveOpenError error;
    stream->Driver = backend.Open(*stream, id, error);
    if (!stream->Driver) {
      SayCannotOpen(*stream, error);
      // The cause the backend gave becomes the stream's Fallback, so WaveDeviceTakesUp can later
      // replace the null device only when that cause is wfNoAnswer.
      stream->Fallback = error.Cause;
      stream->Driver = NullWaveBackend().Open(*stream, id, error);
    }
    // An input's driver is not started here.
    if (direction == wdOutput) stream->Driver->Start();
  }
  {
    const std::lock_guard lock(FMutex);
    // Registered before the open message is posted, so a function called from the callback for
    // that message finds the stream.
    FStreams.emplace(value, stream);
  }
  Messenger.Add(stream);
  *handle = static_cast<THandle>(value);
  Messenger.Post(*stream, stream->OpenMessage(), 0);
  return MMSYSERR_NOERROR;
}

}  // namespace

int32_t ListedDeviceId(int32_t id, size_t count) {
  // Id 5 with 3 devices, or any negative id, gives WAVE_MAPPER; id 2 stays 2.
  return id >= 0 && static_cast<size_t>(id) < count ? id : WAVE_MAPPER;
}

namespace {

// Called with the stream's lock held: the driver takes the place of the one the stream has,
// from the buffer the other left off at. An output plays on; an input records on while it
// was recording.
void ReplaceDriver(TWaveStream& stream, std::unique_ptr<TWaveDriver> driver) {
  // The old driver is stopped before it is dropped. An input that was not started gets a new
  // driver that is not started either.
  stream.Driver->Stop();
  stream.Driver = std::move(driver);
  if (stream.Direction == wdOutput || stream.Started) stream.Driver->Start();
}

// Called with the stream's lock held: it stands on the null device for a device whose sound
// server did not answer in time.
bool WaitsLocked(const TWaveStream& stream) { return !stream.Closing && stream.Fallback == wfNoAnswer && stream.Driver; }

}  // namespace

void WaveDeviceStopped(TWaveStream& stream, TWaveFallback kind, const char* cause) {
  const std::lock_guard lock(stream.Lock);
  // Acts only while the device itself runs. A stream already on the null device, closing or
  // without a driver is left as it is, so a second report of the same stop is ignored.
  if (stream.Closing || stream.Fallback != wfNone || !stream.Driver) return;
  TWaveOpenError error;
  ReplaceDriver(stream, NullWaveBackend().Open(stream, stream.DeviceId, error));
  // Said before it shows: whoever sees the change finds its line on standard error.
  SayDevice(stream, std::string("stopped (") + cause + ")", "without");
  stream.Fallback = kind;
}

bool WaveDeviceWaits(TWaveStream& stream) {
  const std::lock_guard lock(stream.Lock);
  return WaitsLocked(stream);
}

bool WaveDeviceTakesUp(TWaveStream& stream, std::unique_ptr<TWaveDriver> driver, const char* cause) {
  const std::lock_guard lock(stream.Lock);
  // On false, the driver given is destroyed when the parameter goes out of scope, and the null
  // device keeps running.
  if (!WaitsLocked(stream)) return false;
  ReplaceDriver(stream, std::move(driver));
  SayDevice(stream, "opened " + AtRate(stream) + " (" + cause + ")", "on");
  stream.Fallback = wfNone;
  return true;
}

void WaveDeviceRefused(TWaveStream& stream, const TWaveOpenError& error) {
  const std::lock_guard lock(stream.Lock);
  // The null device stays. Fallback takes the refusal's cause, so a later WaveDeviceTakesUp
  // succeeds only if that cause is wfNoAnswer again.
  if (!WaitsLocked(stream)) return;
  SayCannotOpen(stream, error);
  stream.Fallback = error.Cause;
}

namespace {

uint32_t Value(HWAVEOUT h) { return static_cast<uint32_t>(h); }
uint32_t Value(HWAVEIN h) { return static_cast<uint32_t>(h); }

template <class THandle>
TWaveDirection DirectionOf() {
  // Chosen from the handle type at compile time, so an HWAVEIN value never finds an output stream.
  return std::is_same_v<THandle, HWAVEOUT> ? wdOutput : wdInput;
}

// Runs op on the open stream of the handle; MMSYSERR_INVALHANDLE when there is none.
template <class THandle, class TOp>
MMRESULT OnStream(const char* function, THandle handle, const WAVEHDR* header, TOp op) {
  const std::shared_ptr<TWaveStream> stream = System().Find(DirectionOf<THandle>(), Value(handle));
  const MMRESULT result = stream ? op(*stream) : MMSYSERR_INVALHANDLE;
  // Every call is logged, an unknown handle included.
  LogWaveCall(function, Value(handle), header, result);
  return result;
}

template <class THandle>
MMRESULT PrepareHeader(const char* function, THandle handle, WAVEHDR* header, uint32_t size) {
  return OnStream(function, handle, header, [&](TWaveStream&) -> MMRESULT {
    if (!header || size != sizeof(WAVEHDR) || !header->lpData || header->dwBufferLength == 0)
      return MMSYSERR_INVALPARAM;
    // dwFlags is accessed atomically because the device may change it on another thread while the
    // header is queued.
    std::atomic_ref<uint32_t> flags(header->dwFlags);
    if (flags.load() & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    // Preparing a prepared header again succeeds and changes nothing.
    flags.fetch_or(WHDR_PREPARED);
    return MMSYSERR_NOERROR;
  });
}

template <class THandle>
MMRESULT UnprepareHeader(const char* function, THandle handle, WAVEHDR* header, uint32_t size) {
  return OnStream(function, handle, header, [&](TWaveStream&) -> MMRESULT {
    if (!header || size != sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    std::atomic_ref<uint32_t> flags(header->dwFlags);
    if (flags.load() & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    // Unpreparing a header that was never prepared also succeeds.
    flags.fetch_and(~WHDR_PREPARED);
    return MMSYSERR_NOERROR;
  });
}

template <class THandle>
MMRESULT QueueHeader(const char* function, THandle handle, WAVEHDR* header, uint32_t size) {
  return OnStream(function, handle, header, [&](TWaveStream& stream) -> MMRESULT {
    if (!header || size != sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    return stream.Queue(header);
  });
}

template <class THandle>
MMRESULT CloseStream(const char* function, THandle handle) {
  return OnStream(function, handle, nullptr, [&](TWaveStream& stream) {
    const MMRESULT result = stream.Close();
    // Forgotten only on success, so a handle whose close failed can still be found.
    if (result == MMSYSERR_NOERROR) System().Forget(stream.Handle);
    return result;
  });
}

template <class THandle>
MMRESULT OpenStream(const char* function, TWaveDirection direction, THandle* handle, int32_t id,
                    const WAVEFORMATEX* format, TWaveCallbackProc callback, uintptr_t instance, uint32_t flags) {
  const MMRESULT result = System().Open(direction, handle, id, format, callback, instance, flags);
  // After a failed open the logged value is 0, since Open cleared the handle; a null handle
  // pointer also logs 0.
  LogWaveCall(function, handle ? Value(*handle) : 0, nullptr, result);
  return result;
}

template <class THandle>
TWaveFallback Fallback(THandle handle) {
  const std::shared_ptr<TWaveStream> stream = System().Find(DirectionOf<THandle>(), Value(handle));
  // Fallback is read atomically, without taking the stream's lock.
  return stream ? stream->Fallback.load() : wfNone;
}

uint32_t DeviceCount(const char* function, TWaveDirection direction) {
  // Counts the selected backend's list, which may differ from the backend that open devices use.
  const auto count = static_cast<uint32_t>(TWaveSystem::Backend(System().Selected()).Devices(direction).size());
  LogWaveCall(function, 0, nullptr, MMSYSERR_NOERROR);
  return count;
}

// Fills the caps record shared by both directions; the name is cut at a character boundary.
template <class TCaps>
MMRESULT DeviceCaps(const char* function, TWaveDirection direction, int32_t id, TCaps* caps, uint32_t size) {
  MMRESULT result = MMSYSERR_NOERROR;
  // The list is fetched before the arguments are checked, so a bad call still asks the backend.
  const std::vector<TWaveDeviceInfo> devices = TWaveSystem::Backend(System().Selected()).Devices(direction);
  if (!caps || size != sizeof(TCaps)) {
    result = MMSYSERR_INVALPARAM;
  } else if (id < 0 || static_cast<size_t>(id) >= devices.size()) {
    result = MMSYSERR_BADDEVICEID;
  } else {
    const TWaveDeviceInfo& device = devices[static_cast<size_t>(id)];
    *caps = TCaps{};
    size_t n = std::min(device.Name.size(), MAXPNAMELEN - 1);
    // When the name is cut, n backs off over UTF-8 continuation bytes to the start of a character.
    // With 130 bytes and a two-byte character at bytes 126 and 127, n goes from 127 to 126 and
    // that character is dropped.
    if (n < device.Name.size())
      while (n > 0 && (static_cast<unsigned char>(device.Name[n]) & 0xC0) == 0x80) --n;
    std::memcpy(caps->szPname, device.Name.data(), n);
    caps->wChannels = device.Channels;
  }
  LogWaveCall(function, 0, nullptr, result);
  return result;
}

}  // namespace

void SelectWaveBackend(TWaveBackendKind kind) { System().Select(kind); }

TWaveFallback WaveOutFallback(HWAVEOUT hwo) { return Fallback(hwo); }

TWaveFallback WaveInFallback(HWAVEIN hwi) { return Fallback(hwi); }

bool WaveOutFellBack(HWAVEOUT hwo) { return Fallback(hwo) != wfNone; }

bool WaveInFellBack(HWAVEIN hwi) { return Fallback(hwi) != wfNone; }

TWaveBackendKind SelectedWaveBackend() { return System().Selected(); }

uint32_t waveOutGetNumDevs() { return DeviceCount("waveOutGetNumDevs", wdOutput); }

MMRESULT waveOutGetDevCaps(int32_t uDeviceID, WAVEOUTCAPS* pwoc, uint32_t cbwoc) {
  return DeviceCaps("waveOutGetDevCaps", wdOutput, uDeviceID, pwoc, cbwoc);
}

MMRESULT waveOutOpen(HWAVEOUT* phwo, int32_t uDeviceID, const WAVEFORMATEX* pwfx, TWaveCallbackProc dwCallback,
                     uintptr_t dwInstance, uint32_t fdwOpen) {
  return OpenStream("waveOutOpen", wdOutput, phwo, uDeviceID, pwfx, dwCallback, dwInstance, fdwOpen);
}

MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, uint32_t cbwh) {
  return PrepareHeader("waveOutPrepareHeader", hwo, pwh, cbwh);
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, uint32_t cbwh) {
  return UnprepareHeader("waveOutUnprepareHeader", hwo, pwh, cbwh);
}

MMRESULT waveOutWrite(HWAVEOUT hwo, WAVEHDR* pwh, uint32_t cbwh) { return QueueHeader("waveOutWrite", hwo, pwh, cbwh); }

MMRESULT waveOutReset(HWAVEOUT hwo) {
  return OnStream("waveOutReset", hwo, nullptr, [](TWaveStream& s) { return s.Reset(); });
}

MMRESULT waveOutClose(HWAVEOUT hwo) { return CloseStream("waveOutClose", hwo); }

uint32_t waveInGetNumDevs() { return DeviceCount("waveInGetNumDevs", wdInput); }

MMRESULT waveInGetDevCaps(int32_t uDeviceID, WAVEINCAPS* pwic, uint32_t cbwic) {
  return DeviceCaps("waveInGetDevCaps", wdInput, uDeviceID, pwic, cbwic);
}

MMRESULT waveInOpen(HWAVEIN* phwi, int32_t uDeviceID, const WAVEFORMATEX* pwfx, TWaveCallbackProc dwCallback,
                    uintptr_t dwInstance, uint32_t fdwOpen) {
  return OpenStream("waveInOpen", wdInput, phwi, uDeviceID, pwfx, dwCallback, dwInstance, fdwOpen);
}

MMRESULT waveInPrepareHeader(HWAVEIN hwi, WAVEHDR* pwh, uint32_t cbwh) {
  return PrepareHeader("waveInPrepareHeader", hwi, pwh, cbwh);
}

MMRESULT waveInUnprepareHeader(HWAVEIN hwi, WAVEHDR* pwh, uint32_t cbwh) {
  return UnprepareHeader("waveInUnprepareHeader", hwi, pwh, cbwh);
}

MMRESULT waveInAddBuffer(HWAVEIN hwi, WAVEHDR* pwh, uint32_t cbwh) {
  return QueueHeader("waveInAddBuffer", hwi, pwh, cbwh);
}

MMRESULT waveInStart(HWAVEIN hwi) {
  return OnStream("waveInStart", hwi, nullptr, [](TWaveStream& s) { return s.Start(); });
}

MMRESULT waveInStop(HWAVEIN hwi) {
  return OnStream("waveInStop", hwi, nullptr, [](TWaveStream& s) { return s.Stop(); });
}

MMRESULT waveInReset(HWAVEIN hwi) {
  return OnStream("waveInReset", hwi, nullptr, [](TWaveStream& s) { return s.Reset(); });
}

MMRESULT waveInClose(HWAVEIN hwi) { return CloseStream("waveInClose", hwi); }
