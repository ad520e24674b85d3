// Music systems: tuning tables of 24 offsets in semitones.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/MusicObject.h"

inline constexpr int32_t SystemOffsetCount = 24;

class TSystem : public TMusicObject {
public:
  TSystem(TMusic* owner, int32_t group);

  void Clear() override;
  std::string KindName() const override { return "System"; }
  void SaveToStream(TByteWriter& stream) const override;
  // Reads straight over the old values; nothing is cleared first.
  void LoadFromStream(TByteReader& stream) override;

  uint8_t ReservedByte = 0;
  int32_t Reserved32 = 0;
  std::array<uint8_t, 28> Reserved{};
  // Offsets[i] is added, in semitones, to every note i (mod 24) above the tonic.
  // Kept as stored, non-finite values included; the pitch code makes them safe.
  std::array<double, SystemOffsetCount> Offsets{};
};
