// Process-wide services of the host: the executable's path, the tick count,
// sleeping and the pseudo-random generator. Each can be replaced in tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Full path of the running executable, recorded at start-up.
const std::string& ExePath();
// Replaces the recorded path (tests make a program folder of their own).
void SetExePath(const std::string& path);
// Reads the path back from the system (/proc/self/exe).
std::string QueryExePath();

// Milliseconds since an arbitrary start, wrapping at 2^32.
uint32_t GetTickCount();
void Sleep(uint32_t ms);

// Replacements; an empty function restores the real service.
void SetTickCountSource(std::function<uint32_t()> source);
void SetSleepHandler(std::function<void(uint32_t)> handler);

// The one pseudo-random generator of the program.
class TRandomGenerator {
public:
  virtual ~TRandomGenerator() = default;
  virtual void Seed(uint32_t seed) = 0;
  // Uniform draw from 0 .. n - 1; 0 for n <= 0.
  virtual int32_t Next(int32_t n) = 0;
};

// Reseeds the generator from the tick count.
void Randomize();
void RandSeed(uint32_t seed);
// Uniform draw from 0 .. n - 1; 0 for n <= 0.
int32_t Random(int32_t n);
// Installs a generator (not owned); nullptr restores the built-in one.
void SetRandomGenerator(TRandomGenerator* generator);
