// Resource directory lookup over directories of the tests' making: finding and following in both
// chains across full, empty and last blocks, no directory at all, the reader count and the
// semaphore around every call, and the walk of the request interface.
#include <gtest/gtest.h>

#include <functional>

#include "ZK5CLS02.h"
#include "ZK5ENVPOST.h"
#include "ZK5SHDIR.hpp"
#include "ZK5SHRQI.hpp"
#include "core_test_support.hpp"
#include "directory_test_support.hpp"

namespace {

using dirtest::nameOf;
using dirtest::TestBlock;
using dirtest::TestDirectory;

// Chain A: two blocks, an empty one, a last block of two.
const std::vector<TestBlock> kChainA = {
    {{"AAA", "NODE1", 1, 11}, {"CCC", "NODE2", 2, 12}},
    {},
    {{"EEE", "NODE3", 3, 13}},
    {{"GGG", "NODE4", 4, 14}, {"HHHHHHHH", "NODE5", 5, 15}},
};

class DirectoryLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    coretest::clearEvents();
    ZK5_envReset();
    ZK5_envClearJournal();
  }
  void TearDown() override {
    coretest::clearEvents();
    ZK5_envReset();
  }

  // Every semaphore request was followed by its release, and the semaphore is free.
  static void expectSemaphoreInPairs() {
    int held = 0;
    int pairs = 0;
    for (const ZK5_EnvCall& call : ZK5_envJournal()) {
      if (call.service == "ZK5_REQ_SEM") {
        EXPECT_EQ(held, 0) << "requested while held";
        EXPECT_EQ(call.rc, 0);
        ++held;
      } else if (call.service == "ZK5_REL_SEM") {
        EXPECT_EQ(held, 1) << "released while free";
        EXPECT_EQ(call.rc, 0);
        --held;
        ++pairs;
      }
    }
    EXPECT_EQ(held, 0);
    EXPECT_GT(pairs, 0);
  }
};

TEST_F(DirectoryLookup, FindingAndFollowingAcrossFullEmptyAndLastBlocks) {
  TestDirectory directory(kChainA, TestDirectory::chainBOf(kChainA));
  directory.serve();
  using Lookup = std::function<uint16_t(unsigned char*)>;
  struct Case {
    const char* what;
    Lookup lookup;
    uint16_t rc;
    const char* found;  // the name of the entry copied; null: the output is untouched
  } cases[] = {
      {"find in the first block", [](unsigned char* out) { return dirFindByName("CCC", out); }, 0, "CCC     "},
      {"find after an empty block", [](unsigned char* out) { return dirFindByName("EEE", out); }, 0, "EEE     "},
      {"a 9th character is ignored", [](unsigned char* out) { return dirFindByName("HHHHHHHHX", out); }, 0,
       "HHHHHHHH"},
      {"between two entries of a block", [](unsigned char* out) { return dirFindByName("BBB", out); }, 5510, nullptr},
      {"after every block", [](unsigned char* out) { return dirFindByName("ZZZ", out); }, 5510, nullptr},
      {"the first entry", [](unsigned char* out) { return dirNextByName(nullptr, out); }, 0, "AAA     "},
      {"within a block", [](unsigned char* out) { return dirNextByName("AAA", out); }, 0, "CCC     "},
      {"the last of a block before an empty one", [](unsigned char* out) { return dirNextByName("CCC", out); }, 0,
       "EEE     "},
      {"the last of a middle block", [](unsigned char* out) { return dirNextByName("EEE", out); }, 0, "GGG     "},
      {"the last of the last block", [](unsigned char* out) { return dirNextByName("HHHHHHHH", out); }, 5509,
       nullptr},
      {"following a name not there", [](unsigned char* out) { return dirNextByName("DDD", out); }, 5510, nullptr},
      {"chain B: the first entry", [](unsigned char* out) { return dirNextByNameAndKey(nullptr, out); }, 0,
       "AAA     "},
      {"chain B: the last of a middle block",
       [](unsigned char* out) {
         unsigned char eee[40] = {};
         std::memcpy(eee, "EEE     EEE     ", 16);
         return dirNextByNameAndKey(eee, out);
       },
       0, "GGG     "},
      {"chain B: a key that differs",
       [](unsigned char* out) {
         unsigned char other[40] = {};
         std::memcpy(other, "EEE     XXX     ", 16);
         return dirNextByNameAndKey(other, out);
       },
       5510, nullptr},
  };
  for (const Case& c : cases) {
    ZK5_envClearJournal();
    unsigned char out[40];
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(c.lookup(out), c.rc) << c.what;
    if (c.found != nullptr) {
      EXPECT_EQ(nameOf(out), c.found) << c.what;
    } else {
      EXPECT_EQ(out[0], 0xEE) << c.what << ": output untouched";
    }
    EXPECT_EQ(directory.readers(), 0) << c.what;
    expectSemaphoreInPairs();
  }

  // The value bytes of a chain-B entry: its card word.
  unsigned char value[8] = {};
  EXPECT_EQ(dirFindByNameAndKey("GGG", "GGG", value), 0);
  EXPECT_EQ(ZK5_getU16(value, 0), 4);
  EXPECT_EQ(dirFindByNameAndKey("GGG", "HHH", value), 5510);
  unsigned char entry[40] = {};
  ASSERT_EQ(dirFindByName("GGG", entry), 0);
  EXPECT_EQ(ZK5_getU16(entry, ZK5_DirectoryLayout::kState), 14);
}

TEST_F(DirectoryLookup, EmptyBlocksOnlyAndNoDirectoryAtAll) {
  TestDirectory empty({{}, {}}, {{}, {}, {}});
  empty.serve();
  unsigned char out[40] = {};
  EXPECT_EQ(dirNextByName(nullptr, out), 5509);
  EXPECT_EQ(dirNextByNameAndKey(nullptr, out), 5509);
  EXPECT_EQ(dirFindByName("AAA", out), 5510);
  EXPECT_EQ(empty.readers(), 0);

  TestDirectory none({}, {}, false);
  none.serve();
  ZK5_envClearJournal();
  unsigned char value[8] = {};
  EXPECT_EQ(dirFindByName("AAA", out), 5511);
  EXPECT_EQ(dirNextByName(nullptr, out), 5511);
  EXPECT_EQ(dirFindByNameAndKey("AAA", "AAA", value), 5511);
  EXPECT_EQ(dirNextByNameAndKey(nullptr, out), 5511);
  expectSemaphoreInPairs();

  // A refusal of the segment is answered unchanged, and nothing is held.
  ZK5_envInjectFault("ZK5_GETDSEG", 1005, 0, 1);
  EXPECT_EQ(dirFindByName("AAA", out), 1005);
  EXPECT_EQ(none.semaphore(), 0u);
}

TEST_F(DirectoryLookup, AReaderIsCountedWhileAttachedAndTheSemaphoreGuardsTheCount) {
  TestDirectory directory(kChainA, TestDirectory::chainBOf(kChainA));
  directory.serve();
  ZK5_FAR header = 0;
  ASSERT_EQ(dirAttach(&header), 0);
  EXPECT_NE(header, 0u);
  EXPECT_EQ(directory.readers(), 1);
  EXPECT_EQ(directory.semaphore(), 0u) << "the search runs without it";
  // A lookup meanwhile counts itself on top, and takes itself off again.
  unsigned char out[40] = {};
  EXPECT_EQ(dirFindByName("AAA", out), 0);
  EXPECT_EQ(directory.readers(), 1);
  ASSERT_EQ(dirDetach(header), 0);
  EXPECT_EQ(directory.readers(), 0);

  // A semaphore held elsewhere is not taken twice: the attach fails and counts nobody.
  ZK5_FAR base = 0;
  ASSERT_EQ(ZK5_GETDSEG(&base), 0);
  auto* segment = static_cast<unsigned char*>(ZK5_pointerFromFar(base));
  ASSERT_EQ(ZK5_REQ_SEM(segment + ZK5_DirectoryLayout::kSemaphore, -1), 0);
  EXPECT_EQ(dirFindByName("AAA", out), ZK5_ENV_RC_WRONG_STATE);
  EXPECT_EQ(directory.readers(), 0);
  ASSERT_EQ(ZK5_REL_SEM(segment + ZK5_DirectoryLayout::kSemaphore), 0);
}

TEST_F(DirectoryLookup, AWalkStepRecordsWhatFailsAndStillMovesOn) {
  // Chain B holds an entry whose key names no chain-A entry.
  const std::vector<TestBlock> chainA = {{{"AAA", "NODE1", 1, 11}, {"CCC", "NODE3", 3, 13}}};
  const std::vector<TestBlock> chainB = {{{"AAA", "AAA"}}, {{"BBB", "BBB"}, {"CCC", "CCC"}}};
  TestDirectory directory(chainA, chainB);
  directory.serve();
  ZK5_RequestInterface rqi(nullptr, 0, 0);
  ZK5_DirectoryCursor cursor;
  EXPECT_EQ(cursor.recordKind(), 42);

  struct Step {
    const char* current;
    std::vector<uint16_t> events;
    const char* node;  // the chain-A entry's key
    uint16_t card;
    uint16_t state;
  } steps[] = {
      {"AAA     ", {}, "NODE1", 1, 11},
      {"BBB     ", {5510}, "NODE1", 1, 11},  // moved on; the chain-A entry is the previous one
      {"CCC     ", {}, "NODE3", 3, 13},
      {"CCC     ", {5509}, "NODE3", 3, 13},  // the end: the cursor stays
  };
  bool first = true;
  for (const Step& step : steps) {
    coretest::clearEvents();
    (void)(first ? rqi.directoryFirst(cursor) : rqi.directoryNext(cursor));
    first = false;
    EXPECT_EQ(nameOf(cursor.currentEntry()), step.current);
    EXPECT_EQ(nameOf(cursor.previousEntry()), step.current);
    EXPECT_EQ(coretest::pendingCodes(), step.events) << step.current;
    for (const coretest::PendingEvent& event : coretest::pendingEvents()) EXPECT_EQ(event.file, "ZK5SHRQI");
    EXPECT_STREQ(static_cast<const char*>(cursor.resourceText()), step.node);
    EXPECT_EQ(cursor.resourceValue(), step.card);
    EXPECT_EQ(cursor.resourceState(), step.state);
    EXPECT_EQ(directory.readers(), 0);
  }
}

}  // namespace
