// Conversions to 32-bit integers that never overflow.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// The nearest integer, halves to even; out of range saturates, a non-finite value gives 0.
inline int32_t NearestInt32(double value) {
  if (!std::isfinite(value)) return 0;
  const double r = std::nearbyint(value);
  if (r >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (r <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

// value kept within the 32-bit range.
inline int32_t SaturateInt32(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// a + b with the wrap-around of 32-bit two's complement.
inline int32_t WrapAddInt32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// a x b with the wrap-around of 32-bit two's complement.
inline int32_t WrapMulInt32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
