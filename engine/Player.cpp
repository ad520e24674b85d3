/*
 * Keeps a player's voice list and turns note events into voices. NoteOn works out the note number,
 * picks the instrument's nearest sampled key, and derives left and right amplitudes and a
 * fixed-point pitch step. It then either glides the newest voice or appends a new one. Voices sit
 * in a fixed array of 128 whose first VoiceCount entries are live, in start order: appends go
 * last, every removal keeps that order, and a full array drops its oldest voice. Settings and
 * effects are raw byte records that are read and written whole as the player block.
 */
#include "engine/Player.h"

#include <cmath>
#include <cstdlib>

#include "common/Numeric.h"
#include "engine/Music.h"

namespace {

// ln 1.059463094
constexpr double SemitoneLog = 0.05776226470753258;

// Amplitudes of a note: (velocity + offsets -/+ pans) x volume div 128.
void NoteAmps(int32_t velocity, const TInstrument& inst, const TInstrumentKey& rec, int32_t volume, int32_t pan,
              int32_t& ampL, int32_t& ampR) {
  // The sums are widened to 64 bits before saturating; left takes loud minus pans and right loud
  // plus pans. For example, velocity 100 with zero offsets, pan 20 and volume 128 gives ampL 80
  // and ampR 120.
  const int64_t loud = int64_t{velocity} + inst.Volume + rec.Volume;
  const int64_t pans = int64_t{pan} + inst.Pan + rec.Pan;
  ampL = SaturateInt32(int64_t{SaturateInt32(loud - pans)} * volume / 128);
  ampR = SaturateInt32(int64_t{SaturateInt32(loud + pans)} * volume / 128);
}

// The step is scaled by the clip's rate over the output rate and rounded, so a clip at twice the
// output rate plays with twice the step.
int32_t StepFor(double frequency, const TWaveClip& clip) {
  return NearestInt32(frequency * clip.Rate / SampleRate);
}

}  // namespace

// Each unit of x multiplies base by e^SemitoneLog, about 1.0595, so x = 12 doubles it: 2048
// becomes 4096.
double PitchRatio(double x, double base) { return base * std::exp(x * SemitoneLog); }

double NoteFrequency(int32_t note, int32_t sampleKey, int32_t tonic, const std::array<double, SystemOffsetCount>& table,
                     double base) {
  const int64_t d = int64_t{note} - tonic;
  // The double modulo maps negative distances into 0..23. For note 3 and tonic 5, d = -2, -2 % 24
  // = -2, and adding 24 gives 22, so table[22] applies.
  const auto i = static_cast<size_t>(((d % SystemOffsetCount) + SystemOffsetCount) % SystemOffsetCount);
  // The exponent is the semitone distance from the sampled key plus the table offset. For example,
  // note 62, sampleKey 60 and offset 0.1 give 2.1.
  return PitchRatio(static_cast<double>(int64_t{note} - sampleKey) + table[i], base);
}

// Reads the settings bytes, then the eight effect records in order, matching WritePlayerBlock.
TPlayerBlock ReadPlayerBlock(TByteReader& stream) {
  TPlayerBlock block;
  stream.ReadBytes(block.Settings.Bytes.data(), block.Settings.Bytes.size());
  for (TPlayerEffect& e : block.Effects) stream.ReadBytes(e.Bytes.data(), e.Bytes.size());
  return block;
}

void WritePlayerBlock(const TPlayerSettings& settings, const TPlayerEffects& effects, TByteWriter& stream) {
  stream.WriteBytes(settings.Bytes.data(), settings.Bytes.size());
  for (const TPlayerEffect& e : effects) stream.WriteBytes(e.Bytes.data(), e.Bytes.size());
}

void TPlayer::Init(TMusic* owner) {
  Owner = owner;
  VoiceCount = 0;
  Settings.SetFirst(1);
  Settings.SetVolume(UnityVolume);
  Settings.SetPan(0);
  Settings.SetKey(0);
  Settings.SetOctave(0);
  Settings.SetTune(0);
  struct TPreset {
    int32_t Index;
    bool StopOnRelease;
    int32_t Delay, Speed, Depth, Depth2;
  };
  // Only effect slots 0 to 3 get presets, each written disabled; the other records keep their
  // bytes.
  static constexpr TPreset presets[] = {
      {fxRepeat, true, 30, 750, 0, 0},
      {fxGlide, true, 0, 750, 50, -250},
      {fxShake, false, 50, 300, 30, 0},
      {fxEcho, false, 0, 200, 50, 150},
  };
  for (const TPreset& p : presets) {
    TPlayerEffect& e = Effects[static_cast<size_t>(p.Index)];
    e.SetEnabled(false);
    e.SetDelay(p.Delay);
    e.SetPedalOnly(false);
    e.SetStopOnRelease(p.StopOnRelease);
    e.SetSpeed(p.Speed);
    e.SetDepth(p.Depth);
    e.SetDepth2(p.Depth2);
  }
}

void TPlayer::SaveSettings(TByteWriter& stream) const { WritePlayerBlock(Settings, Effects, stream); }

void TPlayer::LoadSettings(TByteReader& stream) { ApplySettings(ReadPlayerBlock(stream)); }

void TPlayer::ApplySettings(const TPlayerBlock& block) {
  Settings = block.Settings;
  Effects = block.Effects;
}

// Searches only the live voices, oldest first, and returns -1 when none has the id.
int32_t TPlayer::IndexOfVoice(int32_t id) const {
  for (int32_t i = 0; i < VoiceCount; ++i)
    if (Voices[static_cast<size_t>(i)].Id == id) return i;
  return -1;
}

void TPlayer::RemoveAt(int32_t index) {
  // The later voices shift down one place, so start order is kept; index must lie within
  // 0..VoiceCount-1.
  for (int32_t i = index + 1; i < VoiceCount; ++i) Voices[static_cast<size_t>(i - 1)] = Voices[static_cast<size_t>(i)];
  --VoiceCount;
}

template <class Pred>
void TPlayer::RemoveVoicesWhere(Pred pred) {
  // Compacts in one pass: each surviving voice moves down over removed ones and keeps its relative
  // order.
  int32_t kept = 0;
  for (int32_t i = 0; i < VoiceCount; ++i) {
    const TVoice& v = Voices[static_cast<size_t>(i)];
    if (pred(v)) continue;
    if (kept != i) Voices[static_cast<size_t>(kept)] = v;
    ++kept;
  }
  VoiceCount = kept;
}

void TPlayer::PutVoice(const TVoice& voice) {
  while (VoiceCount >= MaxVoices) RemoveAt(0);
  // The loop above drops Voices[0] until there is room, so a full list loses its oldest voice.
  Voices[static_cast<size_t>(VoiceCount++)] = voice;
}

void TPlayer::AddVoice(int32_t id, int32_t kind, int32_t note, int32_t sampleKey, int32_t step, int32_t duration,
                       int32_t ampL, int32_t ampR, int32_t decay, bool alwaysDecay, uint8_t loopMode,
                       int32_t loopStart, int32_t loopEnd, int32_t sustainMode, int32_t pedal, const TWaveClip* clip,
                       bool effectsOn) {
  while (VoiceCount >= MaxVoices) RemoveAt(0);
  // The slot is reset first so that no glide, echo, position or release state carries over from
  // the voice that used it before.
  TVoice& v = Voices[static_cast<size_t>(VoiceCount)];
  v = TVoice{};
  v.Id = id;
  v.Kind = kind;
  v.Note = note;
  v.SampleKey = sampleKey;
  v.Step = step;
  v.Duration = duration;
  v.AmpL = ampL;
  v.AmpR = ampR;
  v.StartAmpL = ampL;
  v.StartAmpR = ampR;
  // A zero or negative decay is stored as 1.
  v.Decay = decay < 1 ? 1 : decay;
  v.AlwaysDecay = alwaysDecay;
  v.LoopMode = loopMode;
  v.LoopStart = loopStart;
  v.LoopEnd = loopEnd;
  v.SustainMode = sustainMode;
  v.Pedal = pedal;
  v.Clip = clip;
  v.EffectsOn = effectsOn;
  ++VoiceCount;
}

void TPlayer::NoteOn(int32_t id, int32_t key, int32_t octave, int32_t velocity, int32_t length,
                     int32_t instrumentIndex, int32_t systemIndex, int32_t volume, int32_t pan, int32_t trackKey,
                     int32_t trackOctave, int32_t tune, int32_t sustainMode, int32_t pedal, int32_t extraDecay,
                     bool effectsOn) {
  // With no owner, or a null instrument or system, the note makes no sound.
  if (!Owner) return;
  const TInstrument* inst = Owner->Instruments->GetInstrument(instrumentIndex);
  const TSystem* sys = Owner->Systems->GetSystem(systemIndex);
  if (!inst || !sys) return;
  const TPlayerSettings& m = Owner->Player.Settings;

  // 1. The note.
  const int32_t n = SaturateInt32(int64_t{key} + 12 * int64_t{octave} + trackKey + 12 * int64_t{trackOctave} +
                                  m.Key() + 12 * int64_t{m.Octave()});
  // 2. The nearest sampled key; a tie goes to the lower key, 127 notes away is too far.
  int64_t best = 127;
  // With best starting at 127, only keys closer than 127 semitones count. Notes 60 and 62 both
  // sampled and n = 61 picks 60, because 62's distance is not smaller. With no sampled key, k
  // stays 0.
  int32_t k = 0;
  for (int32_t i = 0; i < KeyCount; ++i) {
    if (!inst->Keys[static_cast<size_t>(i)].Clip.Data) continue;
    const int64_t d = std::llabs(int64_t{n} - i);
    if (d < best) {
      best = d;
      k = i;
    }
  }
  const TInstrumentKey& rec = inst->Keys[static_cast<size_t>(k)];
  // 3. Amplitudes.
  int32_t ampL = 0;
  int32_t ampR = 0;
  NoteAmps(velocity, *inst, rec, volume, pan, ampL, ampR);
  // 4. Pitch.
  const auto base = static_cast<double>(int64_t{PitchOne} + rec.Tune + tune + m.Tune());
  // The table is indexed from the track key plus the master key; octave shifts do not move the
  // tonic.
  const int32_t tonic = SaturateInt32(int64_t{trackKey} + m.Key());
  const int32_t step = StepFor(NoteFrequency(n, k, tonic, sys->Offsets, base), rec.Clip);
  const int32_t decay = SaturateInt32(int64_t{inst->Decay} + extraDecay);

  // 5. Glide the newest voice when every condition holds.
  const TPlayerEffect& e = Effects[fxGlide];
  // Only the newest voice can glide. With the preset Depth 50 and Depth2 -250, the new note must
  // lie within 12 semitones, and velocity*volume/128 must be below the voice's current AmpL +
  // AmpR.
  if (e.Enabled() && VoiceCount > 0) {
    TVoice& v = Voices[static_cast<size_t>(VoiceCount - 1)];
    if (!(e.StopOnRelease() && v.Released) && !(e.PedalOnly() && pedal == 0) &&
        std::llabs(int64_t{v.Note} - n) <= e.Depth() / 4 &&
        int64_t{velocity} * volume / 128 - (int64_t{e.Depth2()} + 250) < int64_t{v.AmpL} + v.AmpR) {
      v.Id = id;
      v.Released = false;
      const int64_t d = 3 * int64_t{decay};
      // Each amplitude moves by at most three decay steps toward the new note's, never above it.
      // For example, AmpL 100, decay 10 and new ampL 200 give 130.
      v.AmpL = SaturateInt32(std::min(v.AmpL + d, int64_t{ampL}));
      v.AmpR = SaturateInt32(std::min(v.AmpR + d, int64_t{ampR}));
      v.Pedal = pedal;
      v.GlideStep = v.Step;
      v.Step = StepFor(NoteFrequency(n, v.SampleKey, tonic, sys->Offsets, base), rec.Clip);
      // GlideStep keeps the old step, and the increment is the Speed/8192 share of the difference.
      // From 4096 to 2048 with Speed 750 it gives -1536000/8192, truncated to -187.
      v.GlideIncrement = SaturateInt32((int64_t{v.Step} - v.GlideStep) * e.Speed() / 8192);
      return;
    }
  }
  // 6. A new voice.
  AddVoice(id, vkNote, n, k, step, length, ampL, ampR, decay, inst->AlwaysDecay, rec.LoopMode, rec.LoopStart,
           rec.LoopEnd, sustainMode, pedal, &rec.Clip, effectsOn);
}

void TPlayer::Click(int32_t id, int32_t key, int32_t octave, int32_t velocity, int32_t instrumentIndex,
                    int32_t systemIndex, int32_t sustain) {
  // A click passes length -1, unity volume, zero pan, shifts and tune, the sustain value as both
  // mode and pedal, and effects off. The glide check in NoteOn still reads the player's glide
  // record rather than effectsOn.
  NoteOn(id, key, octave, velocity, -1, instrumentIndex, systemIndex, UnityVolume, 0, 0, 0, 0, sustain, sustain, 0,
         false);
}

void TPlayer::SetNewestVolume(int32_t value, int32_t instrumentIndex, int32_t volume, int32_t pan) {
  if (VoiceCount <= 0 || !Owner) return;
  TVoice& v = Voices[static_cast<size_t>(VoiceCount - 1)];
  if (v.Kind != vkNote || v.Released) return;
  const TInstrument* inst = Owner->Instruments->GetInstrument(instrumentIndex);
  // Amplitudes are recomputed only from the voice's own sample key, which must be a valid key
  // index of the instrument.
  if (!inst || v.SampleKey < 0 || v.SampleKey >= KeyCount) return;
  NoteAmps(value, *inst, inst->Keys[static_cast<size_t>(v.SampleKey)], volume, pan, v.AmpL, v.AmpR);
}

void TPlayer::SetSustain(int32_t value) {
  // Wave voices get the pedal value too.
  for (int32_t i = 0; i < VoiceCount; ++i) Voices[static_cast<size_t>(i)].Pedal = value;
}

void TPlayer::NoteOff(int32_t id) {
  // Wave voices with the id are removed first, so the loop marks only note voices, and every one
  // with the id, not just the first.
  RemoveWaveVoice(id);
  for (int32_t i = 0; i < VoiceCount; ++i) {
    TVoice& v = Voices[static_cast<size_t>(i)];
    if (v.Id == id) v.Released = true;
  }
}

void TPlayer::ReleaseAll() {
  RemoveWaveVoices();
  ReleaseNotes();
}

void TPlayer::RemoveWaveVoices() {
  RemoveVoicesWhere([](const TVoice& v) { return v.Kind == vkWave; });
}

void TPlayer::RemoveWaveVoice(int32_t id) {
  RemoveVoicesWhere([id](const TVoice& v) { return v.Id == id && v.Kind == vkWave; });
}

// Compares clip pointers, so it tells whether any live voice still reads that clip's data.
bool TPlayer::SoundsClip(const TWaveClip* clip) const {
  for (int32_t i = 0; i < VoiceCount; ++i)
    if (Voices[static_cast<size_t>(i)].Clip == clip) return true;
  return false;
}

void TPlayer::ReleaseNotes() {
  for (int32_t i = 0; i < VoiceCount; ++i) {
    TVoice& v = Voices[static_cast<size_t>(i)];
    if (v.Kind != vkWave) v.Released = true;
  }
}

void TPlayer::RemoveVoice(int32_t id) {
  // Only the oldest voice with the id is removed.
  const int32_t i = IndexOfVoice(id);
  if (i >= 0) RemoveAt(i);
}

void TPlayer::RemoveVoicesOfClip(const TWaveClip* clip) {
  RemoveVoicesWhere([clip](const TVoice& v) { return v.Clip == clip; });
}

void TPlayer::RemoveVoicesOfInstrument(const TInstrument& instrument) {
  RemoveVoicesWhere([&instrument](const TVoice& v) { return instrument.HoldsClip(v.Clip); });
}
