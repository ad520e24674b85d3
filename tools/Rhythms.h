// The rhythms of the default template, as patterns on a grid of steps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The template's instruments, by index.
inline constexpr int32_t tiMetronome = 0;
inline constexpr int32_t tiDrums = 1;
inline constexpr int32_t tiPiano = 2;
inline constexpr int32_t tiBlow = 3;
inline constexpr int32_t tiGuitar = 4;
inline constexpr int32_t tiBass = 5;

struct TPatternNote {
  int32_t Step = 0;
  int32_t Note = 0;
  int32_t Steps = 1;  // length
  int32_t Velocity = 0;
};

struct TPatternTrack {
  std::string Name;
  int32_t Instrument = 0;
  int32_t SustainMode = 1;
  std::vector<TPatternNote> Notes;
};

struct TPatternPart {
  std::string Name;
  bool Loop = false;
  int32_t Steps = 0;  // a pass lasts this many steps
  int32_t Next = -1;  // the part of the same rhythm that follows one that does not loop; -1 none
  std::vector<TPatternTrack> Tracks;
};

// Drum tracks are on the fixed-pitch kit; the bass and chord tracks are written on C
// (their lowest note is a C), so that they follow the chord.
struct TPatternRhythm {
  std::string Name;
  int32_t StepMs = 0;
  std::vector<TPatternPart> Parts;  // in the order the rhythm list hands out F2 to F5
};

std::vector<TPatternRhythm> TemplateRhythms();
