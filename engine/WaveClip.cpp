/*
 * Moves clips between a stream and memory: the 16-byte header field by field, and the sample data
 * as raw bytes. The data is shared with the stream's block where the stream has one, and copied
 * otherwise.
 */
#include "engine/WaveClip.h"

#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "sample data is read and written as it lies in memory");

int64_t FramesToBytes(const TWaveClip& /*clip*/, int64_t frames) { return frames * BytesPerFrame; }

int64_t ClipBytes(const TWaveClip& clip, int64_t extra) { return FramesToBytes(clip, clip.Frames + extra); }

// 2 + 1 + 1 + 8 + 4 bytes, in file order: ClipHeaderSize.
void ReadClipHeader(TByteReader& stream, TWaveClip& clip) {
  clip.Rate = stream.ReadU16();
  clip.Bits = stream.ReadU8();
  clip.Channels = stream.ReadU8();
  stream.ReadBytes(clip.Reserved.data(), clip.Reserved.size());
  clip.Frames = stream.ReadI32();
}

void WriteClipHeader(const TWaveClip& clip, TByteWriter& stream) {
  stream.WriteU16(clip.Rate);
  stream.WriteU8(clip.Bits);
  stream.WriteU8(clip.Channels);
  stream.WriteBytes(clip.Reserved.data(), clip.Reserved.size());
  stream.WriteI32(clip.Frames);
}

TClipData ReadClipData(TByteReader& stream, int32_t frames) {
  // A shared block is aliased: the clip's pointer keeps block->Data alive and points into it, so
  // nothing is copied. A count of 0 or less never asks for one.
  const TSharedBlock* block = frames > 0 ? stream.TakeShared(static_cast<size_t>(frames) * BytesPerFrame) : nullptr;
  if (block) return TClipData(block->Data, static_cast<const int16_t*>(block->Data.get()));
  stream.RequireItems(frames, BytesPerFrame);
  if (frames == 0) return nullptr;
  // Two int16_t samples a frame, left then right: frames x 2 elements make frames x 4 bytes.
  auto data = std::make_unique_for_overwrite<int16_t[]>(static_cast<size_t>(frames) * 2);
  stream.ReadBytes(data.get(), static_cast<size_t>(frames) * BytesPerFrame);
  return data;
}

void WriteClipData(const TWaveClip& clip, TByteWriter& stream) {
  if (clip.Frames <= 0) return;
  const size_t bytes = static_cast<size_t>(clip.Frames) * BytesPerFrame;
  if (clip.Data)
    stream.WriteShared(clip.Data, clip.Data.get(), bytes);
  else
    stream.WriteZeros(bytes);
}

std::unique_ptr<int16_t[]> CopyClipData(const void* source, int32_t frames) {
  if (frames <= 0 || source == nullptr) return nullptr;
  auto data = std::make_unique_for_overwrite<int16_t[]>(static_cast<size_t>(frames) * 2);
  std::memcpy(data.get(), source, static_cast<size_t>(frames) * BytesPerFrame);
  return data;
}
