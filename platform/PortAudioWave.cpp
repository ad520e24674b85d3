// The sound card through PortAudio. Device ids are positions among PortAudio's
// devices that can play (or record); WAVE_MAPPER is PortAudio's default device.
//
// A PortAudio stream, once started, runs until the process ends: a device that closes
// leaves its stream idle (silent) for the next device opened on the same device, direction
// and format, and a device that stops only stops touching the stream. PortAudio's JACK
// host races when streams start, stop, open and close in quick succession (it crashes or
// waits for minutes), and an engine closes and opens its devices often.
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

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

// One PortAudio stream and the device stream it serves, if any.
struct TPaChannel {
  PaStream* Stream = nullptr;
  TWaveDirection Direction = wdOutput;
  PaDeviceIndex Device = paNoDevice;
  uint16_t Channels = 0;
  uint16_t Bits = 0;
  uint32_t Rate = 0;
  bool Started = false;
  bool InUse = false;  // a driver holds it
  // The real-time side: the stream it copies to or from, and whether a callback runs.
  std::atomic<TWaveStream*> Target{nullptr};
  std::atomic<bool> Inside{false};

  bool Fits(TWaveDirection direction, PaDeviceIndex device, const WAVEFORMATEX& format) const {
    return Direction == direction && Device == device && Channels == format.nChannels &&
           Bits == format.wBitsPerSample && Rate == format.nSamplesPerSec;
  }

  // When it returns, no callback touches the stream it served.
  void Detach() noexcept {
    Target.store(nullptr);
    while (Inside.load()) std::this_thread::yield();
  }
};

// Runs on PortAudio's real-time thread: copies between its buffer and the queued ones;
// an idle channel plays silence.
int StreamCallback(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                   PaStreamCallbackFlags, void* user) {
  auto* channel = static_cast<TPaChannel*>(user);
  // Set before the target is read: Detach waits while a callback may hold the stream.
  channel->Inside.store(true);
  TWaveStream* stream = channel->Target.load();
  const size_t bytes = static_cast<size_t>(frames) * channel->Channels * (channel->Bits / 8u);
  if (channel->Direction == wdOutput) {
    if (stream) stream->Play(static_cast<uint8_t*>(output), bytes);
    else std::memset(output, channel->Bits == 8 ? 0x80 : 0x00, bytes);
  } else if (stream) {
    stream->Record(static_cast<const uint8_t*>(input), bytes);
  }
  channel->Inside.store(false, std::memory_order_release);
  return paContinue;
}

class TPortAudioDriver final : public TWaveDriver {
public:
  TPortAudioDriver(std::mutex& mutex, TPaChannel& channel, TWaveStream& stream)
      : FMutex(mutex), FChannel(channel), FStream(stream) {}
  // The channel goes idle for the next open.
  ~TPortAudioDriver() override {
    FChannel.Detach();
    const std::lock_guard lock(FMutex);
    FChannel.InUse = false;
  }
  void Start() override {
    const std::lock_guard lock(FMutex);
    FChannel.Target.store(&FStream);
    if (!FChannel.Started) FChannel.Started = Pa_StartStream(FChannel.Stream) == paNoError;
  }
  void Stop() override { FChannel.Detach(); }

private:
  std::mutex& FMutex;
  TPaChannel& FChannel;
  TWaveStream& FStream;
};

class TPortAudioBackend final : public TWaveBackend {
public:
  // PortAudio is left running to the end of the process, which closes its streams and
  // its server connection: the JACK host may crash when it closes them itself. No device
  // is attached any more; the channels stay for the callbacks that run until then.
  ~TPortAudioBackend() override {
    for (TPaChannel* channel : FChannels) channel->Detach();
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
    for (TPaChannel* channel : FChannels)
      if (!channel->InUse && channel->Fits(direction, device, stream.Format)) return Take(*channel, stream);
    // An idle stream of another device or format is closed first.
    std::erase_if(FChannels, [direction](TPaChannel* channel) {
      if (channel->InUse || channel->Direction != direction) return false;
      Pa_CloseStream(channel->Stream);
      delete channel;
      return true;
    });
    auto channel = std::make_unique<TPaChannel>();
    channel->Direction = direction;
    channel->Device = device;
    channel->Channels = stream.Format.nChannels;
    channel->Bits = stream.Format.wBitsPerSample;
    channel->Rate = stream.Format.nSamplesPerSec;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    PaStreamParameters parameters{};
    parameters.device = device;
    parameters.channelCount = stream.Format.nChannels;
    parameters.sampleFormat = SampleFormat(stream.Format.wBitsPerSample);
    parameters.suggestedLatency =
        direction == wdOutput ? info->defaultLowOutputLatency : info->defaultLowInputLatency;
    const PaError result = Pa_OpenStream(&channel->Stream, direction == wdInput ? &parameters : nullptr,
                                         direction == wdOutput ? &parameters : nullptr, stream.Format.nSamplesPerSec,
                                         paFramesPerBufferUnspecified, paClipOff | paDitherOff, StreamCallback,
                                         channel.get());
    if (result != paNoError) {
      error = Pa_GetErrorText(result);
      // A sound server runs at its own rate only: the device's rate says which to choose.
      if (result == paInvalidSampleRate && info->defaultSampleRate > 0)
        error += "; the device runs at " + std::to_string(std::lround(info->defaultSampleRate)) + " Hz";
      return nullptr;
    }
    FChannels.push_back(channel.release());
    return Take(*FChannels.back(), stream);
  }

private:
  std::unique_ptr<TWaveDriver> Take(TPaChannel& channel, TWaveStream& stream) {
    channel.InUse = true;
    return std::make_unique<TPortAudioDriver>(FMutex, channel, stream);
  }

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
  // Every stream opened, each kept until the end of the process or until one of another
  // format is asked for.
  std::vector<TPaChannel*> FChannels;
};

}  // namespace

TWaveBackend& PortAudioWaveBackend() {
  static TPortAudioBackend backend;
  return backend;
}
