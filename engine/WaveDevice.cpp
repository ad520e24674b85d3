/*
 * Wraps the platform's wave output and input functions in two device records that share their
 * logic through templates. Open stores the format in the record and passes the record's own
 * address as the callback instance. WaveCallback turns each driver message back into a call of
 * that record's Handler with its User value. Close resets the device before closing it and clears
 * the handle once the close has gone through. ListDevices fills a list whose positions are the
 * device ids.
 */
#include "engine/WaveDevice.h"

namespace {

// Both directions share the record's logic; only the functions differ.
template <class THandle, class TOpenFn>
MMRESULT OpenDevice(THandle& handle, WAVEFORMATEX& format, uintptr_t instance, uint8_t channels, uint16_t sampleRate,
                    uint8_t bits, int32_t deviceId, TOpenFn openFn) {
  format = MakeWaveFormat(channels, sampleRate, bits);
  // The record's address is the instance, so the record must stay where it is while the device is
  // open.
  return openFn(&handle, deviceId, &format, WaveCallback, instance, WaveOpenFlags);
}

template <class THandle, class TResetFn, class TCloseFn>
MMRESULT CloseDevice(THandle& handle, TResetFn resetFn, TCloseFn closeFn) {
  resetFn(handle);
  const MMRESULT result = closeFn(handle);
  // An invalid handle is cleared too, since there is nothing left to close; any other failure
  // keeps the handle, so the destructor or a later Close tries again.
  if (result == MMSYSERR_NOERROR || result == MMSYSERR_INVALHANDLE) handle = THandle{};
  return result;
}

template <class TCaps, class TCountFn, class TCapsFn>
void ListDeviceNames(std::vector<std::string>& strings, TCountFn countFn, TCapsFn capsFn) {
  strings.clear();
  const uint32_t count = countFn();
  for (uint32_t id = 0; id < count; ++id) {
    TCaps caps{};
    // A device whose caps cannot be read keeps its place with an empty name.
    if (capsFn(static_cast<int32_t>(id), &caps, static_cast<uint32_t>(sizeof caps)) != MMSYSERR_NOERROR) caps = TCaps{};
    // Forces a terminator in case a name fills the whole field.
    caps.szPname[MAXPNAMELEN - 1] = '\0';
    strings.emplace_back(caps.szPname);
  }
}

}  // namespace

void TWaveDevice::SetHandler(TWaveHandler handler, uintptr_t user) {
  Handler = std::move(handler);
  User = user;
}

void WaveCallback(HWAVE, uint32_t Msg, uintptr_t Instance, uintptr_t Param1, uintptr_t Param2) {
  // A null instance or an unset Handler drops the message.
  const auto* device = reinterpret_cast<const TWaveDevice*>(Instance);
  if (device && device->Handler) device->Handler(device->User, static_cast<uint16_t>(Msg), Param1, Param2);
}

void FillWaveHeader(WAVEHDR& Header, void* Buffer, uint32_t Length, uint32_t Loops) {
  // Clearing the whole header first zeroes every field not set below, such as flags left from an
  // earlier use.
  Header = WAVEHDR{};
  Header.lpData = static_cast<uint8_t*>(Buffer);
  Header.dwBufferLength = Length;
  Header.dwLoops = Loops;
}

TWaveOutDevice::~TWaveOutDevice() {
  if (Handle != HWAVEOUT{}) Close();
}

MMRESULT TWaveOutDevice::Open(uint8_t Channels, uint16_t SampleRate, uint8_t Bits, int32_t DeviceId,
                              TWaveHandler Handler, uintptr_t User) {
  // Reopening closes the old device before its handler is replaced.
  if (Handle != HWAVEOUT{}) Close();
  SetHandler(std::move(Handler), User);
  return OpenDevice(Handle, Format, Instance(), Channels, SampleRate, Bits, DeviceId, waveOutOpen);
}

MMRESULT TWaveOutDevice::Prepare(WAVEHDR& Header, void* Buffer, uint32_t Length, uint32_t Loops) {
  FillWaveHeader(Header, Buffer, Length, Loops);
  return waveOutPrepareHeader(Handle, &Header, sizeof(WAVEHDR));
}

MMRESULT TWaveOutDevice::Unprepare(WAVEHDR& Header) { return waveOutUnprepareHeader(Handle, &Header, sizeof(WAVEHDR)); }

MMRESULT TWaveOutDevice::Write(WAVEHDR& Header) { return waveOutWrite(Handle, &Header, sizeof(WAVEHDR)); }

MMRESULT TWaveOutDevice::Reset() { return waveOutReset(Handle); }

MMRESULT TWaveOutDevice::Close() { return CloseDevice(Handle, waveOutReset, waveOutClose); }

void TWaveOutDevice::ListDevices(std::vector<std::string>& Strings) {
  ListDeviceNames<WAVEOUTCAPS>(Strings, waveOutGetNumDevs, waveOutGetDevCaps);
}

TWaveInDevice::~TWaveInDevice() {
  if (Handle != HWAVEIN{}) Close();
}

MMRESULT TWaveInDevice::Open(uint8_t Channels, uint16_t SampleRate, uint8_t Bits, int32_t DeviceId,
                             TWaveHandler Handler, uintptr_t User) {
  if (Handle != HWAVEIN{}) Close();
  SetHandler(std::move(Handler), User);
  return OpenDevice(Handle, Format, Instance(), Channels, SampleRate, Bits, DeviceId, waveInOpen);
}

MMRESULT TWaveInDevice::Prepare(WAVEHDR& Header, void* Buffer, uint32_t Length) {
  // Input buffers take no loop count.
  FillWaveHeader(Header, Buffer, Length, 0);
  return waveInPrepareHeader(Handle, &Header, sizeof(WAVEHDR));
}

MMRESULT TWaveInDevice::Unprepare(WAVEHDR& Header) { return waveInUnprepareHeader(Handle, &Header, sizeof(WAVEHDR)); }

MMRESULT TWaveInDevice::AddBuffer(WAVEHDR& Header) { return waveInAddBuffer(Handle, &Header, sizeof(WAVEHDR)); }

MMRESULT TWaveInDevice::Start() { return waveInStart(Handle); }

MMRESULT TWaveInDevice::Stop() { return waveInStop(Handle); }

MMRESULT TWaveInDevice::Reset() { return waveInReset(Handle); }

MMRESULT TWaveInDevice::Close() { return CloseDevice(Handle, waveInReset, waveInClose); }

void TWaveInDevice::ListDevices(std::vector<std::string>& Strings) {
  ListDeviceNames<WAVEINCAPS>(Strings, waveInGetNumDevs, waveInGetDevCaps);
}
