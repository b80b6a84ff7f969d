// A resource directory of a test's making, served by the environment in place of its own: a
// segment, a header and blocks of entries (empty blocks included), each in memory that stays inside
// one 64 KiB segment, as the directory's blocks do.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ZK5ENVPOST.h"
#include "ZK5SHDIR.hpp"
#include "ZK5SHFLD.hpp"

namespace dirtest {

struct TestEntry {
  std::string name;
  std::string key;
  uint16_t card = 0;
  uint16_t state = 0;
};
using TestBlock = std::vector<TestEntry>;

class TestDirectory {
 public:
  using L = ZK5_DirectoryLayout;

  // No header at all when `present` is false.
  TestDirectory(const std::vector<TestBlock>& chainA, const std::vector<TestBlock>& chainB, bool present = true) {
    segment_ = allocate(L::kDirectory + 4);
    if (!present) return;
    header_ = allocate(10);
    ZK5_setFar(header_, L::kChainA, chain(chainA));
    ZK5_setFar(header_, L::kChainB, chain(chainB));
    ZK5_setPointer(segment_, L::kDirectory, header_);
  }
  ~TestDirectory() {
    ZK5_envServeDirectorySegment(nullptr);
    for (void* block : blocks_) std::free(block);
  }
  TestDirectory(const TestDirectory&) = delete;
  TestDirectory& operator=(const TestDirectory&) = delete;

  void serve() { ZK5_envServeDirectorySegment(segment_); }
  uint16_t readers() const { return header_ != nullptr ? ZK5_getU16(header_, L::kReaders) : 0; }
  uint32_t semaphore() const { return ZK5_getU32(segment_, L::kSemaphore); }

  // A chain-A entry's name and key as a chain-B entry of its own.
  static std::vector<TestBlock> chainBOf(const std::vector<TestBlock>& chainA) {
    std::vector<TestBlock> chainB;
    for (const TestBlock& block : chainA) {
      TestBlock b;
      for (const TestEntry& e : block) b.push_back({e.name, e.name, e.card, 0});
      chainB.push_back(b);
    }
    return chainB;
  }

 private:
  unsigned char* allocate(size_t size) {
    size_t alignment = 16;
    while (alignment < size) alignment *= 2;
    auto* block = static_cast<unsigned char*>(std::aligned_alloc(alignment, alignment));
    std::memset(block, 0, alignment);
    blocks_.push_back(block);
    return block;
  }

  static void field(unsigned char* at, const std::string& text) {
    std::memset(at, ' ', L::kNameWidth);
    std::memcpy(at, text.data(), std::min<size_t>(text.size(), L::kNameWidth));
  }

  ZK5_FAR chain(const std::vector<TestBlock>& blocks) {
    ZK5_FAR next = 0;
    for (auto block = blocks.rbegin(); block != blocks.rend(); ++block) {
      unsigned char* at = allocate(L::kEntries + block->size() * L::kEntrySize);
      ZK5_setU16(at, L::kCount, static_cast<uint16_t>(block->size()));
      ZK5_setFar(at, L::kNext, next);
      for (size_t i = 0; i < block->size(); ++i) {
        unsigned char* entry = at + L::kEntries + i * L::kEntrySize;
        field(entry + L::kName, (*block)[i].name);
        field(entry + L::kKey, (*block)[i].key);
        ZK5_setU16(entry, L::kValue, (*block)[i].card);
        ZK5_setU16(entry, L::kState, (*block)[i].state);
      }
      next = ZK5_farFromPointer(at);
    }
    return next;
  }

  unsigned char* segment_ = nullptr;
  unsigned char* header_ = nullptr;
  std::vector<void*> blocks_;
};

inline std::string nameOf(const unsigned char* entry) {
  return std::string(reinterpret_cast<const char*>(entry), ZK5_DirectoryLayout::kNameWidth);
}

}  // namespace dirtest
