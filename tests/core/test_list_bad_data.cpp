// Reply parts that do not hold what they claim: each is reported with an event, what can be read
// is merged, nothing that could not be read counts as gone, and the shell keeps running.
#include <gtest/gtest.h>

#include "test_list_support.hpp"

namespace {

using namespace listtest;
using Blocks = std::vector<std::vector<unsigned char>>;

class BadParts : public ListTest {
 protected:
  ~BadParts() noexcept override = default;  // members may raise as they end
  // A node of four groups, A to D, loaded from a list.
  void SetUp() override {
    ListTest::SetUp();
    ZK5_envListHoldParts(true);
    ZK5_ListRequest* request = newRequest();
    deliver(request, part(request, 1, false, {group("A"), group("B"), group("C"), group("D")}));
    ASSERT_EQ(names(), (std::vector<std::string>{"A.ZK5NODE", "B.ZK5NODE", "C.ZK5NODE", "D.ZK5NODE"}));
    watcher.heard.clear();
    requester.heard.clear();
  }

  static std::vector<unsigned char> group(const char* base, uint16_t value = 0) {
    return block(13, std::string(base) + ".TESTNODE", 0, value);
  }

  // A request of the node's own for the groups; the environment's own reply is held and dropped.
  ZK5_ListRequest* newRequest() {
    auto* request = new ZK5_ListRequest(node.get(), 0, 0);
    (void)request->getList(ZK5_RequesterLink::to(&requester), types);
    (void)ZK5_envListTakeHeldParts();
    return request;
  }

  // Hands the part to the request as the receive loop does, `length` bytes of it delivered.
  static void deliver(ZK5_ListRequest* request, const std::vector<unsigned char>& bytes, uint32_t length = 0) {
    auto* buffer = static_cast<unsigned char*>(ZK5_allocate(ZK5_Receiver::kBufferSize));
    std::memcpy(buffer, bytes.data(), std::min<size_t>(bytes.size(), ZK5_Receiver::kBufferSize));
    if (request->buildFromList(buffer, length != 0 ? length : static_cast<uint32_t>(bytes.size())) == 1) {
      ZK5_release(buffer);
    }
  }

  Types types{13};
  Watcher requester;
};

TEST_F(BadParts, WhatCannotBeReadEndsThePartsWalkAndNothingAfterItIsTakenOut) {
  struct Case {
    const char* what;
    Blocks blocks;
    // Delivered bytes: 0 for all of them, else this many beyond the head and the first block.
    uint32_t cutAfterFirst;
    uint16_t claimedCount;  // 0: the number of blocks
    const char* printed;
    std::string eventFile;
    uint32_t eventLine;
    const char* heard = "present: A.ZK5NODE [13]";
  };
  const uint32_t groupLength = ZK5_controlBlockLength(13);
  std::vector<unsigned char> typeZero = group("B");
  ZK5_setU16(typeZero.data(), ZK5_ControlBlock::kType, 0);
  std::vector<unsigned char> typeEight = group("B");
  ZK5_setU16(typeEight.data(), ZK5_ControlBlock::kType, 8);
  const Case cases[] = {
      {"a count beyond the blocks delivered", {group("A", 1), group("B")}, 0, 4, "", "ZK5SHLRQ", 152,
       "present: A.ZK5NODE B.ZK5NODE [13]"},
      {"a block cut short", {group("A", 1), group("B"), group("C")}, 10, 0, "", "ZK5SHCBM", 61},
      {"a type word cut short", {group("A", 1), group("B")}, 1, 0, "", "ZK5SHCBM", 61},
      {"a type without records", {group("A", 1), block(99, "B.TESTNODE"), group("C")}, 0, 0, "Type 99 not found\n",
       "ZK5SHCBM", 48},
      {"the type without resources", {group("A", 1), typeEight}, 0, 0, "Type 8 not found\n",
       "ZK5SHCBM", 48},
      {"type 0 in the header and in the disk part", {group("A", 1), typeZero}, 0, 0, "Type 0 not found\n", "ZK5SHCBM",
       48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    coretest::clearEvents();
    watcher.heard.clear();
    requester.heard.clear();
    ZK5_ListRequest* request = newRequest();
    std::vector<unsigned char> bytes = part(request, 1, false, c.blocks);
    if (c.claimedCount != 0) ZK5_setU16(bytes.data(), ZK5_ListPart::kCount, c.claimedCount);
    const uint32_t length = c.cutAfterFirst != 0 ? ZK5_ListPart::kBlocks + groupLength + c.cutAfterFirst : 0;
    ::testing::internal::CaptureStdout();
    deliver(request, bytes, length);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed);

    const auto events = coretest::pendingEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].file, c.eventFile);
    EXPECT_EQ(events[0].line, c.eventLine);
    // A was read and taken over; what follows the last block read may be anything: it stays.
    EXPECT_EQ(names(), (std::vector<std::string>{"A.ZK5NODE", "B.ZK5NODE", "C.ZK5NODE", "D.ZK5NODE"}));
    EXPECT_EQ(qel("A.ZK5NODE")->diskValue1(), 1);
    EXPECT_EQ(watcher.heard, (std::vector<std::string>{c.heard}));
    // The list is complete all the same.
    EXPECT_EQ(requester.heard, (std::vector<std::string>{"refreshed"}));
    EXPECT_TRUE(request->hasEnded());
    EXPECT_EQ(ZK5_Receiver::pendingCount(), 0u);
  }
  // Read to its end, the same list takes out what it does not hold.
  coretest::clearEvents();
  watcher.heard.clear();
  ZK5_ListRequest* request = newRequest();
  deliver(request, part(request, 1, false, {group("A")}));
  EXPECT_EQ(names(), (std::vector<std::string>{"A.ZK5NODE"}));
  EXPECT_EQ(watcher.heard,
            (std::vector<std::string>{"gone: B.ZK5NODE C.ZK5NODE D.ZK5NODE", "present: A.ZK5NODE [13]"}));
  EXPECT_TRUE(coretest::pendingEvents().empty());
}

TEST_F(BadParts, AnUnreadableTailLeavesTheNextPartsResourcesBeforeItsFirstBlockAlone) {
  ZK5_ListRequest* request = newRequest();
  std::vector<unsigned char> first = part(request, 1, true, {group("A"), block(99, "B.TESTNODE")});
  ::testing::internal::CaptureStdout();
  deliver(request, first);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Type 99 not found\n");
  // The second part starts at D: B and C may have been in the part that could not be read.
  deliver(request, part(request, 2, false, {group("D"), group("E")}));
  EXPECT_EQ(names(), (std::vector<std::string>{"A.ZK5NODE", "B.ZK5NODE", "C.ZK5NODE", "D.ZK5NODE", "E.ZK5NODE"}));
  EXPECT_EQ(requester.heard, (std::vector<std::string>{"refreshed"}));
}

TEST_F(BadParts, BlocksUnderANameTheNodeHoldsAlreadyAreLeftOut) {
  struct Case {
    const char* what;
    Blocks blocks;
    uint32_t line;
  };
  const Case cases[] = {
      {"the same name twice", {group("A"), group("A", 5), group("B"), group("C"), group("D")}, 2073},
      {"the same name twice at the end", {group("A"), group("B"), group("C"), group("D"), group("D", 5)}, 2183},
      {"another type under a held name", {block(9, "A.TESTNODE"), group("B"), group("C"), group("D")}, 2110},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    coretest::clearEvents();
    ZK5_ListRequest* request = newRequest();
    deliver(request, part(request, 1, false, c.blocks));
    const auto events = coretest::pendingEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].file, "ZK5SHNOD");
    EXPECT_EQ(events[0].line, c.line);
    EXPECT_EQ(events[0].message, 40000);
    EXPECT_EQ(names(), (std::vector<std::string>{"A.ZK5NODE", "B.ZK5NODE", "C.ZK5NODE", "D.ZK5NODE"}));
    EXPECT_EQ(qel("A.ZK5NODE")->diskValue1(), 0) << "the first block of the name counts";
    EXPECT_EQ(qel("D.ZK5NODE")->diskValue1(), 0);
    EXPECT_EQ(namesIn(node->aliasNameTree()).size(), 0u);
    EXPECT_EQ(ZK5_Receiver::pendingCount(), 0u);
  }
}

TEST_F(BadParts, APartTooShortToPlaceEndsTheRequest) {
  ZK5_ListRequest* request = newRequest();
  deliver(request, part(request, 1, false, {group("A")}), ZK5_ListPart::kCount);
  EXPECT_TRUE(request->hasEnded());
  EXPECT_EQ(ZK5_Receiver::pendingCount(), 0u);
  const auto events = coretest::pendingEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].file, "ZK5SHLRQ");
  EXPECT_EQ(events[0].line, 131u);
  EXPECT_TRUE(requester.heard.empty());
  EXPECT_EQ(names().size(), 4u);
}

TEST_F(BadParts, TheDiskPartNamesABlockWhoseHeaderGivesNoType) {
  std::vector<unsigned char> application = block(3, "", 0, 7);
  ZK5_setU16(application.data(), ZK5_ControlBlock::kType, 0);
  ZK5_setU16(application.data(), ZK5_kControlBlockHeaderSize, 3);
  putName(application, ZK5_kControlBlockHeaderSize + Kind<3>::kDiskName, "APP.TESTNODE");
  ZK5_RecordViewList views;
  viewsOf({application}, views);
  ASSERT_EQ(views.count(), 1u);
  ASSERT_NE(&views.at(0), nullptr);
  EXPECT_EQ(views.at(0).nibId(), 3);
  EXPECT_STREQ(views.at(0).nameField(), "APP.TESTNODE     ");
  // Without a disk name the run-time record's name counts.
  std::memset(application.data() + ZK5_kControlBlockHeaderSize + Kind<3>::kDiskName, 0, 17);
  putName(application, ZK5_kControlBlockHeaderSize + Kind<3>::kDisk + Kind<3>::kRuntimeName, "RUN.TESTNODE");
  std::unique_ptr<ZK5_RecordView> view(
      ZK5_ControlBlockRegistry::createFromControlBlock(application.data(), static_cast<uint32_t>(application.size())));
  ASSERT_NE(view, nullptr);
  EXPECT_STREQ(view->nameField(), "RUN.TESTNODE     ");
  // A header type word that is not 0 decides, whatever the disk part begins with.
  std::vector<unsigned char> table = block(5, "T.TESTNODE");
  ZK5_setU16(table.data(), ZK5_kControlBlockHeaderSize, 3);
  view.reset(ZK5_ControlBlockRegistry::createFromControlBlock(table.data(), static_cast<uint32_t>(table.size())));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->nibId(), 5);
  EXPECT_EQ(view->length(), 94 + 66 + 292);
}

TEST_F(BadParts, TheShellKeepsRunningAfterABadPart) {
  ZK5_ListRequest* request = newRequest();
  const std::vector<unsigned char> bad = part(request, 1, false, {group("A"), block(42, "B.TESTNODE")});
  ::testing::internal::CaptureStdout();
  runMainLoop({[&] { (void)ZK5_envPost(ZK5_MSG_LIST_PART, "ZK5CBR00.TESTNODE", nullptr, bad.data(),
                                       static_cast<uint32_t>(bad.size())); },
               [] { (void)ZK5_envPost(7, "ZK5CBR00.TESTNODE", nullptr, nullptr, 0); }});
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Type 42 not found\nUnknown Message!? = 7\n");
  EXPECT_EQ(requester.heard, (std::vector<std::string>{"refreshed"}));
  EXPECT_EQ(ZK5_Receiver::pendingCount(), 0u);
}

}  // namespace
