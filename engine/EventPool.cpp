// The pool that track events come from: slots cut from regions of memory that are made
// resident at once (never given back). Each thread keeps a few free slots of its own,
// so that most events come and go without the pool's mutex.
#include <mutex>
#include <new>

#include "engine/Track.h"
#include "platform/Memory.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer watches every event on its own.
constexpr bool Pooled = false;
#else
constexpr bool Pooled = true;
#endif

struct TFreeSlot {
  TFreeSlot* Next;
};
static_assert(sizeof(TFreeSlot) <= sizeof(TMusicEvent) && alignof(TMusicEvent) <= alignof(std::max_align_t));

// Free slots in a chain.
struct TSlotChain {
  TFreeSlot* Head = nullptr;
  size_t Count = 0;

  void Push(TFreeSlot* slot) {
    slot->Next = Head;
    Head = slot;
    ++Count;
  }
  TFreeSlot* Pop() {
    TFreeSlot* slot = Head;
    Head = slot->Next;
    --Count;
    return slot;
  }
};

// Slots a thread takes from the pool, or gives back, at a time.
constexpr size_t Batch = 256;

class TEventPool {
public:
  // Moves Batch slots to chain.
  void Take(TSlotChain& chain) {
    const std::lock_guard lock(FMutex);
    while (chain.Count < Batch && FFree.Head) chain.Push(FFree.Pop());
    while (chain.Count < Batch) {
      if (FNext == FEnd) {
        auto* region = static_cast<char*>(RegionMemory().allocate(RegionSize, RegionSize));
        FNext = region;
        FEnd = region + RegionSize / sizeof(TMusicEvent) * sizeof(TMusicEvent);
      }
      chain.Push(reinterpret_cast<TFreeSlot*>(FNext));
      FNext += sizeof(TMusicEvent);
    }
  }
  // Moves up to count slots of chain back to the pool.
  void Give(TSlotChain& chain, size_t count) {
    const std::lock_guard lock(FMutex);
    for (size_t i = 0; i < count && chain.Head; ++i) FFree.Push(chain.Pop());
  }

private:
  std::mutex FMutex;
  TSlotChain FFree;
  char* FNext = nullptr;
  char* FEnd = nullptr;
};

// Never destroyed: events may be freed by the destructors of other statics.
TEventPool& Pool() {
  static TEventPool* const pool = new TEventPool;
  return *pool;
}

// A thread's own free slots. Plain data, so that events may still come and go after
// the thread's objects are destroyed; the slots it holds then are given back.
thread_local TSlotChain ThreadSlots;
struct TThreadEnd {
  ~TThreadEnd() { Pool().Give(ThreadSlots, ThreadSlots.Count); }
};
thread_local TThreadEnd ThreadEnd;

}  // namespace

void* TMusicEvent::operator new(size_t size) {
  if (!Pooled || size != sizeof(TMusicEvent)) return ::operator new(size);
  TSlotChain& chain = ThreadSlots;
  if (!chain.Head) {
    // Made on the thread's first use, so that its end gives the slots back.
    (void)&ThreadEnd;
    Pool().Take(chain);
  }
  return chain.Pop();
}

void TMusicEvent::operator delete(void* event, size_t size) noexcept {
  if (!event) return;
  if (!Pooled || size != sizeof(TMusicEvent)) {
    ::operator delete(event);
    return;
  }
  TSlotChain& chain = ThreadSlots;
  chain.Push(static_cast<TFreeSlot*>(event));
  if (chain.Count > 2 * Batch) Pool().Give(chain, Batch);
}
