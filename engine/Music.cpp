#include "engine/Music.h"

#include <cstdio>
#include <cstring>
#include <exception>

#include "common/Utils.h"
#include "platform/System.h"

namespace {

// Milliseconds waited per buffer after queuing and before closing.
constexpr uint32_t WaitPerBuffer = 12;
// Beyond this gain any sum but 0 clamps already, so a larger one changes no output.
constexpr int64_t MaxGain = int64_t{1} << 24;
// Players whose 16-bit blocks a 32-bit sum holds.
constexpr size_t NarrowSumPlayers = 65536;

std::atomic_ref<TStereoFrame> Shared(TStereoFrame& frame) { return std::atomic_ref<TStereoFrame>(frame); }

void CopyBlock(const TRingBlock& block, TRingBlock& dest) {
  // The device may hold the block: read it frame by frame.
  auto& shared = const_cast<TRingBlock&>(block);
  for (size_t f = 0; f < dest.size(); ++f) dest[f] = Shared(shared[f]).load(std::memory_order_relaxed);
}

int16_t Clamp16(int64_t v) { return static_cast<int16_t>(ClampValue<int64_t>(v, -32768, 32767)); }

void Silence(TStereoFrame* frames, size_t count) {
  for (size_t f = 0; f < count; ++f) Shared(frames[f]).store(0, std::memory_order_relaxed);
}

// Runs the work of one device message. An error it raises (memory running out, say) is
// said on standard error the first time since the devices opened (reported), and false
// comes back: the caller returns the block to its device all the same.
template <class F>
bool DeviceStep(bool& reported, const char* what, F step) noexcept {
  try {
    step();
    return true;
  } catch (const std::exception& e) {
    if (!reported) std::fprintf(stderr, "tarnavelle: %s (%s)\n", what, e.what());
  } catch (...) {
    if (!reported) std::fprintf(stderr, "tarnavelle: %s\n", what);
  }
  reported = true;
  return false;
}

}  // namespace

TMasterGains MasterGains(const TPlayerSettings& master) {
  const int64_t volume = master.Volume();
  const int64_t pan = master.Pan();
  TMasterGains g;
  g.Left = ClampValue<int64_t>((1024 - pan) * volume / 1024, 0, MaxGain);
  g.Right = ClampValue<int64_t>((pan + 1024) * volume / 1024, 0, MaxGain);
  return g;
}

TStereoFrame MasterFrame(int64_t left, int64_t right, const TMasterGains& gains, int32_t channelMode) {
  const int16_t l = Clamp16(left * gains.Left / 128);
  const int16_t r = Clamp16(right * gains.Right / 128);
  if (channelMode == 0) return PackFrame(l, r);
  if (channelMode == 1) return PackFrame(r, l);
  const auto mono = static_cast<int16_t>((int32_t{l} + r) / 2);
  return PackFrame(mono, mono);
}

TMusic::TMusic(bool openDevices) : TMusicObject(this, -1) {
  Instruments = std::make_unique<TInstruments>(this);
  Systems = std::make_unique<TSystems>(this);
  Tracks = std::make_unique<TTracks>(this);
  Player.Init(this);
  // Creating the first track marked the music; nothing has changed it yet.
  Modified = false;
  if (openDevices) OpenDevices();
}

// The collections go first, while the player they remove voices from still stands.
TMusic::~TMusic() {
  OnStateChange = nullptr;
  CloseDevices();
  Tracks.reset();
  Systems.reset();
  Instruments.reset();
}

void TMusic::Clear() { Modified = false; }

template <class F>
void TMusic::ForEachPlayer(F f) {
  f(Player);
  if (!Tracks) return;
  for (int32_t i = 0; i < Tracks->Count(); ++i) f(Tracks->GetTrack(i)->Player);
}

void TMusic::RemoveVoicesOf(const TWaveClip* clip) {
  ForEachPlayer([clip](TPlayer& p) { p.RemoveVoicesOfClip(clip); });
}

void TMusic::RemoveVoicesOf(const TInstrument& instrument) {
  ForEachPlayer([&instrument](TPlayer& p) { p.RemoveVoicesOfInstrument(instrument); });
}

void TMusic::OpenDevices() {
  if (FDevicesOpen.load()) return;
  // Set before the devices exist, so that blocks finishing while the rest are still
  // being queued are refilled.
  FDevicesOpen.store(true);
  const auto handler = [this](uintptr_t user, uint16_t msg, uintptr_t p1, uintptr_t p2) {
    DeviceMessage(user, msg, p1, p2);
  };
  const auto user = reinterpret_cast<uintptr_t>(this);
  uint32_t bytes = 0;
  {
    const std::lock_guard lock(FEngineMutex);
    FBufferCount = ClampValue(BufferCount, 1, MaxBufferCount);
    FFramesPerBlock = ClampValue(FramesPerBlock, 1, MaxFramesPerBlock);
    bytes = static_cast<uint32_t>(FFramesPerBlock) * sizeof(TStereoFrame);
    FOutputIndex = 0;
    FInputIndex = 0;
    FOutputFaultReported = false;
    FInputFaultReported = false;
  }
  const uint32_t wait = static_cast<uint32_t>(FBufferCount) * WaitPerBuffer;

  // Opening replaces a device only after waiting for its messages: outside the mutex.
  FWaveOut.Open(Channels, SampleRate, BitsPerSample, woDevice, handler, user);
  {
    const std::lock_guard lock(FEngineMutex);
    for (int32_t i = 0; i < FBufferCount; ++i) {
      const auto n = static_cast<size_t>(i);
      FWaveOut.Prepare(FOutputHeaders[n], FOutputRing[n].data(), bytes, 0);
      FWaveOut.Write(FOutputHeaders[n]);
    }
  }
  Sleep(wait);

  FWaveIn.Open(Channels, SampleRate, BitsPerSample, wiDevice, handler, user);
  {
    const std::lock_guard lock(FEngineMutex);
    FWaveIn.Start();
    for (int32_t i = 0; i < FBufferCount; ++i) {
      const auto n = static_cast<size_t>(i);
      FWaveIn.Prepare(FInputHeaders[n], FInputRing[n].data(), bytes);
      FWaveIn.AddBuffer(FInputHeaders[n]);
    }
  }
  Sleep(wait);
}

void TMusic::CloseDevices() {
  // From now on every message is ignored, so finished blocks are not queued again.
  if (!FDevicesOpen.exchange(false)) return;
  // Long enough for the queued output to play out.
  Sleep(static_cast<uint32_t>(FBufferCount) * WaitPerBuffer);
  {
    const std::lock_guard lock(FEngineMutex);
    Stop();
  }
  // Closing waits until the device's last message has run: outside the mutex.
  FWaveOut.Close();
  for (int32_t i = 0; i < FBufferCount; ++i) FWaveOut.Unprepare(FOutputHeaders[static_cast<size_t>(i)]);
  FWaveIn.Stop();
  FWaveIn.Close();
  for (int32_t i = 0; i < FBufferCount; ++i) FWaveIn.Unprepare(FInputHeaders[static_cast<size_t>(i)]);
}

// The ring index alone says which block came back: a device returns its blocks in the
// order they were queued. Whatever the mix or the recording does, the block goes back to
// its device and the index moves on, so that the ring stays in step.
void TMusic::DeviceMessage(uintptr_t /*User*/, uint16_t Msg, uintptr_t /*Param1*/, uintptr_t /*Param2*/) {
  if (!FDevicesOpen.load()) return;
  const std::lock_guard lock(FEngineMutex);
  if (!FDevicesOpen.load()) return;
  const auto count = static_cast<uint32_t>(FBufferCount);
  switch (Msg) {
    case WOM_DONE: {
      const auto i = static_cast<size_t>(FOutputIndex);
      TStereoFrame* block = FOutputRing[i].data();
      if (!DeviceStep(FOutputFaultReported, "an output block could not be mixed; it plays as silence",
                      [&] { MixNextBlock(block, FFramesPerBlock); }))
        Silence(block, static_cast<size_t>(FFramesPerBlock));
      FWaveOut.Write(FOutputHeaders[i]);
      FOutputIndex = static_cast<int32_t>((static_cast<uint32_t>(FOutputIndex) + 1u) % count);
      break;
    }
    case WIM_DATA: {
      const auto i = static_cast<size_t>(FInputIndex);
      DeviceStep(FInputFaultReported, "an input block could not be recorded",
                 [&] { Tracks->RecordInput(evWave, FInputRing[i].data(), FFramesPerBlock, 128); });
      FWaveIn.AddBuffer(FInputHeaders[i]);
      FInputIndex = static_cast<int32_t>((static_cast<uint32_t>(FInputIndex) + 1u) % count);
      break;
    }
    default:
      break;
  }
}

int32_t TMusic::Mix(TStereoFrame* Buffer, int32_t Frames) {
  Frames = ClampValue(Frames, 0, MaxFramesPerBlock);
  const auto frames = static_cast<size_t>(Frames);
  Tracks->SequencerTick();

  // Only the players that have voices at this moment; a player may lose its last voice
  // while it renders and still holds a block.
  FRendered.clear();
  FRendered.reserve(static_cast<size_t>(Tracks->Count()) + 1);
  const auto render = [&](TPlayer& p) {
    if (p.VoiceCount <= 0) return;
    p.Render(Frames);
    FRendered.push_back(&p);
  };
  for (int32_t i = 0; i < Tracks->Count(); ++i) render(Tracks->GetTrack(i)->Player);
  render(Player);

  if (FRendered.empty()) {
    Silence(Buffer, frames);
    return Frames;
  }
  // Blocks are 16-bit: a 32-bit sum holds those of NarrowSumPlayers players, and the
  // sums of such batches gather in 64 bits.
  const size_t samples = 2 * frames;
  for (size_t first = 0; first < FRendered.size(); first += NarrowSumPlayers) {
    const size_t last = MinValue(first + NarrowSumPlayers, FRendered.size());
    int32_t* narrow = FNarrowSums.data();
    const auto& head = FRendered[first]->MixBuffer;
    for (size_t f = 0; f < frames; ++f) {
      narrow[2 * f] = head[f][0];
      narrow[2 * f + 1] = head[f][1];
    }
    for (size_t p = first + 1; p < last; ++p) {
      const auto& block = FRendered[p]->MixBuffer;
      for (size_t f = 0; f < frames; ++f) {
        narrow[2 * f] += block[f][0];
        narrow[2 * f + 1] += block[f][1];
      }
    }
    if (first == 0)
      for (size_t i = 0; i < samples; ++i) FSums[i] = narrow[i];
    else
      for (size_t i = 0; i < samples; ++i) FSums[i] += narrow[i];
  }
  const TMasterGains gains = MasterGains(Player.Settings);
  for (size_t f = 0; f < frames; ++f)
    Shared(Buffer[f]).store(MasterFrame(FSums[2 * f], FSums[2 * f + 1], gains, ChannelMode),
                            std::memory_order_relaxed);
  return Frames;
}

int32_t TMusic::MixNextBlock(TStereoFrame* Buffer, int32_t Frames) {
  FDeviceClock += 10;
  return Mix(Buffer, Frames);
}

void TMusic::CopyOutputBlock(TRingBlock& Dest) const {
  CopyBlock(FOutputRing[static_cast<size_t>(ClampValue(FOutputIndex, 0, MaxBufferCount - 1))], Dest);
}

void TMusic::CopyInputBlock(TRingBlock& Dest) const {
  CopyBlock(FInputRing[static_cast<size_t>(ClampValue(FInputIndex, 0, MaxBufferCount - 1))], Dest);
}

void TMusic::ClearRing(TRing& ring) {
  for (TRingBlock& block : ring) Silence(block.data(), block.size());
}

void TMusic::EndRecording() {
  if (FState == msRecording || FState == msPausedRecord) Tracks->EndRecording();
}

void TMusic::Stop() {
  EndRecording();
  FState = msStopped;
  Tracks->Position = 0;
  Tracks->Seek(0);
  for (int32_t i = 0; i < Tracks->Count(); ++i) {
    TTrack& track = *Tracks->GetTrack(i);
    track.ResetCursor();
    track.Player.SilenceAll();
    // The clips a pause held on the accompaniment's tracks, which the seek left alone,
    // go too.
    track.EndClips();
  }
  Player.SilenceAll();
  Tracks->EmptyQueues();
  // The blocks the devices still hold play out as silence.
  ClearRing(FOutputRing);
  ClearRing(FInputRing);
  if (OnStateChange) OnStateChange(this, msStopped);
}

void TMusic::StartTransport(TMusicState state, bool restartAtEnd) {
  EndRecording();
  if (OnStateChange) OnStateChange(this, msStopped);
  Tracks->EmptyQueues();
  for (int32_t i = 0; i < Tracks->Count(); ++i) {
    TTrack& track = *Tracks->GetTrack(i);
    track.Rewind(0);
    // Nothing of the accompaniment rings on: with the queues emptied, the seek below
    // leaves its tracks alone.
    track.Player.SilenceAll();
  }
  // A song that shrank below the position starts again as well.
  if (restartAtEnd && Tracks->Position >= Tracks->SongLength(-1)) Tracks->Position = 0;
  Tracks->Seek(Tracks->Position);
  if (state == msRecording) Tracks->StartRecording();
  FState = state;
  if (OnStateChange) OnStateChange(this, state);
}

void TMusic::Play() { StartTransport(msPlaying, true); }

void TMusic::Record() { StartTransport(msRecording, false); }

void TMusic::Pause() {
  switch (FState) {
    case msStopped:
      // The accompaniment, which ran on its own position, goes on on the song's.
      Tracks->ShiftQueuedPasses(int64_t{Tracks->Position} - Tracks->StopPosition);
      FState = msPlaying;
      break;
    case msPausedPlay:
      FState = msPlaying;
      break;
    case msPausedRecord:
      // The take goes on with the pedal as it stands now.
      Tracks->StartRecording();
      FState = msRecording;
      break;
    case msPlaying:
      FState = msPausedPlay;
      break;
    case msRecording:
      FState = msPausedRecord;
      break;
    default:
      break;
  }
  // Whatever sounds is cut; the clips sound on where they stood when their tracks play.
  for (int32_t i = 0; i < Tracks->Count(); ++i) Tracks->GetTrack(i)->CutVoices();
  Player.SilenceAll();
  if (OnStateChange) OnStateChange(this, FState);
}
