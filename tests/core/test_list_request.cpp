// Control-block list requests end to end: the environment's reply parts, delivered by the receive
// loop in any order, become the node entity's resources; refusals, lost senders and loops that end
// early never leave a request waiting.
#include <gtest/gtest.h>

#include <set>

#include "ZK5SHEXC.hpp"
#include "test_list_support.hpp"

namespace {

using namespace listtest;

// Parts of two or three blocks each: the test node gives several.
constexpr uint32_t kSmallParts = ZK5_ListPart::kBlocks + 2 * (94 + 186 + 282);

std::vector<std::string> presentNames(const std::vector<std::string>& heard) {
  std::vector<std::string> names;
  for (const std::string& line : heard) {
    if (line.rfind("present: ", 0) != 0) continue;
    std::string rest = line.substr(9, line.find(" [") - 9);
    for (size_t at = 0; at <= rest.size();) {
      const size_t end = std::min(rest.find(' ', at), rest.size());
      names.push_back(rest.substr(at, end - at));
      at = end + 1;
    }
  }
  return names;
}

uint32_t partsSent(const std::vector<std::string>& calls) {
  EXPECT_EQ(calls.size(), 1u);
  if (calls.empty()) return 0;
  const std::string& text = calls.back();
  return static_cast<uint32_t>(std::stoul(text.substr(text.find("parts=") + 6)));
}

TEST_F(ListTest, AWaitedListInSeveralPartsFillsTheNodeAndItsKindTrees) {
  ZK5_envListSetPartLimit(kSmallParts);
  Watcher requester;
  Types types{3, 5, 9, 11, 13};
  (void)node->refresh(ZK5_RequesterLink::to(&requester), 1, {}, types);

  EXPECT_EQ(names(), kNodeNames);
  EXPECT_EQ(namesIn(node->applicationTree()),
            (std::vector<std::string>{"BILLING.CARDNODE", "PAYROLL.ZK5NODE", "ZKAPP.TEMPLATE"}));
  EXPECT_EQ(namesIn(node->communicationTree()), (std::vector<std::string>{"COMM1.ZK5NODE"}));
  EXPECT_EQ(namesIn(node->aliasNameTree()), (std::vector<std::string>{"ALIAS1.ZK5NODE", "ALIAS2.ZK5NODE"}));
  // Each part's resources were announced as it was merged, every resource once.
  const uint32_t parts = partsSent(servicesCalled("ZK5_UTIL2"));
  EXPECT_GE(parts, 3u);
  EXPECT_EQ(watcher.heard.size(), parts);
  EXPECT_EQ(presentNames(watcher.heard), kNodeNames);
  EXPECT_NE(watcher.heard[0].find(" [3,5,9,11,13]"), std::string::npos) << watcher.heard[0];
  EXPECT_EQ(requester.heard, (std::vector<std::string>{"refreshed"}));

  ZK5_QELResource* payroll = qel("PAYROLL.ZK5NODE");
  ASSERT_NE(payroll, nullptr);
  EXPECT_EQ(payroll->isActive(), 1u);  // the header's state word
  EXPECT_EQ(payroll->diskValue1(), 11);
  EXPECT_EQ(resource("BILLING.CARDNODE")->processorType(), 1);
  EXPECT_EQ(ZK5_Receiver::pendingCount(), 0u);
  EXPECT_EQ(ZK5_queuedJobCount(), 1u);  // the refresh job of the finished list
  EXPECT_EQ(node->refreshStamp(3), coretest::StoreTest::kEpoch);
  EXPECT_TRUE(coretest::pendingEvents().empty());
  EXPECT_NE(servicesCalled("ZK5_UTIL2")[0].find("mask=0x1514 to=ZK5CBR00.TESTNODE"), std::string::npos);
}

TEST_F(ListTest, PartsInAnyOrderTwiceOrBesideStraysBuildTheSameNode) {
  using Parts = std::vector<ZK5_EnvListPart>;
  struct Case {
    const char* what;
    Parts (*order)(Parts parts);
  };
  const Case cases[] = {
      {"in order", [](Parts p) { return p; }},
      {"reversed", [](Parts p) { return Parts(p.rbegin(), p.rend()); }},
      {"the second first", [](Parts p) {
         std::swap(p[0], p[1]);
         return p;
       }},
      {"the last first", [](Parts p) {
         std::rotate(p.begin(), p.end() - 1, p.end());
         return p;
       }},
      {"each twice", [](Parts p) {
         Parts twice;
         for (const auto& part : p) twice.insert(twice.end(), {part, part});
         return twice;
       }},
      {"a stray numbered beyond the last one comes first", [](Parts p) {
         ZK5_EnvListPart stray = p.front();
         ZK5_setU16(stray.data.data(), ZK5_ListPart::kSequence, static_cast<uint16_t>(p.size() + 3));
         ZK5_setU16(stray.data.data(), ZK5_ListPart::kMore, 1);
         p.insert(p.begin(), stray);
         return p;
       }},
  };
  Types types{3, 5, 9, 11, 13};
  ZK5_envListSetPartLimit(kSmallParts);
  ZK5_envListHoldParts(true);
  std::vector<std::function<void()>> steps;
  std::vector<std::unique_ptr<ZK5_NodeEntity>> nodes;
  std::vector<std::unique_ptr<Watcher>> requesters;
  for (const Case& c : cases) {
    // A request of the node's own (not waited for) per case; all are answered by one main loop.
    nodes.push_back(std::make_unique<ZK5_NodeEntity>(0, 0, ZK5_String("TESTNODE"), nullptr));
    requesters.push_back(std::make_unique<Watcher>());
    (void)nodes.back()->refresh(ZK5_RequesterLink::to(requesters.back().get()), 0, {}, types);
    const Parts parts = ZK5_envListTakeHeldParts();
    ASSERT_GE(parts.size(), 3u);
    for (const ZK5_EnvListPart& part : c.order(parts)) {
      steps.push_back([part] { (void)ZK5_envListPostPart(part); });
    }
  }
  EXPECT_EQ(ZK5_Receiver::pendingCount(), std::size(cases));
  runMainLoop(steps);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(namesIn(nodes[i]->resourceTree()), kNodeNames);
    EXPECT_EQ(requesters[i]->heard, (std::vector<std::string>{"refreshed"}));
    deleteResourcesOf(*nodes[i]);
  }
  // Each finished request deleted itself at a receive time-out (the leak check would see it).
  EXPECT_EQ(ZK5_Receiver::pendingCount(), 0u);
  EXPECT_TRUE(coretest::pendingEvents().empty());
}

TEST_F(ListTest, ARefusedListIsNotWaitedForAndItsEventCarriesTheEnvironmentsCode) {
  struct Case {
    uint16_t code;
    const char* text;
    bool event;
    const char* printed;
  };
  const Case cases[] = {
      {1009, nullptr, true, ""},
      {1005, "store busy", true, "store busy (Getlist)- cn=1005\n"},
      {1636, nullptr, false, ""},
      {911, nullptr, false, ""},
      {1615, "nothing", false, "nothing (Getlist)- cn=1615\n"},
  };
  Types types{3, 9};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    coretest::clearEvents();
    ZK5_envClearJournal();
    ZK5_envListRefuse(1, c.code, 7, c.text);
    Watcher requester;
    ::testing::internal::CaptureStdout();
    (void)node->refresh(ZK5_RequesterLink::to(&requester), 1, {}, types);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed);
    const auto events = coretest::pendingEvents();
    ASSERT_EQ(events.size(), c.event ? 1u : 0u);
    if (c.event) {
      EXPECT_EQ(events[0].code, c.code);
      EXPECT_EQ(events[0].os, 7);
      EXPECT_EQ(events[0].file, "ZK5SHRQI");
    }
    EXPECT_TRUE(servicesCalled("ZK5_RECEIVE").empty()) << "no loop waited";
    EXPECT_EQ(ZK5_Receiver::pendingCount(), 0u);
    EXPECT_TRUE(requester.heard.empty());
    EXPECT_TRUE(names().empty());
  }
  // A request of the node's own goes at the next time-out.
  ZK5_envListRefuse(1, 1009, 0, nullptr);
  (void)node->refresh(ZK5_RequesterLink(), 0, {}, types);
  EXPECT_EQ(ZK5_Receiver::pendingCount(), 0u);
  EXPECT_EQ(ZK5_queuedDeletionCount(), 1u);
}

TEST_F(ListTest, TheLossOfTheControlBlockResourceEndsTheWaitAndTheNodeReadsItsRecordsFromThenOn) {
  ZK5_envListSetPartLimit(kSmallParts);
  ZK5_envListHoldParts(true);
  scriptWaits({[] { (void)ZK5_envListPostPart(ZK5_envListTakeHeldParts().at(0)); },
               [] { (void)ZK5_envPostResourceGone("ZK5CBR00.TESTNODE"); }});
  Watcher requester;
  Types types{3, 5, 9, 11, 13};
  (void)node->refresh(ZK5_RequesterLink::to(&requester), 1, {}, types);

  EXPECT_EQ(node->isDirectReadMode(), 1);
  EXPECT_EQ(ZK5_Receiver::pendingCount(), 0u);
  EXPECT_TRUE(requester.heard.empty()) << "the recovery tells no requester";
  const std::vector<std::string> reads = servicesCalled("ZK5_UTIL");
  for (const char* expected : {"READ_NXT DISK type=3", "READ_NXT DISK type=13", "READ_NXT MEMORY type=90"}) {
    EXPECT_TRUE(std::any_of(reads.begin(), reads.end(),
                            [&](const std::string& call) { return call.rfind(expected, 0) == 0; }))
        << expected;
  }
  // The resources of the first part and those read one by one are one set: no resource twice.
  std::vector<std::string> bases;
  for (const std::string& name : names()) bases.push_back(name.substr(0, name.find('.')));
  EXPECT_EQ(bases, (std::vector<std::string>{"ALIAS1", "ALIAS2", "BILLING", "COMM1", "GROUPA", "GROUPB", "PAYROLL",
                                             "TABLE1", "ZKAPP"}));
  EXPECT_NE(resource("BILLING.CARDNODE"), nullptr) << "the part's resource was found again";
  ZK5_Resource* memoryOnly = resource("GROUPB.ZK5NODE");
  ASSERT_NE(memoryOnly, nullptr);
  EXPECT_TRUE(memoryOnly->hasFlags(ZK5_NodeEntity::kMarkInMemory | ZK5_NodeEntity::kMarkNoStored));
  EXPECT_TRUE(coretest::pendingEvents().empty());

  // From now on a refresh sends no list.
  ZK5_envClearJournal();
  (void)node->refresh(ZK5_RequesterLink::to(&requester), 1, {}, types);
  EXPECT_TRUE(servicesCalled("ZK5_UTIL2").empty());
  EXPECT_EQ(requester.heard, (std::vector<std::string>{"refreshed"}));
  EXPECT_EQ(names().size(), 9u);
}

TEST_F(ListTest, TheLossOfAnotherResourceChangesNothing) {
  ZK5_envListHoldParts(true);
  scriptWaits({[] { (void)ZK5_envPostResourceGone("ZK5OTHER.TESTNODE"); },
               [] {
                 for (const ZK5_EnvListPart& part : ZK5_envListTakeHeldParts()) (void)ZK5_envListPostPart(part);
               }});
  Types types{3, 5, 9, 11, 13};
  (void)node->refresh(ZK5_RequesterLink(), 1, {}, types);
  EXPECT_EQ(node->isDirectReadMode(), 0);
  EXPECT_EQ(names(), kNodeNames);
  const std::vector<std::string> reads = servicesCalled("ZK5_UTIL");
  EXPECT_TRUE(std::none_of(reads.begin(), reads.end(),
                           [](const std::string& call) { return call.rfind("READ_NXT", 0) == 0; }));
}

TEST_F(ListTest, ARequestLeavesThePendingListWhenItsLoopEndsEarly) {
  ZK5_envListSetPartLimit(kSmallParts);
  ZK5_envListHoldParts(true);
  Types types{3, 5, 9, 11, 13};
  std::vector<ZK5_EnvListPart> rest;

  // A stop message ends the waiting loop before the list is complete.
  scriptWaits({[&] {
                 rest = ZK5_envListTakeHeldParts();
                 (void)ZK5_envListPostPart(rest.at(0));
               },
               [] { (void)ZK5_envPostStop(0); }});
  Watcher requester;
  (void)node->refresh(ZK5_RequesterLink::to(&requester), 1, {}, types);
  EXPECT_EQ(ZK5_Receiver::pendingCount(), 0u);
  EXPECT_EQ(ZK5_Receiver::receiverCount(), 1);
  EXPECT_TRUE(requester.heard.empty());
  EXPECT_EQ(names().size(), 3u);  // the first part's
}

// An observer whose handling of a merge fails.
class Raiser : public ZK5_Object {
 public:
  ZK5_ReturnCode objectsAddedCreating(ZK5_Object*, ZK5_Object*) override { excp_raise(1); }
};

TEST_F(ListTest, ARaiseFromAnObserverUnwindsTheWaitingRequestOutOfThePendingList) {
  Raiser raiser;
  node->addObserver(&raiser);
  Types types{3, 5, 9, 11, 13};
  const uint16_t code = excp_handle([&] { (void)node->refresh(ZK5_RequesterLink(), 1, {}, types); });
  EXPECT_EQ(code, 1);
  EXPECT_EQ(ZK5_Receiver::pendingCount(), 0u);
  EXPECT_EQ(ZK5_Receiver::receiverCount(), 1);
  node->removeObserver(&raiser);
}

TEST_F(ListTest, AClosedRequesterIsNotTold) {
  auto requester = std::make_unique<Watcher>();
  ZK5_RequesterLink link = ZK5_RequesterLink::to(requester.get());
  ZK5_envListHoldParts(true);
  Types types{3, 5, 9, 11, 13};
  (void)node->refresh(link, 0, {}, types);
  // The window closes between the request and its reply.
  link.cancel();
  requester.reset();
  std::vector<std::function<void()>> steps;
  for (const ZK5_EnvListPart& part : ZK5_envListTakeHeldParts()) {
    steps.push_back([part] { (void)ZK5_envListPostPart(part); });
  }
  runMainLoop(steps);
  EXPECT_EQ(names(), kNodeNames);
  EXPECT_EQ(ZK5_Receiver::pendingCount(), 0u);
}

TEST_F(ListTest, ASecondListUpdatesAddsAndTakesOutAndLeavesOtherTypesAlone) {
  Types all{3, 5, 9, 11, 13};
  (void)node->refresh(ZK5_RequesterLink(), 1, {}, all);
  ASSERT_EQ(names(), kNodeNames);
  ZK5_QELResource* payroll = qel("PAYROLL.ZK5NODE");
  ZK5_Resource* alias = resource("ALIAS1.ZK5NODE");

  // The node changes behind the shell's back.
  ZK5_RequestInterface rqi(node.get(), 0, 0);
  KindDisk<3> stored;
  coretest::clearEvents();
  std::memcpy(stored.nameField(), "PAYROLL.TESTNODE ", 17);
  ASSERT_EQ(rqi.sendNibRequest(ZK5_BWS_CD, ZK5_DISK, stored).errorCount(), 0u);
  ZK5_setU16(stored.data(), KindResource<3>::kValueOffset, 99);
  ASSERT_EQ(rqi.sendNibRequest(ZK5_CHG_CD, ZK5_DISK, stored).errorCount(), 0u);
  KindDisk<13> group;
  std::memcpy(group.nameField(), "GROUPA.TESTNODE  ", 17);
  ASSERT_EQ(rqi.sendNibRequest(ZK5_DEL_CD, ZK5_DISK, group).errorCount(), 0u);
  std::memcpy(group.nameField(), "GROUPC.TESTNODE  ", 17);
  ASSERT_EQ(rqi.sendNibRequest(ZK5_ADD_CD, ZK5_DISK, group).errorCount(), 0u);
  std::memcpy(group.nameField(), "AAAAA.TESTNODE   ", 17);
  ASSERT_EQ(rqi.sendNibRequest(ZK5_ADD_CD, ZK5_DISK, group).errorCount(), 0u);

  watcher.heard.clear();
  ZK5_envListSetPartLimit(ZK5_ListPart::kBlocks + 340);  // one block a part
  Types some{3, 13};
  (void)node->refresh(ZK5_RequesterLink(), 1, {}, some);
  EXPECT_EQ(names(), (std::vector<std::string>{"AAAAA.ZK5NODE", "ALIAS1.ZK5NODE", "ALIAS2.ZK5NODE", "BILLING.CARDNODE",
                                               "COMM1.ZK5NODE", "GROUPB.ZK5NODE", "GROUPC.ZK5NODE", "PAYROLL.ZK5NODE",
                                               "TABLE1.ZK5NODE", "ZKAPP.TEMPLATE"}));
  EXPECT_EQ(resource("PAYROLL.ZK5NODE"), payroll) << "updated in place";
  EXPECT_EQ(payroll->diskValue1(), 99);
  EXPECT_EQ(resource("ALIAS1.ZK5NODE"), alias);
  EXPECT_EQ(presentNames(watcher.heard),
            (std::vector<std::string>{"AAAAA.ZK5NODE", "BILLING.CARDNODE", "GROUPB.ZK5NODE", "GROUPC.ZK5NODE",
                                      "PAYROLL.ZK5NODE", "ZKAPP.TEMPLATE"}));
  EXPECT_NE(std::find(watcher.heard.begin(), watcher.heard.end(), "gone: GROUPA.ZK5NODE"), watcher.heard.end());
  ASSERT_EQ(watcher.gone.size(), 1u);
  EXPECT_EQ(textOf(*watcher.gone[0]), "GROUPA.ZK5NODE");
  EXPECT_TRUE(coretest::pendingEvents().empty());
}

}  // namespace
