// Memory for large buffers that are filled right away. A page touched for the first
// time costs a fault of its own, which on a virtual machine can take tens of
// microseconds; memory in whole huge pages, made resident at once, costs little.
#pragma once

#include <cstddef>
#include <memory_resource>

// The size that this memory comes in: one huge page.
inline constexpr size_t RegionSize = size_t{2} << 20;

// Whole regions of RegionSize bytes, RegionSize-aligned, resident and zero; each
// allocation takes its size rounded up to whole regions and gives them back to the
// system when it is freed. Raises std::bad_alloc when the system has no memory left.
std::pmr::memory_resource& RegionMemory();
