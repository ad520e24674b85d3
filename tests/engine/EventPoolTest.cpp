// Track events come from a pool of their own, with free slots kept by each thread.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "engine/Track.h"

namespace {

using TEvents = std::vector<std::unique_ptr<TMusicEvent>>;

TEvents MakeEvents(int32_t thread, int32_t count) {
  TEvents events;
  for (int32_t i = 0; i < count; ++i) {
    events.push_back(std::make_unique<TMusicEvent>());
    events.back()->Id = thread;
    events.back()->Time = i;
  }
  return events;
}

bool Intact(const TEvents& events, int32_t thread) {
  for (size_t i = 0; i < events.size(); ++i)
    if (events[i]->Id != thread || events[i]->Time != static_cast<int32_t>(i)) return false;
  return true;
}

// Each thread makes events, frees half of those of the thread before it and makes more:
// no slot is ever given to two events at once.
TEST(EventPool, EventsMadeAndFreedOnSeveralThreadsKeepTheirFields) {
  constexpr int32_t Threads = 4;
  constexpr int32_t Count = 5000;
  std::vector<TEvents> made(Threads);
  for (int32_t t = 0; t < Threads; ++t) made[static_cast<size_t>(t)] = MakeEvents(t, Count);
  std::vector<TEvents> more(Threads);
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < Threads; ++t)
    threads.emplace_back([&, t] {
      TEvents& other = made[static_cast<size_t>((t + Threads - 1) % Threads)];
      other.resize(Count / 2);
      more[static_cast<size_t>(t)] = MakeEvents(Threads + t, Count);
    });
  for (std::thread& thread : threads) thread.join();
  for (int32_t t = 0; t < Threads; ++t) {
    EXPECT_TRUE(Intact(made[static_cast<size_t>(t)], t));
    EXPECT_TRUE(Intact(more[static_cast<size_t>(t)], Threads + t));
  }
}

}  // namespace
