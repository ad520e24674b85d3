#include "platform/Memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace {

size_t WholeRegions(size_t bytes) { return (bytes + RegionSize - 1) / RegionSize * RegionSize; }

class TRegionMemory final : public std::pmr::memory_resource {
private:
  void* do_allocate(size_t bytes, size_t alignment) override {
    if (alignment > RegionSize) throw std::bad_alloc();
    const size_t size = WholeRegions(bytes == 0 ? 1 : bytes);
    // A region more, so that an aligned run lies inside; the rest goes back.
    const size_t mapped = size + RegionSize;
    void* raw = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto begin = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = WholeRegions(begin);
    if (aligned > begin) ::munmap(raw, aligned - begin);
    const uintptr_t end = aligned + size;
    if (end < begin + mapped) ::munmap(reinterpret_cast<void*>(end), begin + mapped - end);
    void* region = reinterpret_cast<void*>(aligned);
    // Huge pages where the system gives them, all made resident now.
    ::madvise(region, size, MADV_HUGEPAGE);
    ::madvise(region, size, MADV_POPULATE_WRITE);
    return region;
  }

  void do_deallocate(void* region, size_t bytes, size_t /*alignment*/) override {
    ::munmap(region, WholeRegions(bytes == 0 ? 1 : bytes));
  }

  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return &other == this; }
};

}  // namespace

// Never destroyed: memory may be freed by the destructors of other statics.
std::pmr::memory_resource& RegionMemory() {
  static TRegionMemory* const memory = new TRegionMemory;
  return *memory;
}
