/*
 * Tests that instrument and system records survive a save and load byte for byte, reserved fields
 * included. They also check that missing sample formats take the audio settings, that key numbers
 * wrap and that SetWave reuses, replaces or frees a key's block. Clear and refused input are
 * covered too: short or damaged input must raise and leave the object as it was. KeyEntry and
 * InstrumentBody build bodies by hand: an empty instrument's body with its key count byte patched,
 * followed by key entries written through WriteKeyRecord.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/AudioSettings.h"
#include "engine/Instrument.h"
#include "engine/MusicSystem.h"
#include "tests/engine/EngineFixtures.h"
#include "tests/support/TestSupport.h"

namespace {

// Offset of the key count in an instrument body with an empty name and comment.
constexpr size_t KeyCountOffset = 9 + 128;

// Piano with one sample on key 60 and every reserved field marked.
void MakeSampledOn60(TInstrument& inst) {
  // Every field gets a value different from its default, so a round trip that drops or reorders
  // any field changes the loaded instrument or its bytes.
  inst.Name = "Piano";
  inst.Reserved[5] = 0xA5;
  inst.Reserved16 = 0x1234;
  inst.ReservedByte = 7;
  inst.Volume = -3;
  inst.Pan = 9;
  inst.FixedPitch = 1;
  inst.Decay = 200;
  inst.AlwaysDecay = true;
  const TFrames frames = EightFrames();
  TInstrumentKey& key = inst.Keys[60];
  key.Reserved1[0] = 1;
  key.Reserved4[15] = 2;
  key.Clip.Rate = 22050;
  key.Clip.Bits = 16;
  key.Clip.Channels = 2;
  key.Clip.Reserved[3] = 4;
  key.Volume = 5;
  key.Pan = -6;
  key.Tune = 7;
  key.LoopMode = lmWhileHeld;
  key.LoopStart = 2;
  key.LoopEnd = 99;  // beyond the sample: kept as stored
  inst.SetWave(60, frames.data(), 8);
}

// Frames is asserted before the data is compared, so memcmp never reads past the end of a shorter
// block; a failed ASSERT here returns only from this helper.
void ExpectSameKey(const TInstrumentKey& a, const TInstrumentKey& b) {
  EXPECT_EQ(a.Reserved1, b.Reserved1);
  EXPECT_EQ(a.Clip.Rate, b.Clip.Rate);
  EXPECT_EQ(a.Clip.Bits, b.Clip.Bits);
  EXPECT_EQ(a.Clip.Channels, b.Clip.Channels);
  EXPECT_EQ(a.Clip.Reserved, b.Clip.Reserved);
  ASSERT_EQ(a.Clip.Frames, b.Clip.Frames);
  // Each frame holds two 16-bit values, so 8 frames compare 32 bytes, the same 8 * 4 the body size
  // counts.
  EXPECT_EQ(std::memcmp(a.Clip.Data.get(), b.Clip.Data.get(), static_cast<size_t>(a.Clip.Frames) * 4), 0);
  EXPECT_EQ(a.Volume, b.Volume);
  EXPECT_EQ(a.Pan, b.Pan);
  EXPECT_EQ(a.Tune, b.Tune);
  EXPECT_EQ(a.LoopMode, b.LoopMode);
  EXPECT_EQ(a.LoopStart, b.LoopStart);
  EXPECT_EQ(a.LoopEnd, b.LoopEnd);
  EXPECT_EQ(a.Reserved4, b.Reserved4);
}

// One key entry: number, a record with the given format and frame count, then the data.
std::vector<uint8_t> KeyEntry(uint8_t number, uint16_t rate, uint8_t bits, uint8_t channels, int32_t frames,
                              int16_t fill) {
  // Layout of an entry: one key-number byte, then the key record (96 bytes, as the body size in
  // the round-trip test shows), then the sample data; the reader trusts the frame count written in
  // the record.
  TByteWriter w;
  w.WriteU8(number);
  TInstrumentKey key;
  key.Clip.Rate = rate;
  key.Clip.Bits = bits;
  key.Clip.Channels = channels;
  key.Clip.Frames = frames;
  WriteKeyRecord(key, w);
  // Two values a frame, both set to fill, so a frame count of 3 writes 6 values.
  for (int32_t i = 0; i < frames * 2; ++i) w.WriteI16(fill);
  return w.Take();
}

// An instrument body with an empty label and the given key entries.
std::vector<uint8_t> InstrumentBody(const std::vector<std::vector<uint8_t>>& entries) {
  // An empty instrument's body ends just after the key count, which is 0. That byte is overwritten
  // with the number of entries, so at most 255 entries fit.
  std::vector<uint8_t> body = BodyOf(TInstrument(nullptr, 0));
  body[KeyCountOffset] = static_cast<uint8_t>(entries.size());
  for (const auto& e : entries) body.insert(body.end(), e.begin(), e.end());
  return body;
}

TEST(Instrument, NewInstrumentAndItsBody) {
  // The second constructor argument becomes Group.
  TInstrument inst(nullptr, 3);
  EXPECT_EQ(inst.Decay, 48);
  EXPECT_EQ(inst.SampledKeyCount(), 0);
  EXPECT_EQ(inst.Group, 3);
  EXPECT_EQ(inst.KindName(), "Instrument");
  // 8 bytes, then the label with its "\r", then a fixed part of 129 bytes ending in the key count;
  // "abc\r" adds 3 more.
  EXPECT_EQ(BodyOf(inst).size(), 8u + 1 + 129);  // label "\r"
  inst.Name = "abc";
  EXPECT_EQ(BodyOf(inst).size(), 8u + 4 + 129);
}

TEST(Instrument, OneSampleRoundTripsWithReservedBytes) {
  TInstrument src(nullptr, 0);
  MakeSampledOn60(src);
  const std::vector<uint8_t> body = BodyOf(src);
  const size_t labelEnd = 4 + 6 + 4;  // "Piano\r", group, version
  // 14 + 129 fixed, then 1 key-number byte, the 96-byte record and 8 frames of 4 bytes: 272 in
  // all.
  ASSERT_EQ(body.size(), labelEnd + 129 + 1 + 96 + 8 * 4);
  EXPECT_EQ(body[labelEnd + 128], 1);   // K
  EXPECT_EQ(body[labelEnd + 129], 60);  // key number
  // The place of the data reference is written as 0.
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(body[labelEnd + 130 + 48 + i], 0);

  TInstrument dst(nullptr, 0);
  // The loaded key must own a block of its own, not the source's, and saving it again must give
  // the same bytes. That includes a LoopEnd past the sample's end.
  LoadBody(dst, body);
  EXPECT_EQ(dst.Name, "Piano");
  EXPECT_EQ(dst.Reserved, src.Reserved);
  EXPECT_EQ(dst.Reserved16, 0x1234);
  EXPECT_EQ(dst.ReservedByte, 7);
  EXPECT_EQ(dst.Volume, -3);
  EXPECT_EQ(dst.Pan, 9);
  EXPECT_EQ(dst.FixedPitch, 1);
  EXPECT_EQ(dst.Decay, 200);
  EXPECT_TRUE(dst.AlwaysDecay);
  EXPECT_EQ(dst.SampledKeyCount(), 1);
  ExpectSameKey(dst.Keys[60], src.Keys[60]);
  EXPECT_NE(dst.Keys[60].Clip.Data.get(), src.Keys[60].Clip.Data.get());
  EXPECT_EQ(BodyOf(dst), body);
}

TEST(Instrument, MissingFormatTakesTheSettings) {
  // The first case expects the settings' rate, so it only holds while SampleRate is 10000.
  ASSERT_EQ(SampleRate, 10000);
  struct {
    uint16_t Rate;
    uint8_t Bits, Channels;
    uint16_t WantRate;
    uint8_t WantBits, WantChannels;
  } const cases[] = {
      {0, 0, 0, 10000, 16, 2},
      {44100, 0, 2, 44100, 16, 2},
      {8000, 8, 0, 8000, 8, 2},
  };
  for (const auto& c : cases) {
    TInstrument inst(nullptr, 0);
    // Each case loads key 10 with one frame. A zero rate, bits or channels value is filled in on
    // its own: the rate from the settings, bits with 16, channels with 2.
    LoadBody(inst, InstrumentBody({KeyEntry(10, c.Rate, c.Bits, c.Channels, 1, 0)}));
    const TWaveClip& clip = inst.Keys[10].Clip;
    EXPECT_EQ(clip.Rate, c.WantRate);
    EXPECT_EQ(clip.Bits, c.WantBits);
    EXPECT_EQ(clip.Channels, c.WantChannels);
  }
}

TEST(Instrument, KeyNumbersWrapAndTheLaterDuplicateWins) {
  TInstrument inst(nullptr, 0);
  LoadBody(inst, InstrumentBody({KeyEntry(200, 1, 16, 2, 2, 11), KeyEntry(72, 1, 16, 2, 3, 22),
                                 KeyEntry(5, 1, 16, 2, 1, 33)}));
  // 200 wraps to 72 (200 - 128), so the second entry replaces the first and only keys 72 and 5
  // hold samples.
  EXPECT_EQ(inst.SampledKeyCount(), 2);
  ASSERT_EQ(inst.Keys[72].Clip.Frames, 3);  // 200 mod 128, then replaced by the later entry
  // Index 5 is the last value of the three stereo frames, so the whole replacing block was read.
  EXPECT_EQ(inst.Keys[72].Clip.Data[5], 22);
  EXPECT_EQ(inst.Keys[5].Clip.Data[0], 33);
}

TEST(Instrument, SetWaveReusesOrReleasesTheBlock) {
  TInstrument inst(nullptr, 0);
  const TFrames a = EightFrames();
  TFrames b(16, 77);
  inst.SetWave(3, a.data(), 8);
  const int16_t* block = inst.Keys[3].Clip.Data.get();
  inst.SetWave(3, b.data(), 8);
  // An equal frame count writes the new frames into the same block.
  EXPECT_EQ(inst.Keys[3].Clip.Data.get(), block);
  EXPECT_EQ(inst.Keys[3].Clip.Data[15], 77);
  // A block that a save holds keeps its frames: the key gets a new one.
  TByteWriter saving(TByteWriter::wmShare);
  // A share-mode writer keeps a reference to the key's block, so the next SetWave must not write
  // into it.
  inst.WriteDocument(saving);
  const TSharedBytes held = saving.TakeShared();
  const std::vector<uint8_t> before = held.Join();
  inst.SetWave(3, a.data(), 8);
  EXPECT_NE(inst.Keys[3].Clip.Data.get(), block);
  EXPECT_EQ(inst.Keys[3].Clip.Data[0], a[0]);
  EXPECT_EQ(held.Join(), before);
  // A shorter count sets Frames to 4 and still copies from the start of the source.
  inst.SetWave(3, a.data(), 4);
  EXPECT_EQ(inst.Keys[3].Clip.Frames, 4);
  EXPECT_EQ(inst.Keys[3].Clip.Data[0], a[0]);
  // Zero frames frees the block and leaves the key unsampled.
  inst.SetWave(3, a.data(), 0);
  EXPECT_EQ(inst.Keys[3].Clip.Data, nullptr);
  EXPECT_EQ(inst.Keys[3].Clip.Frames, 0);
  // Keys outside 0..127 are ignored and change nothing.
  inst.SetWave(128, a.data(), 8);  // no such key
  inst.SetWave(-1, a.data(), 8);
  EXPECT_EQ(inst.SampledKeyCount(), 0);
}

TEST(Instrument, ClearKeepsReservedAndComment) {
  TInstrument inst(nullptr, 0);
  MakeSampledOn60(inst);
  inst.Comment = "note";
  // Clear restores the name, decay, flags and keys to new values but leaves Comment and every
  // reserved field as set.
  inst.Clear();
  EXPECT_EQ(inst.Name, "");
  EXPECT_EQ(inst.Comment, "note");
  EXPECT_EQ(inst.Decay, 48);
  EXPECT_FALSE(inst.AlwaysDecay);
  EXPECT_EQ(inst.SampledKeyCount(), 0);
  EXPECT_EQ(inst.Keys[60].Tune, 0);
  EXPECT_EQ(inst.Keys[60].Reserved1[0], 0);
  EXPECT_EQ(inst.Reserved[5], 0xA5);
  EXPECT_EQ(inst.Reserved16, 0x1234);
  EXPECT_EQ(inst.ReservedByte, 7);
}

TEST(Instrument, EveryPrefixOfAFileIsRefusedAndChangesNothing) {
  TInstrument src(nullptr, 0);
  MakeSampledOn60(src);
  const std::vector<uint8_t> file = src.SaveToBytes();
  TErrorBoxCapture box;
  // n runs from 0 to one byte short of the whole file. Below FileHeaderSize, LoadFromBytes returns
  // the current name without raising; from there on it raises EReadError. Either way the instance
  // keeps its name and key 1.
  for (size_t n = 0; n < file.size(); ++n) {
    TInstrument inst(nullptr, 0);
    inst.Name = "old";
    const TFrames frames = EightFrames();
    inst.SetWave(1, frames.data(), 8);
    const std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
    if (n < FileHeaderSize)
      EXPECT_EQ(inst.LoadFromBytes(cut), "old");
    else
      EXPECT_THROW(inst.LoadFromBytes(cut), EReadError) << n;
    EXPECT_EQ(inst.Name, "old");
    EXPECT_EQ(inst.SampledKeyCount(), 1);
    EXPECT_EQ(inst.Keys[1].Clip.Frames, 8);
  }
  TInstrument whole(nullptr, 0);
  // The whole file loads and returns the stored name.
  EXPECT_EQ(whole.LoadFromBytes(file), "Piano");
}

TEST(Instrument, DamagedFrameCountsAreRefused) {
  // -1 and INT32_MIN are negative, 3 is more than the 2 frames that follow, and 0x7FFFFFFF
  // overflows any byte count; each must be refused before the name changes.
  for (int32_t frames : {-1, INT32_MIN, 3, 0x7FFFFFFF}) {
    std::vector<uint8_t> entry = KeyEntry(4, 1, 16, 2, 2, 0);  // 2 frames of data follow
    // The frame count lies 44 bytes into the record, after the key-number byte.
    std::memcpy(entry.data() + 1 + 44, &frames, 4);
    TInstrument inst(nullptr, 0);
    inst.Name = "old";
    EXPECT_THROW(LoadBody(inst, InstrumentBody({entry})), EReadError) << frames;
    EXPECT_EQ(inst.Name, "old");
  }
}

TEST(MusicSystem, ClearedBodyAndOffsetsRoundTripAsStored) {
  TSystem sys(nullptr, 0);
  EXPECT_EQ(sys.KindName(), "System");
  // 8 bytes, the empty label "\r", then a 225-byte fixed part.
  EXPECT_EQ(BodyOf(sys).size(), 8u + 1 + 225);
  sys.Name = "Just";
  sys.Comment = "c";
  sys.ReservedByte = 1;
  sys.Reserved32 = -2;
  sys.Reserved[27] = 3;
  sys.Offsets[0] = 0.25;
  sys.Offsets[7] = std::numeric_limits<double>::quiet_NaN();
  sys.Offsets[23] = -std::numeric_limits<double>::infinity();
  const std::vector<uint8_t> body = BodyOf(sys);

  TSystem dst(nullptr, 0);
  LoadBody(dst, body);
  // The bytes are compared rather than the values, because NaN never equals itself; the NaN and
  // infinity offsets must come back with the same bits.
  EXPECT_EQ(BodyOf(dst), body);
  EXPECT_EQ(dst.Name, "Just");
  EXPECT_EQ(dst.Reserved32, -2);
  EXPECT_TRUE(std::isnan(dst.Offsets[7]));

  // Clear zeroes Name and every offset but keeps Comment and the reserved fields.
  dst.Clear();
  EXPECT_EQ(dst.Name, "");
  EXPECT_EQ(dst.Comment, "c");
  EXPECT_EQ(dst.Reserved[27], 3);
  for (double o : dst.Offsets) EXPECT_EQ(o, 0.0);

  // With its last byte gone, the body must raise on load and leave the cleared state: Comment
  // still "c", offsets still 0.
  std::vector<uint8_t> cut(body.begin(), body.end() - 1);
  TByteReader r(cut);
  EXPECT_THROW(dst.LoadFromStream(r), EReadError);
  EXPECT_EQ(dst.Comment, "c");
  EXPECT_EQ(dst.Offsets[0], 0.0);
}

}  // namespace
