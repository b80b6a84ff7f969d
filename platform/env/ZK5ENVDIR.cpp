// The resource directory (ZK5_GETDSEG) and its semaphore (ZK5_REQ_SEM, ZK5_REL_SEM).
//
// The segment lives for the process. Its directory is built from the store's directory table of the
// local node, once per opening of the store, and only while no reader is attached (reader count 0):
// a reader walks the blocks without the semaphore. Chain A holds one entry per line (name, key = the
// node the resource lives on, word 16 the card, word 18 the state); chain B one entry per chain-A
// entry, name and key both that entry's name. Both chains are in blocks of at most 16 entries,
// ascending as ZK5_NCMP orders the 8-character names.
#include "ZK5ENVDIR.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <memory>
#include <mutex>

#include "ZK5CLS02.h"
#include "ZK5ENVINT.h"
#include "ZK5ENVPOST.h"
#include "ZK5ENVREC.h"
#include "ZK5ENVSEED.h"
#include "ZK5ENVSTO.h"
#include "ZK5NLS.h"

namespace {

constexpr uint16_t kDefaultBlockEntries = 16;
// A block lies inside one 64 KiB segment, as a reader checks.
constexpr uint16_t kMostBlockEntries = (0x10000 - ZK5_DIR_BLOCK_ENTRIES) / ZK5_DIR_ENTRY_SIZE;
constexpr uint32_t kSegmentSize = ZK5_DSEG_DIRECTORY + 4;

// Zero-filled memory aligned to a power of two at least its size, so that it never crosses a
// 64 KiB boundary and far-pointer offsets inside it stay in one segment.
class AlignedBlock {
 public:
  explicit AlignedBlock(size_t size) : size_(size) {
    size_t alignment = 16;
    while (alignment < size) alignment *= 2;
    data_ = static_cast<unsigned char*>(std::aligned_alloc(alignment, alignment));
    if (data_ == nullptr) throw std::bad_alloc();
    std::memset(data_, 0, alignment);
  }
  ~AlignedBlock() { std::free(data_); }
  AlignedBlock(const AlignedBlock&) = delete;
  AlignedBlock& operator=(const AlignedBlock&) = delete;
  unsigned char* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  unsigned char* data_;
  size_t size_;
};

struct DirectoryState {
  std::mutex lock;
  // The layer's own segment and the directory it points at; the blocks of the last build.
  std::unique_ptr<AlignedBlock> segment;
  std::unique_ptr<AlignedBlock> header;
  std::vector<std::unique_ptr<AlignedBlock>> blocks;
  bool built = false;
  uint16_t blockEntries = kDefaultBlockEntries;
  // A segment of a test's making, served instead of the layer's own.
  unsigned char* served = nullptr;
};

DirectoryState& state() {
  static auto* s = new DirectoryState;
  return *s;
}

unsigned char* ownSegment(DirectoryState& s) {
  if (!s.segment) s.segment = std::make_unique<AlignedBlock>(kSegmentSize);
  return s.segment->data();
}

unsigned char* currentSegment(DirectoryState& s) { return s.served != nullptr ? s.served : ownSegment(s); }

struct Entry {
  char name[ZK5_DIR_NAME_WIDTH];
  char key[ZK5_DIR_NAME_WIDTH];
  uint16_t word16;
  uint16_t word18;
};

void padded(char* field, const std::string& text) {
  std::memset(field, ' ', ZK5_DIR_NAME_WIDTH);
  std::memcpy(field, text.data(), std::min<size_t>(text.size(), ZK5_DIR_NAME_WIDTH));
}

bool entryBefore(const Entry& a, const Entry& b) {
  const int16_t byName = ZK5_NCMP(a.name, 0, b.name, 0, ZK5_DIR_NAME_WIDTH, 1);
  if (byName != 0) return byName < 0;
  return ZK5_NCMP(a.key, 0, b.key, 0, ZK5_DIR_NAME_WIDTH, 1) < 0;
}

// The blocks of one chain, linked in order; the far pointer of its first block (0 when empty).
ZK5_FAR buildChain(DirectoryState& s, std::vector<Entry> entries) {
  std::sort(entries.begin(), entries.end(), entryBefore);
  std::vector<AlignedBlock*> chain;
  for (size_t first = 0; first < entries.size(); first += s.blockEntries) {
    const size_t count = std::min<size_t>(s.blockEntries, entries.size() - first);
    auto block = std::make_unique<AlignedBlock>(ZK5_DIR_BLOCK_ENTRIES + count * ZK5_DIR_ENTRY_SIZE);
    zk5env::put16(block->data(), ZK5_DIR_BLOCK_COUNT, static_cast<uint16_t>(count));
    for (size_t i = 0; i < count; ++i) {
      uint8_t* at = block->data() + ZK5_DIR_BLOCK_ENTRIES + i * ZK5_DIR_ENTRY_SIZE;
      const Entry& e = entries[first + i];
      std::memcpy(at + ZK5_DIR_ENTRY_NAME, e.name, ZK5_DIR_NAME_WIDTH);
      std::memcpy(at + ZK5_DIR_ENTRY_KEY, e.key, ZK5_DIR_NAME_WIDTH);
      zk5env::put16(at, ZK5_DIR_ENTRY_CARD, e.word16);
      zk5env::put16(at, ZK5_DIR_ENTRY_STATE, e.word18);
    }
    chain.push_back(block.get());
    s.blocks.push_back(std::move(block));
  }
  for (size_t i = 0; i + 1 < chain.size(); ++i) {
    zk5env::put32(chain[i]->data(), ZK5_DIR_BLOCK_NEXT, ZK5_farFromPointer(chain[i + 1]->data()));
  }
  return chain.empty() ? 0 : ZK5_farFromPointer(chain.front()->data());
}

void build(DirectoryState& s, const std::vector<zk5env::DirectoryLine>& lines) {
  unsigned char* segment = ownSegment(s);
  s.blocks.clear();
  s.header.reset();
  zk5env::put32(segment, ZK5_DSEG_DIRECTORY, 0);
  s.built = true;
  if (lines.empty()) return;
  std::vector<Entry> chainA;
  std::vector<Entry> chainB;
  for (const zk5env::DirectoryLine& line : lines) {
    Entry a{};
    padded(a.name, line.name);
    padded(a.key, line.node);
    a.word16 = line.card;
    a.word18 = line.state;
    chainA.push_back(a);
    Entry b{};
    padded(b.name, line.name);
    padded(b.key, line.name);
    chainB.push_back(b);
  }
  s.header = std::make_unique<AlignedBlock>(ZK5_DIR_HEADER_SIZE);
  zk5env::put32(s.header->data(), ZK5_DIR_HEADER_CHAIN_A, buildChain(s, std::move(chainA)));
  zk5env::put32(s.header->data(), ZK5_DIR_HEADER_CHAIN_B, buildChain(s, std::move(chainB)));
  zk5env::put32(segment, ZK5_DSEG_DIRECTORY, ZK5_farFromPointer(s.header->data()));
}

uint16_t readerCount(DirectoryState& s) {
  return s.header ? zk5env::get16(s.header->data(), ZK5_DIR_HEADER_READERS) : 0;
}

}  // namespace

namespace zk5env {

std::vector<DirectoryLine> directoryLines(ZK5_EnvStore& store, const std::string& node) {
  ZK5_EnvStatement select =
      store.prepare("SELECT name, target, card, state FROM zk5_directory WHERE node = ?1 ORDER BY name");
  select.bind(1, node);
  std::vector<DirectoryLine> lines;
  while (select.step()) {
    lines.push_back({select.columnText(0), select.columnText(1), static_cast<uint16_t>(select.columnInt(2)),
                     static_cast<uint16_t>(select.columnInt(3))});
  }
  return lines;
}

void writeDirectoryLines(ZK5_EnvStore& store, const std::string& node, const std::vector<DirectoryLine>& lines) {
  ZK5_EnvStatement insert =
      store.prepare("INSERT INTO zk5_directory (node, name, target, card, state) VALUES (?1, ?2, ?3, ?4, ?5)");
  for (const DirectoryLine& line : lines) {
    insert.reset();
    insert.bind(1, node).bind(2, line.name).bind(3, line.node).bind(4, int64_t{line.card});
    insert.bind(5, int64_t{line.state}).run();
  }
}

void forgetDirectory() {
  DirectoryState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  // Blocks a reader still walks stay until no reader is attached.
  if (readerCount(s) == 0) {
    s.built = false;
  }
}

}  // namespace zk5env

uint16_t ZK5_GETDSEG(ZK5_FAR* base) {
  static constexpr const char* kService = "ZK5_GETDSEG";
  if (auto fault = zk5env::takeFault(kService)) {
    zk5env::journal(kService, "fault", fault->rc);
    return fault->rc;
  }
  if (base == nullptr) {
    zk5env::journal(kService, "no pointer", ZK5_ENV_RC_BAD_BLOCK);
    return ZK5_ENV_RC_BAD_BLOCK;
  }
  DirectoryState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  uint16_t rc = ZK5_ENV_OK;
  if (s.served == nullptr && !s.built && readerCount(s) == 0) {
    uint16_t osrc = 0;
    try {
      ZK5_EnvStore* store = zk5env::openedStore(&osrc);
      if (store == nullptr) {
        rc = ZK5_ENV_RC_STORE;
      } else {
        build(s, zk5env::directoryLines(*store, zk5env::localNode(*store)));
      }
    } catch (const ZK5_EnvStoreError&) {
      rc = ZK5_ENV_RC_STORE;
    }
  }
  if (rc == ZK5_ENV_OK) *base = ZK5_farFromPointer(currentSegment(s));
  zk5env::journal(kService, s.served != nullptr ? "served" : "own", rc);
  return rc;
}

namespace {

// The semaphore word of the segment in use: 0 free, 1 held.
uint16_t semaphore(const char* service, void* word, bool request) {
  if (auto fault = zk5env::takeFault(service)) {
    zk5env::journal(service, "fault", fault->rc);
    return fault->rc;
  }
  DirectoryState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  unsigned char* expected = currentSegment(s) + ZK5_DSEG_SEMAPHORE;
  uint16_t rc = ZK5_ENV_OK;
  if (word != expected) {
    rc = ZK5_ENV_RC_BAD_BLOCK;
  } else {
    auto* held = static_cast<unsigned char*>(word);
    const bool isHeld = zk5env::get32(held, 0) != 0;
    // One thread: a request while the semaphore is held would wait for ever.
    if (isHeld == request) {
      rc = ZK5_ENV_RC_WRONG_STATE;
    } else {
      zk5env::put32(held, 0, request ? 1 : 0);
    }
  }
  zk5env::journal(service, request ? "request" : "release", rc);
  return rc;
}

}  // namespace

uint16_t ZK5_REQ_SEM(void* semaphoreWord, int32_t wait) {
  (void)wait;
  return semaphore("ZK5_REQ_SEM", semaphoreWord, true);
}

uint16_t ZK5_REL_SEM(void* semaphoreWord) { return semaphore("ZK5_REL_SEM", semaphoreWord, false); }

void ZK5_envSetDirectoryBlockSize(uint16_t entries) {
  DirectoryState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.blockEntries = entries == 0 ? kDefaultBlockEntries : std::min(entries, kMostBlockEntries);
  if (readerCount(s) == 0) s.built = false;
}

void ZK5_envServeDirectorySegment(void* segment) {
  DirectoryState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.served = static_cast<unsigned char*>(segment);
}

namespace zk5env {

void resetDirectory() {
  DirectoryState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.served = nullptr;
  s.blockEntries = kDefaultBlockEntries;
  if (readerCount(s) == 0) s.built = false;
  if (s.segment) zk5env::put32(s.segment->data(), ZK5_DSEG_SEMAPHORE, 0);
}

}  // namespace zk5env
