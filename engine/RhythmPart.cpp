/*
 * Converts between the 72-byte part record and TRhythmPart, field by field in record order, and
 * maps the length-prefixed name to and from std::string. ReadRhythmPart and WriteRhythmPart use
 * the same order, so a record read and written back keeps its bytes.
 */
#include "engine/RhythmPart.h"

#include <algorithm>

std::string TRhythmPart::NameText() const {
  // The text starts behind the length byte: with Name[0] = 200 it is Name[1..31].
  const size_t n = std::min<size_t>(Name[0], PartNameLength);
  return std::string(reinterpret_cast<const char*>(Name.data() + 1), n);
}

void TRhythmPart::SetName(const std::string& text) {
  const size_t n = std::min<size_t>(text.size(), PartNameLength);
  Name.fill(0);
  Name[0] = static_cast<uint8_t>(n);
  std::copy_n(text.begin(), n, Name.begin() + 1);
}

void ReadRhythmPart(TByteReader& stream, TRhythmPart& part) {
  part.Id = stream.ReadI32();
  part.ParentId = stream.ReadI32();
  // The name is read raw with its length byte, so a stored length above 31 is kept and only
  // NameText caps it.
  stream.ReadBytes(part.Name.data(), part.Name.size());
  part.Reserved1 = stream.ReadU8();
  part.Kind = stream.ReadU8();
  part.Loop = stream.ReadU8();
  part.UseRange = stream.ReadU8();
  part.StartTime = stream.ReadI32();
  part.EndTime = stream.ReadI32();
  part.NextId = stream.ReadI32();
  // The reserved bytes are kept as read, so that writing the part back gives the same record.
  stream.ReadBytes(part.Reserved2.data(), part.Reserved2.size());
  part.FunctionKey = stream.ReadI32();
  stream.ReadBytes(part.Reserved3.data(), part.Reserved3.size());
}

void WriteRhythmPart(const TRhythmPart& part, TByteWriter& stream) {
  stream.WriteI32(part.Id);
  stream.WriteI32(part.ParentId);
  stream.WriteBytes(part.Name.data(), part.Name.size());
  stream.WriteU8(part.Reserved1);
  stream.WriteU8(part.Kind);
  stream.WriteU8(part.Loop);
  stream.WriteU8(part.UseRange);
  stream.WriteI32(part.StartTime);
  stream.WriteI32(part.EndTime);
  stream.WriteI32(part.NextId);
  stream.WriteBytes(part.Reserved2.data(), part.Reserved2.size());
  stream.WriteI32(part.FunctionKey);
  stream.WriteBytes(part.Reserved3.data(), part.Reserved3.size());
}
