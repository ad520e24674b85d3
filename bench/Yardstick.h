// The yardstick that the file benchmarks are measured against in the same run: the
// file read whole and one plain pass over its bytes.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Files.h"

inline double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds to read the file and pass over it; sum gets what the pass made of it.
inline double ReadAndPass(const std::string& file, uint64_t* sum = nullptr) {
  const auto start = std::chrono::steady_clock::now();
  const std::vector<uint8_t> bytes = ReadWholeFile(file);
  uint64_t s = 0;
  for (const uint8_t b : bytes) s = s * 31 + b;
  const double seconds = SecondsSince(start);
  if (sum) *sum = s;
  return seconds;
}
