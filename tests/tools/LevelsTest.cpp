// The levels of the installation data: a dense MIDI import exported as WAV keeps clear of
// full scale, while one note alone is still well heard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/Music.h"
#include "engine/WaveExport.h"
#include "platform/Files.h"
#include "platform/OfflineWave.h"
#include "platform/System.h"
#include "tests/engine/EngineFixtures.h"
#include "tests/support/SmfBytes.h"
#include "tests/support/TestSupport.h"
#include "tests/tools/ProgramFiles.h"

namespace {

constexpr uint16_t Division = 480;  // ticks a quarter; no tempo event: 120 beats a minute
constexpr int32_t DrumChannel = 9;

struct TNote {
  uint32_t Tick = 0;
  uint32_t Length = 0;
  uint8_t Channel = 0;
  uint8_t Key = 0;
  uint8_t Velocity = 0;
};

void AppendVarLen(Bytes& out, uint32_t v) {
  uint8_t groups[5] = {};
  int n = 0;
  do {
    groups[n++] = static_cast<uint8_t>(v & 0x7F);
    v /= 128;
  } while (v > 0);
  while (n > 1) out.push_back(static_cast<uint8_t>(groups[--n] | 0x80));
  out.push_back(groups[0]);
}

// A format-1 file with one track for each channel that has notes.
Bytes SongFile(const std::vector<TNote>& notes) {
  std::vector<Bytes> bodies;
  for (uint8_t channel = 0; channel < 16; ++channel) {
    // Note-ons and note-offs by time, an end before a start at the same tick.
    std::vector<std::pair<uint32_t, Bytes>> events;
    for (const TNote& n : notes) {
      if (n.Channel != channel) continue;
      events.push_back({n.Tick, {static_cast<uint8_t>(0x90 | channel), n.Key, n.Velocity}});
      events.push_back({n.Tick + n.Length, {static_cast<uint8_t>(0x80 | channel), n.Key, 0}});
    }
    if (events.empty()) continue;
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first < b.first : a.second[0] < b.second[0];
    });
    Bytes body;
    uint32_t at = 0;
    for (const auto& [tick, bytes] : events) {
      AppendVarLen(body, tick - at);
      body.insert(body.end(), bytes.begin(), bytes.end());
      at = tick;
    }
    body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
    bodies.push_back(body);
  }
  return Smf(bodies, Division);
}

// Ten channels for quarters quarter notes: each of the nine melodic channels starts a note
// every quarter that lasts two, so that two sound on each, and the drums hit every quarter.
std::vector<TNote> DenseSong(int32_t quarters, uint8_t velocity) {
  std::vector<TNote> notes;
  for (int32_t q = 0; q < quarters; ++q) {
    const auto tick = static_cast<uint32_t>(q) * Division;
    for (uint8_t c = 0; c < DrumChannel; ++c)
      notes.push_back({tick, 2u * Division, c, static_cast<uint8_t>(48 + (q * 7 + c * 5) % 24), velocity});
    notes.push_back({tick, Division / 2, DrumChannel, static_cast<uint8_t>(36 + q % 3), velocity});
  }
  return notes;
}

struct TLevels {
  uint64_t Samples = 0;
  uint64_t FullScale = 0;  // samples at -32768 or 32767
  int32_t Peak = 0;
  double Percent() const { return Samples > 0 ? 100.0 * static_cast<double>(FullScale) / static_cast<double>(Samples) : 0; }
  double PeakDbfs() const { return 20 * std::log10(Peak / 32768.0); }
};

// The song imported onto the program folder's template and exported at 48000 Hz.
TLevels ExportLevels(const std::vector<TNote>& notes) {
  TAudioSettingsScope settings(48000);
  TFakeClock clock;  // the devices close and open around the load and the export without waiting
  TOfflineWave offline;
  TTempDir dir;
  dir.Write("Song.mid", SongFile(notes));
  const std::string oldExe = ExePath();
  SetExePath(ProgramFile("tarnavelle"));
  TMusic music;
  music.ImportMIDI(dir.File("Song.mid"));
  SetExePath(oldExe);
  const TWaveExportResult result = ExportWave(music, dir.File("Song.wav"), [] {});
  const std::vector<uint8_t> wave = ReadWholeFile(result.FileName);
  TLevels levels;
  for (size_t i = WaveHeaderSize; i + 1 < wave.size(); i += 2) {
    int16_t s = 0;
    std::memcpy(&s, &wave[i], 2);
    ++levels.Samples;
    if (s == -32768 || s == 32767) ++levels.FullScale;
    levels.Peak = std::max(levels.Peak, std::abs(int32_t{s}));
  }
  return levels;
}

// The song of the export benchmark's shape, loud: nine melodic channels of two held notes
// and the drums, all at velocity 100.
TEST(Levels, ADenseImportKeepsClearOfFullScaleWhileOneNoteIsWellHeard) {
  const TLevels dense = ExportLevels(DenseSong(60, 100));
  const TLevels one = ExportLevels({{0, Division, 0, 60, 100}});
  std::printf("dense import (10 channels, about 20 notes at once, 48000 Hz): %.4f %% of %llu samples at full scale, "
              "peak %.1f dBFS\none note at velocity 100: peak %.1f dBFS\n",
              dense.Percent(), static_cast<unsigned long long>(dense.Samples), dense.PeakDbfs(), one.PeakDbfs());
  EXPECT_LT(dense.Percent(), 0.01);
  EXPECT_GE(one.PeakDbfs(), -20.0);
}

}  // namespace
