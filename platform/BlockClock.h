// Deadlines of a run of audio blocks, reckoned from the frames played since the run
// began, so that a late wake-up never moves the blocks after it.
#pragma once

#include <cstdint>

class TBlockClock {
public:
  explicit TBlockClock(uint32_t sampleRate);

  // Begins a run at now (nanoseconds), or where the last block ends when that is later.
  void Resume(int64_t now);
  // Forgets the run: the next one begins at its own now.
  void Forget();
  // Appends a block of frames to the run; returns the time its end is due.
  int64_t Advance(uint32_t frames);
  // When the last block of the run ends.
  int64_t End() const;

private:
  uint32_t FRate = 1;
  bool FRunning = false;
  int64_t FStart = 0;
  uint64_t FFrames = 0;
};
