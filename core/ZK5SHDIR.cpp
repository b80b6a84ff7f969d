#include "ZK5SHDIR.hpp"

#include <cstring>

#include "ZK5CLS02.h"
#include "ZK5NLS.h"
#include "ZK5SHFLD.hpp"

namespace {

using L = ZK5_DirectoryLayout;

// A chain of blocks that loops would be walked for ever; no directory has this many blocks.
constexpr uint32_t kBlockLimit = 0xFFFF;

// A sought name or key: its first 8 characters up to a zero byte, blank padded.
struct Sought {
  char text[L::kNameWidth];
  explicit Sought(const char* from) {
    std::memset(text, ' ', sizeof text);
    if (from == nullptr) return;
    for (uint16_t i = 0; i < L::kNameWidth && from[i] != '\0'; ++i) text[i] = from[i];
  }
};

int16_t compareField(const char* sought, const unsigned char* field) {
  const int16_t order = ZK5_NCMP(sought, 0, reinterpret_cast<const char*>(field), 0, L::kNameWidth, 1);
  return order > 0 ? 1 : (order < 0 ? -1 : 0);
}

// The segment's host address; null when the environment gives none the shell can reach.
uint16_t segment(unsigned char*& base) {
  ZK5_FAR far = 0;
  const uint16_t rc = ZK5_GETDSEG(&far);
  base = rc == 0 ? static_cast<unsigned char*>(ZK5_pointerFromFar(far)) : nullptr;
  return rc;
}

// Changes the header's reader count under the semaphore.
uint16_t changeReaders(ZK5_FAR* directory, int delta) {
  unsigned char* base = nullptr;
  const uint16_t rc = segment(base);
  if (rc != 0) return rc;
  if (base == nullptr) {
    if (directory != nullptr) *directory = 0;
    return 0;
  }
  const uint16_t requested = ZK5_REQ_SEM(base + L::kSemaphore, -1);
  if (requested != 0) return requested;
  const ZK5_FAR far = ZK5_getFar(base, L::kDirectory);
  auto* header = static_cast<unsigned char*>(ZK5_pointerFromFar(far));
  if (header != nullptr) {
    const uint16_t readers = ZK5_getU16(header, L::kReaders);
    if (delta > 0) ZK5_setU16(header, L::kReaders, static_cast<uint16_t>(readers + 1));
    if (delta < 0 && readers > 0) ZK5_setU16(header, L::kReaders, static_cast<uint16_t>(readers - 1));
  }
  if (directory != nullptr) *directory = header != nullptr ? far : 0;
  return ZK5_REL_SEM(base + L::kSemaphore);
}

// One block of a chain as the shell may read it: a block whose entries would run past its 64 KiB
// segment is taken as the end of the chain.
struct Block {
  unsigned char* at = nullptr;
  uint16_t count = 0;

  static Block of(ZK5_FAR far) {
    Block block;
    auto* at = static_cast<unsigned char*>(ZK5_pointerFromFar(far));
    if (at == nullptr) return block;
    const uint16_t count = ZK5_getU16(at, L::kCount);
    if (uint32_t{ZK5_farOffset(far)} + L::kEntries + uint32_t{count} * L::kEntrySize > 0x10000u) return block;
    block.at = at;
    block.count = count;
    return block;
  }
  explicit operator bool() const { return at != nullptr; }
  unsigned char* entry(uint16_t index) const { return at + L::kEntries + uint32_t{index} * L::kEntrySize; }
  Block next() const { return of(ZK5_getFar(at, L::kNext)); }
  // This block or the first non-empty one after it.
  Block nonEmpty() const {
    Block block = *this;
    for (uint32_t steps = 0; block && block.count == 0 && steps < kBlockLimit; ++steps) block = block.next();
    return block && block.count != 0 ? block : Block();
  }
};

// The lookup over one chain, between attaching and detaching.
class Chain {
 public:
  explicit Chain(uint16_t which) : which_(which) {}
  ~Chain() {
    if (attached_) (void)dirDetach(directory_);
  }
  Chain(const Chain&) = delete;
  Chain& operator=(const Chain&) = delete;

  uint16_t attach() {
    const uint16_t rc = dirAttach(&directory_);
    if (rc != 0) return rc;
    auto* header = static_cast<unsigned char*>(ZK5_pointerFromFar(directory_));
    if (header == nullptr) return ZK5_kDirectoryNone;
    attached_ = true;
    first_ = Block::of(ZK5_getFar(header, which_));
    return 0;
  }

  // The entry of the sought name (and key): its block and index.
  bool find(const char* name, const char* key, Block& found, uint16_t& index) const {
    Block block = first_;
    // Past the blocks whose last entry the item follows; empty blocks are passed over.
    for (uint32_t steps = 0; block && steps < kBlockLimit; ++steps) {
      if (block.count != 0 && dirCompare(name, key, block.entry(block.count - 1)) <= 0) break;
      block = block.next();
    }
    if (!block || block.count == 0) return false;
    int32_t low = 0;
    int32_t high = block.count - 1;
    while (low <= high) {
      const int32_t middle = (low + high) / 2;
      const int16_t order = dirCompare(name, key, block.entry(static_cast<uint16_t>(middle)));
      if (order == 0) {
        found = block;
        index = static_cast<uint16_t>(middle);
        return true;
      }
      if (order < 0) {
        high = middle - 1;
      } else {
        low = middle + 1;
      }
    }
    return false;
  }

  // The entry after the sought one (the first for a null name).
  uint16_t next(const char* name, const char* key, unsigned char* out) const {
    if (name == nullptr) return copy(first_.nonEmpty(), 0, out);
    Block block;
    uint16_t index = 0;
    if (!find(name, key, block, index)) return ZK5_kDirectoryNotFound;
    if (index + 1 < block.count) return copy(block, static_cast<uint16_t>(index + 1), out);
    return copy(block.next().nonEmpty(), 0, out);
  }

 private:
  static uint16_t copy(const Block& block, uint16_t index, unsigned char* out) {
    if (!block) return ZK5_kDirectoryNoFurther;
    std::memcpy(out, block.entry(index), L::kEntrySize);
    return 0;
  }

  uint16_t which_;
  ZK5_FAR directory_ = 0;
  bool attached_ = false;
  Block first_;
};

}  // namespace

uint16_t dirAttach(ZK5_FAR* directory) { return changeReaders(directory, 1); }

uint16_t dirDetach(ZK5_FAR) { return changeReaders(nullptr, -1); }

int16_t dirCompare(const char* name, const char* key, const unsigned char* entry) {
  const Sought sought(name);
  const int16_t byName = compareField(sought.text, entry + L::kName);
  if (byName != 0 || key == nullptr) return byName;
  const Sought soughtKey(key);
  return compareField(soughtKey.text, entry + L::kKey);
}

uint16_t dirFindByNameAndKey(const char* name, const char* key, unsigned char* value8) {
  Chain chain(L::kChainB);
  if (const uint16_t rc = chain.attach()) return rc;
  Block block;
  uint16_t index = 0;
  // Without a key the chain-B order would not hold.
  if (!chain.find(name, key != nullptr ? key : "", block, index)) return ZK5_kDirectoryNotFound;
  std::memcpy(value8, block.entry(index) + L::kValue, L::kValueSize);
  return 0;
}

uint16_t dirNextByNameAndKey(const unsigned char* entry, unsigned char* entry40) {
  Chain chain(L::kChainB);
  if (const uint16_t rc = chain.attach()) return rc;
  if (entry == nullptr) return chain.next(nullptr, nullptr, entry40);
  // The entry's fields are 8 characters each, not terminated.
  char name[L::kNameWidth + 1] = {};
  char key[L::kNameWidth + 1] = {};
  std::memcpy(name, entry + L::kName, L::kNameWidth);
  std::memcpy(key, entry + L::kKey, L::kNameWidth);
  return chain.next(name, key, entry40);
}

uint16_t dirFindByName(const char* name, unsigned char* entry40) {
  Chain chain(L::kChainA);
  if (const uint16_t rc = chain.attach()) return rc;
  Block block;
  uint16_t index = 0;
  if (!chain.find(name, nullptr, block, index)) return ZK5_kDirectoryNotFound;
  std::memcpy(entry40, block.entry(index), L::kEntrySize);
  return 0;
}

uint16_t dirNextByName(const char* name, unsigned char* entry40) {
  Chain chain(L::kChainA);
  if (const uint16_t rc = chain.attach()) return rc;
  return chain.next(name, nullptr, entry40);
}

// --- Cursor ---

ZK5_DirectoryCursor::ZK5_DirectoryCursor() : position_(previousEntry_) {}

const char* ZK5_DirectoryCursor::currentKey() const {
  return reinterpret_cast<const char*>(currentEntry_ + L::kKey);
}

void ZK5_DirectoryCursor::rememberCurrent() { std::memcpy(previousEntry_, currentEntry_, L::kEntrySize); }

ZK5_String ZK5_DirectoryCursor::resourceText() const {
  return ZK5_String(reinterpret_cast<const char*>(resourceEntry_ + L::kKey), L::kNameWidth).strip(1);
}

uint16_t ZK5_DirectoryCursor::resourceValue() const { return ZK5_getU16(resourceEntry_, L::kValue); }

uint16_t ZK5_DirectoryCursor::resourceState() const { return ZK5_getU16(resourceEntry_, L::kState); }
