// The sound card through PortAudio. Device ids are positions among PortAudio's
// devices that can play (or record); WAVE_MAPPER is PortAudio's default device, whose
// stream runs at the device's own rate (a sound server's, say) and converts the music's
// rate to it and from it (TRateConverter, in the callback); a device chosen by its id opens
// at the music's rate or not at all.
//
// A PortAudio stream, once started, runs until the end of the program: a device that
// closes leaves its stream idle (silent) for the next device opened on the same device,
// direction and format, and a device that stops only stops touching the stream. PortAudio's
// JACK host races when streams start, stop, open and close in quick succession (it crashes
// or waits for minutes), and an engine closes and opens its devices often.
//
// Every PortAudio call that may wait for a sound server (PortAudio's start, a stream's open,
// start and close, the end) runs on one thread of the backend's, one call at a time. A caller
// waits for its call within a bound and is told that the server does not answer when it takes
// longer: PortAudio's JACK host waits up to 10 minutes for a server that is stopped. The call
// ends later on its own; until then the next calls fail at once. A device that fell back for
// it takes up its stream as soon as PortAudio answers (WaveDeviceTakesUp): the one its own
// open makes when that ends, else, once no call is overdue (PortAudio's start among them),
// one opened for it then, or an idle one of its format. The same thread watches the streams
// in use: one that PortAudio no longer runs (its server gone, its card unplugged) makes way
// for the null device (WaveDeviceStopped).
//
// On JACK a stream is never closed while PortAudio's client is active: the JACK library
// frees a port's entry in the client's list of ports while its notification thread may be
// walking that list (the server's latency callback, after every change of its graph), which
// then crashes now and then. Idle JACK streams of another format stay idle until the end;
// elsewhere they are closed on the backend's thread. A kept stream that no longer runs is
// replaced by a new one; on JACK it ended with its server and is left open.
//
// At the end every stream is stopped (aborted). Then PortAudio's JACK client leaves the
// server (deactivated and closed by the backend, so that the server releases its ports), or,
// without JACK, the streams are closed and PortAudio ended. It all runs within a bound; what
// a server that does not answer holds is left to the end of the process.
//
// PortAudio keeps its JACK client to itself. To reach it, the backend stands before the JACK
// library in three functions, and acts in them for that client alone: jack_activate notes the
// client PortAudio activates while it starts on the backend's thread, jack_on_shutdown learns
// when that client's server is gone, and jack_port_unregister passes the library's result
// through but for a port of that client whose server is gone. Every other client of the
// process gets the library's functions unchanged. A PortAudio that reaches JACK otherwise
// (its own dlopen, say) leaves no client noted: that is said once, and its end is then
// PortAudio's own.
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <portaudio.h>

#include "platform/PortAudioWave.h"
#include "platform/RateConverter.h"
#include "platform/WaveStream.h"

namespace {

using TClock = std::chrono::steady_clock;

// How long a caller waits for PortAudio: its start (JACK's client connects to the server
// and reads its ports), a stream's open and start (a few of the server's cycles, some ms),
// and the end of the program. A server that answers takes a small part of each.
constexpr auto StartTimeout = std::chrono::seconds(2);
constexpr auto OpenTimeout = std::chrono::milliseconds(500);
constexpr auto EndTimeout = std::chrono::seconds(5);
// How often the streams in use are looked at.
constexpr auto WatchPeriod = std::chrono::milliseconds(100);

constexpr char NoAnswer[] = "the sound server does not answer";
constexpr char ServerGone[] = "the sound server is gone";
constexpr char DeviceGone[] = "the device is gone";
constexpr char AnsweredLate[] = "the sound server answered late";

// How long PortAudio's JACK client waits, when a port cannot be unregistered, for the JACK
// library to tell whether the server is gone: its notification thread learns it a moment
// after a request to the server fails.
constexpr auto ServerGoneNotice = std::chrono::seconds(1);

// True on the backend's thread while PortAudio starts.
thread_local bool StartingPortAudio = false;
// PortAudio's JACK client, noted when PortAudio activates it while it starts.
std::atomic<jack_client_t*> PortAudioJackClient{nullptr};
// PortAudio's own callback for the end of that client's server, which the backend's calls.
std::atomic<JackShutdownCallback> PortAudioShutdown{nullptr};
std::atomic<void*> PortAudioShutdownArgument{nullptr};
// The JACK library told PortAudio's client that its server is gone.
std::atomic<bool> PortAudioJackServerGone{false};

template <class TFunction>
TFunction* NextDefinition(const char* name) {
  return reinterpret_cast<TFunction*>(::dlsym(RTLD_NEXT, name));
}

// On the JACK library's thread when PortAudio's client lost its server.
void NoteServerGone(void*) {
  PortAudioJackServerGone.store(true);
  if (const JackShutdownCallback own = PortAudioShutdown.load()) own(PortAudioShutdownArgument.load());
}

}  // namespace

// PortAudio's own end of its client unregisters the ports while the client is active (see the
// top of this file): the backend notes the client, and makes it leave the server at the end.
extern "C" int jack_activate(jack_client_t* client) {
  static auto* const next = NextDefinition<int(jack_client_t*)>("jack_activate");
  const int result = next ? next(client) : -1;
  if (result == 0 && StartingPortAudio) PortAudioJackClient.store(client);
  return result;
}

extern "C" void jack_on_shutdown(jack_client_t* client, JackShutdownCallback callback, void* argument) {
  static auto* const next = NextDefinition<void(jack_client_t*, JackShutdownCallback, void*)>("jack_on_shutdown");
  if (!next) return;
  if (!StartingPortAudio) {
    next(client, callback, argument);
    return;
  }
  PortAudioShutdownArgument.store(argument);
  PortAudioShutdown.store(callback);
  next(client, NoteServerGone, nullptr);
}

// PortAudio's JACK host asserts that a port unregisters, and so ends the process when the
// server is gone (killed while a stream opened, say): a port of PortAudio's client whose
// server is gone goes with the client anyway.
extern "C" int jack_port_unregister(jack_client_t* client, jack_port_t* port) {
  static auto* const next = NextDefinition<int(jack_client_t*, jack_port_t*)>("jack_port_unregister");
  const int result = next ? next(client, port) : -1;
  if (result == 0 || !client || client != PortAudioJackClient.load()) return result;
  const auto until = std::chrono::steady_clock::now() + ServerGoneNotice;
  while (!PortAudioJackServerGone.load() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return PortAudioJackServerGone.load() ? 0 : result;
}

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

// A device of a direction as PortAudio listed it at its start.
struct TPaDevice {
  PaDeviceIndex Index = paNoDevice;
  TWaveDeviceInfo Info;
  bool Jack = false;  // on PortAudio's JACK host
  double Rate = 0;    // the device's own
  PaTime Latency = 0;
};

// One PortAudio stream, started, and the device stream it serves, if any.
struct TPaChannel {
  PaStream* Stream = nullptr;
  TWaveDirection Direction = wdOutput;
  PaDeviceIndex Device = paNoDevice;
  uint16_t Channels = 0;
  uint16_t Bits = 0;
  uint32_t Rate = 0;        // the music's
  uint32_t DeviceRate = 0;  // the stream's: the music's, or the device's own where it converts
  std::unique_ptr<TRateConverter> Converter;  // between the two rates, where they differ
  bool Jack = false;
  bool InUse = false;    // a driver holds it
  bool Lost = false;     // ended and left open: never handed out, closed or ended with PortAudio
  bool Stopped = false;  // found not running while in use, and its stream told
  std::weak_ptr<TWaveStream> User;  // the stream of the driver that holds it
  // The real-time side: the stream it copies to or from, and whether a callback runs.
  std::atomic<TWaveStream*> Target{nullptr};
  std::atomic<bool> Inside{false};

  bool Fits(TWaveDirection direction, PaDeviceIndex device, const WAVEFORMATEX& format, uint32_t deviceRate) const {
    return Direction == direction && Device == device && Channels == format.nChannels &&
           Bits == format.wBitsPerSample && Rate == format.nSamplesPerSec && DeviceRate == deviceRate;
  }

  // When it returns, no callback touches the stream it served, and the frames its conversion
  // held are gone.
  void Detach() noexcept {
    Target.store(nullptr);
    while (Inside.load()) std::this_thread::yield();
    if (Converter) Converter->Reset();
  }
};

void PlayInto(void* stream, uint8_t* data, size_t bytes) { static_cast<TWaveStream*>(stream)->Play(data, bytes); }
void RecordFrom(void* stream, uint8_t* data, size_t bytes) { static_cast<TWaveStream*>(stream)->Record(data, bytes); }

// Runs on PortAudio's real-time thread: copies between its buffer and the queued ones,
// through the conversion of the rates where there is one; an idle channel plays silence.
int StreamCallback(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                   PaStreamCallbackFlags, void* user) {
  auto* channel = static_cast<TPaChannel*>(user);
  // Set before the target is read: Detach waits while a callback may hold the stream.
  channel->Inside.store(true);
  TWaveStream* stream = channel->Target.load();
  const size_t bytes = static_cast<size_t>(frames) * channel->Channels * (channel->Bits / 8u);
  if (TRateConverter* converter = channel->Converter.get()) {
    auto* samples = static_cast<float*>(output);
    if (channel->Direction == wdInput) {
      if (stream) converter->Record(static_cast<const float*>(input), frames, RecordFrom, stream);
    } else if (stream) {
      converter->Play(samples, frames, PlayInto, stream);
    } else {
      std::fill(samples, samples + static_cast<size_t>(frames) * channel->Channels, 0.0f);
    }
  } else if (channel->Direction == wdOutput) {
    if (stream) stream->Play(static_cast<uint8_t*>(output), bytes);
    else std::memset(output, channel->Bits == 8 ? 0x80 : 0x00, bytes);
  } else if (stream) {
    stream->Record(static_cast<const uint8_t*>(input), bytes);
  }
  channel->Inside.store(false, std::memory_order_release);
  return paContinue;
}

// A call on PortAudio's thread.
struct TPaCall {
  std::function<void()> Work;
  bool Done = false;
};

// A stream to open for a device, and what came of it.
struct TPaOpen {
  std::weak_ptr<TWaveStream> Stream;
  TWaveDirection Direction = wdOutput;
  WAVEFORMATEX Format{};
  int32_t Id = WAVE_MAPPER;  // as asked for
  TPaDevice Device;          // none yet for a device asked for before PortAudio had started
  uint32_t Rate = 0;         // of its stream, set with the device
  bool Waiting = true;       // its caller waits for it: what comes of it is the caller's
  bool Queued = false;       // its open waits or runs on PortAudio's thread
  bool Done = false;
  TPaChannel* Channel = nullptr;  // the stream it opened or took, in use
  TWaveOpenError Error;
};

// What the backend and PortAudio's thread share; the thread may outlive the backend, when
// a call of the end does not end in time.
struct TPaState {
  std::mutex Mutex;  // guards everything here
  std::condition_variable Changed;
  std::deque<std::shared_ptr<TPaCall>> Calls;
  std::shared_ptr<TPaCall> Current;  // being made
  std::shared_ptr<TPaCall> Overdue;  // not done within the bound its caller waited
  bool Quit = false;
  bool Tried = false;
  bool Ready = false;
  std::string Error;
  std::vector<TPaDevice> Devices[2];
  PaDeviceIndex Default[2] = {paNoDevice, paNoDevice};
  // Every stream opened, each kept until the end of the program, until one of another
  // format is asked for (not on JACK) or until it is found ended.
  std::vector<TPaChannel*> Channels;
  size_t Opened = 0;
  bool JackGone = false;  // PortAudio's JACK host lost its server
  // The opens of the devices on the null device because PortAudio did not answer in time.
  std::vector<std::shared_ptr<TPaOpen>> Late;
  std::function<TPaStreamState()> Check;
  bool Refuse = false;
  // PortAudio's start outlasted its bound: a sound server did not answer it in time.
  bool StartedLate = false;
};

class TPortAudioDriver final : public TWaveDriver {
public:
  TPortAudioDriver(std::shared_ptr<TPaState> state, TPaChannel& channel, TWaveStream& stream)
      : FState(std::move(state)), FChannel(channel), FStream(stream) {}
  // The channel goes idle for the next open.
  ~TPortAudioDriver() override {
    FChannel.Detach();
    const std::lock_guard lock(FState->Mutex);
    FChannel.InUse = false;
    FChannel.User.reset();
  }
  void Start() override { FChannel.Target.store(&FStream); }
  void Stop() override { FChannel.Detach(); }

private:
  std::shared_ptr<TPaState> FState;
  TPaChannel& FChannel;
  TWaveStream& FStream;
};

// Whether a kept stream still runs; Pa_IsStreamActive only reads the stream's state.
TPaStreamState PortAudioStreamState(TPaState& state, const TPaChannel& channel) {
  if (Pa_IsStreamActive(channel.Stream) == 1) return psRunning;
  // A JACK stream ends with its server, and PortAudio's JACK host would close it in one of
  // the server's cycles, which no longer come.
  if (!channel.Jack) return psEnded;
  state.JackGone = true;
  return psLost;
}

// The device of a direction that id names among those PortAudio listed; nullptr for none.
const TPaDevice* DeviceLocked(const TPaState& state, TWaveDirection direction, int32_t id) {
  const std::vector<TPaDevice>& devices = state.Devices[direction];
  if (id == WAVE_MAPPER) {
    const auto it = std::find_if(devices.begin(), devices.end(),
                                 [&](const TPaDevice& d) { return d.Index == state.Default[direction]; });
    return it == devices.end() ? nullptr : &*it;
  }
  return id >= 0 && static_cast<size_t>(id) < devices.size() ? &devices[static_cast<size_t>(id)] : nullptr;
}

// The rate of the stream of a device: the default device runs at the device's own rate, where
// it knows one, and converts the music's to it; a device chosen by its id opens at the music's.
uint32_t StreamRate(const TPaDevice& device, int32_t id, const WAVEFORMATEX& format) {
  const double own = std::nearbyint(device.Rate);
  return id == WAVE_MAPPER && own >= 1 && own <= 1e7 ? static_cast<uint32_t>(own) : format.nSamplesPerSec;
}

// Why no device that id names was listed. PortAudio lists its devices only as it starts: one
// whose start waited for a sound server past its bound and then listed none found that server
// gone meanwhile (killed while stopped, say), and lists none until the program starts again.
TWaveOpenError NoDeviceLocked(const TPaState& state, int32_t id) {
  if (state.StartedLate && state.Devices[wdOutput].empty() && state.Devices[wdInput].empty())
    return {ServerGone, wfServerGone};
  return {id == WAVE_MAPPER ? "no default device" : "no such device", wfDevice};
}

// The idle stream kept for the device and format when it still runs; one found lost is
// marked so, one found ended is given in ended.
TPaChannel* KeptLocked(TPaState& state, TWaveDirection direction, PaDeviceIndex device, const WAVEFORMATEX& format,
                       uint32_t rate, TPaChannel*& ended) {
  for (TPaChannel* channel : state.Channels) {
    if (channel->InUse || channel->Lost || !channel->Fits(direction, device, format, rate)) continue;
    const TPaStreamState found = state.Check ? state.Check() : PortAudioStreamState(state, *channel);
    if (found == psRunning) return channel;
    if (found == psLost) channel->Lost = true;
    else ended = channel;
    break;
  }
  return nullptr;
}

// The stream in use by the device of stream.
void TakeLocked(TPaChannel& channel, TWaveStream& stream) {
  channel.InUse = true;
  channel.Stopped = false;
  channel.User = stream.weak_from_this();
}

// Runs work on PortAudio's thread and waits for it within bound; lock holds the state's mutex
// on entry and on return. False when it did not end in time: it is made all the same, and
// until it ends the next calls fail at once, but for one that waits in line (the end).
bool Call(std::unique_lock<std::mutex>& lock, TPaState& state, std::function<void()> work,
          std::chrono::milliseconds bound, bool waitInLine = false) {
  if (state.Quit || (state.Overdue && !waitInLine)) return false;
  auto call = std::make_shared<TPaCall>();
  call->Work = std::move(work);
  state.Calls.push_back(call);
  state.Changed.notify_all();
  if (state.Changed.wait_for(lock, bound, [&] { return call->Done; })) return true;
  if (!state.Overdue) state.Overdue = call;
  return false;
}

// A call nobody waits for.
void Post(TPaState& state, std::function<void()> work) {
  auto call = std::make_shared<TPaCall>();
  call->Work = std::move(work);
  state.Calls.push_back(call);
  state.Changed.notify_all();
}

void StartPortAudio(TPaState& state) {
  QuietSoundLibraries();
  const auto begun = TClock::now();
  StartingPortAudio = true;
  const PaError result = Pa_Initialize();
  StartingPortAudio = false;
  const bool late = TClock::now() - begun >= StartTimeout;
  std::vector<TPaDevice> devices[2];
  PaDeviceIndex defaults[2] = {paNoDevice, paNoDevice};
  bool jack = false;
  if (result == paNoError) {
    const PaDeviceIndex count = Pa_GetDeviceCount();
    for (PaDeviceIndex i = 0; i < count; ++i) {
      const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
      if (!info) continue;
      const PaHostApiInfo* host = Pa_GetHostApiInfo(info->hostApi);
      for (const TWaveDirection direction : {wdOutput, wdInput}) {
        const int channels = direction == wdOutput ? info->maxOutputChannels : info->maxInputChannels;
        if (channels <= 0) continue;
        TPaDevice device;
        device.Index = i;
        device.Info = {info->name ? info->name : "", static_cast<uint16_t>(channels > 0xFFFF ? 0xFFFF : channels)};
        device.Jack = host && host->type == paJACK;
        device.Rate = info->defaultSampleRate;
        device.Latency = direction == wdOutput ? info->defaultLowOutputLatency : info->defaultLowInputLatency;
        jack = jack || device.Jack;
        devices[direction].push_back(device);
      }
    }
    defaults[wdOutput] = Pa_GetDefaultOutputDevice();
    defaults[wdInput] = Pa_GetDefaultInputDevice();
  }
  if (jack && !PortAudioJackClient.load())
    std::fputs("tarnavelle: PortAudio's JACK client was not seen as it started; at the end PortAudio ends it itself, "
               "which races with the JACK library\n",
               stderr);
  const std::lock_guard lock(state.Mutex);
  if (result != paNoError) {
    state.Error = Pa_GetErrorText(result);
    return;
  }
  state.Ready = true;
  state.StartedLate = late;
  for (const TWaveDirection direction : {wdOutput, wdInput}) {
    state.Devices[direction] = std::move(devices[direction]);
    state.Default[direction] = defaults[direction];
  }
}

// Opens and starts the stream asked for, in use once it opens; a JACK stream that does not
// start is left open.
void OpenStream(TPaState& state, TPaOpen& open) {
  if (open.Device.Jack) {
    // A JACK stream that PortAudio no longer runs tells that the server is gone; PortAudio's
    // JACK host would fail to register the new stream's ports ("Insufficient memory").
    const std::lock_guard lock(state.Mutex);
    if (PortAudioJackServerGone.load()) state.JackGone = true;
    for (const TPaChannel* channel : state.Channels)
      if (channel->Jack && !channel->Lost && Pa_IsStreamActive(channel->Stream) != 1) state.JackGone = true;
    if (state.JackGone) {
      open.Error = {ServerGone, wfServerGone};
      open.Done = true;
      return;
    }
  }
  auto channel = std::make_unique<TPaChannel>();
  channel->Direction = open.Direction;
  channel->Device = open.Device.Index;
  channel->Channels = open.Format.nChannels;
  channel->Bits = open.Format.wBitsPerSample;
  channel->Rate = open.Format.nSamplesPerSec;
  channel->DeviceRate = open.Rate;
  channel->Jack = open.Device.Jack;
  if (channel->DeviceRate != channel->Rate) {
    std::string error;
    channel->Converter = TRateConverter::Make(open.Direction, open.Format, open.Rate, error);
    if (!channel->Converter) {
      const std::lock_guard lock(state.Mutex);
      open.Error.Text = error;
      open.Done = true;
      return;
    }
  }
  PaStreamParameters parameters{};
  parameters.device = open.Device.Index;
  parameters.channelCount = open.Format.nChannels;
  parameters.sampleFormat = channel->Converter ? paFloat32 : SampleFormat(open.Format.wBitsPerSample);
  parameters.suggestedLatency = open.Device.Latency;
  PaError result = Pa_OpenStream(&channel->Stream, open.Direction == wdInput ? &parameters : nullptr,
                                 open.Direction == wdOutput ? &parameters : nullptr, open.Rate,
                                 paFramesPerBufferUnspecified, paClipOff | paDitherOff, StreamCallback, channel.get());
  bool opened = result == paNoError;
  if (opened) {
    result = Pa_StartStream(channel->Stream);
    if (result != paNoError && !channel->Jack) {
      Pa_CloseStream(channel->Stream);
      opened = false;
    }
  }
  const std::lock_guard lock(state.Mutex);
  open.Done = true;
  if (result != paNoError) {
    if (channel->Jack && PortAudioJackServerGone.load()) {
      // Its server went away meanwhile.
      state.JackGone = true;
      open.Error = {ServerGone, wfServerGone};
    } else {
      open.Error.Text = Pa_GetErrorText(result);
      // A sound server runs at its own rate only: the device's rate says which to choose.
      if (result == paInvalidSampleRate && open.Device.Rate > 0)
        open.Error.Text += "; the device runs at " + std::to_string(std::lround(open.Device.Rate)) + " Hz";
    }
    if (opened) {
      channel->Lost = true;
      state.Channels.push_back(channel.release());
    }
    return;
  }
  ++state.Opened;
  channel->InUse = true;
  open.Channel = channel.get();
  state.Channels.push_back(channel.release());
}

// After an open whose caller no longer waited: the device takes up the stream, which else
// stays idle for the next open, or learns why it cannot be opened.
void HandOver(const std::shared_ptr<TPaState>& shared, const std::shared_ptr<TPaOpen>& open) {
  TPaState& state = *shared;
  std::shared_ptr<TWaveStream> stream;
  TPaChannel* channel = nullptr;
  {
    const std::lock_guard lock(state.Mutex);
    if (open->Waiting) return;
    std::erase(state.Late, open);
    stream = open->Stream.lock();
    channel = open->Channel;
    if (channel && !stream) channel->InUse = false;
    if (!stream) return;
    if (channel) TakeLocked(*channel, *stream);
  }
  if (channel) WaveDeviceTakesUp(*stream, std::make_unique<TPortAudioDriver>(shared, *channel, *stream), AnsweredLate);
  else WaveDeviceRefused(*stream, open->Error);
}

// On PortAudio's thread: the open of a device. One whose caller no longer waits takes up an
// idle stream of its format that still runs, else a new one, while its stream still waits.
void RunOpen(const std::shared_ptr<TPaState>& shared, const std::shared_ptr<TPaOpen>& open) {
  TPaState& state = *shared;
  std::unique_lock lock(state.Mutex);
  if (!open->Waiting) {
    lock.unlock();
    const std::shared_ptr<TWaveStream> stream = open->Stream.lock();
    const bool waits = stream && WaveDeviceWaits(*stream);
    lock.lock();
    if (!waits) {
      std::erase(state.Late, open);
      return;
    }
    if (open->Device.Index == paNoDevice) {
      const int32_t id = ListedDeviceId(open->Id, state.Devices[open->Direction].size());
      if (!state.Ready) open->Error.Text = state.Error;
      else if (const TPaDevice* device = DeviceLocked(state, open->Direction, id)) {
        open->Device = *device;
        open->Rate = StreamRate(*device, id, open->Format);
      } else {
        open->Error = NoDeviceLocked(state, id);
      }
      open->Done = open->Device.Index == paNoDevice;
    }
    TPaChannel* ended = nullptr;
    TPaChannel* kept =
        open->Done ? nullptr : KeptLocked(state, open->Direction, open->Device.Index, open->Format, open->Rate, ended);
    if (kept) {
      kept->InUse = true;
      open->Channel = kept;
      open->Done = true;
    }
  }
  const bool done = open->Done;
  lock.unlock();
  if (!done) OpenStream(state, *open);
  HandOver(shared, open);
}

// Once no call is overdue, each device that PortAudio did not answer in time and whose open
// is not under way gets one.
void PostLateLocked(const std::shared_ptr<TPaState>& shared) {
  TPaState& state = *shared;
  for (const std::shared_ptr<TPaOpen>& open : state.Late) {
    if (open->Queued) continue;
    open->Queued = true;
    Post(state, [shared, open] { RunOpen(shared, open); });
  }
}

// Every stream stopped, then PortAudio's JACK client leaves its server, or without JACK the
// streams are closed and PortAudio ended unless a stream is lost (that would close it). The
// JACK host needs that order: a stream closed while another still runs, or stopped by
// draining it (Pa_StopStream), now and then makes its server miss a cycle, and a drain
// crashed once in a hundred ends. The client is deactivated and closed by the backend, not
// by Pa_Terminate: PortAudio would first unregister every port of the active client, and
// asserts that nothing of it fails, as it does when the server is gone.
void EndPortAudio(TPaState& state) {
  std::vector<TPaChannel*> channels;
  bool jackGone = false;
  {
    const std::lock_guard lock(state.Mutex);
    if (!state.Ready) return;
    channels = state.Channels;
    jackGone = state.JackGone || PortAudioJackServerGone.load();
  }
  // One that no longer runs is not stopped: PortAudio's JACK host would wait 10 minutes for a
  // cycle of a server that is gone.
  for (TPaChannel* channel : channels) {
    if (channel->Lost) continue;
    if (Pa_IsStreamActive(channel->Stream) == 1) Pa_AbortStream(channel->Stream);
    else if (channel->Jack) jackGone = true;
  }
  if (jack_client_t* client = PortAudioJackClient.exchange(nullptr)) {
    // One whose server is gone is left to the end of the process.
    if (!jackGone && jack_deactivate(client) == 0) jack_client_close(client);
    return;
  }
  bool lost = false;
  for (TPaChannel* channel : channels) {
    if (channel->Lost) {
      lost = true;
      continue;
    }
    Pa_CloseStream(channel->Stream);
    const std::lock_guard lock(state.Mutex);
    std::erase(state.Channels, channel);
    delete channel;
  }
  if (!lost) Pa_Terminate();
}

// The streams in use that PortAudio no longer runs: their streams go over to the null device.
void WatchLocked(std::unique_lock<std::mutex>& lock, TPaState& state) {
  struct TStopped {
    std::shared_ptr<TWaveStream> Stream;
    TWaveFallback Kind = wfDevice;
    const char* Cause = DeviceGone;
  };
  std::vector<TStopped> stopped;
  for (TPaChannel* channel : state.Channels) {
    if (!channel->InUse || channel->Lost || channel->Stopped || Pa_IsStreamActive(channel->Stream) == 1) continue;
    channel->Stopped = true;
    if (channel->Jack) {
      channel->Lost = true;
      state.JackGone = true;
    }
    if (std::shared_ptr<TWaveStream> user = channel->User.lock())
      stopped.push_back(channel->Jack ? TStopped{std::move(user), wfServerGone, ServerGone}
                                      : TStopped{std::move(user), wfDevice, DeviceGone});
  }
  if (stopped.empty()) return;
  lock.unlock();
  for (const TStopped& s : stopped) WaveDeviceStopped(*s.Stream, s.Kind, s.Cause);
  lock.lock();
}

// PortAudio's thread: the calls one at a time, and between them a look at the streams in use.
void RunPortAudio(const std::shared_ptr<TPaState>& shared) {
  TPaState& state = *shared;
  std::unique_lock lock(state.Mutex);
  auto watch = TClock::now() + WatchPeriod;
  while (!state.Quit) {
    if (TClock::now() >= watch) {
      watch = TClock::now() + WatchPeriod;
      if (state.Ready) WatchLocked(lock, state);
      continue;
    }
    if (state.Calls.empty()) {
      state.Changed.wait_until(lock, watch, [&] { return state.Quit || !state.Calls.empty(); });
      continue;
    }
    const std::shared_ptr<TPaCall> call = std::move(state.Calls.front());
    state.Calls.pop_front();
    state.Current = call;
    lock.unlock();
    call->Work();
    lock.lock();
    call->Done = true;
    state.Current.reset();
    if (state.Overdue == call) state.Overdue.reset();
    if (!state.Overdue && !state.Quit) PostLateLocked(shared);
    state.Changed.notify_all();
  }
}

class TPortAudioBackend final : public TWaveBackend {
public:
  // Runs at the end of the program, after every device closed.
  ~TPortAudioBackend() override { End(); }

  std::vector<TWaveDeviceInfo> Devices(TWaveDirection direction) override {
    std::unique_lock lock(F->Mutex);
    TWaveOpenError error;
    std::vector<TWaveDeviceInfo> devices;
    if (!StartedLocked(lock, error)) return devices;
    for (const TPaDevice& device : F->Devices[direction]) devices.push_back(device.Info);
    return devices;
  }

  std::unique_ptr<TWaveDriver> Open(TWaveStream& stream, int32_t id, TWaveOpenError& error) override {
    std::unique_lock lock(F->Mutex);
    auto open = std::make_shared<TPaOpen>();
    open->Stream = stream.weak_from_this();
    open->Direction = stream.Direction;
    open->Format = stream.Format;
    open->Id = id;
    if (!StartedLocked(lock, error)) {
      if (error.Cause == wfNoAnswer) LateLocked(open);
      return nullptr;
    }
    const TWaveDirection direction = stream.Direction;
    const TPaDevice* device = DeviceLocked(*F, direction, id);
    if (!device) {
      error = NoDeviceLocked(*F, id);
      return nullptr;
    }
    const uint32_t rate = StreamRate(*device, id, stream.Format);
    TPaChannel* ended = nullptr;
    if (TPaChannel* kept = KeptLocked(*F, direction, device->Index, stream.Format, rate, ended)) return Take(*kept, stream);
    // An ended stream, and idle streams of another device or format but on JACK, are closed
    // on PortAudio's thread before the new one opens.
    std::vector<TPaChannel*> closing;
    std::erase_if(F->Channels, [&](TPaChannel* channel) {
      if (channel != ended && (channel->InUse || channel->Lost || channel->Jack || channel->Direction != direction))
        return false;
      closing.push_back(channel);
      return true;
    });
    if (!closing.empty())
      Post(*F, [closing] {
        for (TPaChannel* channel : closing) {
          Pa_CloseStream(channel->Stream);
          delete channel;
        }
      });
    if (F->Refuse) {
      error.Text = Pa_GetErrorText(paDeviceUnavailable);
      return nullptr;
    }
    if (device->Jack && F->JackGone) {
      error = {ServerGone, wfServerGone};
      return nullptr;
    }
    open->Device = *device;
    open->Rate = rate;
    open->Queued = !F->Quit && !F->Overdue;
    if (open->Queued) Call(lock, *F, [state = F, open] { RunOpen(state, open); }, OpenTimeout);
    if (!open->Done) {
      // PortAudio waits for the server, or waits for it in another call: the device takes up
      // the stream once it answers.
      LateLocked(open);
      error = {NoAnswer, wfNoAnswer};
      return nullptr;
    }
    if (!open->Channel) {
      error = open->Error;
      return nullptr;
    }
    return Take(*open->Channel, stream);
  }

  bool AwaitStart(std::chrono::milliseconds bound) {
    std::unique_lock lock(F->Mutex);
    TWaveOpenError error;
    if (StartedLocked(lock, error)) return true;
    return F->Changed.wait_for(lock, bound, [&] { return F->Ready || !F->Error.empty(); });
  }

  TPortAudioStreams Streams() {
    const std::lock_guard lock(F->Mutex);
    TPortAudioStreams streams;
    for (const TPaChannel* channel : F->Channels) ++(channel->Lost ? streams.Lost : streams.Open);
    streams.Opened = F->Opened;
    return streams;
  }

  void SetCheck(std::function<TPaStreamState()> check) {
    const std::lock_guard lock(F->Mutex);
    F->Check = std::move(check);
  }

  void Refuse(bool refuse) {
    const std::lock_guard lock(F->Mutex);
    F->Refuse = refuse;
  }

private:
  // Called with the mutex held.
  std::unique_ptr<TWaveDriver> Take(TPaChannel& channel, TWaveStream& stream) {
    TakeLocked(channel, stream);
    return std::make_unique<TPortAudioDriver>(F, channel, stream);
  }

  // The open goes on without its caller, who falls back to the null device meanwhile.
  void LateLocked(const std::shared_ptr<TPaOpen>& open) {
    open->Waiting = false;
    std::erase_if(F->Late, [](const std::shared_ptr<TPaOpen>& o) { return !o->Queued && o->Stream.expired(); });
    F->Late.push_back(open);
  }

  // Starts PortAudio on its thread the first time, waiting within a bound; false and the
  // reason while it has not started.
  bool StartedLocked(std::unique_lock<std::mutex>& lock, TWaveOpenError& error) {
    if (!F->Tried) {
      F->Tried = true;
      FThread = std::thread([state = F] { RunPortAudio(state); });
      Call(lock, *F, [state = F] { StartPortAudio(*state); }, StartTimeout);
    }
    if (F->Ready) return true;
    error = F->Error.empty() ? TWaveOpenError{NoAnswer, wfNoAnswer} : TWaveOpenError{F->Error, wfDevice};
    return false;
  }

  // Ends PortAudio on its thread, waiting within a bound; what is left then ends with the process.
  void End() {
    std::unique_lock lock(F->Mutex);
    if (!F->Tried) return;
    F->Late.clear();
    const std::vector<TPaChannel*> channels = F->Channels;
    lock.unlock();
    for (TPaChannel* channel : channels) channel->Detach();
    lock.lock();
    Call(lock, *F, [state = F] { EndPortAudio(*state); }, EndTimeout, true);
    F->Quit = true;
    F->Changed.notify_all();
    const bool running = F->Current != nullptr;
    lock.unlock();
    if (running) FThread.detach();
    else FThread.join();
  }

  std::shared_ptr<TPaState> F = std::make_shared<TPaState>();
  std::thread FThread;
};

TPortAudioBackend& Backend() {
  static TPortAudioBackend backend;
  return backend;
}

}  // namespace

TWaveBackend& PortAudioWaveBackend() { return Backend(); }

bool AwaitPortAudioStart(std::chrono::milliseconds bound) { return Backend().AwaitStart(bound); }

TPortAudioStreams PortAudioStreams() { return Backend().Streams(); }

bool PortAudioJackClientNoted() { return PortAudioJackClient.load() != nullptr; }

void SetPortAudioStreamCheck(std::function<TPaStreamState()> check) { Backend().SetCheck(std::move(check)); }

void RefusePortAudioOpens(bool refuse) { Backend().Refuse(refuse); }
