// The node entity itself: its name, aliases and observers, adding and deleting resources, resources
// from header records, and the refresh that is only done when it is due.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ZK5CLS06.h"
#include "ZK5ENVNAM.h"
#include "ZK5ENVSTO.h"
#include "ZK5SHCNI.hpp"
#include "ZK5SHEXC.hpp"
#include "test_list_support.hpp"

namespace {

using namespace listtest;

// The cut to eight characters comes before the blanks are dropped. "SEVEN   X" has nine
// characters: the cut leaves "SEVEN   " and stripping that gives "SEVEN". A blank between letters,
// as in "AB CD", stays.
TEST(NodeEntity, TheNameIsTheFirstEightCharactersWithoutTrailingBlanks) {
  const std::pair<const char*, const char*> cases[] = {
      {"TESTNODE", "TESTNODE"}, {"LONGNODENAME", "LONGNODE"}, {"ABCDE   ", "ABCDE"}, {"AB CD", "AB CD"}, {"", ""},
      {"SEVEN   X", "SEVEN"},
  };
  for (const auto& [given, kept] : cases) {
    ZK5_NodeEntity node(0, 0, ZK5_String(given), nullptr);
    EXPECT_STREQ(static_cast<const char*>(node.name()), kept) << given;
    EXPECT_STREQ(static_cast<const char*>(node.displayName()), kept);
  }
  // The first constructor argument comes back as the card number and the second as the in-use
  // mark. A node made with 3 counts as being on a card.
  ZK5_NodeEntity card(3, 1, ZK5_String("N"), nullptr);
  EXPECT_TRUE(card.isOnCard());
  EXPECT_EQ(card.cardNumber(), 3);
  EXPECT_EQ(card.isInUse(), 1);
  EXPECT_STREQ(static_cast<const char*>(card.className()), "ZK5_NodeEntity");
}

TEST(NodeEntity, AnObserverIsKeptOnceAndRemovingAStrangerIsAnInternalError) {
  ZK5_NodeEntity node(0, 0, ZK5_String("N"), nullptr);
  Watcher first, second;
  node.addObserver(&first);
  node.addObserver(&second);
  // Adding the same observer again leaves the count at two, so a single removal is enough to end
  // its registration and the next removal finds a stranger.
  node.addObserver(&first);
  EXPECT_EQ(node.observers().count(), 2u);
  node.removeObserver(&first);
  EXPECT_EQ(node.observers().count(), 1u);
  // The failed removal shows twice: as the code that excp_handle returns from the lambda, and as
  // one pending event naming the place that raised it.
  const uint16_t code = excp_handle([&] { node.removeObserver(&first); });
  EXPECT_EQ(code, 1);
  const auto events = coretest::pendingEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].file, "ZK5SHNOD");
  EXPECT_EQ(events[0].line, 1161u);
  EXPECT_EQ(events[0].message, 40000);
  coretest::clearEvents();
}

// An observer that closes another one when it hears of a change.
class Closer : public ZK5_Object {
 public:
  // The reference is to the owning pointer, not to the watcher, so that resetting it here also
  // empties the variable of the test, which can then check that the watcher is gone.
  Closer(ZK5_NodeEntity& node, std::unique_ptr<Watcher>& other) : node_(node), other_(other) {}
  ZK5_ReturnCode objectReshown(ZK5_Object*) override {
    // The removal must come before the reset. The other way round, the node would hold a pointer
    // to a deleted watcher while it is still going through its observers.
    node_.removeObserver(other_.get());
    other_.reset();
    return ZK5_ReturnCode();
  }

 private:
  ZK5_NodeEntity& node_;
  std::unique_ptr<Watcher>& other_;
};

using NodeTest = ListTest;

TEST_F(NodeTest, TheAliasesAreZK5NODEAndTheConfigurationsTexts) {
  EXPECT_STREQ(static_cast<const char*>(node->nodeAlias(0)), "ZK5NODE");
  EXPECT_TRUE(servicesCalled("ZK5_UTIL").empty()) << "the first alias needs no configuration";
  EXPECT_STREQ(static_cast<const char*>(node->nodeAlias(1)), "CARDNODE");
  EXPECT_STREQ(static_cast<const char*>(node->nodeAlias(2)), "SECNODE");
  // Read once, through the configuration object: both its records.
  const std::vector<std::string> reads = servicesCalled("ZK5_UTIL");
  // Two alias questions, two reads: one of the DISK record and one of the MEMORY record. Had the
  // second question gone back to the store, there would be more.
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_NE(reads[0].find("DISK"), std::string::npos) << reads[0];
  EXPECT_NE(reads[1].find("MEMORY"), std::string::npos) << reads[1];
  // Aliases are numbered 0 to 2. Index 3 ends in an internal error with code 2 and leaves an
  // event, which is cleared so that the cases below can expect none.
  EXPECT_EQ(excp_handle([&] { (void)node->nodeAlias(3); }), 2);
  EXPECT_EQ(coretest::pendingEvents().at(0).line, 1377u);
  coretest::clearEvents();

  // The stored texts at 138 and 146, and the aliases the node then has: the same that the
  // environment keys the node's records by.
  using namespace std::string_literals;
  // The texts are std::string because some hold zero bytes, which a plain C string would lose.
  // Each must be at least eight bytes long, since exactly eight are copied from it. A text that
  // gives no usable name falls back to the node's own name, each alias by itself: "CARD\0XY " is
  // cut to "CARD", while "\0SECNODE" is cut to nothing and becomes "TESTNODE".
  struct Case {
    const char* what;
    std::string text138, text146;
    const char* alias1;
    const char* alias2;
  } cases[] = {
      {"two node names", "CARDNODE", "SECNODE ", "CARDNODE", "SECNODE"},
      {"blank", "        ", "        ", "TESTNODE", "TESTNODE"},
      {"zero bytes", std::string(8, '\0'), std::string(8, '\0'), "TESTNODE", "TESTNODE"},
      {"one blank, one a name", "        ", "SECNODE ", "TESTNODE", "SECNODE"},
      {"surrounding blanks", "  CARD  ", " SEC    ", "CARD", "SEC"},
      {"cut at a zero byte", "CARD\0XY "s, "\0SECNODE"s, "CARD", "TESTNODE"},
      {"a dot or a blank inside", "CARD.B  ", "CA RD   ", "TESTNODE", "TESTNODE"},
      {"a control character", "CA\tRD   ", "SEC\x7FNODE", "TESTNODE", "TESTNODE"},
  };
  ZK5_RequestInterface rqi(node.get(), 0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZK5_ConfigurationInformationDiskRecord record;
    // The record is read before it is changed and written back, so that everything outside the two
    // texts keeps its stored value.
    ASSERT_EQ(rqi.nibAction(ZK5_BWS_CD, ZK5_DISK, record).errorCount(), 0u);
    // The two texts lie side by side: the first fills bytes 138 to 145 and the second starts at
    // 146.
    std::memcpy(record.data() + 138, c.text138.data(), 8);
    std::memcpy(record.data() + 146, c.text146.data(), 8);
    ASSERT_EQ(rqi.nibAction(ZK5_CHG_CD, ZK5_DISK, record).errorCount(), 0u);
    // Each case needs a new entity, because one that has already been asked for its aliases
    // answers with what it read then and would not see the changed record.
    ZK5_NodeEntity fresh(0, 0, ZK5_String("TESTNODE"), nullptr);
    EXPECT_STREQ(static_cast<const char*>(fresh.nodeAlias(1)), c.alias1);
    EXPECT_STREQ(static_cast<const char*>(fresh.nodeAlias(2)), c.alias2);
    // The environment works out the aliases from the same stored texts on its own. If the two
    // rules drift apart, records are keyed by other names than the node uses.
    const zk5env::NodeTexts keyed = zk5env::nodeTexts(*ZK5_envStore(), "TESTNODE");
    EXPECT_EQ(keyed.alias1, c.alias1);
    EXPECT_EQ(keyed.alias2, c.alias2);
    // Falling back because of an unusable text is no error. Only a configuration that cannot be
    // read, as below, leaves events.
    EXPECT_TRUE(coretest::pendingEvents().empty());
  }

  // A node whose configuration cannot be read keeps its own name in names, and says so once.
  ZK5_NodeEntity neighbour(0, 0, ZK5_String("NOWHERE"), nullptr);
  EXPECT_STREQ(static_cast<const char*>(neighbour.nodeAlias(1)), "NOWHERE");
  EXPECT_STREQ(static_cast<const char*>(neighbour.nodeAlias(2)), "NOWHERE");
  const auto events = coretest::pendingEvents();
  // Two events after two alias questions mean that the failed read is remembered too: the second
  // question neither tries again nor complains again.
  ASSERT_EQ(events.size(), 2u);  // the request's refusal and the internal error
  EXPECT_EQ(events[1].line, 1405u);
}

TEST_F(NodeTest, AddingAndDeletingAResourceTellTheObserversAndKeepTheKindTrees) {
  // A resource of type 9 is listed twice, among all resources and in the alias name tree, so
  // adding and deleting must keep both in step. It is made with new because the node owns what it
  // lists.
  auto* alias = new KindResource<9>(node.get());
  alias->setName("NEWALIAS.ZK5NODE");
  alias->setFlag(ZK5_ResourceFlags::kDiskValid);
  ASSERT_EQ(node->addQELResource(alias).errorCount(), 0u);
  EXPECT_EQ(names(), (std::vector<std::string>{"NEWALIAS.ZK5NODE"}));
  EXPECT_EQ(namesIn(node->aliasNameTree()), (std::vector<std::string>{"NEWALIAS.ZK5NODE"}));
  EXPECT_EQ(watcher.heard, (std::vector<std::string>{"reshown: NEWALIAS.ZK5NODE"}));
  EXPECT_FALSE(alias->hasFlags(ZK5_ResourceFlags::kLocked));
  EXPECT_FALSE(alias->hasFlags(ZK5_ResourceFlags::kDiskValid)) << "its records were dropped";

  // A second object of the same name is not listed, but the observers still hear of it.
  KindResource<9> twin(node.get());
  twin.setName("NEWALIAS.ZK5NODE");
  ASSERT_EQ(node->addQELResource(&twin).errorCount(), 0u);
  EXPECT_EQ(resource("NEWALIAS.ZK5NODE"), alias);
  EXPECT_EQ(watcher.heard.back(), "reshown: NEWALIAS.ZK5NODE");

  // Cleared so that what follows holds the deletion's message alone: observers hear "changed" for
  // a deletion and "reshown" for an addition.
  watcher.heard.clear();
  ASSERT_EQ(node->deleteResource(alias).errorCount(), 0u);
  EXPECT_TRUE(names().empty());
  EXPECT_TRUE(namesIn(node->aliasNameTree()).empty());
  EXPECT_EQ(watcher.heard, (std::vector<std::string>{"changed: NEWALIAS.ZK5NODE"}));
  EXPECT_TRUE(coretest::pendingEvents().empty());
}

// A resource that counts its ends.
template <uint16_t Type>
class CountedResource final : public KindResource<Type> {
 public:
  using KindResource<Type>::KindResource;
  ~CountedResource() noexcept override { ++ended; }
  // Every instantiation of the template has its own counter, so the test adds up four of them.
  // They are not set back, which is why it compares a sum before with a sum after.
  static inline int ended = 0;
};

TEST_F(NodeTest, TheNodeEndsTheResourcesOfItsTreesWhenItGoes) {
  auto other = std::make_unique<ZK5_NodeEntity>(0, 0, ZK5_String("OTHER"), nullptr);
  const int before = CountedResource<3>::ended + CountedResource<9>::ended + CountedResource<11>::ended +
                     CountedResource<13>::ended;
  // One of each kind tree, and one of the resource tree alone.
  ZK5_QELResource* made[] = {new CountedResource<3>(other.get()), new CountedResource<9>(other.get()),
                             new CountedResource<11>(other.get()), new CountedResource<13>(other.get())};
  const char* names[] = {"APP.ZK5NODE", "ALIAS.ZK5NODE", "LINK.ZK5NODE", "OTHER.ZK5NODE"};
  for (std::size_t i = 0; i < std::size(made); ++i) {
    made[i]->setName(names[i]);
    // A true result hands the resource over to the node, which will delete it. A false one leaves
    // it with the caller.
    ASSERT_TRUE(other->adoptResource(*made[i]));
  }
  // A second object of a held name is not taken: it stays its maker's.
  CountedResource<13> twin(other.get());
  twin.setName("OTHER.ZK5NODE");
  EXPECT_FALSE(other->adoptResource(twin));
  other.reset();
  const int after = CountedResource<3>::ended + CountedResource<9>::ended + CountedResource<11>::ended +
                    CountedResource<13>::ended;
  // A resource in both the resource tree and a kind tree must be deleted once, not once for each
  // tree, so four resources give four. The twin is still alive at this point and would make it
  // five if the node had ended it.
  EXPECT_EQ(after - before, 4);
}

TEST_F(NodeTest, AResourceWhoseWriteFailsChangesNothing) {
  // The failed addition leaves ownership with the caller, so a unique_ptr is right here, whereas
  // the additions that succeed use a bare pointer.
  auto resource = std::make_unique<KindResource<13>>(node.get());
  resource->setName("FAILS.ZK5NODE");
  resource->setFlag(ZK5_ResourceFlags::kDiskValid);
  ZK5_envInjectFault("ZK5_UTIL WRITE", 1005, 5, 1);
  EXPECT_NE(node->addQELResource(resource.get()).errorCount(), 0u);
  EXPECT_TRUE(names().empty());
  EXPECT_TRUE(watcher.heard.empty());
}

// What a fresh object of the name finds stored: its definition and its header, each there or not.
std::pair<bool, bool> storedRecords(ZK5_NodeEntity& on, const char* name) {
  // A separate object is used so that its flags can come only from the read, not from what the
  // object under test remembers.
  KindResource<13> fresh(&on);
  fresh.setName(name);
  (void)fresh.readNoLock();
  // A missing record may leave events behind, and they are dropped here. Anything pending before
  // the call goes with them, so a caller must check its own events first.
  coretest::clearEvents();
  return {fresh.hasFlags(ZK5_ResourceFlags::kDiskValid), fresh.hasFlags(ZK5_ResourceFlags::kHeaderValid)};
}

TEST_F(NodeTest, ANewResourceIsStoredWholeOrNotAtAll) {
  const struct {
    const char* fault;
  } failing[] = {{"ZK5_UTIL ADD_CD MEMORY"}, {"ZK5_UNIT_END"}};
  for (const auto& c : failing) {
    SCOPED_TRACE(c.fault);
    auto resource = std::make_unique<KindResource<13>>(node.get());
    resource->setName("NEWGROUP.ZK5NODE");
    resource->setFlag(ZK5_ResourceFlags::kDiskValid);
    // With the definition marked valid and a new header prepared, there are two records to write.
    // That is what makes a half-stored resource possible. One fault hits the header's write, the
    // other the end of the unit.
    resource->prepareNewHeader();
    ZK5_envInjectFault(c.fault, 1005, 28, 1);
    EXPECT_NE(node->addQELResource(resource.get()).errorCount(), 0u);
    coretest::clearEvents();
    EXPECT_EQ(storedRecords(*node, "NEWGROUP.ZK5NODE"), std::make_pair(false, false))
        << "the definition went with the header";
    EXPECT_TRUE(names().empty());
    EXPECT_TRUE(watcher.heard.empty());
  }
  auto* resource = new KindResource<13>(node.get());
  resource->setName("NEWGROUP.ZK5NODE");
  resource->setFlag(ZK5_ResourceFlags::kDiskValid);
  resource->prepareNewHeader();
  // The journal starts empty, so the failed attempts above do not count. It is looked at after
  // storedRecords has run, so that read must not end a unit either.
  ZK5_envClearJournal();
  ASSERT_EQ(node->addQELResource(resource).errorCount(), 0u);
  EXPECT_EQ(storedRecords(*node, "NEWGROUP.ZK5NODE"), std::make_pair(true, true));
  const std::vector<std::string> units = servicesCalled("ZK5_UNIT_END");
  EXPECT_EQ(units, std::vector<std::string>{"commit"}) << "one commit";
}

TEST_F(NodeTest, ADeletionIsOneCommitOrChangesNothing) {
  auto* group = new KindResource<13>(node.get());
  group->setName("NEWGROUP.ZK5NODE");
  group->setFlag(ZK5_ResourceFlags::kDiskValid);
  group->prepareNewHeader();
  ASSERT_EQ(node->addQELResource(group).errorCount(), 0u);
  // Both faults are tried on the same stored group. The second round, and the deletion that
  // succeeds at last, rely on each failure having left the records, the list and the object
  // intact.
  for (const char* fault : {"ZK5_UTIL DEL_CD MEMORY", "ZK5_UNIT_END"}) {
    SCOPED_TRACE(fault);
    ZK5_envInjectFault(fault, 1005, 28, 1);
    EXPECT_NE(node->deleteResource(group).errorCount(), 0u);
    coretest::clearEvents();
    EXPECT_EQ(storedRecords(*node, "NEWGROUP.ZK5NODE"), std::make_pair(true, true)) << "its definition stays";
    EXPECT_EQ(names(), std::vector<std::string>{"NEWGROUP.ZK5NODE"}) << "and the node lists it";
  }
  ASSERT_EQ(node->deleteResource(group).errorCount(), 0u);
  EXPECT_EQ(storedRecords(*node, "NEWGROUP.ZK5NODE"), std::make_pair(false, false));
  EXPECT_TRUE(names().empty());
}

TEST_F(NodeTest, AnObserverClosedByAnotherIsNotToldAnyMore) {
  auto later = std::make_unique<Watcher>();
  Closer closer(*node, later);
  // The fixture's watcher is taken off, leaving two observers. The closer is added first so that
  // the later one is still waiting to be told when it is deleted.
  node->removeObserver(&watcher);
  node->addObserver(&closer);
  node->addObserver(later.get());
  auto* added = new KindResource<13>(node.get());
  added->setName("G.ZK5NODE");
  (void)node->objectReshown(added);  // the closer deletes the later watcher: it is not called
  EXPECT_EQ(later, nullptr);
  // Passing on the message does not list the resource, so it still belongs to the test.
  delete added;
}

TEST_F(NodeTest, HeaderRecordsMakeResourcesByTypeCode) {
  ZK5_HeaderRecordHolder header;
  struct Case {
    uint16_t code;
    bool made;
    bool event;
  };
  // There are three outcomes: 3 and 13 make a resource of that type, 8 and 4 make none and say
  // nothing, and 16 and 0 make none and leave one event.
  for (const Case c : {Case{3, true, false}, Case{13, true, false}, Case{8, false, false}, Case{4, false, false},
                       Case{16, false, true}, Case{0, false, true}}) {
    SCOPED_TRACE(c.code);
    coretest::clearEvents();
    ZK5_setU16(header.data(), ZK5_HeaderRecord::kTypeCode, c.code);
    // The caller owns what is made and gets null where nothing is, so the result must be checked
    // before use.
    std::unique_ptr<ZK5_QELResource> made(node->createResourceByType(header));
    EXPECT_EQ(made != nullptr, c.made);
    if (made) {
      EXPECT_EQ(made->typeCode(), c.code);
    }
    EXPECT_EQ(coretest::pendingEvents().size(), c.event ? 1u : 0u);
  }
  coretest::clearEvents();
}

TEST_F(NodeTest, ARefreshWithinTheHourHandsOverWhatTheNodeHolds) {
  Types types{3};
  Watcher requester;
  (void)node->refreshIfNecessary(ZK5_RequesterLink::to(&requester), 1, {}, types);
  EXPECT_EQ(ZK5_envListRequestCount(), 1u);
  EXPECT_EQ(requester.heard, (std::vector<std::string>{"refreshed"}));

  requester.heard.clear();
  // The clock counts in milliseconds. At 3,600,000 the list is exactly an hour old and is still
  // handed over as held; the further 1,000 below make it older than that, and a second list
  // request goes out.
  ZK5_clockAdvance(3600 * 1000);  // an hour is not more than an hour
  (void)node->refreshIfNecessary(ZK5_RequesterLink::to(&requester), 0, {}, types);
  EXPECT_EQ(ZK5_envListRequestCount(), 1u);
  EXPECT_EQ(requester.heard,
            (std::vector<std::string>{"present: BILLING.CARDNODE PAYROLL.ZK5NODE ZKAPP.TEMPLATE [3]"}));
  // The second argument tells whether the caller waits. While no refresh is due, 0 gets the held
  // resources and 1 gets no message, though a waiting caller did hear "refreshed" when the list
  // was really fetched.
  requester.heard.clear();
  (void)node->refreshIfNecessary(ZK5_RequesterLink::to(&requester), 1, {}, types);
  EXPECT_TRUE(requester.heard.empty()) << "waiting callers hear nothing";

  ZK5_clockAdvance(1000);
  (void)node->refreshIfNecessary(ZK5_RequesterLink::to(&requester), 1, {}, types);
  EXPECT_EQ(ZK5_envListRequestCount(), 2u);
}

TEST_F(NodeTest, TheRefreshJobRereadsApplicationsOnOtherProcessorsAndForgetsAGoneNode) {
  Types types{3, 13};
  (void)node->refresh(ZK5_RequesterLink(), 1, {}, types);
  ASSERT_EQ(ZK5_queuedJobCount(), 1u);
  // The refresh has told the watcher things of its own. Clearing them leaves what the job reports:
  // of the resources listed, just the application on the card is reread.
  watcher.heard.clear();
  ZK5_runQueuedCall();
  EXPECT_EQ(watcher.heard, (std::vector<std::string>{"present: BILLING.CARDNODE [3]"}));
  EXPECT_EQ(ZK5_queuedJobCount(), 0u);

  // A job queued for a node that has gone since does nothing.
  (void)node->refresh(ZK5_RequesterLink(), 1, {}, types);
  deleteResourcesOf(*node);
  node.reset();
  // With an empty journal, the absence of any ZK5_UTIL call afterwards shows that the job noticed
  // the missing node before asking for anything. It still leaves the queue.
  ZK5_envClearJournal();
  ZK5_runQueuedCall();
  EXPECT_EQ(ZK5_queuedJobCount(), 0u);
  EXPECT_TRUE(servicesCalled("ZK5_UTIL").empty());
}

TEST_F(NodeTest, AReadTheRefreshJobCannotDoIsLoggedAndLeavesOnlyWhatWasPendingBefore) {
  Types types{3};
  (void)node->refresh(ZK5_RequesterLink(), 1, {}, types);
  ASSERT_EQ(ZK5_queuedJobCount(), 1u);
  // This event is pending before the job runs. The job must log and remove its own events only, so
  // this one has to be missing from the output and still be pending at the end.
  ZK5_ReturnCode().newError(5, ZK5_String("EARLIER"), 1);
  // The card's application is ending: its run-time record cannot be read, on the card nor on the
  // node the request falls back to.
  ZK5_envInjectFault("ZK5_UTIL BWS_CD MEMORY", 1628, 0, 2);
  watcher.heard.clear();
  // Output is captured around the job alone, so the text searched below is what the job logged.
  testing::internal::CaptureStdout();
  ZK5_runQueuedCall();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("QEL RC  : 1628"), std::string::npos) << out;
  EXPECT_EQ(out.find("File: EARLIER"), std::string::npos) << "not the job's to log";
  const auto events = coretest::pendingEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].line, 1u) << "the event pending before the job stays";
  EXPECT_EQ(watcher.heard, (std::vector<std::string>{"present: BILLING.CARDNODE [3]"})) << "still shown";
  coretest::clearEvents();
}

}  // namespace
