// The instruments of the default template, synthesised: every sample is made here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One sampled key.
struct TSample {
  int32_t Key = 0;
  uint16_t Rate = 0;
  std::vector<int16_t> Frames;  // interleaved left, right
  uint8_t LoopMode = 0;
  int32_t LoopStart = 0;
  int32_t LoopEnd = 0;
  int32_t Tune = 0;  // added to the pitch base of 2048
};

struct TSampledInstrument {
  std::string Name;
  uint16_t FixedPitch = 0;
  int32_t Volume = 0;
  std::vector<TSample> Samples;
};

// Clicks on keys 48 (the quarter seconds) and 60 (the seconds).
TSampledInstrument MetronomeSounds();
// A kit on the General MIDI drum keys 35 to 51 and 53, 54, 56, 57; fixed pitch.
TSampledInstrument DrumSounds();
// A struck string with hammer noise, sampled every octave from C1 to C7.
TSampledInstrument PianoSounds();
// A breathy flute tone that loops while the key is held, sampled on the A keys 45 to 93.
TSampledInstrument BlowSounds();
// A plucked string, sampled on the E keys 28 to 64.
TSampledInstrument GuitarSounds();
// A picked electric bass, sampled on the E keys 28 to 52.
TSampledInstrument BassSounds();
