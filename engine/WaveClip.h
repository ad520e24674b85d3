// A recorded or sampled sound: always 16-bit stereo data, 4 bytes a frame.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "common/ByteStream.h"

inline constexpr int32_t BytesPerFrame = 4;
// Rate, bits, channels, the reserved bytes and the frame count, as files hold them.
inline constexpr size_t ClipHeaderSize = 16;

// A clip's sample data. The frames a clip holds never change once written (new content
// comes in a new block), so that a save or a copy holds them by reference while the
// music goes on; the clip being recorded only appends behind its frames.
using TClipData = std::shared_ptr<const int16_t[]>;

struct TWaveClip {
  uint16_t Rate = 0;     // Hz at which the audio was recorded or sampled
  uint8_t Bits = 0;      // bits per sample of the device when recorded; stored, not used
  uint8_t Channels = 0;  // channels of the device when recorded; stored, not used
  std::array<uint8_t, 8> Reserved{};
  int32_t Frames = 0;
  // Frames x (left, right); null when the clip holds no sound.
  TClipData Data;
};

// Frames x 4.
int64_t FramesToBytes(const TWaveClip& clip, int64_t frames);
// (Frames + extra) x 4: the size of the clip's data grown by extra frames.
int64_t ClipBytes(const TWaveClip& clip, int64_t extra);

// The 16 bytes before a clip's data; the frame count read is not checked here.
void ReadClipHeader(TByteReader& stream, TWaveClip& clip);
void WriteClipHeader(const TWaveClip& clip, TByteWriter& stream);

// Reads frames x 4 bytes of sample data; null for 0 frames. A negative count or one
// larger than what is left raises EReadError before anything is allocated. A block that
// the stream shares is taken as it is.
TClipData ReadClipData(TByteReader& stream, int32_t frames);
// Writes the clip's Frames x 4 bytes (zeros where it holds no data); a sharing writer
// holds the data by reference.
void WriteClipData(const TWaveClip& clip, TByteWriter& stream);
// A block of frames x 4 bytes copied from source; null for frames <= 0.
std::unique_ptr<int16_t[]> CopyClipData(const void* source, int32_t frames);
