/*
 * Turns a count of audio frames at a fixed sample rate into nanosecond deadlines measured from the
 * start of a run.
 */
#include "platform/BlockClock.h"

namespace {

constexpr int64_t NanosPerSecond = 1000000000;

}  // namespace

TBlockClock::TBlockClock(uint32_t sampleRate) : FRate(sampleRate > 0 ? sampleRate : 1) {}

void TBlockClock::Resume(int64_t now) {
  const int64_t end = End();
  FStart = FRunning && end > now ? end : now;
  FFrames = 0;
  FRunning = true;
}

void TBlockClock::Forget() {
  FRunning = false;
  FFrames = 0;
}

int64_t TBlockClock::Advance(uint32_t frames) {
  FFrames += frames;
  return End();
}

int64_t TBlockClock::End() const {
  // Whole seconds apart from the rest, so that days of frames stay within 64 bits.
  const uint64_t seconds = FFrames / FRate;
  const uint64_t rest = FFrames % FRate;
  // At 48000 Hz, 72000 frames give 1 s plus 24000 × 10^9 / 48000 = 0.5 s, so End is FStart + 1.5
  // s.
  return FStart + static_cast<int64_t>(seconds) * NanosPerSecond +
         static_cast<int64_t>(rest * static_cast<uint64_t>(NanosPerSecond) / FRate);
}
