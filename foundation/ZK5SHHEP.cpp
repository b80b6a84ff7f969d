#include "ZK5SHHEP.hpp"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define ZK5_HEAP_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZK5_HEAP_ASAN 1
#endif
#endif

#if defined(ZK5_HEAP_ASAN)
#include <sanitizer/asan_interface.h>
#define ZK5_HEAP_POISON(block, size) ASAN_POISON_MEMORY_REGION(block, size)
#define ZK5_HEAP_UNPOISON(block, size) ASAN_UNPOISON_MEMORY_REGION(block, size)
constexpr int8_t kSlabsByDefault = -1;  // ZK5_HEAP_SLABS=1 switches them on, to run the tests on both
#else
#define ZK5_HEAP_POISON(block, size) ((void)(block), (void)(size))
#define ZK5_HEAP_UNPOISON(block, size) ((void)(block), (void)(size))
constexpr int8_t kSlabsByDefault = 1;
#endif

namespace zk5heap {

namespace {

constexpr std::size_t kGrain = 16;
constexpr std::size_t kSizes = kLargestSmallBlock / kGrain;  // size class c holds blocks of (c + 1) * 16 bytes
constexpr std::uintptr_t kSlabMask = ~static_cast<std::uintptr_t>(kSlabBytes - 1);
static_assert((kSlabBytes & (kSlabBytes - 1)) == 0 && kSizes < kSlabBytes, "a slab's class fits below its base");

struct FreeBlock {
  FreeBlock* next;
};

struct SizeClass {
  FreeBlock* free = nullptr;
  char* cut = nullptr;  // the part of the newest slab not yet cut into blocks
  char* end = nullptr;
};

// The slabs by base address, each with its size class in the low bits of the key (a base has 16
// zero bits there): open addressing, linear probing, 0 for an empty place. Only the owning thread
// reads or changes it.
struct SlabTable {
  std::uintptr_t* keys = nullptr;
  std::size_t capacity = 0;  // a power of two
  std::size_t count = 0;

  std::size_t home(std::uintptr_t base) const {
    return static_cast<std::size_t>(((base >> 16) * 0x9E3779B97F4A7C15ull) >> 32) & (capacity - 1);
  }
  // The size class of the slab that holds `block`, or -1 when no slab does.
  int classOf(const void* block) const {
    if (count == 0) return -1;
    const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(block) & kSlabMask;
    for (std::size_t at = home(base);; at = (at + 1) & (capacity - 1)) {
      const std::uintptr_t key = keys[at];
      if (key == 0) return -1;
      if ((key & kSlabMask) == base) return static_cast<int>(key & ~kSlabMask);
    }
  }
  bool add(std::uintptr_t base, std::size_t sizeClass) {
    if ((count + 1) * 2 > capacity && !grow()) return false;
    place(base | sizeClass);
    ++count;
    return true;
  }

 private:
  void place(std::uintptr_t key) {
    std::size_t at = home(key & kSlabMask);
    while (keys[at] != 0) at = (at + 1) & (capacity - 1);
    keys[at] = key;
  }
  bool grow() {
    const std::size_t larger = capacity == 0 ? 64 : capacity * 2;
    auto* fresh = static_cast<std::uintptr_t*>(std::calloc(larger, sizeof(std::uintptr_t)));
    if (fresh == nullptr) return false;
    std::uintptr_t* old = keys;
    const std::size_t oldCapacity = capacity;
    keys = fresh;
    capacity = larger;
    for (std::size_t i = 0; i < oldCapacity; ++i)
      if (old[i] != 0) place(old[i]);
    std::free(old);
    return true;
  }
};

// Constant-initialised: static objects of the program take blocks before main.
struct Heap {
  SizeClass sizes[kSizes];
  SlabTable slabs;
  std::size_t idleBytes = 0;
  int8_t slabsOn = kSlabsByDefault;  // -1 until the environment is read
};
constinit Heap heap;

bool slabsOn() {
  if (heap.slabsOn < 0) {
    const char* setting = std::getenv("ZK5_HEAP_SLABS");
    heap.slabsOn = setting != nullptr && std::strcmp(setting, "1") == 0 ? 1 : 0;
  }
  return heap.slabsOn == 1;
}

// The first thread that takes a block owns the slabs.
std::atomic<bool> ownerChosen{false};
thread_local int8_t threadRole = 0;  // 0 not known yet, 1 the owner, -1 another thread

bool onOwner() {
  if (threadRole == 0) {
    bool expected = false;
    threadRole = ownerChosen.compare_exchange_strong(expected, true) ? 1 : -1;
  }
  return threadRole == 1;
}

constexpr std::size_t blockBytes(std::size_t sizeClass) { return (sizeClass + 1) * kGrain; }

bool newSlab(std::size_t sizeClass) {
  void* slab = std::aligned_alloc(kSlabBytes, kSlabBytes);
  if (slab == nullptr) return false;
  if (!heap.slabs.add(reinterpret_cast<std::uintptr_t>(slab), sizeClass)) {
    std::free(slab);
    return false;
  }
  ZK5_HEAP_POISON(slab, kSlabBytes);
  SizeClass& size = heap.sizes[sizeClass];
  size.cut = static_cast<char*>(slab);
  size.end = size.cut + kSlabBytes / blockBytes(sizeClass) * blockBytes(sizeClass);
  heap.idleBytes += kSlabBytes;
  return true;
}

void* takeSmall(std::size_t sizeClass) {
  SizeClass& size = heap.sizes[sizeClass];
  const std::size_t bytes = blockBytes(sizeClass);
  void* block = nullptr;
  if (size.free != nullptr) {
    block = size.free;
    ZK5_HEAP_UNPOISON(block, bytes);
    size.free = size.free->next;
  } else {
    if (size.cut == size.end && !newSlab(sizeClass)) return nullptr;
    block = size.cut;
    size.cut += bytes;
    ZK5_HEAP_UNPOISON(block, bytes);
  }
  heap.idleBytes -= bytes;
  return block;
}

}  // namespace

void* take(std::size_t size) noexcept {
  if (size == 0) size = 1;
  if (size <= kLargestSmallBlock && slabsOn() && onOwner()) return takeSmall((size - 1) / kGrain);
  return std::malloc(size);
}

void give(void* block) noexcept {
  if (block == nullptr) return;
  // Another thread's blocks are the general heap's; it never reads the slab table.
  const int sizeClass = threadRole == 1 ? heap.slabs.classOf(block) : -1;
  if (sizeClass < 0) {
    std::free(block);
    return;
  }
  const std::size_t bytes = blockBytes(static_cast<std::size_t>(sizeClass));
  SizeClass& size = heap.sizes[sizeClass];
  auto* freed = static_cast<FreeBlock*>(block);
  freed->next = size.free;
  size.free = freed;
  ZK5_HEAP_POISON(block, bytes);
  heap.idleBytes += bytes;
}

bool usesSlabs() noexcept { return slabsOn(); }
void setUsesSlabs(bool on) noexcept { heap.slabsOn = on ? 1 : 0; }

Figures figures() noexcept { return Figures{heap.slabs.count, heap.idleBytes}; }

}  // namespace zk5heap
