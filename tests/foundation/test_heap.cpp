#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "ZK5SHHEP.hpp"
#include "ZK5SHOBJ.hpp"
#include "ZK5SHSTR.hpp"

namespace {

// The slabs switched on for one test (a sanitizer build has them off), and back after it.
class Heap : public ::testing::Test {
 protected:
  void SetUp() override {
    wasOn_ = zk5heap::usesSlabs();
    zk5heap::setUsesSlabs(true);
  }
  void TearDown() override { zk5heap::setUsesSlabs(wasOn_); }

 private:
  bool wasOn_ = false;
};

struct Block {
  unsigned char* at;
  std::size_t size;
  unsigned char mark;
};

void fill(const Block& block) { std::memset(block.at, block.mark, block.size); }
bool intact(const Block& block) {
  return std::all_of(block.at, block.at + block.size, [&](unsigned char c) { return c == block.mark; });
}

TEST_F(Heap, BlocksOfEverySizeAreAlignedAndHoldTheirBytes) {
  // Each side of the small-block limit and of the 16-byte steps, and blocks larger than a slab.
  const std::size_t sizes[] = {0, 1, 15, 16, 17, 31, 32, 100, 255, 256, 257, 4096, zk5heap::kSlabBytes + 1};
  std::vector<Block> blocks;
  unsigned char mark = 1;
  for (int round = 0; round < 40; ++round)
    for (std::size_t size : sizes) {
      auto* at = static_cast<unsigned char*>(zk5heap::take(size));
      ASSERT_NE(at, nullptr) << size;
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(at) % 16, 0u) << size;
      blocks.push_back({at, std::max<std::size_t>(size, 1), mark++});
      fill(blocks.back());
    }
  for (const Block& block : blocks) EXPECT_TRUE(intact(block)) << "a block overlaps another: " << block.size;
  for (const Block& block : blocks) zk5heap::give(block.at);
  zk5heap::give(nullptr);
}

TEST_F(Heap, AGivenBlockIsTakenAgainAndSlabsAreUsedAgain) {
  void* first = zk5heap::take(40);
  zk5heap::give(first);
  EXPECT_EQ(zk5heap::take(48), first) << "the same 16-byte step takes the block back";
  zk5heap::give(first);
  void* other = zk5heap::take(33);
  EXPECT_EQ(other, first) << "33 bytes are in the step of 48";
  void* larger = zk5heap::take(49);
  EXPECT_NE(larger, first);
  zk5heap::give(other);
  zk5heap::give(larger);

  // Thousands of blocks in mixed order: every block keeps its bytes, and a second round of the same
  // blocks makes no new slab and leaves as much idle as the first.
  std::mt19937 random(7);
  std::vector<Block> blocks;
  std::size_t slabsAfterFirst = 0;
  std::size_t idleAfterFirst = 0;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 20000; ++i) {
      const std::size_t size = 1 + random() % zk5heap::kLargestSmallBlock;
      blocks.push_back({static_cast<unsigned char*>(zk5heap::take(size)), size, static_cast<unsigned char>(i)});
      ASSERT_NE(blocks.back().at, nullptr);
      fill(blocks.back());
      if (i % 3 == 0) {
        // Some go back at once, out of order.
        const std::size_t at = random() % blocks.size();
        ASSERT_TRUE(intact(blocks[at]));
        zk5heap::give(blocks[at].at);
        blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(at));
      }
    }
    std::shuffle(blocks.begin(), blocks.end(), random);
    for (const Block& block : blocks) {
      ASSERT_TRUE(intact(block)) << "round " << round;
      zk5heap::give(block.at);
    }
    blocks.clear();
    random.seed(7);
    if (round == 0) {
      slabsAfterFirst = zk5heap::figures().slabs;
      idleAfterFirst = zk5heap::figures().idleBytes;
    }
  }
  EXPECT_EQ(zk5heap::figures().slabs, slabsAfterFirst);
  EXPECT_EQ(zk5heap::figures().idleBytes, idleAfterFirst);
}

// Blocks given back in any order are taken again from the lowest place up, so that blocks made one
// after the other lie one after the other.
TEST_F(Heap, BlocksGivenBackInAnyOrderAreTakenAgainInTheOrderOfTheirPlaces) {
  std::vector<void*> blocks;
  for (int i = 0; i < 3000; ++i) blocks.push_back(zk5heap::take(80));  // more than one slab
  const std::size_t slabs = zk5heap::figures().slabs;
  std::shuffle(blocks.begin(), blocks.end(), std::mt19937(3));
  for (void* block : blocks) zk5heap::give(block);
  std::vector<void*> again;
  for (int i = 0; i < 3000; ++i) again.push_back(zk5heap::take(80));
  // Slab by slab, each from its lowest free place up: inside one slab the places only rise.
  const auto slabOf = [](void* block) { return reinterpret_cast<std::uintptr_t>(block) / zk5heap::kSlabBytes; };
  size_t falls = 0;
  for (size_t i = 1; i < again.size(); ++i)
    falls += slabOf(again[i]) == slabOf(again[i - 1]) && again[i] < again[i - 1] ? 1 : 0;
  EXPECT_EQ(falls, 0u) << "blocks scattered within their slabs";
  EXPECT_EQ(zk5heap::figures().slabs, slabs) << "the blocks given back served, no new slab";
  for (void* block : again) zk5heap::give(block);
}

TEST_F(Heap, IdleBytesFollowWhatBlocksHold) {
  const zk5heap::Figures before = zk5heap::figures();
  std::vector<void*> blocks;
  for (int i = 0; i < 5000; ++i) blocks.push_back(zk5heap::take(64));
  const zk5heap::Figures during = zk5heap::figures();
  // The held bytes are what the slabs made beyond the idle ones.
  const std::size_t made = (during.slabs - before.slabs) * zk5heap::kSlabBytes;
  EXPECT_EQ(before.idleBytes + made - during.idleBytes, 5000u * 64u);
  for (void* block : blocks) zk5heap::give(block);
  EXPECT_EQ(zk5heap::figures().idleBytes, before.idleBytes + made);
}

TEST_F(Heap, BlocksTakenWithTheSlabsOffOrOnGoBackEitherWay) {
  zk5heap::setUsesSlabs(false);
  void* general = zk5heap::take(24);
  zk5heap::setUsesSlabs(true);
  void* slab = zk5heap::take(24);
  zk5heap::give(general);  // a block of the general heap, given while the slabs are on
  zk5heap::setUsesSlabs(false);
  zk5heap::give(slab);  // a slab's block, given while they are off: it goes back on its list
  zk5heap::setUsesSlabs(true);
  EXPECT_EQ(zk5heap::take(24), slab);
  zk5heap::give(slab);
}

TEST_F(Heap, AnotherThreadTakesAndGivesBlocksOfTheGeneralHeap) {
  (void)zk5heap::take(1);  // this thread owns the slabs from here on (if no thread did before)
  zk5heap::give(zk5heap::take(1));
  const std::size_t slabs = zk5heap::figures().slabs;
  std::thread other([] {
    std::vector<void*> blocks;
    for (int i = 0; i < 10000; ++i) blocks.push_back(zk5heap::take(32));
    for (void* block : blocks) zk5heap::give(block);
  });
  other.join();
  EXPECT_EQ(zk5heap::figures().slabs, slabs);
}

// The shell's own allocation: strings and objects live in the slabs, and the injected failure of
// the root class still comes first.
TEST_F(Heap, TheShellsAllocationUsesItAndKeepsItsInjectedFailure) {
  zk5heap::give(zk5heap::take(32));  // a free block of 32 bytes is waiting
  const std::size_t idle = zk5heap::figures().idleBytes;
  {
    const ZK5_String text("a name of 20 letters");
    EXPECT_EQ(idle - zk5heap::figures().idleBytes, 32u) << "21 bytes with the end: one 32-byte block";
    EXPECT_STREQ(static_cast<const char*>(text), "a name of 20 letters");
  }
  EXPECT_EQ(zk5heap::figures().idleBytes, idle);
  ZK5_injectAllocationFailure(1);
  EXPECT_EQ(ZK5_allocate(16), nullptr);
  void* block = ZK5_allocate(16);
  EXPECT_NE(block, nullptr);
  ZK5_release(block);
}

}  // namespace
