/*
 * Keeps the host services in function-local statics made on first use. Tick count and sleep go to
 * the installed std::function when it is non-empty and to the steady clock and this_thread
 * otherwise. The random functions go to the installed generator when one is set and otherwise to
 * the built-in linear congruential one, whose seed is kept while it is replaced.
 */
#include "platform/System.h"

#include <chrono>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace {

std::string& ExePathStore() {
  // Read from the system once, on the first call of ExePath or SetExePath.
  static std::string path = QueryExePath();
  return path;
}

std::function<uint32_t()>& TickSource() {
  static std::function<uint32_t()> source;
  return source;
}

std::function<void(uint32_t)>& SleepHandler() {
  static std::function<void(uint32_t)> handler;
  return handler;
}

// Linear congruential generator: seed := seed * 134775813 + 1, draws from the high word.
class TLcgRandom final : public TRandomGenerator {
public:
  void Seed(uint32_t seed) override { FSeed = seed; }
  int32_t Next(int32_t n) override {
    if (n <= 0) return 0;
    FSeed = FSeed * 134775813u + 1u;
    // The high word of seed * n lies in 0 .. n - 1: a seed of 0x80000000 with n = 10 gives 5. With
    // n <= 0 the seed is not stepped.
    return static_cast<int32_t>((static_cast<uint64_t>(FSeed) * static_cast<uint64_t>(n)) >> 32);
  }

private:
  uint32_t FSeed = 0;
};

TLcgRandom& BuiltInRandom() {
  static TLcgRandom generator;
  return generator;
}

TRandomGenerator*& CurrentRandom() {
  static TRandomGenerator* generator = nullptr;
  return generator;
}

TRandomGenerator& Generator() {
  TRandomGenerator* g = CurrentRandom();
  return g ? *g : BuiltInRandom();
}

}  // namespace

const std::string& ExePath() { return ExePathStore(); }

void SetExePath(const std::string& path) { ExePathStore() = path; }

std::string QueryExePath() {
  std::string buffer(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n <= 0) return {};
  buffer.resize(static_cast<size_t>(n));
  return buffer;
}

uint32_t GetTickCount() {
  if (const auto& source = TickSource()) return source();
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  // Keeps the low 32 bits of the milliseconds, so the count wraps about every 49.7 days.
  return static_cast<uint32_t>(static_cast<uint64_t>(ms));
}

void Sleep(uint32_t ms) {
  if (const auto& handler = SleepHandler()) {
    handler(ms);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SetTickCountSource(std::function<uint32_t()> source) { TickSource() = std::move(source); }

void SetSleepHandler(std::function<void(uint32_t)> handler) { SleepHandler() = std::move(handler); }

void Randomize() { Generator().Seed(GetTickCount()); }

void RandSeed(uint32_t seed) { Generator().Seed(seed); }

int32_t Random(int32_t n) { return Generator().Next(n); }

void SetRandomGenerator(TRandomGenerator* generator) { CurrentRandom() = generator; }
