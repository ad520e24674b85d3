// The fuzz programs' operator new and delete: large blocks are kept for their size.
//
// Under AddressSanitizer every block above 128 KiB is a mapping of its own, new on each
// allocation, and on these machines every page of a new mapping costs tens of
// microseconds the first time it is touched: a music, whose part queues alone take
// 600 KB, would cost milliseconds to create. A freed block of that size is poisoned
// (a use after its delete is still reported) and given out again for the same size.
#include <sanitizer/allocator_interface.h>
#include <sanitizer/asan_interface.h>

#include <array>
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>

namespace {

constexpr size_t LargeBlock = size_t{128} * 1024;
constexpr size_t MaxKept = 64;
constexpr size_t MaxKeptBytes = size_t{256} * 1024 * 1024;

struct TKept {
  void* Block = nullptr;
  size_t Size = 0;
};

// Constant-initialised, so that allocations before main find them ready.
constinit std::mutex KeptMutex;
constinit std::array<TKept, MaxKept> Kept{};
constinit size_t KeptBytes = 0;

void* Allocate(size_t size) {
  if (size >= LargeBlock) {
    const std::lock_guard lock(KeptMutex);
    for (TKept& k : Kept)
      if (k.Block && k.Size == size) {
        void* block = k.Block;
        k = TKept{};
        KeptBytes -= size;
        ASAN_UNPOISON_MEMORY_REGION(block, size);
        return block;
      }
  }
  void* block = std::malloc(size == 0 ? 1 : size);
  if (!block) throw std::bad_alloc();
  return block;
}

void Release(void* block) noexcept {
  if (!block) return;
  const size_t size = __sanitizer_get_allocated_size(block);
  if (size >= LargeBlock) {
    const std::lock_guard lock(KeptMutex);
    if (KeptBytes + size <= MaxKeptBytes)
      for (TKept& k : Kept)
        if (!k.Block) {
          k = TKept{block, size};
          KeptBytes += size;
          ASAN_POISON_MEMORY_REGION(block, size);
          return;
        }
  }
  std::free(block);
}

}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, size_t) noexcept { Release(block); }
void operator delete[](void* block, size_t) noexcept { Release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Release(block); }
