// The music: the document with its collections, and the running engine with its
// master player, wave devices, buffer rings and master mix.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/AudioSettings.h"
#include "engine/Collections.h"
#include "engine/MusicObject.h"
#include "engine/Player.h"
#include "engine/Tracks.h"
#include "engine/WaveDevice.h"

// Transport states.
using TMusicState = int32_t;
inline constexpr TMusicState msStopped = 0;
inline constexpr TMusicState msPausedPlay = 1;
inline constexpr TMusicState msPausedRecord = 2;
inline constexpr TMusicState msPlaying = 3;
inline constexpr TMusicState msRecording = 4;

// Called after a transport change with the sender (the music, or its tracks at the song
// end) and the new state. It may run on the audio thread with the engine mutex held:
// the program hands it on to its user-interface thread.
using TMusicStateEvent = std::function<void(TMusicObject* Sender, TMusicState State)>;

// A stereo frame as blocks hold it: the left sample in the low 16 bits, the right one in
// the high 16 bits, so that memory holds left, then right.
using TStereoFrame = uint32_t;
using TRingBlock = std::array<TStereoFrame, MaxFramesPerBlock>;
using TRing = std::array<TRingBlock, MaxBufferCount>;

inline TStereoFrame PackFrame(int16_t left, int16_t right) {
  return static_cast<uint16_t>(left) | (static_cast<uint32_t>(static_cast<uint16_t>(right)) << 16);
}
inline int16_t FrameLeft(TStereoFrame frame) { return static_cast<int16_t>(frame & 0xFFFFu); }
inline int16_t FrameRight(TStereoFrame frame) { return static_cast<int16_t>(frame >> 16); }

// Master gains of a mix: ((1024 -/+ Pan) x Volume) div 1024, raised to 0 when negative.
struct TMasterGains {
  int64_t Left = 0;
  int64_t Right = 0;
};
TMasterGains MasterGains(const TPlayerSettings& master);
// One frame of the master mix from the 64-bit sums of the players: scaled by the gains
// (128 = unity), clamped to 16 bits, then set out by the channel mode (0 stereo,
// 1 swapped, any other value both channels the truncated mean).
TStereoFrame MasterFrame(int64_t left, int64_t right, const TMasterGains& gains, int32_t channelMode);

class TMusic : public TMusicObject {
public:
  // The devices stay closed unless openDevices.
  explicit TMusic(bool openDevices = false);
  // Unhooks OnStateChange, closes the devices, then frees the collections. Call it
  // without the engine mutex.
  ~TMusic() override;

  // Only Modified := false.
  void Clear() override;
  std::string KindName() const override { return "Music"; }
  // The music body: its own fields, the master player's block, then the bodies of the
  // instruments, the systems and the tracks with the part table.
  void SaveToStream(TByteWriter& stream) const override;
  // Reads the whole body before it replaces anything: a damaged body raises EReadError
  // and leaves the music, Modified included, as it was.
  void LoadFromStream(TByteReader& stream) override;
  // Appends the instruments, systems and tracks of a body but the first of each, the
  // tracks pointing to the merged instruments and systems; the music keeps its own
  // fields. A damaged body raises EReadError and merges nothing.
  void MergeFromStream(TByteReader& stream) override;
  size_t SavedSizeHint() const override;

  // Writes the music to FileName (empty: the present FileName). The body is taken at one
  // moment under the engine mutex (TakeBytes), then written outside it through a
  // temporary file; Modified clears with the taking, and FileName becomes the new name
  // once the file is written. A failed write (EFileError) keeps the old file and
  // FileName, and Modified as it was. Call it without the engine mutex.
  void Save(const std::string& FileName);
  // Reads a music file (empty: the present FileName) and returns its Name. A missing
  // file returns "" after taking the name, and changes nothing else. Otherwise the
  // devices close around the read and are open afterwards, in every case; a file of
  // another kind shows the wrong-format message, and a damaged one raises EReadError:
  // both leave the content, FileName and Modified as they were. A loaded file becomes
  // FileName and clears Modified. Call it without the engine mutex.
  std::string Load(const std::string& FileName);
  // Makes a new music from a Standard MIDI File on "Default.Template" of the program
  // folder: channel c plays on the c-th song music track of the template, music tracks
  // being appended as needed; notes and the sustain pedal become events in milliseconds
  // (a quarter note at the tempo in force at tick 0 lasts 250 ms: the last Set Tempo at
  // tick 0, else 120 beats a minute; every tick is timed through the tempo changes
  // after it, each from its own tick), the tempo at tick 0 becomes Tempo (10 .. 500), the
  // name is the file's, the whole seconds before the first note go, and empty music
  // tracks after the first are deleted. The music is untitled afterwards. A file that
  // cannot be read raises EFileError before anything changes; without the template the
  // import adds to the present content. The new tracks are made without the engine
  // mutex, which is taken only for moments: call it without the mutex.
  void ImportMIDI(const std::string& FileName);

  // The engine mutex: the wave devices' messenger holds it for each message; the
  // user-interface side holds it around each engine operation. Never hold it while
  // sleeping, while the devices open or close, in a modal dialog or over long file work.
  std::mutex& EngineMutex() { return FEngineMutex; }
  [[nodiscard]] std::unique_lock<std::mutex> Lock() { return std::unique_lock(FEngineMutex); }

  // Bytes of the music or of one of its documents as they are at one moment, for a save
  // or a copy made after the engine mutex is free again: Write gets a sharing writer
  // under the mutex. The sample data is held by reference, and the room for the rest is
  // made beforehand (Hint, called under the mutex too, says how much), so the mutex is
  // held for moments whatever the size of the wave data. Call it without the mutex.
  template <class THint, class TWrite>
  TSharedBytes TakeBytes(THint Hint, TWrite Write) {
    size_t room = 0;
    {
      const auto lock = Lock();
      room = Hint();
    }
    TByteWriter writer(TByteWriter::wmShare);
    writer.Reserve(room);
    {
      const auto lock = Lock();
      Write(writer);
    }
    return writer.TakeShared();
  }

  // Open or close both devices; nothing when they already are. They take the engine
  // mutex themselves around the engine's state: call them without it. BufferCount and
  // FramesPerBlock are taken when the devices open.
  void OpenDevices();
  void CloseDevices();
  // The handler of both devices, on the messenger thread; takes the engine mutex. A
  // block always goes back to its device: one whose mix fails plays as silence, and the
  // first failure of each direction after opening is said on standard error.
  void DeviceMessage(uintptr_t User, uint16_t Msg, uintptr_t Param1, uintptr_t Param2);
  // One sequencer tick, then every player with voices rendered and mixed into Frames
  // frames of Buffer (at most 480; the rest of Buffer is not touched). Returns Frames.
  // The caller holds the engine mutex.
  int32_t Mix(TStereoFrame* Buffer, int32_t Frames);
  // What a finished output block sets off: the device clock moves on by one block
  // (10 ms), then Mix. With the devices closed, a caller drives the music through it.
  // The caller holds the engine mutex.
  int32_t MixNextBlock(TStereoFrame* Buffer, int32_t Frames);
  // The block at OutputIndex, or the input block at InputIndex, all 480 frames.
  void CopyOutputBlock(TRingBlock& Dest) const;
  void CopyInputBlock(TRingBlock& Dest) const;

  // The transport state: changed only by the transport below and by the song's end
  // (TTracks::SequencerTick), each of which reports it through OnStateChange.
  TMusicState State() const { return FState; }
  // The transport, each reporting its change through OnStateChange; the caller holds the
  // engine mutex. Play, Record and Stop first end a recording under way (TTracks::EndRecording).
  // Plays from the position (from 0 when it is at or past the song's end): reports
  // msStopped, empties the queues, rewinds every track and seeks, then reports msPlaying.
  void Play();
  // The same, recording from the position wherever it is: a take starts there
  // (TTracks::StartRecording).
  void Record();
  // Stopped or paused: plays or records on from the position without rewinding (a take
  // going on as after Record); playing or recording: pauses. Every sounding voice is cut.
  void Pause();
  // The transport stops: position and cursors at 0, no voice sounding, no part queued,
  // both rings silent; reports msStopped.
  void Stop();

  // Removes every voice of every player that reads the clip, or a clip of the
  // instrument: called before such a clip is freed.
  void RemoveVoicesOf(const TWaveClip* clip);
  void RemoveVoicesOf(const TInstrument& instrument);

  // Fields of the body that nothing uses: written back as read.
  std::array<std::string, 4> ReservedStrings;
  uint16_t Reserved16 = 0;
  std::array<uint8_t, 128> ReservedBlock{};
  int32_t ChannelMode = 0;  // 0 stereo, 1 left and right swapped, other values mono
  int32_t Tempo = 100;      // percent
  // The master player: the metronome's voices; its settings give the master volume,
  // pan, transposition and tuning. It outlives the collections.
  TPlayer Player;
  std::unique_ptr<TInstruments> Instruments;
  std::unique_ptr<TSystems> Systems;
  std::unique_ptr<TTracks> Tracks;
  bool MetronomeLong = false;
  bool MetronomeShort = false;
  // The music changed since it was loaded or saved.
  bool Modified = false;

  // The devices and their rings, as the engine keeps them: the first BufferCount blocks
  // of FramesPerBlock frames are queued. The device reads and writes a block while it is
  // queued, so its frames are read through std::atomic_ref (CopyOutputBlock does).
  const TWaveOutDevice& WaveOut() const { return FWaveOut; }
  const TRing& OutputRing() const { return FOutputRing; }
  const std::array<WAVEHDR, MaxBufferCount>& OutputHeaders() const { return FOutputHeaders; }
  int32_t OutputIndex() const { return FOutputIndex; }
  const TWaveInDevice& WaveIn() const { return FWaveIn; }
  const TRing& InputRing() const { return FInputRing; }
  const std::array<WAVEHDR, MaxBufferCount>& InputHeaders() const { return FInputHeaders; }
  int32_t InputIndex() const { return FInputIndex; }
  // The devices are open and their messages handled.
  bool DevicesOpen() const { return FDevicesOpen.load(); }
  // ms: +10 for every finished output block (MixNextBlock).
  int64_t DeviceClock() const { return FDeviceClock; }
  // A WAV export renders the music (ExportWave): the program keeps the devices closed and
  // the music in place until it ends.
  bool Exporting() const { return FExporting; }

  TMusicStateEvent OnStateChange;
  std::string FileName;

private:
  // The song's end stops the transport: SequencerTick sets the state and reports it.
  friend class TTracks;
  // Set by ExportWave while it runs.
  friend class TExportingFlag;

  template <class F>
  void ForEachPlayer(F f);
  void ClearRing(TRing& ring);
  // Play and Record: the queues emptied, every track rewound, the position sought.
  void StartTransport(TMusicState state, bool restartAtEnd);
  // A recording or a paused one ends at the song position.
  void EndRecording();

  std::mutex FEngineMutex;
  TMusicState FState = msStopped;
  TWaveOutDevice FWaveOut;
  TRing FOutputRing{};
  std::array<WAVEHDR, MaxBufferCount> FOutputHeaders{};
  int32_t FOutputIndex = 0;  // the block the next finished block refills
  TWaveInDevice FWaveIn;
  TRing FInputRing{};
  std::array<WAVEHDR, MaxBufferCount> FInputHeaders{};
  int32_t FInputIndex = 0;  // the block the device delivers next
  std::atomic<bool> FDevicesOpen{false};
  int64_t FDeviceClock = 0;
  bool FExporting = false;
  // The settings the devices were opened with.
  int32_t FBufferCount = 1;
  int32_t FFramesPerBlock = 1;
  // A failure of the mix, or of recording, was said since the devices opened.
  bool FOutputFaultReported = false;
  bool FInputFaultReported = false;
  // The players rendered by the present Mix, and the sums of their frames.
  std::vector<TPlayer*> FRendered;
  std::array<int64_t, 2 * MaxFramesPerBlock> FSums{};
  std::array<int32_t, 2 * MaxFramesPerBlock> FNarrowSums{};
};
