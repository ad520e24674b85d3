// The sound card through PortAudio. Device ids are positions among PortAudio's
// devices that can play (or record); WAVE_MAPPER is PortAudio's default device.
#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <portaudio.h>

#include "platform/WaveStream.h"

namespace {

// The sound libraries below PortAudio talk on standard error about every card and
// server they do not find; their handlers drop that talk, and only that: failures are
// reported by PortAudio's results. Set once, before PortAudio first starts them.
void AlsaQuiet(const char*, int, const char*, int, const char*, ...) {}
void JackQuiet(const char*) {}

void QuietSoundLibraries() {
  snd_lib_error_set_handler(AlsaQuiet);
  jack_set_error_function(JackQuiet);
  jack_set_info_function(JackQuiet);
}

PaSampleFormat SampleFormat(uint16_t bits) {
  switch (bits) {
    case 8: return paUInt8;
    case 24: return paInt24;
    case 32: return paInt32;
    default: return paInt16;
  }
}

// Runs on PortAudio's real-time thread: copies between its buffer and the queued ones.
int StreamCallback(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                   PaStreamCallbackFlags, void* user) {
  auto* stream = static_cast<TWaveStream*>(user);
  const size_t bytes = static_cast<size_t>(frames) * stream->Format.nBlockAlign;
  if (stream->Direction == wdOutput) stream->Play(static_cast<uint8_t*>(output), bytes);
  else stream->Record(static_cast<const uint8_t*>(input), bytes);
  return paContinue;
}

class TPortAudioDriver final : public TWaveDriver {
public:
  TPortAudioDriver(std::mutex& mutex, PaStream* stream) : FMutex(mutex), FStream(stream) {}
  ~TPortAudioDriver() override {
    const std::lock_guard lock(FMutex);
    Pa_CloseStream(FStream);
  }
  void Start() override {
    const std::lock_guard lock(FMutex);
    if (Pa_IsStreamStopped(FStream) == 1) Pa_StartStream(FStream);
  }
  // Aborting returns once the callback has run for the last time.
  void Stop() override {
    const std::lock_guard lock(FMutex);
    if (Pa_IsStreamStopped(FStream) == 0) Pa_AbortStream(FStream);
  }

private:
  std::mutex& FMutex;
  PaStream* const FStream;
};

class TPortAudioBackend final : public TWaveBackend {
public:
  ~TPortAudioBackend() override {
    if (FReady) Pa_Terminate();
  }

  std::vector<TWaveDeviceInfo> Devices(TWaveDirection direction) override {
    const std::lock_guard lock(FMutex);
    InitialiseLocked();
    std::vector<TWaveDeviceInfo> devices;
    for (const PaDeviceIndex index : FIndices[direction]) {
      const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
      const int channels = direction == wdOutput ? info->maxOutputChannels : info->maxInputChannels;
      devices.push_back({info->name ? info->name : "", static_cast<uint16_t>(channels > 0xFFFF ? 0xFFFF : channels)});
    }
    return devices;
  }

  std::unique_ptr<TWaveDriver> Open(TWaveStream& stream, int32_t id, std::string& error) override {
    const std::lock_guard lock(FMutex);
    InitialiseLocked();
    if (!FReady) {
      error = FError;
      return nullptr;
    }
    const TWaveDirection direction = stream.Direction;
    PaDeviceIndex device = paNoDevice;
    if (id == WAVE_MAPPER) device = direction == wdOutput ? Pa_GetDefaultOutputDevice() : Pa_GetDefaultInputDevice();
    else if (id >= 0 && static_cast<size_t>(id) < FIndices[direction].size()) device = FIndices[direction][static_cast<size_t>(id)];
    if (device == paNoDevice) {
      error = id == WAVE_MAPPER ? "no default device" : "no such device";
      return nullptr;
    }
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    PaStreamParameters parameters{};
    parameters.device = device;
    parameters.channelCount = stream.Format.nChannels;
    parameters.sampleFormat = SampleFormat(stream.Format.wBitsPerSample);
    parameters.suggestedLatency =
        direction == wdOutput ? info->defaultLowOutputLatency : info->defaultLowInputLatency;
    PaStream* pa = nullptr;
    const PaError result = Pa_OpenStream(&pa, direction == wdInput ? &parameters : nullptr,
                                         direction == wdOutput ? &parameters : nullptr, stream.Format.nSamplesPerSec,
                                         paFramesPerBufferUnspecified, paClipOff | paDitherOff, StreamCallback, &stream);
    if (result != paNoError) {
      error = Pa_GetErrorText(result);
      return nullptr;
    }
    return std::make_unique<TPortAudioDriver>(FMutex, pa);
  }

private:
  void InitialiseLocked() {
    if (FTried) return;
    FTried = true;
    QuietSoundLibraries();
    const PaError result = Pa_Initialize();
    if (result != paNoError) {
      FError = Pa_GetErrorText(result);
      return;
    }
    FReady = true;
    const PaDeviceIndex count = Pa_GetDeviceCount();
    for (PaDeviceIndex i = 0; i < count; ++i) {
      const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
      if (!info) continue;
      if (info->maxOutputChannels > 0) FIndices[wdOutput].push_back(i);
      if (info->maxInputChannels > 0) FIndices[wdInput].push_back(i);
    }
  }

  std::mutex FMutex;  // PortAudio's calls, one at a time
  bool FTried = false;
  bool FReady = false;
  std::string FError;
  std::vector<PaDeviceIndex> FIndices[2];
};

}  // namespace

TWaveBackend& PortAudioWaveBackend() {
  static TPortAudioBackend backend;
  return backend;
}
