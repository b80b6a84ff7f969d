#pragma once

#include <cstddef>

// The shell's heap for small blocks: strings, list nodes and objects of up to 256 bytes. Each size
// of 16-byte steps has its slabs (64 KiB each, aligned to their size) with a bit per block; a block
// is taken from the lowest free place of the slab in use, so that blocks made one after the other lie
// one after the other. A folder refresh frees and makes again tens of thousands of blocks per
// thousand resources: the general heap sorted, coalesced and unlinked every freed block, which in a
// folder larger than the processor's cache read cold memory at each step, and the refresh of 50 000
// resources took half as long again per resource as the refresh of 1 000. Giving a block back sets
// its bit; slabs stay with the heap for the run and are used again.
//
// The blocks of the heap belong to the thread that first takes one (the shell's thread); another
// thread's blocks come from the general heap, and a block is given back on the thread that took it.
// Under the address sanitizer the heap takes its blocks from the general heap, so that freed blocks
// and leaks stay visible to it, unless ZK5_HEAP_SLABS is 1 (the tests run both ways); a freed block
// in a slab is poisoned until it is taken again.
namespace zk5heap {

inline constexpr std::size_t kLargestSmallBlock = 256;
inline constexpr std::size_t kSlabBytes = 65536;

// A block of at least `size` bytes, aligned to 16; null when memory is out.
void* take(std::size_t size) noexcept;
// Gives back a block of `take` (or a null pointer).
void give(void* block) noexcept;

// Whether small blocks come from the slabs.
bool usesSlabs() noexcept;
void setUsesSlabs(bool on) noexcept;

struct Figures {
  std::size_t slabs = 0;      // slabs made
  std::size_t idleBytes = 0;  // bytes of slabs that no block holds
};
Figures figures() noexcept;

}  // namespace zk5heap
