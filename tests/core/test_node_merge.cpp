// The merge of list parts into the node entity's trees: what is updated, created and taken out,
// in which part, what the observers hear, and how names get their node part.
#include <gtest/gtest.h>

#include "test_list_support.hpp"

namespace {

using namespace listtest;
using Blocks = std::vector<std::vector<unsigned char>>;

// Drives the node's merge with hand-made control blocks. The position goes in with every part and
// comes back telling where the merge stopped, so the parts of one list depend on their order.
// SetUp empties both observers' logs, so a test sees just the notices of its own merges.
class Merge : public ListTest {
 protected:
  ~Merge() noexcept override = default;  // members may raise as they end
  // A, B and C as groups, G as an alias name between them, all from one complete list.
  void SetUp() override {
    ListTest::SetUp();
    merge({group("A"), group("B"), alias("BB"), group("C")}, Types{9, 13}, true);
    ASSERT_EQ(names(), (std::vector<std::string>{"A.ZK5NODE", "B.ZK5NODE", "BB.ZK5NODE", "C.ZK5NODE"}));
    a = resource("A.ZK5NODE");
    b = resource("B.ZK5NODE");
    bb = resource("BB.ZK5NODE");
    watcher.heard.clear();
    requester.heard.clear();
  }

  static std::vector<unsigned char> group(const char* base, uint16_t value = 0) {
    return block(13, std::string(base) + ".TESTNODE", 0, value);
  }
  static std::vector<unsigned char> alias(const char* base) { return block(9, std::string(base) + ".TESTNODE"); }

  // One part's blocks, merged as a part that is not the last, or as the last.
  void merge(const Blocks& blocks, Types types, bool last) {
    ZK5_RecordViewList views;
    viewsOf(blocks, views);
    const uint32_t mask = ZK5_NodeEntity::typeMaskOf(types);
    if (last) {
      node->listComplete(ZK5_RequesterLink::to(&requester), position, mask, views);
      // The next list begins at the front of the tree, so the old position must not reach it.
      position = ZK5_MergePosition();
    } else {
      node->buildResourceList(0, position, mask, views);
    }
  }
  // The mask holds type 13 alone, so an alias name missing from the blocks does not count as gone:
  // BB outlasts the lists sent this way.
  void part(const Blocks& blocks, bool last = false) { merge(blocks, Types{13}, last); }

  ZK5_MergePosition position;
  Watcher requester;
  ZK5_Resource* a = nullptr;
  ZK5_Resource* b = nullptr;
  ZK5_Resource* bb = nullptr;
};

TEST_F(Merge, OnePartUpdatesWhatItHoldsCreatesWhatIsNewAndTakesOutTheRest) {
  part({group("B", 4), group("D")}, true);
  EXPECT_EQ(names(), (std::vector<std::string>{"B.ZK5NODE", "BB.ZK5NODE", "D.ZK5NODE"}));
  EXPECT_EQ(resource("B.ZK5NODE"), b);
  EXPECT_EQ(dynamic_cast<ZK5_QELResource*>(b)->diskValue1(), 4);
  EXPECT_EQ(watcher.heard,
            (std::vector<std::string>{"gone: A.ZK5NODE C.ZK5NODE", "present: B.ZK5NODE D.ZK5NODE [13]"}));
  EXPECT_EQ(requester.heard, (std::vector<std::string>{"refreshed"}));
  EXPECT_EQ(ZK5_queuedJobCount(), 2u);  // one for each complete list
  // The alias name is of a type the list was not for: untouched and unreported.
  EXPECT_EQ(resource("BB.ZK5NODE"), bb);
  EXPECT_EQ(namesIn(node->aliasNameTree()), (std::vector<std::string>{"BB.ZK5NODE"}));
}

TEST_F(Merge, TheSameBlocksInTwoPartsContinueWhereTheFirstStopped) {
  part({group("B")});
  EXPECT_TRUE(position.named);
  EXPECT_EQ(std::string(position.name.text()), "B.ZK5NODE        ");
  // A sorts before B, so it is already known to be gone. C sorts behind B and may still come in a
  // later part; it goes when D passes it.
  EXPECT_EQ(watcher.heard, (std::vector<std::string>{"gone: A.ZK5NODE", "present: B.ZK5NODE [13]"}));
  EXPECT_TRUE(requester.heard.empty());
  part({group("D")}, true);
  EXPECT_EQ(names(), (std::vector<std::string>{"B.ZK5NODE", "BB.ZK5NODE", "D.ZK5NODE"}));
  EXPECT_EQ(watcher.heard, (std::vector<std::string>{"gone: A.ZK5NODE", "present: B.ZK5NODE [13]", "gone: C.ZK5NODE",
                                                     "present: D.ZK5NODE [13]"}));
}

TEST_F(Merge, AnEmptyPartBeforeTheLastKeepsThePosition) {
  part({group("B")});
  // Were the position lost here, the next part would start at the front again and take out B,
  // which its blocks do not name.
  part({});
  part({group("D")}, true);
  EXPECT_EQ(names(), (std::vector<std::string>{"B.ZK5NODE", "BB.ZK5NODE", "D.ZK5NODE"}));
  EXPECT_EQ(resource("B.ZK5NODE"), b) << "not taken out and made anew";
}

TEST_F(Merge, AResourceDeletedBetweenTwoPartsIsNotNeededToGoOn) {
  ZK5_RequestInterface rqi(node.get(), 0, 0);
  KindDisk<13> stored;
  std::memcpy(stored.nameField(), "B.TESTNODE       ", 17);
  ASSERT_EQ(rqi.sendNibRequest(ZK5_ADD_CD, ZK5_DISK, stored).errorCount(), 0u);
  part({group("B")});
  ASSERT_EQ(node->deleteResource(b).errorCount(), 0u);
  b = nullptr;
  // The position holds the name B and no object, so the merge goes on behind B although the tree
  // no longer has it: C goes, D comes.
  part({group("D")}, true);
  EXPECT_EQ(names(), (std::vector<std::string>{"BB.ZK5NODE", "D.ZK5NODE"}));
}

TEST_F(Merge, ResourcesOfOtherTypesBetweenTheBlocksAreSteppedOver) {
  // AA sorts behind A because the dot comes before the letters: A is dropped on the way to AA, and
  // BB on the way from B to C.
  merge({alias("AA"), group("B"), group("C")}, Types{9, 13}, true);
  EXPECT_EQ(names(), (std::vector<std::string>{"AA.ZK5NODE", "B.ZK5NODE", "C.ZK5NODE"}));
  EXPECT_EQ(watcher.heard,
            (std::vector<std::string>{"gone: A.ZK5NODE BB.ZK5NODE", "present: AA.ZK5NODE B.ZK5NODE C.ZK5NODE [9,13]"}));
  EXPECT_EQ(namesIn(node->aliasNameTree()), (std::vector<std::string>{"AA.ZK5NODE"}));
}

TEST_F(Merge, TheNodeOwnNamesGetTheAliasOfTheirProcessorType) {
  struct Case {
    const char* block;
    uint16_t processorType;
    const char* named;
  };
  // TESTNODE is replaced by the text for the processor type: 0 gives ZK5NODE, 1 CARDNODE, 2
  // SECNODE. Type 7 has no alias, OTHER is not this node's text and X5 has no node part, so these
  // three come through unchanged.
  const Case cases[] = {
      {"X0.TESTNODE", 0, "X0.ZK5NODE"},  {"X1.TESTNODE", 1, "X1.CARDNODE"}, {"X2.TESTNODE", 2, "X2.SECNODE"},
      {"X3.TESTNODE", 7, "X3.TESTNODE"}, {"X4.OTHER", 1, "X4.OTHER"},       {"X5", 1, "X5"},
  };
  Blocks blocks = {group("A"), group("B"), group("C")};
  std::vector<std::string> expected = {"A.ZK5NODE", "B.ZK5NODE", "BB.ZK5NODE", "C.ZK5NODE"};
  for (const Case& c : cases) {
    blocks.push_back(block(13, c.block, c.processorType));
    expected.push_back(c.named);
  }
  part(blocks, true);
  EXPECT_EQ(names(), expected);
  EXPECT_EQ(resource("X1.CARDNODE")->processorType(), 1);
  EXPECT_TRUE(coretest::pendingEvents().empty());
}

TEST_F(Merge, TypeMasksAndTypeListsConvertBothWays) {
  Types types{3, 5};
  // Type n is bit n - 1: type 3 gives 0x04 and type 5 gives 0x10, together 0x14.
  EXPECT_EQ(ZK5_NodeEntity::typeMaskOf(types), 0x14u);
  ZK5_ResourceTypeList back;
  ZK5_NodeEntity::typeListOf(0x14 | (1u << 7), back);  // type 8 has no type object
  EXPECT_EQ(codesOf(&back), "3,5");
}

}  // namespace
