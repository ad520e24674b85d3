/*
 * Maps the eight levels onto nice values and keeps the process-wide priority service.
 * SetThreadPriority reads each thread's nice value once as its base, takes the process's floor
 * from FloorNice and lets PlanNice pick the value to apply.
 */
#include "platform/ThreadPriority.h"

#include <array>
#include <cerrno>
#include <optional>

#include <sys/resource.h>
#include <unistd.h>

#include "platform/Service.h"

namespace {

// Nice offsets of the levels 0..7.
constexpr std::array<int32_t, 8> NiceOffsets{-15, -10, -5, 0, 5, 10, 15, 19};
constexpr int32_t NiceMin = -20;
constexpr int32_t NiceMax = 19;

TServiceSlot<TThreadPriority, TNiceThreadPriority>& Slot() {
  static TServiceSlot<TThreadPriority, TNiceThreadPriority> slot;
  return slot;
}

// The lowest nice value this process may set (RLIMIT_NICE; no limit for root).
int32_t FloorNice() {
  if (geteuid() == 0) return NiceMin;
  rlimit limit{};
  if (getrlimit(RLIMIT_NICE, &limit) != 0) return NiceMax + 1;
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= 40) return NiceMin;
  // A limit r allows nice values down to 20 - r, so r = 25 gives -5. Both r = 0 and a failed
  // getrlimit give 20, above NiceMax, so PlanNice applies nothing.
  return 20 - static_cast<int32_t>(limit.rlim_cur);
}

}  // namespace

bool PlanNice(int32_t level, int32_t baseNice, int32_t floorNice, int32_t& nice) {
  if (level < 0 || level >= static_cast<int32_t>(NiceOffsets.size())) return false;
  if (floorNice > baseNice + NiceOffsets[THREAD_PRIORITY_ABOVE_NORMAL]) return false;
  const int32_t wanted = baseNice + NiceOffsets[static_cast<size_t>(level)];
  const int32_t lowest = floorNice > NiceMin ? floorNice : NiceMin;
  // Base 0 with floor -20 at level 0 gives -15; base 10 at level 7 wants 29 and gets 19.
  nice = wanted < lowest ? lowest : (wanted > NiceMax ? NiceMax : wanted);
  return true;
}

bool TNiceThreadPriority::SetThreadPriority(int32_t level) {
  if (level < 0 || level >= static_cast<int32_t>(NiceOffsets.size())) return false;
  FLevel = level;
  const auto tid = static_cast<id_t>(gettid());
  thread_local std::optional<int32_t> baseNice;
  if (!baseNice) {
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, tid);
    // getpriority may return -1 as a real value, hence the errno check. On failure the level stays
    // recorded and the base is read again on the next call.
    if (errno != 0) return true;
    baseNice = current;
  }
  int32_t nice = 0;
  if (PlanNice(level, *baseNice, FloorNice(), nice)) setpriority(PRIO_PROCESS, tid, nice);
  return true;
}

TThreadPriority& ThreadPriorityService() { return Slot().Get(); }

void SetThreadPriorityService(TThreadPriority* service) { Slot().Set(service); }
