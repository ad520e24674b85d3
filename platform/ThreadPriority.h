// Thread priority levels of the emulated device: 0 time-critical, 1 highest, 2 above
// normal, 3 normal, 4 below normal, 5 lowest, 6 above idle, 7 idle.
#pragma once

#include <cstdint>

inline constexpr int32_t THREAD_PRIORITY_ABOVE_NORMAL = 2;
inline constexpr int32_t THREAD_PRIORITY_NORMAL = 3;
inline constexpr int32_t THREAD_PRIORITY_IDLE = 7;

class TThreadPriority {
public:
  virtual ~TThreadPriority() = default;
  // Sets the calling thread's level; false for a level outside 0..7.
  virtual bool SetThreadPriority(int32_t level) = 0;
  // The last level set; normal before any.
  virtual int32_t ThreadPriority() const = 0;
};

// Records the level and applies it as the thread's nice value, relative to the
// nice value the thread had at its first call, where the system allows it: only
// when the thread may come back to the above-normal level afterwards, so that
// dropping to idle never sticks.
class TNiceThreadPriority final : public TThreadPriority {
public:
  bool SetThreadPriority(int32_t level) override;
  int32_t ThreadPriority() const override { return FLevel; }

private:
  int32_t FLevel = THREAD_PRIORITY_NORMAL;
};

// The nice value for a level, given the thread's starting nice value and the lowest
// nice value the process may set. False when the level is not to be applied.
bool PlanNice(int32_t level, int32_t baseNice, int32_t floorNice, int32_t& nice);

TThreadPriority& ThreadPriorityService();
// Installs a service (not owned); nullptr restores the built-in one.
void SetThreadPriorityService(TThreadPriority* service);
