// Small fixtures shared by the engine tests.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <vector>

#include "common/ByteStream.h"
#include "engine/AudioSettings.h"
#include "engine/Music.h"
#include "engine/MusicObject.h"

// Interleaved stereo frames (left, right).
using TFrames = std::vector<int16_t>;

// Eight frames with negative values: left 1000 x (1, -2, 3, -4, 5, -6, 7, -8), right = -left / 2.
inline TFrames EightFrames() {
  TFrames f;
  for (int32_t i = 0; i < 8; ++i) {
    const int32_t left = (i % 2 == 0 ? 1 : -1) * (i + 1) * 1000;
    f.push_back(static_cast<int16_t>(left));
    f.push_back(static_cast<int16_t>(-left / 2));
  }
  return f;
}

// The body an object writes (no header).
inline std::vector<uint8_t> BodyOf(const TMusicObject& object) {
  TByteWriter w;
  object.SaveToStream(w);
  return w.Take();
}

// bytes with a signed 32-bit little-endian value written over offset at.
inline std::vector<uint8_t> WithI32(std::vector<uint8_t> bytes, size_t at, int32_t value) {
  TByteWriter w;
  w.WriteI32(value);
  if (at + 4 <= bytes.size()) std::copy(w.Data().begin(), w.Data().end(), bytes.begin() + static_cast<ptrdiff_t>(at));
  return bytes;
}

// Reads a body into an object.
inline void LoadBody(TMusicObject& object, const std::vector<uint8_t>& body) {
  TByteReader r(body);
  object.LoadFromStream(r);
}

// The default audio settings, or a rate and buffer count of a test's, while it lives;
// the settings before come back afterwards.
class TAudioSettingsScope {
public:
  explicit TAudioSettingsScope(uint16_t rate = 10000, int32_t buffers = 6)
      : FRate(SampleRate), FBuffers(BufferCount), FFrames(FramesPerBlock) {
    SampleRate = rate;
    BufferCount = buffers;
    FramesPerBlock = rate / 100;
  }
  ~TAudioSettingsScope() {
    SampleRate = FRate;
    BufferCount = FBuffers;
    FramesPerBlock = FFrames;
  }
  TAudioSettingsScope(const TAudioSettingsScope&) = delete;
  TAudioSettingsScope& operator=(const TAudioSettingsScope&) = delete;

private:
  uint16_t FRate;
  int32_t FBuffers;
  int32_t FFrames;
};

// Plays the music's song, which has no events: it ends in the next block mixed. The
// handler of that end raises std::bad_alloc the first time, as one does when memory runs
// out, and counts the ends in ends. The caller holds the music's lock.
inline void PlayAnEndThatFailsOnce(TMusic& music, std::atomic<int32_t>& ends) {
  TTracks* tracks = music.Tracks.get();
  music.OnStateChange = [tracks, &ends](TMusicObject* sender, TMusicState) {
    if (sender == tracks && ends.fetch_add(1) == 0) throw std::bad_alloc();
  };
  music.Play();
}
