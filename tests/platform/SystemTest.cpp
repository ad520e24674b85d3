/*
 * Checks that the executable path names the running test program, that a fake clock stands in for
 * GetTickCount and Sleep only within its scope, and that the random generator repeats its sequence
 * after the same seed, gives 0 for bounds of zero or below, and can be swapped for one that
 * Randomize seeds from the clock.
 */
#include <gtest/gtest.h>

#include "platform/System.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(System, ExePathIsTheRunningProgram) {
  EXPECT_NE(QueryExePath().find("platform_tests"), std::string::npos);
  TProgramFolder folder;
  EXPECT_EQ(ExePath(), folder.Exe());
}

TEST(System, ClockAndSleepCanBeReplaced) {
  {
    TFakeClock clock(500);
    EXPECT_EQ(GetTickCount(), 500u);
    // Under the fake clock, Sleep advances time by the amount asked and records it, so 500 plus 72
    // reads 572.
    Sleep(72);
    EXPECT_EQ(GetTickCount(), 572u);
    EXPECT_EQ(clock.Sleeps, std::vector<uint32_t>{72});
  }
  // The fake clock is gone here, so the real clock must advance at least 2 ms across Sleep(2).
  const uint32_t a = GetTickCount();
  Sleep(2);
  EXPECT_GE(GetTickCount() - a, 2u);
}

class TCountingRandom : public TRandomGenerator {
public:
  void Seed(uint32_t seed) override { Seeds.push_back(seed); }
  // Returns Calls modulo n, so successive calls give 0, 1, 2 and so on; an n of zero or below
  // gives 0 without counting.
  int32_t Next(int32_t n) override { return n > 0 ? (Calls++ % n) : 0; }
  std::vector<uint32_t> Seeds;
  int32_t Calls = 0;
};

TEST(System, RandomGenerator) {
  RandSeed(1234);
  std::vector<int32_t> first;
  for (int i = 0; i < 100; ++i) first.push_back(Random(10));
  RandSeed(1234);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(Random(10), first[static_cast<size_t>(i)]);
  for (int32_t v : first) EXPECT_TRUE(v >= 0 && v < 10);
  EXPECT_EQ(Random(0), 0);
  EXPECT_EQ(Random(-3), 0);

  TCountingRandom fake;
  SetRandomGenerator(&fake);
  TFakeClock clock(77);
  // Randomize seeds the generator from GetTickCount, which the fake clock holds at 77.
  Randomize();
  EXPECT_EQ(fake.Seeds, std::vector<uint32_t>{77});
  EXPECT_EQ(Random(5), 0);
  EXPECT_EQ(Random(5), 1);
  // Unsets the fake generator before it goes out of scope.
  SetRandomGenerator(nullptr);
}

}  // namespace
