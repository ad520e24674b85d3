// Bounds-checked little-endian reading and writing of byte data, field by field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// A read or write that cannot be completed.
class EStreamError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The data ends before a field, or a count or length cannot fit in what is left.
class EReadError : public EStreamError {
public:
  EReadError() : EStreamError("Stream read error: the data ends too early or is damaged") {}
  explicit EReadError(const std::string& what) : EStreamError(what) {}
};

// A block of bytes held by reference, which no one changes any more: Data keeps it alive.
// It stands before the own byte at Offset of the bytes it belongs to.
struct TSharedBlock {
  size_t Offset = 0;
  std::shared_ptr<const void> Data;
  size_t Size = 0;

  const uint8_t* Bytes() const { return static_cast<const uint8_t*>(Data.get()); }
};

// Bytes written by a sharing writer: its own bytes, with the shared blocks set between
// them at their offsets, in order.
class TSharedBytes {
public:
  TSharedBytes() = default;
  TSharedBytes(std::vector<uint8_t> Own, std::vector<TSharedBlock> Blocks)
      : FOwn(std::move(Own)), FBlocks(std::move(Blocks)) {}

  const std::vector<uint8_t>& Own() const { return FOwn; }
  const std::vector<TSharedBlock>& Blocks() const { return FBlocks; }
  // All the bytes: the own ones and the blocks'.
  size_t Size() const;
  // The runs of bytes one after the other: all of them in order.
  std::vector<std::span<const uint8_t>> Pieces() const;
  // All the bytes in one vector.
  std::vector<uint8_t> Join() const;

private:
  std::vector<uint8_t> FOwn;
  std::vector<TSharedBlock> FBlocks;
};

class TByteReader {
public:
  TByteReader() = default;
  TByteReader(const uint8_t* data, size_t size) : FData(data), FSize(size) {}
  explicit TByteReader(const std::vector<uint8_t>& data) : FData(data.data()), FSize(data.size()) {}
  // Reads the own bytes; the shared blocks come from TakeShared where they stand. The
  // bytes must outlive the reader.
  explicit TByteReader(const TSharedBytes& bytes)
      : FData(bytes.Own().data()), FSize(bytes.Own().size()), FBlocks(&bytes.Blocks()) {}

  // The shared block that stands at the position, when it holds n bytes: the reader
  // moves past it. Null when there is none (always for plain bytes): then the n bytes,
  // if any, are the reader's own.
  const TSharedBlock* TakeShared(size_t n) {
    if (!FBlocks || FNextBlock >= FBlocks->size()) return nullptr;
    const TSharedBlock& block = (*FBlocks)[FNextBlock];
    if (block.Offset != FPos || block.Size != n) return nullptr;
    ++FNextBlock;
    return &block;
  }

  size_t Position() const { return FPos; }
  size_t Size() const { return FSize; }
  size_t Remaining() const { return FSize - FPos; }
  bool AtEnd() const { return FPos >= FSize; }
  const uint8_t* Current() const { return FData + FPos; }

  // Throws EReadError unless n more bytes are there.
  void Require(size_t n) const {
    if (n > Remaining()) throw EReadError();
  }
  // Throws unless count items of itemSize bytes each can still be read (count < 0 fails too).
  void RequireItems(int64_t count, size_t itemSize) const {
    if (count < 0) throw EReadError();
    if (itemSize != 0 && static_cast<uint64_t>(count) > Remaining() / itemSize) throw EReadError();
  }

  void Seek(size_t pos) {
    if (pos > FSize) throw EReadError();
    FPos = pos;
    if (FBlocks) {
      FNextBlock = 0;
      while (FNextBlock < FBlocks->size() && (*FBlocks)[FNextBlock].Offset < pos) ++FNextBlock;
    }
  }
  void Skip(size_t n) {
    Require(n);
    FPos += n;
  }
  void ReadBytes(void* dst, size_t n) {
    Require(n);
    if (n) std::memcpy(dst, FData + FPos, n);
    FPos += n;
  }
  std::vector<uint8_t> ReadVector(size_t n) {
    Require(n);
    std::vector<uint8_t> v(FData + FPos, FData + FPos + n);
    FPos += n;
    return v;
  }

  uint8_t ReadU8() {
    Require(1);
    return FData[FPos++];
  }
  int8_t ReadI8() { return static_cast<int8_t>(ReadU8()); }
  uint16_t ReadU16() { return static_cast<uint16_t>(ReadLE(2)); }
  int16_t ReadI16() { return static_cast<int16_t>(ReadU16()); }
  uint32_t ReadU32() { return static_cast<uint32_t>(ReadLE(4)); }
  int32_t ReadI32() { return static_cast<int32_t>(ReadU32()); }
  uint64_t ReadU64() { return ReadLE(8); }
  int64_t ReadI64() { return static_cast<int64_t>(ReadU64()); }
  double ReadDouble() {
    const uint64_t bits = ReadU64();
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
  float ReadSingle() {
    const uint32_t bits = ReadU32();
    float f = 0;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }

private:
  uint64_t ReadLE(size_t n) {
    Require(n);
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= static_cast<uint64_t>(FData[FPos + i]) << (8 * i);
    FPos += n;
    return v;
  }

  const uint8_t* FData = nullptr;
  size_t FSize = 0;
  size_t FPos = 0;
  const std::vector<TSharedBlock>* FBlocks = nullptr;
  size_t FNextBlock = 0;
};

class TByteWriter {
public:
  // A plain writer copies every byte; a sharing one holds the blocks of WriteShared by
  // reference (TakeShared).
  enum TMode { wmCopy, wmShare };
  explicit TByteWriter(TMode Mode = wmCopy) : FMode(Mode) {}

  // The own bytes (all of them for a plain writer).
  const std::vector<uint8_t>& Data() const { return FData; }
  std::vector<uint8_t> Take() { return std::move(FData); }
  // The own bytes and the shared blocks.
  TSharedBytes TakeShared() {
    FSharedSize = 0;
    return TSharedBytes(std::move(FData), std::move(FBlocks));
  }
  size_t Size() const { return FData.size() + FSharedSize; }

  // Room for n more own bytes, its memory touched now: a writer filled later, at a moment
  // that must be short, takes no page fault until it has written them.
  void Reserve(size_t n) {
    const size_t size = FData.size();
    FData.resize(size + n);
    FData.resize(size);
  }
  // n bytes at data, which Owner keeps alive and which nobody changes any more: copied by
  // a plain writer, held by reference by a sharing one.
  template <class T>
  void WriteShared(const std::shared_ptr<T>& Owner, const void* data, size_t n) {
    if (FMode == wmCopy || n == 0) {
      WriteBytes(data, n);
      return;
    }
    FBlocks.push_back(TSharedBlock{FData.size(), std::shared_ptr<const void>(Owner, data), n});
    FSharedSize += n;
  }

  void WriteBytes(const void* src, size_t n) {
    const auto* p = static_cast<const uint8_t*>(src);
    FData.insert(FData.end(), p, p + n);
  }
  void WriteZeros(size_t n) { FData.insert(FData.end(), n, 0); }
  void WriteU8(uint8_t v) { FData.push_back(v); }
  void WriteI8(int8_t v) { WriteU8(static_cast<uint8_t>(v)); }
  void WriteU16(uint16_t v) { WriteLE(v, 2); }
  void WriteI16(int16_t v) { WriteU16(static_cast<uint16_t>(v)); }
  void WriteU32(uint32_t v) { WriteLE(v, 4); }
  void WriteI32(int32_t v) { WriteU32(static_cast<uint32_t>(v)); }
  void WriteU64(uint64_t v) { WriteLE(v, 8); }
  void WriteI64(int64_t v) { WriteU64(static_cast<uint64_t>(v)); }
  void WriteDouble(double d) {
    uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof d);
    WriteU64(bits);
  }
  void WriteSingle(float f) {
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof f);
    WriteU32(bits);
  }

private:
  void WriteLE(uint64_t v, size_t n) {
    const size_t at = FData.size();
    FData.resize(at + n);
    for (size_t i = 0; i < n; ++i) FData[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }

  TMode FMode = wmCopy;
  std::vector<uint8_t> FData;
  std::vector<TSharedBlock> FBlocks;
  size_t FSharedSize = 0;
};
