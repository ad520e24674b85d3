// The sound card through PortAudio. Device ids are positions among PortAudio's
// devices that can play (or record); WAVE_MAPPER is PortAudio's default device.
//
// A PortAudio stream, once started, runs until the end of the program: a device that
// closes leaves its stream idle (silent) for the next device opened on the same device,
// direction and format, and a device that stops only stops touching the stream. PortAudio's
// JACK host races when streams start, stop, open and close in quick succession (it crashes
// or waits for minutes), and an engine closes and opens its devices often. A kept stream
// that no longer runs (its device unplugged) is closed and a new one opened in its place.
// At the end of the program every stream is stopped and closed and PortAudio ended, so a
// sound server sees its client leave as usual.
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <portaudio.h>

#include "platform/PortAudioWave.h"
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
  bool Lost = false;   // ended and left open: never handed out, closed or ended with PortAudio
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

// How long the end of the program waits for PortAudio to stop and close its streams: a
// sound server that does not answer (stopped) would hold it for minutes.
constexpr auto EndTimeout = std::chrono::seconds(5);

// The streams PortAudio is to close at the end, and whether that is done; shared with the
// thread that closes them, which may outlive the backend when the server does not answer.
struct TPaEnd {
  std::vector<TPaChannel*> Channels;
  std::mutex Mutex;
  std::condition_variable Changed;
  bool Done = false;  // guarded by Mutex
};

// Stops every stream, then closes them, then ends PortAudio unless a stream is lost (that
// would close it). The JACK host needs that order: a stream closed while another still
// runs, or stopped by draining it (Pa_StopStream), now and then makes its server miss a
// cycle, and a drain crashed once in a hundred ends.
void EndPortAudio(TPaEnd& end) {
  bool lost = false;
  for (TPaChannel* channel : end.Channels)
    if (channel->Lost) lost = true;
    else if (channel->Started) Pa_AbortStream(channel->Stream);
  for (TPaChannel* channel : end.Channels)
    if (!channel->Lost) {
      Pa_CloseStream(channel->Stream);
      delete channel;
    }
  end.Channels.clear();
  if (!lost) Pa_Terminate();
}

// Whether a kept stream still runs. One that never started is closed at once, on any host.
TPaStreamState PortAudioStreamState(const TPaChannel& channel) {
  if (!channel.Started || Pa_IsStreamActive(channel.Stream) == 1) return psRunning;
  // The JACK host closes a stream in a process cycle of its server, which no longer comes
  // once the stream ended.
  const PaDeviceInfo* info = Pa_GetDeviceInfo(channel.Device);
  const PaHostApiInfo* host = info ? Pa_GetHostApiInfo(info->hostApi) : nullptr;
  return host && host->type == paJACK ? psLost : psEnded;
}

class TPortAudioBackend final : public TWaveBackend {
public:
  // Runs at the end of the program, after every device closed.
  ~TPortAudioBackend() override { End(); }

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
    for (TPaChannel* channel : FChannels) {
      if (channel->InUse || channel->Lost || !channel->Fits(direction, device, stream.Format)) continue;
      if (StateLocked(*channel) == psRunning) return Take(*channel, stream);
      break;  // closed below
    }
    // Idle streams of another device or format, or ended, are closed first.
    std::erase_if(FChannels, [this, direction](TPaChannel* channel) {
      if (channel->InUse || channel->Lost || channel->Direction != direction) return false;
      if (StateLocked(*channel) == psLost) {
        channel->Lost = true;
        return false;
      }
      Pa_CloseStream(channel->Stream);
      delete channel;
      return true;
    });
    if (FRefuse) {
      error = Pa_GetErrorText(paDeviceUnavailable);
      return nullptr;
    }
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
    ++FOpened;
    FChannels.push_back(channel.release());
    return Take(*FChannels.back(), stream);
  }

  TPortAudioStreams Streams() {
    const std::lock_guard lock(FMutex);
    TPortAudioStreams streams;
    for (const TPaChannel* channel : FChannels) ++(channel->Lost ? streams.Lost : streams.Open);
    streams.Opened = FOpened;
    return streams;
  }

  void SetCheck(std::function<TPaStreamState()> check) {
    const std::lock_guard lock(FMutex);
    FCheck = std::move(check);
  }

  void Refuse(bool refuse) {
    const std::lock_guard lock(FMutex);
    FRefuse = refuse;
  }

private:
  std::unique_ptr<TWaveDriver> Take(TPaChannel& channel, TWaveStream& stream) {
    channel.InUse = true;
    return std::make_unique<TPortAudioDriver>(FMutex, channel, stream);
  }

  TPaStreamState StateLocked(const TPaChannel& channel) const {
    return FCheck ? FCheck() : PortAudioStreamState(channel);
  }

  // Stops and closes the streams and ends PortAudio on a thread of its own, waiting for it
  // within a bound; what is left then ends with the process.
  void End() {
    auto end = std::make_shared<TPaEnd>();
    {
      const std::lock_guard lock(FMutex);
      if (!FReady) return;
      FReady = false;
      for (TPaChannel* channel : FChannels)
        if (!channel->Lost && StateLocked(*channel) == psLost) channel->Lost = true;
      end->Channels = std::exchange(FChannels, {});
    }
    for (TPaChannel* channel : end->Channels) channel->Detach();
    std::thread thread([end] {
      EndPortAudio(*end);
      const std::lock_guard lock(end->Mutex);
      end->Done = true;
      end->Changed.notify_all();
    });
    std::unique_lock lock(end->Mutex);
    if (end->Changed.wait_for(lock, EndTimeout, [&] { return end->Done; })) {
      lock.unlock();
      thread.join();
    } else {
      thread.detach();
    }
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
  // Every stream opened, each kept until the end of the program, until one of another
  // format is asked for or until it is found ended.
  std::vector<TPaChannel*> FChannels;
  size_t FOpened = 0;
  std::function<TPaStreamState()> FCheck;
  bool FRefuse = false;
};

TPortAudioBackend& Backend() {
  static TPortAudioBackend backend;
  return backend;
}

}  // namespace

TWaveBackend& PortAudioWaveBackend() { return Backend(); }

TPortAudioStreams PortAudioStreams() { return Backend().Streams(); }

void SetPortAudioStreamCheck(std::function<TPaStreamState()> check) { Backend().SetCheck(std::move(check)); }

void RefusePortAudioOpens(bool refuse) { Backend().Refuse(refuse); }
