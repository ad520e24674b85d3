// Standard MIDI Files built byte by byte in tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A chunk of that type whose header gives length (the body's own size by default).
inline Bytes Chunk(const char* type, const Bytes& body, uint32_t length) {
  Bytes b(type, type + 4);
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(length >> shift));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

inline Bytes Chunk(const char* type, const Bytes& body) { return Chunk(type, body, static_cast<uint32_t>(body.size())); }

inline Bytes Header(uint16_t format, uint16_t tracks, uint16_t division) {
  return Chunk("MThd", {static_cast<uint8_t>(format >> 8), static_cast<uint8_t>(format), static_cast<uint8_t>(tracks >> 8),
                        static_cast<uint8_t>(tracks), static_cast<uint8_t>(division >> 8), static_cast<uint8_t>(division)});
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}

// A format-1 file of the given track bodies.
inline Bytes Smf(const std::vector<Bytes>& bodies, uint16_t division = 96) {
  Bytes b = Header(1, static_cast<uint16_t>(bodies.size()), division);
  for (const Bytes& body : bodies) b = Cat({b, Chunk("MTrk", body)});
  return b;
}
