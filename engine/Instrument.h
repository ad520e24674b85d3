// Sampled instruments: one optional sample for each MIDI key.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/MusicObject.h"
#include "engine/WaveClip.h"

inline constexpr int32_t KeyCount = 128;
inline constexpr size_t KeyRecordSize = 96;
inline constexpr uint16_t DefaultDecay = 48;

// LoopMode values.
inline constexpr uint8_t lmNone = 0;       // the sample plays once
inline constexpr uint8_t lmWhileHeld = 1;  // the loop repeats while the key is held
inline constexpr uint8_t lmAlways = 2;     // the loop repeats always

struct TInstrumentKey {
  std::array<uint8_t, 32> Reserved1{};
  TWaveClip Clip;  // Clip.Data null: the key has no sample
  int32_t Volume = 0;
  int32_t Pan = 0;
  int32_t Tune = 0;  // added to the pitch base of 2048
  std::array<uint8_t, 4> Reserved2{};
  uint8_t LoopMode = lmNone;
  std::array<uint8_t, 3> Reserved3{};
  // Kept as stored, even outside the sample; the renderer bounds them.
  int32_t LoopStart = 0;
  int32_t LoopEnd = 0;
  std::array<uint8_t, 16> Reserved4{};
};

using TInstrumentKeys = std::array<TInstrumentKey, KeyCount>;

// The 96-byte key record (the sample data follows it in files).
void ReadKeyRecord(TByteReader& stream, TInstrumentKey& key);
void WriteKeyRecord(const TInstrumentKey& key, TByteWriter& stream);

class TInstrument : public TMusicObject {
public:
  TInstrument(TMusic* owner, int32_t group);
  // Removes every voice that reads one of its samples before they go.
  ~TInstrument() override;

  void Clear() override;
  std::string KindName() const override { return "Instrument"; }
  void SaveToStream(TByteWriter& stream) const override;
  size_t SavedSizeHint() const override;
  void LoadFromStream(TByteReader& stream) override;

  // Gives the key a copy of frames frames from source (4 bytes a frame); a block of the
  // right size that nothing shares is reused. Rate, bits and channels are the caller's
  // to set.
  void SetWave(int32_t key, const void* source, int32_t frames);
  // Releases the key's sample; the rest of its record stays.
  void ClearWave(int32_t key);
  void ClearAllWaves();

  // Whether clip is the clip of one of the keys.
  bool HoldsClip(const TWaveClip* clip) const;
  // Keys whose clip holds data.
  int32_t SampledKeyCount() const;

  std::array<uint8_t, 112> Reserved{};
  int32_t Volume = 0;
  int32_t Pan = 0;
  uint16_t FixedPitch = 0;  // non-zero: not transposed to the rhythm chord
  uint16_t Reserved16 = 0;
  uint16_t Decay = DefaultDecay;
  bool AlwaysDecay = false;
  uint8_t ReservedByte = 0;
  TInstrumentKeys Keys{};

private:
  // Removes the voices that read the key's clip, then frees its data.
  void ReleaseKeyData(int32_t key);
};
