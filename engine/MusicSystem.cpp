/*
 * Stores a tuning table as a body: the common prefix, one reserved byte, a reserved 32-bit value,
 * 28 reserved bytes, then 24 doubles, in the same order for saving and loading.
 */
#include "engine/MusicSystem.h"

TSystem::TSystem(TMusic* owner, int32_t group) : TMusicObject(owner, group) {}

void TSystem::Clear() {
  Name.clear();
  Offsets.fill(0.0);
}

void TSystem::SaveToStream(TByteWriter& stream) const {
  TMusicObject::SaveToStream(stream);
  stream.WriteU8(ReservedByte);
  stream.WriteI32(Reserved32);
  stream.WriteBytes(Reserved.data(), Reserved.size());
  for (double offset : Offsets) stream.WriteDouble(offset);
}

void TSystem::LoadFromStream(TByteReader& stream) {
  const TObjectPrefix prefix = ReadPrefix(stream);
  const uint8_t reservedByte = stream.ReadU8();
  const int32_t reserved32 = stream.ReadI32();
  std::array<uint8_t, 28> reserved{};
  stream.ReadBytes(reserved.data(), reserved.size());
  std::array<double, SystemOffsetCount> offsets{};
  for (double& offset : offsets) offset = stream.ReadDouble();

  // Every field is read into locals before any is assigned, so a read that raises leaves the
  // object unchanged.
  ApplyPrefix(prefix);
  ReservedByte = reservedByte;
  Reserved32 = reserved32;
  Reserved = reserved;
  Offsets = offsets;
}
