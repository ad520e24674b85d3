// The voice engine of one track, and the master player of the music.
#pragma once

#include <array>
#include <cstdint>

#include "common/ByteStream.h"
#include "engine/AudioSettings.h"
#include "engine/MusicSystem.h"
#include "engine/RenderKernels.h"

class TMusic;
class TInstrument;
struct TInstrumentKey;
struct TWaveClip;

inline constexpr int32_t MaxVoices = 128;
// Pitch steps carry 11 fraction bits: one sample frame per output frame.
inline constexpr int32_t PitchOne = 2048;
// A voice amplitude that plays a sample at full scale.
inline constexpr int32_t FullScaleAmp = 768;
// The largest block amplitude: a sample times it still fits in 32 bits.
inline constexpr int32_t MaxBlockAmp = 65536;
inline constexpr int32_t UnityVolume = 128;

// Voice kinds: the event type that started the voice.
inline constexpr int32_t vkNote = 2;    // a note (evNoteOn)
inline constexpr int32_t vkWave = 101;  // a wave clip (evWave)

// Effect indices.
inline constexpr int32_t fxRepeat = 0;
inline constexpr int32_t fxGlide = 1;
inline constexpr int32_t fxShake = 2;
inline constexpr int32_t fxEcho = 3;
inline constexpr int32_t EffectCount = 8;

namespace player_detail {
inline int32_t GetI32(const uint8_t* p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return static_cast<int32_t>(v);
}
inline void SetI32(uint8_t* p, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
}  // namespace player_detail

// The player's settings, held byte for byte as files carry them; the engine uses six fields.
struct TPlayerSettings {
  static constexpr size_t Size = 1792;
  std::array<uint8_t, Size> Bytes{};

  uint8_t First() const { return Bytes[0]; }
  void SetFirst(uint8_t v) { Bytes[0] = v; }
  int32_t Volume() const { return player_detail::GetI32(&Bytes[24]); }  // 128 = unity
  void SetVolume(int32_t v) { player_detail::SetI32(&Bytes[24], v); }
  int32_t Pan() const { return player_detail::GetI32(&Bytes[28]); }
  void SetPan(int32_t v) { player_detail::SetI32(&Bytes[28], v); }
  int32_t Key() const { return player_detail::GetI32(&Bytes[32]); }  // semitones; the tonic
  void SetKey(int32_t v) { player_detail::SetI32(&Bytes[32], v); }
  int32_t Octave() const { return player_detail::GetI32(&Bytes[36]); }
  void SetOctave(int32_t v) { player_detail::SetI32(&Bytes[36], v); }
  int32_t Tune() const { return player_detail::GetI32(&Bytes[40]); }  // added to the base step of 2048
  void SetTune(int32_t v) { player_detail::SetI32(&Bytes[40], v); }
};

// One effect record, held byte for byte.
struct TPlayerEffect {
  static constexpr size_t Size = 40;
  std::array<uint8_t, Size> Bytes{};

  bool Enabled() const { return Bytes[0] != 0; }
  void SetEnabled(bool v) { Bytes[0] = v ? 1 : 0; }
  int32_t Delay() const { return player_detail::GetI32(&Bytes[20]); }  // blocks held before it acts
  void SetDelay(int32_t v) { player_detail::SetI32(&Bytes[20], v); }
  bool PedalOnly() const { return Bytes[24] != 0; }
  void SetPedalOnly(bool v) { Bytes[24] = v ? 1 : 0; }
  bool StopOnRelease() const { return Bytes[25] != 0; }
  void SetStopOnRelease(bool v) { Bytes[25] = v ? 1 : 0; }
  int32_t Speed() const { return player_detail::GetI32(&Bytes[28]); }
  void SetSpeed(int32_t v) { player_detail::SetI32(&Bytes[28], v); }
  int32_t Depth() const { return player_detail::GetI32(&Bytes[32]); }
  void SetDepth(int32_t v) { player_detail::SetI32(&Bytes[32], v); }
  int32_t Depth2() const { return player_detail::GetI32(&Bytes[36]); }
  void SetDepth2(int32_t v) { player_detail::SetI32(&Bytes[36], v); }
};

using TPlayerEffects = std::array<TPlayerEffect, EffectCount>;

// The 2112-byte block that track and music bodies carry: settings, then the effects.
inline constexpr size_t PlayerBlockSize = TPlayerSettings::Size + EffectCount * TPlayerEffect::Size;

struct TPlayerBlock {
  TPlayerSettings Settings;
  TPlayerEffects Effects{};
};

TPlayerBlock ReadPlayerBlock(TByteReader& stream);
void WritePlayerBlock(const TPlayerSettings& settings, const TPlayerEffects& effects, TByteWriter& stream);

// One sounding voice.
struct TVoice {
  int32_t Id = 0;
  int32_t Kind = 0;  // vkNote or vkWave
  int32_t Note = 0;
  int32_t SampleKey = 0;
  int32_t Step = 0;       // 2048 = one sample frame per output frame
  int32_t BlockStep = 0;  // after glide and shake; at least 1
  int32_t Duration = 0;   // ms left before it releases itself; -1 until a note-off
  int32_t AmpL = 0;
  int32_t AmpR = 0;
  int32_t StartAmpL = 0;
  int32_t StartAmpR = 0;
  int32_t BlockAmpL = 0;  // after echo; 0 .. MaxBlockAmp
  int32_t BlockAmpR = 0;
  int32_t RepeatBlocks = 0;
  int32_t RepeatCount = 0;
  int32_t GlideBlocks = 0;
  int32_t GlideStep = 0;  // 0: no glide
  int32_t GlideIncrement = 0;
  int32_t ShakeBlocks = 0;
  int32_t ShakePhase = 0;  // thousandths of a radian
  int32_t EchoBlocks = 0;
  int32_t EchoPhase = 0;
  int32_t Decay = 0;  // at least 1
  bool AlwaysDecay = false;
  uint8_t LoopMode = 0;
  int32_t LoopStart = 0;
  int32_t LoopEnd = 0;
  int32_t SustainMode = 0;  // 1 rings on, 0 damped, -1 follows Pedal
  int32_t Pedal = 0;
  const TWaveClip* Clip = nullptr;  // not owned
  bool Released = false;
  int32_t Position = 0;  // in the sample, 11 fraction bits
  bool EffectsOn = false;
};

// Base x 1.059463094 ^ x.
double PitchRatio(double x, double base);
// The pitch step of note played from sampleKey, tuned by the table from the tonic.
double NoteFrequency(int32_t note, int32_t sampleKey, int32_t tonic, const std::array<double, SystemOffsetCount>& table,
                     double base);

class TPlayer {
public:
  // Owner set, no voices, the six settings fields and the four effect records written;
  // the other bytes of the block keep their values.
  void Init(TMusic* owner);

  void SaveSettings(TByteWriter& stream) const;
  // Replaces settings and effects wholesale; a short block raises EReadError and
  // changes nothing.
  void LoadSettings(TByteReader& stream);
  void ApplySettings(const TPlayerBlock& block);

  int32_t IndexOfVoice(int32_t id) const;
  bool HasVoice(int32_t id) const { return IndexOfVoice(id) != -1; }

  // Appends a voice, dropping the oldest when 128 sound.
  void AddVoice(int32_t id, int32_t kind, int32_t note, int32_t sampleKey, int32_t step, int32_t duration,
                int32_t ampL, int32_t ampR, int32_t decay, bool alwaysDecay, uint8_t loopMode, int32_t loopStart,
                int32_t loopEnd, int32_t sustainMode, int32_t pedal, const TWaveClip* clip, bool effectsOn);
  // Appends a copy of a voice as it stood, dropping the oldest when 128 sound.
  void PutVoice(const TVoice& voice);
  // Starts a note on the nearest sampled key of the instrument, or glides the newest voice.
  void NoteOn(int32_t id, int32_t key, int32_t octave, int32_t velocity, int32_t length, int32_t instrumentIndex,
              int32_t systemIndex, int32_t volume, int32_t pan, int32_t trackKey, int32_t trackOctave, int32_t tune,
              int32_t sustainMode, int32_t pedal, int32_t extraDecay, bool effectsOn);
  // A metronome click: a note without effects, shifts or tuning of its own.
  void Click(int32_t id, int32_t key, int32_t octave, int32_t velocity, int32_t instrumentIndex, int32_t systemIndex,
             int32_t sustain);
  // New loudness of the newest note voice, unless it is released.
  void SetNewestVolume(int32_t value, int32_t instrumentIndex, int32_t volume, int32_t pan);
  void SetSustain(int32_t value);

  // Releases every voice with the id; a wave voice with it leaves at once.
  void NoteOff(int32_t id);
  // Releases every voice; every wave voice leaves at once.
  void ReleaseAll();
  // Releases every note voice; wave voices sound on.
  void ReleaseNotes();
  // Every wave voice leaves at once.
  void RemoveWaveVoices();
  // Every wave voice with the id leaves at once.
  void RemoveWaveVoice(int32_t id);
  // A voice reads the clip.
  bool SoundsClip(const TWaveClip* clip) const;
  // The first voice with the id leaves.
  void RemoveVoice(int32_t id);
  void SilenceAll() { VoiceCount = 0; }
  // Every voice reading the clip leaves (before the clip's data is freed).
  void RemoveVoicesOfClip(const TWaveClip* clip);
  // Every voice reading a clip of the instrument leaves (before the instrument goes).
  void RemoveVoicesOfInstrument(const TInstrument& instrument);

  // Advances every voice by one block and renders frames (at most 480) into MixBuffer.
  void Render(int32_t frames);

  TMusic* Owner = nullptr;
  int32_t VoiceCount = 0;
  std::array<TVoice, MaxVoices> Voices{};
  std::array<TMixFrame, MaxFramesPerBlock> MixBuffer{};
  TPlayerSettings Settings;
  TPlayerEffects Effects{};
  int32_t BlockCounter = 0;

private:
  // Left sums of the frames during Render, then right sums (RenderKernels.h).
  alignas(32) std::array<int32_t, 2 * RenderSumStride> FSums{};

  void RemoveAt(int32_t index);
  template <class Pred>
  void RemoveVoicesWhere(Pred pred);
  // Repeat of the voice at index; false when the voice goes on with the next effect.
  bool RepeatVoice(int32_t& index);
};
