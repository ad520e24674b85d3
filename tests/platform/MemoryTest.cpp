/*
 * These tests check the memory resource from RegionMemory, whose blocks are whole regions of
 * RegionSize bytes, aligned to a region and zero-filled. They also check that ReadWholeFile can
 * put a file larger than several regions into that memory through a monotonic buffer.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory_resource>
#include <vector>

#include "platform/Files.h"
#include "platform/Memory.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(RegionMemory, WholeAlignedRegionsOfZeroesThatCanBeWritten) {
  std::pmr::memory_resource& memory = RegionMemory();
  for (const size_t bytes : {size_t{0}, size_t{1}, RegionSize, RegionSize + 1, size_t{5} << 20}) {
    SCOPED_TRACE(bytes);
    auto* p = static_cast<uint8_t*>(memory.allocate(bytes, alignof(std::max_align_t)));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % RegionSize, 0u);
    // A request is rounded up to whole regions, and zero bytes still takes one region; for
    // RegionSize + 1 bytes this gives (2 * RegionSize) / RegionSize * RegionSize = 2 * RegionSize.
    const size_t whole = bytes == 0 ? RegionSize : (bytes + RegionSize - 1) / RegionSize * RegionSize;
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[whole - 1], 0);
    p[0] = 1;
    p[whole - 1] = 2;
    memory.deallocate(p, bytes, alignof(std::max_align_t));
  }
  // An alignment larger than one region cannot be met, and the request must fail with bad_alloc
  // rather than return a block.
  EXPECT_THROW((void)memory.allocate(1, 2 * RegionSize), std::bad_alloc);
}

TEST(RegionMemory, HoldsAWholeFileRead) {
  TTempDir dir;
  std::vector<uint8_t> bytes(3 * RegionSize + 5);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  dir.Write("big", bytes);
  std::pmr::monotonic_buffer_resource memory(&RegionMemory());
  const std::pmr::vector<uint8_t> read = ReadWholeFile(dir.File("big"), memory);
  EXPECT_TRUE(std::equal(read.begin(), read.end(), bytes.begin(), bytes.end()));
  EXPECT_THROW(ReadWholeFile(dir.File("missing"), memory), EFileError);
}

}  // namespace
