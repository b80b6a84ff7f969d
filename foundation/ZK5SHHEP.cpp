#include "ZK5SHHEP.hpp"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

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
constexpr std::size_t kMostBlocks = kSlabBytes / kGrain;
constexpr std::size_t kWords = kMostBlocks / 64;
constexpr std::uintptr_t kSlabMask = ~static_cast<std::uintptr_t>(kSlabBytes - 1);
static_assert((kSlabBytes & (kSlabBytes - 1)) == 0 && kMostBlocks % 64 == 0);

constexpr std::size_t blockBytes(std::size_t sizeClass) { return (sizeClass + 1) * kGrain; }

// One slab: its blocks of one size, a bit per block that is free. A block is taken from the lowest
// free place of the slab, so that blocks made one after the other lie one after the other, whatever
// order the blocks before them were given back in.
struct Slab {
  char* base = nullptr;
  uint16_t sizeClass = 0;
  uint16_t blocks = 0;
  uint16_t used = 0;
  uint16_t lowestWord = 0;  // no free block lies before this word of `freeBits`
  bool waiting = false;     // on its size's list of slabs with free blocks
  Slab* nextWaiting = nullptr;
  uint64_t freeBits[kWords] = {};
};

struct SizeClass {
  Slab* current = nullptr;  // where blocks of the size are taken
  Slab* waiting = nullptr;  // other slabs of the size with free blocks
};

// The slabs by base address: open addressing, linear probing, null for an empty place. Only the
// owning thread reads or changes it.
struct SlabTable {
  Slab** places = nullptr;
  std::size_t capacity = 0;  // a power of two
  std::size_t count = 0;

  std::size_t home(std::uintptr_t base) const {
    return static_cast<std::size_t>(((base >> 16) * 0x9E3779B97F4A7C15ull) >> 32) & (capacity - 1);
  }
  // The slab that holds `block`, or null when no slab does.
  Slab* slabOf(const void* block) const {
    if (count == 0) return nullptr;
    const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(block) & kSlabMask;
    for (std::size_t at = home(base);; at = (at + 1) & (capacity - 1)) {
      Slab* slab = places[at];
      if (slab == nullptr || reinterpret_cast<std::uintptr_t>(slab->base) == base) return slab;
    }
  }
  bool add(Slab* slab) {
    if ((count + 1) * 2 > capacity && !grow()) return false;
    place(slab);
    ++count;
    return true;
  }

 private:
  void place(Slab* slab) {
    std::size_t at = home(reinterpret_cast<std::uintptr_t>(slab->base));
    while (places[at] != nullptr) at = (at + 1) & (capacity - 1);
    places[at] = slab;
  }
  bool grow() {
    const std::size_t larger = capacity == 0 ? 64 : capacity * 2;
    auto* fresh = static_cast<Slab**>(std::calloc(larger, sizeof(Slab*)));
    if (fresh == nullptr) return false;
    Slab** old = places;
    const std::size_t oldCapacity = capacity;
    places = fresh;
    capacity = larger;
    for (std::size_t i = 0; i < oldCapacity; ++i)
      if (old[i] != nullptr) place(old[i]);
    std::free(old);
    return true;
  }
};

// Constant-initialised: static objects of the program take blocks before main.
struct Heap {
  SizeClass sizes[kSizes];
  SlabTable slabs;
  std::size_t idleBytes = 0;
  // -1 until the environment is read; every thread asks it, so it is atomic (relaxed: it only
  // chooses where a new block comes from, and a block goes back by where it lies).
  std::atomic<int8_t> slabsOn{kSlabsByDefault};
};
constinit Heap heap;

bool slabsOn() {
  int8_t on = heap.slabsOn.load(std::memory_order_relaxed);
  if (on < 0) {
    const char* setting = std::getenv("ZK5_HEAP_SLABS");
    on = setting != nullptr && std::strcmp(setting, "1") == 0 ? 1 : 0;
    heap.slabsOn.store(on, std::memory_order_relaxed);
  }
  return on == 1;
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

Slab* newSlab(std::size_t sizeClass) {
  auto* slab = static_cast<Slab*>(std::malloc(sizeof(Slab)));
  if (slab == nullptr) return nullptr;
  new (slab) Slab();
  slab->base = static_cast<char*>(std::aligned_alloc(kSlabBytes, kSlabBytes));
  if (slab->base == nullptr || !heap.slabs.add(slab)) {
    std::free(slab->base);
    std::free(slab);
    return nullptr;
  }
  slab->sizeClass = static_cast<uint16_t>(sizeClass);
  slab->blocks = static_cast<uint16_t>(kSlabBytes / blockBytes(sizeClass));
  for (std::size_t i = 0; i < slab->blocks; ++i) slab->freeBits[i / 64] |= uint64_t{1} << (i % 64);
  ZK5_HEAP_POISON(slab->base, kSlabBytes);
  heap.idleBytes += kSlabBytes;
  return slab;
}

// The slab to take the next block of a size from: the current one while it has room, else one that
// has had blocks given back, else a new one.
Slab* slabWithRoom(SizeClass& size, std::size_t sizeClass) {
  if (size.current != nullptr && size.current->used < size.current->blocks) return size.current;
  Slab* slab = size.waiting;
  if (slab != nullptr) {
    size.waiting = slab->nextWaiting;
    slab->waiting = false;
    slab->nextWaiting = nullptr;
  } else {
    slab = newSlab(sizeClass);
    if (slab == nullptr) return nullptr;
  }
  size.current = slab;
  return slab;
}

void* takeSmall(std::size_t sizeClass) {
  SizeClass& size = heap.sizes[sizeClass];
  Slab* slab = slabWithRoom(size, sizeClass);
  if (slab == nullptr) return nullptr;
  std::size_t word = slab->lowestWord;
  while (slab->freeBits[word] == 0) ++word;
  const auto bit = static_cast<std::size_t>(__builtin_ctzll(slab->freeBits[word]));
  slab->freeBits[word] &= slab->freeBits[word] - 1;
  slab->lowestWord = static_cast<uint16_t>(word);
  ++slab->used;
  const std::size_t bytes = blockBytes(sizeClass);
  char* block = slab->base + (word * 64 + bit) * bytes;
  ZK5_HEAP_UNPOISON(block, bytes);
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
  Slab* slab = threadRole == 1 ? heap.slabs.slabOf(block) : nullptr;
  if (slab == nullptr) {
    std::free(block);
    return;
  }
  const std::size_t bytes = blockBytes(slab->sizeClass);
  const auto index = static_cast<std::size_t>(static_cast<char*>(block) - slab->base) / bytes;
  ZK5_HEAP_POISON(block, bytes);
  slab->freeBits[index / 64] |= uint64_t{1} << (index % 64);
  if (index / 64 < slab->lowestWord) slab->lowestWord = static_cast<uint16_t>(index / 64);
  --slab->used;
  heap.idleBytes += bytes;
  SizeClass& size = heap.sizes[slab->sizeClass];
  if (!slab->waiting && slab != size.current) {
    slab->waiting = true;
    slab->nextWaiting = size.waiting;
    size.waiting = slab;
  }
}

bool usesSlabs() noexcept { return slabsOn(); }
void setUsesSlabs(bool on) noexcept { heap.slabsOn.store(on ? 1 : 0, std::memory_order_relaxed); }

Figures figures() noexcept { return Figures{heap.slabs.count, heap.idleBytes}; }

}  // namespace zk5heap
