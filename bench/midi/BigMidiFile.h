// A large Standard MIDI File built in memory for the benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Pieces of a Standard MIDI File: a chunk, a variable-length number, a meta event.
inline void AppendChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
  out.insert(out.end(), type, type + 4);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(body.size() >> shift));
  out.insert(out.end(), body.begin(), body.end());
}

inline void AppendVarLen(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t bytes[5] = {};
  int n = 0;
  do {
    bytes[n++] = static_cast<uint8_t>(v & 0x7F);
    v >>= 7;
  } while (v);
  while (n > 1) out.push_back(static_cast<uint8_t>(bytes[--n] | 0x80));
  out.push_back(bytes[0]);
}

inline void AppendMeta(std::vector<uint8_t>& out, uint32_t delta, uint8_t type, const std::string& data) {
  AppendVarLen(out, delta);
  out.insert(out.end(), {0xFF, type});
  AppendVarLen(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
}

// A tempo meta event of us microseconds a quarter note.
inline std::string TempoData(uint32_t us) {
  return std::string{static_cast<char>(us >> 16), static_cast<char>(us >> 8), static_cast<char>(us)};
}

// Format 1, 480 ticks a quarter, of about targetBytes: a tempo track with the tempos
// (microseconds a quarter) two bars apart, then one track per channel (channel 9 drums)
// with overlapping notes in running status, velocity-0 note-ends, a few unmatched
// note-offs, sustain pedal and pitch bend.
inline std::vector<uint8_t> MakeBigMidiFile(size_t targetBytes = size_t{1} << 20,
                                            const std::vector<uint32_t>& tempos = {500000, 400000, 600000, 450000}) {
  const int channels = 16;
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, channels + 1, 0x01, 0xE0};

  std::vector<uint8_t> tempo;
  AppendMeta(tempo, 0, 0x03, "Tempo map");
  uint32_t delta = 0;
  for (const uint32_t us : tempos) {
    AppendMeta(tempo, delta, 0x51, TempoData(us));
    delta = 1920;
  }
  AppendMeta(tempo, 0, 0x2F, "");
  AppendChunk(file, "MTrk", tempo);

  uint32_t seed = 1;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  const size_t perTrack = targetBytes / channels;
  for (int c = 0; c < channels; ++c) {
    std::vector<uint8_t> body;
    AppendMeta(body, 0, 0x03, "Channel " + std::to_string(c + 1));
    body.insert(body.end(), {0x00, static_cast<uint8_t>(0xC0 | c), static_cast<uint8_t>(c * 7)});
    const auto on = static_cast<uint8_t>(0x90 | c);
    while (body.size() < perTrack) {
      const auto key = static_cast<uint8_t>((c == 9 ? 35 : 36) + next(48));
      const auto key2 = static_cast<uint8_t>(key + 4);
      body.insert(body.end(), {0x00, on, key, static_cast<uint8_t>(40 + next(80))});
      body.insert(body.end(), {0x00, key2, 0x50});
      AppendVarLen(body, 60 + next(400));
      body.insert(body.end(), {key, 0x00});
      body.insert(body.end(), {0x3C, key2, 0x00});
      switch (next(8)) {
        case 0: body.insert(body.end(), {0x00, static_cast<uint8_t>(0x80 | c), static_cast<uint8_t>(next(128)), 0x40}); break;
        case 1: body.insert(body.end(), {0x00, static_cast<uint8_t>(0xB0 | c), 0x40, 0x7F, 0x30, 0x40, 0x00}); break;
        case 2: body.insert(body.end(), {0x00, static_cast<uint8_t>(0xE0 | c), 0x00, static_cast<uint8_t>(0x38 + next(16))}); break;
        default: break;
      }
    }
    AppendMeta(body, 0, 0x2F, "");
    AppendChunk(file, "MTrk", body);
  }
  return file;
}
