// The allocator that every platform layer hands out blocks with and ZK5_C_FREE takes them back.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "ZK5ENVINT.h"
#include "ZK5ENVPOST.h"

namespace {

constexpr size_t kSegment = 0x10000;

struct Blocks {
  std::mutex lock;
  std::unordered_set<void*> handedOut;
};

// Never destroyed: a layer may give a block back from a static destructor.
Blocks& blocks() {
  static Blocks* instance = new Blocks;
  return *instance;
}

// A block aligned to the power of two at or above its size (up to a segment) lies inside one
// 64 KiB region, so its far pointers share one selector.
size_t alignmentFor(size_t size) {
  size_t alignment = alignof(std::max_align_t);
  while (alignment < size && alignment < kSegment) alignment *= 2;
  return alignment;
}

}  // namespace

void* ZK5_envAllocate(uint32_t size) {
  const size_t wanted = size == 0 ? 1 : size;
  const size_t alignment = alignmentFor(wanted);
  const size_t rounded = (wanted + alignment - 1) / alignment * alignment;
  void* block = std::aligned_alloc(alignment, rounded);
  if (block == nullptr) return nullptr;
  std::memset(block, 0, rounded);
  Blocks& b = blocks();
  try {
    std::lock_guard<std::mutex> guard(b.lock);
    b.handedOut.insert(block);
  } catch (...) {
    std::free(block);
    return nullptr;
  }
  return block;
}

uint32_t ZK5_envAllocatedCount() {
  Blocks& b = blocks();
  std::lock_guard<std::mutex> guard(b.lock);
  return static_cast<uint32_t>(b.handedOut.size());
}

uint16_t ZK5_C_FREE(void* block) {
  static constexpr const char* kService = "ZK5_C_FREE";
  if (auto fault = zk5env::takeFault(kService)) {
    zk5env::journal(kService, "fault", fault->rc);
    return fault->rc;
  }
  bool known;
  {
    Blocks& b = blocks();
    std::lock_guard<std::mutex> guard(b.lock);
    known = b.handedOut.erase(block) == 1;
  }
  if (known) std::free(block);
  const uint16_t rc = known ? ZK5_ENV_OK : ZK5_ENV_RC_NOT_ALLOCATED;
  zk5env::journal(kService, known ? "block" : "unknown block", rc);
  return rc;
}
