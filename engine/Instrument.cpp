/*
 * Holds a sampled instrument's settings and its 128 key records, and reads and writes them in a
 * fixed binary layout in which only keys with sample data are stored. Sample blocks are shared
 * pointers, and releasing or replacing one first asks the owning music to drop the voices that
 * read it. LoadFromStream parses everything into locals and a fresh key array, and only then
 * clears and replaces the instrument.
 */
#include "engine/Instrument.h"

#include <cstring>
#include <functional>

#include "engine/AudioSettings.h"
#include "engine/Music.h"

namespace {

bool ValidKey(int32_t key) { return key >= 0 && key < KeyCount; }

// The instrument's own fields between the common prefix and the key count.
struct TInstrumentFields {
  std::array<uint8_t, 112> Reserved{};
  int32_t Volume = 0;
  int32_t Pan = 0;
  uint16_t FixedPitch = 0;
  uint16_t Reserved16 = 0;
  uint16_t Decay = 0;
  bool AlwaysDecay = false;
  uint8_t ReservedByte = 0;
};

}  // namespace

void ReadKeyRecord(TByteReader& stream, TInstrumentKey& key) {
  stream.ReadBytes(key.Reserved1.data(), key.Reserved1.size());
  ReadClipHeader(stream, key.Clip);
  // The data itself follows the record, so nothing is read from these 4 bytes; WriteKeyRecord
  // writes 0 in their place.
  stream.Skip(4);  // the place of the data reference
  key.Volume = stream.ReadI32();
  key.Pan = stream.ReadI32();
  key.Tune = stream.ReadI32();
  stream.ReadBytes(key.Reserved2.data(), key.Reserved2.size());
  key.LoopMode = stream.ReadU8();
  stream.ReadBytes(key.Reserved3.data(), key.Reserved3.size());
  key.LoopStart = stream.ReadI32();
  key.LoopEnd = stream.ReadI32();
  stream.ReadBytes(key.Reserved4.data(), key.Reserved4.size());
}

void WriteKeyRecord(const TInstrumentKey& key, TByteWriter& stream) {
  // Writes the fields in exactly ReadKeyRecord's order; the two must change together to keep the
  // record's layout.
  stream.WriteBytes(key.Reserved1.data(), key.Reserved1.size());
  WriteClipHeader(key.Clip, stream);
  stream.WriteU32(0);
  stream.WriteI32(key.Volume);
  stream.WriteI32(key.Pan);
  stream.WriteI32(key.Tune);
  stream.WriteBytes(key.Reserved2.data(), key.Reserved2.size());
  stream.WriteU8(key.LoopMode);
  stream.WriteBytes(key.Reserved3.data(), key.Reserved3.size());
  stream.WriteI32(key.LoopStart);
  stream.WriteI32(key.LoopEnd);
  stream.WriteBytes(key.Reserved4.data(), key.Reserved4.size());
}

// The fields start in their cleared state; there is no sample to release yet.
TInstrument::TInstrument(TMusic* owner, int32_t group) : TMusicObject(owner, group) {}

// Clear's ClearAllWaves removes the owner's voices on this instrument before Keys and their data
// are destroyed; the qualified call names this class's Clear, which a destructor would reach
// anyway.
TInstrument::~TInstrument() { TInstrument::Clear(); }

void TInstrument::Clear() {
  Name.clear();
  Volume = 0;
  Pan = 0;
  FixedPitch = 0;
  // Decay returns to DefaultDecay, not 0; the Reserved fields keep their values.
  Decay = DefaultDecay;
  AlwaysDecay = false;
  // The waves go before the keys are reset, so the voices are removed while their clips still
  // exist.
  ClearAllWaves();
  for (TInstrumentKey& key : Keys) key = TInstrumentKey{};
}

void TInstrument::ReleaseKeyData(int32_t key) {
  TWaveClip& clip = Keys[static_cast<size_t>(key)].Clip;
  if (!clip.Data) return;
  // Voices that read the clip are removed before its data is dropped; without an owner only the
  // data is freed.
  if (Owner) Owner->RemoveVoicesOf(&clip);
  clip.Data.reset();
}

void TInstrument::SetWave(int32_t key, const void* source, int32_t frames) {
  if (!ValidKey(key)) return;
  // A negative frame count or a null source counts as an empty sample.
  if (frames < 0 || source == nullptr) frames = 0;
  TWaveClip& clip = Keys[static_cast<size_t>(key)].Clip;
  // A change of size drops the old block: a clip of 1000 frames set to 800 loses its voices and
  // data, then gets a new copy below.
  if (clip.Data && clip.Frames != frames) ReleaseKeyData(key);
  clip.Frames = frames;
  if (frames == 0) return;
  // A use_count of 1 means no save or copy shares the block, so its bytes are overwritten in place
  // without a new allocation.
  if (clip.Data && clip.Data.use_count() == 1) {
    // The key's own block: no save or copy holds it.
    std::memcpy(const_cast<int16_t*>(clip.Data.get()), source, static_cast<size_t>(FramesToBytes(clip, frames)));
  } else {
    // A block that is shared keeps its frames for those who hold it.
    clip.Data = CopyClipData(source, frames);
  }
}

void TInstrument::ClearWave(int32_t key) {
  if (ValidKey(key)) ReleaseKeyData(key);
}

void TInstrument::ClearAllWaves() {
  // One pass over the voices for the whole instrument: a voice may also hold a key
  // without data, and it must not outlive the instrument.
  if (Owner) Owner->RemoveVoicesOf(*this);
  for (TInstrumentKey& key : Keys) key.Clip.Data.reset();
}

bool TInstrument::HoldsClip(const TWaveClip* clip) const {
  const std::less_equal<const TWaveClip*> le;
  // std::less_equal gives a total order on pointers, so comparing a pointer into any other object
  // is defined; only a pointer within the span of the key array counts as held.
  return le(&Keys.front().Clip, clip) && le(clip, &Keys.back().Clip);
}

int32_t TInstrument::SampledKeyCount() const {
  int32_t n = 0;
  for (const TInstrumentKey& key : Keys)
    if (key.Clip.Data) ++n;
  return n;
}

void TInstrument::SaveToStream(TByteWriter& stream) const {
  TMusicObject::SaveToStream(stream);
  stream.WriteBytes(Reserved.data(), Reserved.size());
  stream.WriteI32(Volume);
  stream.WriteI32(Pan);
  stream.WriteU16(FixedPitch);
  stream.WriteU16(Reserved16);
  stream.WriteU16(Decay);
  stream.WriteU8(AlwaysDecay ? 1 : 0);
  stream.WriteU8(ReservedByte);
  // There are at most 128 keys, so the count fits the byte, and the loop below writes exactly the
  // keys it counts, as both test Clip.Data.
  stream.WriteU8(static_cast<uint8_t>(SampledKeyCount()));
  for (int32_t k = 0; k < KeyCount; ++k) {
    const TInstrumentKey& key = Keys[static_cast<size_t>(k)];
    if (!key.Clip.Data) continue;
    // Each entry is its key number, then the record, then the sample data.
    stream.WriteU8(static_cast<uint8_t>(k));
    WriteKeyRecord(key, stream);
    WriteClipData(key.Clip, stream);
  }
}

size_t TInstrument::SavedSizeHint() const {
  // Adds a key number byte and a record for each sampled key to the base hint; the sample bytes
  // are not counted.
  return TMusicObject::SavedSizeHint() + static_cast<size_t>(SampledKeyCount()) * (1 + KeyRecordSize);
}

void TInstrument::LoadFromStream(TByteReader& stream) {
  const TObjectPrefix prefix = ReadPrefix(stream);
  TInstrumentFields f;
  stream.ReadBytes(f.Reserved.data(), f.Reserved.size());
  f.Volume = stream.ReadI32();
  f.Pan = stream.ReadI32();
  f.FixedPitch = stream.ReadU16();
  f.Reserved16 = stream.ReadU16();
  f.Decay = stream.ReadU16();
  f.AlwaysDecay = stream.ReadU8() != 0;
  f.ReservedByte = stream.ReadU8();
  const uint8_t count = stream.ReadU8();
  // count comes from a single byte, so at most 255 entries can follow.
  stream.RequireItems(count, 1 + KeyRecordSize);

  // The keys are read into a fresh array on the heap, which keeps the 128 records off the stack
  // and the current keys untouched until everything is read.
  auto keys = std::make_unique<TInstrumentKeys>();
  for (uint8_t n = 0; n < count; ++n) {
    // Key numbers wrap into range: a stored 200 becomes key 72.
    const int32_t number = stream.ReadU8() % KeyCount;
    // A key that occurs twice takes the later entry; the earlier block is freed here.
    TInstrumentKey& key = (*keys)[static_cast<size_t>(number)];
    key = TInstrumentKey{};
    ReadKeyRecord(stream, key);
    // A zero rate, bit depth or channel count takes the engine's setting.
    if (key.Clip.Rate == 0) key.Clip.Rate = SampleRate;
    if (key.Clip.Bits == 0) key.Clip.Bits = BitsPerSample;
    if (key.Clip.Channels == 0) key.Clip.Channels = Channels;
    // The frame count from the record sizes the data that is read next.
    key.Clip.Data = ReadClipData(stream, key.Clip.Frames);
  }

  // Everything was read: replace the content.
  Clear();
  ApplyPrefix(prefix);
  Reserved = f.Reserved;
  Volume = f.Volume;
  Pan = f.Pan;
  FixedPitch = f.FixedPitch;
  Reserved16 = f.Reserved16;
  Decay = f.Decay;
  AlwaysDecay = f.AlwaysDecay;
  ReservedByte = f.ReservedByte;
  Keys = std::move(*keys);
}
