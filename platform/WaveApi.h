// Waveform audio functions: wave output and input devices opened by id, buffers
// queued through headers, and driver messages delivered to a callback.
//
// One messenger thread delivers every message, one at a time, in the order the
// device produced them. The callback may queue buffers again (waveOutWrite,
// waveInAddBuffer) from inside itself. When a close returns, no message of that
// device runs or will run.
//
// Three backends stand behind the functions: PortAudio (the default), a null device
// clocked in real time that plays nothing and records silence, and an offline device
// driven by hand in tests (platform/OfflineWave.h). A device that cannot be opened is
// replaced by the null device, with one line on standard error, and so is one that stops
// while open (its sound server gone, its card unplugged): the buffers queued to it and those
// to come are then returned in time by the null device. A device whose sound server did not
// answer in time takes its place again once the server answers, at a buffer's boundary, with
// the buffers queued kept in order, and says so in one line.
#pragma once

#include <cstddef>
#include <cstdint>

using MMRESULT = uint32_t;

inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NOMEM = 7;
inline constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT WAVERR_BADFORMAT = 32;
inline constexpr MMRESULT WAVERR_STILLPLAYING = 33;
inline constexpr MMRESULT WAVERR_UNPREPARED = 34;

// Device ids are positions in the device list; WAVE_MAPPER is the default device.
inline constexpr int32_t WAVE_MAPPER = -1;

// Open flags.
inline constexpr uint32_t CALLBACK_TYPEMASK = 0x70000;
inline constexpr uint32_t CALLBACK_NULL = 0x00000;
inline constexpr uint32_t CALLBACK_FUNCTION = 0x30000;
inline constexpr uint32_t WAVE_ALLOWSYNC = 0x0002;

// Messages; Param1 of WOM_DONE and WIM_DATA is the header (a WAVEHDR*).
inline constexpr uint32_t WOM_OPEN = 0x3BB;
inline constexpr uint32_t WOM_CLOSE = 0x3BC;
inline constexpr uint32_t WOM_DONE = 0x3BD;
inline constexpr uint32_t WIM_OPEN = 0x3BE;
inline constexpr uint32_t WIM_CLOSE = 0x3BF;
inline constexpr uint32_t WIM_DATA = 0x3C0;

// Header flags, set by the functions and the device.
inline constexpr uint32_t WHDR_DONE = 0x01;
inline constexpr uint32_t WHDR_PREPARED = 0x02;
inline constexpr uint32_t WHDR_BEGINLOOP = 0x04;
inline constexpr uint32_t WHDR_ENDLOOP = 0x08;
inline constexpr uint32_t WHDR_INQUEUE = 0x10;

inline constexpr uint16_t WAVE_FORMAT_PCM = 1;

// Room for a device's name with its terminating zero.
inline constexpr size_t MAXPNAMELEN = 128;

// Handles; the value-initialised handle is no device.
enum class HWAVE : uint32_t {};
enum class HWAVEOUT : uint32_t {};
enum class HWAVEIN : uint32_t {};

struct WAVEFORMATEX {
  uint16_t wFormatTag = 0;
  uint16_t nChannels = 0;
  uint32_t nSamplesPerSec = 0;
  uint32_t nAvgBytesPerSec = 0;
  uint16_t nBlockAlign = 0;
  uint16_t wBitsPerSample = 0;
  uint16_t cbSize = 0;
};

// PCM format: nBlockAlign = (Channels * Bits) div 8, nAvgBytesPerSec = nBlockAlign * SampleRate.
inline WAVEFORMATEX MakeWaveFormat(uint16_t Channels, uint32_t SampleRate, uint16_t Bits) {
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = Channels;
  format.nSamplesPerSec = SampleRate;
  format.nBlockAlign = static_cast<uint16_t>((Channels * Bits) / 8);
  format.nAvgBytesPerSec = static_cast<uint32_t>(format.nBlockAlign) * SampleRate;
  format.wBitsPerSample = Bits;
  format.cbSize = 0;
  return format;
}

// A buffer of the caller's, queued to a device. The caller keeps the header and the
// buffer alive from the write until the device returns them, and touches the buffer
// meanwhile only through atomic accesses of its aligned 32-bit words (the device moves
// the bytes of queued buffers the same way).
struct WAVEHDR {
  uint8_t* lpData = nullptr;
  uint32_t dwBufferLength = 0;
  uint32_t dwBytesRecorded = 0;  // input: bytes the device filled
  uintptr_t dwUser = 0;
  uint32_t dwFlags = 0;  // WHDR_*; read it only through the functions while it is queued
  uint32_t dwLoops = 0;
  WAVEHDR* lpNext = nullptr;
  uintptr_t reserved = 0;
};

struct WAVEOUTCAPS {
  uint16_t wMid = 0;
  uint16_t wPid = 0;
  uint32_t vDriverVersion = 0;
  char szPname[MAXPNAMELEN] = {};
  uint32_t dwFormats = 0;
  uint16_t wChannels = 0;
  uint16_t wReserved1 = 0;
  uint32_t dwSupport = 0;
};

struct WAVEINCAPS {
  uint16_t wMid = 0;
  uint16_t wPid = 0;
  uint32_t vDriverVersion = 0;
  char szPname[MAXPNAMELEN] = {};
  uint32_t dwFormats = 0;
  uint16_t wChannels = 0;
  uint16_t wReserved1 = 0;
};

// Runs on the messenger thread for every message of a device opened with
// CALLBACK_FUNCTION: (handle, message, instance value given to the open, Param1, Param2).
using TWaveCallbackProc = void (*)(HWAVE hwave, uint32_t uMsg, uintptr_t dwInstance, uintptr_t dwParam1,
                                   uintptr_t dwParam2);

uint32_t waveOutGetNumDevs();
MMRESULT waveOutGetDevCaps(int32_t uDeviceID, WAVEOUTCAPS* pwoc, uint32_t cbwoc);
// A device id outside the list opens the default device; while the backend lists no
// device (PortAudio still starting, say), the id stays as given.
MMRESULT waveOutOpen(HWAVEOUT* phwo, int32_t uDeviceID, const WAVEFORMATEX* pwfx, TWaveCallbackProc dwCallback,
                     uintptr_t dwInstance, uint32_t fdwOpen);
MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, uint32_t cbwh);
MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, uint32_t cbwh);
MMRESULT waveOutWrite(HWAVEOUT hwo, WAVEHDR* pwh, uint32_t cbwh);
// Returns every queued buffer (WOM_DONE each, in queue order); playback goes on with
// the buffers written afterwards.
MMRESULT waveOutReset(HWAVEOUT hwo);
// Returns any buffer still queued, then WOM_CLOSE; waits until every message of the
// device has been delivered (unless called from a callback), so the caller must not
// hold a lock that the callback takes.
MMRESULT waveOutClose(HWAVEOUT hwo);

uint32_t waveInGetNumDevs();
MMRESULT waveInGetDevCaps(int32_t uDeviceID, WAVEINCAPS* pwic, uint32_t cbwic);
MMRESULT waveInOpen(HWAVEIN* phwi, int32_t uDeviceID, const WAVEFORMATEX* pwfx, TWaveCallbackProc dwCallback,
                    uintptr_t dwInstance, uint32_t fdwOpen);
MMRESULT waveInPrepareHeader(HWAVEIN hwi, WAVEHDR* pwh, uint32_t cbwh);
MMRESULT waveInUnprepareHeader(HWAVEIN hwi, WAVEHDR* pwh, uint32_t cbwh);
MMRESULT waveInAddBuffer(HWAVEIN hwi, WAVEHDR* pwh, uint32_t cbwh);
MMRESULT waveInStart(HWAVEIN hwi);
// Stops recording; a partly filled buffer is returned with what it holds, empty ones stay queued.
MMRESULT waveInStop(HWAVEIN hwi);
// Stops recording and returns every queued buffer.
MMRESULT waveInReset(HWAVEIN hwi);
MMRESULT waveInClose(HWAVEIN hwi);

enum TWaveDirection : uint8_t { wdOutput, wdInput };

// Which backend the device lists and the next opens use; open devices keep theirs.
enum TWaveBackendKind : uint8_t { wbPortAudio, wbNull, wbOffline };
void SelectWaveBackend(TWaveBackendKind kind);
TWaveBackendKind SelectedWaveBackend();

// Why the null device stands in for the device of a handle.
enum TWaveFallback : uint8_t {
  wfNone,        // it does not: the device itself runs, or the handle is not open
  wfDevice,      // the device cannot be opened so (another rate, say) or is gone
  wfNoAnswer,    // its sound server did not answer in time: the device takes over once it does
  wfServerGone,  // its sound server is gone
};
TWaveFallback WaveOutFallback(HWAVEOUT hwo);
TWaveFallback WaveInFallback(HWAVEIN hwi);

// True while the handle's device is the null device standing in for one that could not
// be opened or that stopped; false for a handle that is not open.
bool WaveOutFellBack(HWAVEOUT hwo);
bool WaveInFellBack(HWAVEIN hwi);
