// A node's neighbours, its typed listings and application numbers, the refresh for include
// criteria and its information objects: over stores with communication resources, applications
// and a resource directory, and on the demo node.
#include <gtest/gtest.h>

#include <functional>

#include "ZK5CLS06.h"
#include "ZK5NLS.h"
#include "ZK5SHCNI.hpp"
#include "ZK5SHEXC.hpp"
#include "directory_test_support.hpp"
#include "test_list_support.hpp"

namespace {

using namespace listtest;

// --- What the shell's resource and folder classes answer the node entity, as the tests make them ---

// The name class of a communication resource: named partner first, its node part is the partner.
class PartnerName : public ZK5_QELResourceName {
 public:
  using ZK5_QELResourceName::operator=;
  ZK5_String nodeName() const override { return baseName(); }
};

// A communication resource: whether its partner is on a card (disk word 20) and the card (disk word 82).
class LinkResource : public KindResource<11>, public ZK5_PartnerLink {
 public:
  explicit LinkResource(ZK5_ResourceOwner* owner) : KindResource<11>(owner) {}
  ZK5_ResourceName* makeName() const override { return new PartnerName(); }
  uint16_t cachedFlag20() const override { return flag20_; }
  uint16_t cachedWord82() const override { return word82_; }
  void copyFromControlBlockView(const ZK5_RecordView& view) override {
    KindResource<11>::copyFromControlBlockView(view);
    flag20_ = ZK5_getU16(view.diskPart(), 20);
    word82_ = ZK5_getU16(view.diskPart(), 82);
  }

 private:
  uint16_t flag20_ = 0;
  uint16_t word82_ = 0;
};

// An application with its first (disk 136) and second (disk 140) number.
class NumberedApplication : public KindResource<3>, public ZK5_ApplicationNumbers {
 public:
  explicit NumberedApplication(ZK5_ResourceOwner* owner) : KindResource<3>(owner) {}
  uint16_t number136() const override { return first_; }
  uint16_t number140() const override { return second_; }
  void copyFromControlBlockView(const ZK5_RecordView& view) override {
    KindResource<3>::copyFromControlBlockView(view);
    first_ = ZK5_getU16(view.diskPart(), 136);
    second_ = ZK5_getU16(view.diskPart(), 140);
  }

 private:
  uint16_t first_ = ZK5_ApplicationNumbers::kNone;
  uint16_t second_ = ZK5_ApplicationNumbers::kNone;
};

// The node folder: keeps and owns the node entities of its node and the neighbours.
class Keeper : public ZK5_Object, public ZK5_KnownNodes {
 public:
  Keeper() : known_(true) {}
  ZK5_List<ZK5_NodeEntity>& knownNodes() override { return known_; }

 private:
  ZK5_List<ZK5_NodeEntity> known_;
};

// Include criteria of the tests.
class Criteria : public ZK5_ResourceCriteria {
 public:
  std::function<bool(ZK5_Resource&)> match = [](ZK5_Resource&) { return true; };
  std::function<bool(ZK5_Resource&)> kind = [](ZK5_Resource&) { return true; };
  uint16_t state = 0;
  uint16_t value = 0;
  bool matches(ZK5_Resource& resource) override { return match(resource); }
  bool acceptsKind(ZK5_Resource& resource) override { return kind(resource); }
  uint16_t stateChoice() const override { return state; }
  uint16_t valueChoice() const override { return value; }
};

struct Seen {
  std::string name;
  uint16_t processorType;
  uint16_t card;
  uint16_t state;
  bool operator==(const Seen&) const = default;
};

std::vector<Seen> seen(ZK5_List<ZK5_NodeEntity>& nodes) {
  std::vector<Seen> out;
  for (ZK5_NodeEntity* node = nodes.first(); node != nullptr; node = nodes.next()) {
    out.push_back({static_cast<const char*>(node->name()), node->processorType(), node->cardNumber(),
                   node->nodeState()});
  }
  return out;
}

std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << s.name << " " << s.processorType << " " << s.card << " " << s.state;
}

std::vector<std::string> textsOf(ZK5_List<ZK5_Resource>& list) {
  std::vector<std::string> names;
  for (ZK5_Resource* resource = list.first(); resource != nullptr; resource = list.next()) {
    names.push_back(textOf(*resource));
  }
  return names;
}

// The node of these tests: communications active with and without the bit that leads to a node,
// and stopped; applications with numbers; alias names; a directory naming a node both ways and one
// only there.
const char* const kNeighbourNode = R"(node TESTNODE
card 1
information 32
disk
138 text CARDNODE 8
146 text SECNODE 8
resource 11 NODEA.ZK5NODE
disk
20 u16 1
82 u16 4
header
2 u32 0x21
resource 11 NODEB.ZK5NODE
header
2 u32 0x01
resource 11 NODEC.ZK5NODE
header
2 u32 0x22
resource 11 NODED.ZK5NODE
disk
82 u16 5
header
2 u32 0x21
resource 3 APP5
disk
136 u16 105
140 u16 5
header
resource 3 APP6
disk
136 u16 106
140 u16 6
header
resource 3 APP8
disk
136 u16 108
140 u16 8
header
resource 3 OTHER7
disk
136 u16 107
140 u16 7
header
resource 3 CARDAPP processor 1 card 1
disk
header
resource 9 ALIASB
disk
resource 9 ALIASA
disk
directory RES1 NODED card 9 state 1
directory RES2 NODEE card 2 state 3
node NODEA
)";

class NeighbourTest : public ListTest {
 protected:
  ~NeighbourTest() noexcept override = default;  // members may raise as they end
  std::string description() const override { return kNeighbourNode; }

  void SetUp() override {
    ListTest::SetUp();
    registerKind<11, LinkResource>();
    registerKind<3, NumberedApplication>();
    local = new ZK5_NodeEntity(0, 0, ZK5_String("TESTNODE"), &keeper);
    (void)keeper.knownNodes().append(local);
  }

  void TearDown() override {
    ZK5_List<ZK5_NodeEntity>& known = keeper.knownNodes();
    for (ZK5_NodeEntity* entity = known.first(); entity != nullptr; entity = known.next()) {
      deleteResourcesOf(*entity);
    }
    known.clear();
    ListTest::TearDown();
    registerKinds();
  }

  // Types{} would register the list tests' kinds again.
  static void typesOf(ZK5_ResourceTypeList& types, std::initializer_list<uint16_t> codes) {
    for (uint16_t code : codes) {
      types.toLast();
      (void)types.append(ZK5_NodeEntity::typeObject(code));
    }
  }

  std::vector<std::string> known() {
    std::vector<std::string> names;
    ZK5_List<ZK5_NodeEntity>& list = keeper.knownNodes();
    for (ZK5_NodeEntity* entity = list.first(); entity != nullptr; entity = list.next()) {
      names.push_back(static_cast<const char*>(entity->name()));
    }
    return names;
  }

  Keeper keeper;
  ZK5_NodeEntity* local = nullptr;
};

TEST_F(NeighbourTest, ActiveLinksAndTheDirectoryNameEachNeighbourOnce) {
  ZK5_List<ZK5_NodeEntity> shown;
  EXPECT_EQ(local->collectNeighbourNodes(shown).errorCount(), 0u);
  // NODEB's link does not lead to a node, NODEC's is stopped; NODED is named both ways and ends as
  // the directory names it.
  const std::vector<Seen> expected = {
      {"NODEA", 1, 4, 0},
      {"NODED", 42, 9, 1},
      {"NODEE", 42, 2, 3},
  };
  EXPECT_EQ(seen(shown), expected);
  EXPECT_EQ(known(), (std::vector<std::string>{"TESTNODE", "NODEA", "NODED", "NODEE"}));
  EXPECT_EQ(local->nodeState(), 0);

  // A second call makes no entity anew and lists the same ones.
  ZK5_NodeEntity* nodeD = ZK5_NodeEntity::findByName(ZK5_String("NODED"), keeper.knownNodes());
  ZK5_List<ZK5_NodeEntity> again;
  EXPECT_EQ(local->collectNeighbourNodes(again).errorCount(), 0u);
  EXPECT_EQ(seen(again), expected);
  EXPECT_EQ(known().size(), 4u);
  EXPECT_EQ(ZK5_NodeEntity::findByName(ZK5_String("NODED"), again), nodeD);
  EXPECT_EQ(ZK5_NodeEntity::findByName(ZK5_String("noded"), again), nullptr) << "names are compared exactly";
  EXPECT_EQ(nodeD->owner(), &keeper);
}

TEST_F(NeighbourTest, ARefusedListStillWalksTheDirectoryAndAnswersTheFailure) {
  ZK5_envInjectFault("ZK5_UTIL2", 1005, 0, 1);
  ZK5_List<ZK5_NodeEntity> shown;
  EXPECT_NE(local->collectNeighbourNodes(shown).errorCount(), 0u);
  EXPECT_EQ(seen(shown), (std::vector<Seen>{{"NODED", 42, 9, 1}, {"NODEE", 42, 2, 3}}));
  EXPECT_EQ(coretest::pendingCodes(), (std::vector<uint16_t>{1005}));
  coretest::clearEvents();
}

TEST_F(NeighbourTest, ADanglingDirectoryEntryCostsOnlyItselfAndOtherFailuresEndTheWalk) {
  using dirtest::TestBlock;
  const std::vector<TestBlock> chainA = {{{"RES1", "NODEX", 1, 1}, {"RES3", "NODEZ", 3, 3}}};
  const std::vector<TestBlock> chainB = {{{"RES1", "RES1"}, {"RES2", "RES2"}}, {{"RES3", "RES3"}}};
  dirtest::TestDirectory directory(chainA, chainB);
  directory.serve();
  ZK5_List<ZK5_NodeEntity> shown;
  ZK5_envClearJournal();
  EXPECT_EQ(local->collectNeighbourNodes(shown).errorCount(), 0u);
  std::vector<std::string> names;
  for (const Seen& s : seen(shown)) names.push_back(s.name);
  EXPECT_EQ(names, (std::vector<std::string>{"NODEA", "NODED", "NODEX", "NODEZ"}));
  EXPECT_EQ(servicesCalled("ZK5_LOG").size(), 1u) << "the dangling entry is logged";
  EXPECT_EQ(directory.readers(), 0);

  // The environment failing mid-walk ends it, and its failure stays.
  ZK5_List<ZK5_NodeEntity> cut;
  ZK5_envInjectFault("ZK5_GETDSEG", 1005, 0, 1);
  (void)local->collectNeighbourNodes(cut);
  EXPECT_EQ(coretest::pendingCodes().front(), 1005);
  coretest::clearEvents();

  // Entries out of order would lead the walk back for ever: it ends where it stops moving forward.
  const std::vector<TestBlock> backwards = {{{"RES3", "RES3"}}, {{"RES1", "RES1"}}};
  dirtest::TestDirectory disordered(chainA, backwards);
  disordered.serve();
  ZK5_List<ZK5_NodeEntity> once;
  (void)local->collectNeighbourNodes(once);
  EXPECT_EQ(ZK5_NodeEntity::findByName(ZK5_String("NODEZ"), once) != nullptr, true);
  coretest::clearEvents();

  // No directory at all is no failure: the links' neighbours alone.
  dirtest::TestDirectory none({}, {}, false);
  none.serve();
  ZK5_List<ZK5_NodeEntity> linked;
  EXPECT_EQ(local->collectNeighbourNodes(linked).errorCount(), 0u);
  EXPECT_EQ(seen(linked).size(), 2u);
}

TEST_F(NeighbourTest, AnOwnerWithoutKnownNodesGetsNoNeighbours) {
  ZK5_NodeEntity stray(0, 0, ZK5_String("TESTNODE"), nullptr);
  ZK5_List<ZK5_NodeEntity> shown;
  EXPECT_NE(stray.collectNeighbourNodes(shown).errorCount(), 0u);
  EXPECT_TRUE(shown.isEmpty());
  const auto events = coretest::pendingEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].file, "ZK5SHNOD");
  EXPECT_EQ(events[0].message, 40000);
  EXPECT_EQ(ZK5_envListRequestCount(), 0u);
  coretest::clearEvents();
}

TEST_F(NeighbourTest, ListingsKeepWhatTheCriteriaAcceptInNameOrderRefreshingHourly) {
  Criteria criteria;
  criteria.match = [](ZK5_Resource& r) { return textOf(r).find('A') != std::string::npos; };
  struct Listing {
    const char* what;
    std::function<ZK5_ReturnCode(ZK5_NodeEntity&, ZK5_ResourceCriteria*, ZK5_List<ZK5_Resource>&)> list;
    std::vector<std::string> all;
    std::vector<std::string> accepted;
  } listings[] = {
      {"applications", &ZK5_NodeEntity::applicationResources,
       {"APP5.ZK5NODE", "APP6.ZK5NODE", "APP8.ZK5NODE", "CARDAPP.CARDNODE", "OTHER7.ZK5NODE"},
       {"APP5.ZK5NODE", "APP6.ZK5NODE", "APP8.ZK5NODE", "CARDAPP.CARDNODE"}},
      {"alias names", &ZK5_NodeEntity::aliasNameResources, {"ALIASA.ZK5NODE", "ALIASB.ZK5NODE"},
       {"ALIASA.ZK5NODE", "ALIASB.ZK5NODE"}},
      {"communications", &ZK5_NodeEntity::communicationResources,
       {"NODEA.ZK5NODE", "NODEB.ZK5NODE", "NODEC.ZK5NODE", "NODED.ZK5NODE"}, {"NODEA.ZK5NODE"}},
  };
  uint32_t requests = 0;
  for (const Listing& l : listings) {
    ZK5_ResourceList all;
    (void)l.list(*local, nullptr, all);
    EXPECT_EQ(textsOf(all), l.all) << l.what;
    EXPECT_EQ(ZK5_envListRequestCount(), ++requests) << l.what << ": the first listing refreshes";
    ZK5_ResourceList accepted;
    (void)l.list(*local, &criteria, accepted);
    EXPECT_EQ(textsOf(accepted), l.accepted) << l.what;
    EXPECT_EQ(ZK5_envListRequestCount(), requests) << l.what << ": within the hour from what is held";
  }
  // The forced listings ask again.
  ZK5_ResourceList applications;
  (void)local->refreshApplications(nullptr, applications);
  EXPECT_EQ(ZK5_envListRequestCount(), ++requests);
  EXPECT_EQ(applications.count(), 5u);
  ZK5_clockAdvance(3601 * 1000);
  ZK5_ResourceList aliases;
  (void)local->aliasNameResources(nullptr, aliases);
  EXPECT_EQ(ZK5_envListRequestCount(), ++requests) << "an hour later";
}

TEST_F(NeighbourTest, RefreshForCriteriaTakesTheirSelectorAndAStampInTheFutureNeverCounts) {
  EXPECT_EQ(ZK5_NodeEntity::selectorOf(nullptr).cardNumber, 0);
  EXPECT_EQ(ZK5_NodeEntity::selectorOf(nullptr).processorType, 0);
  Criteria criteria;
  criteria.state = 2;
  criteria.value = 7;
  EXPECT_EQ(ZK5_NodeEntity::selectorOf(&criteria).cardNumber, 7);
  EXPECT_EQ(ZK5_NodeEntity::selectorOf(&criteria).processorType, 2);

  ZK5_ResourceTypeList types;
  typesOf(types, {9});
  Watcher requester;
  (void)local->refreshIfNecessaryFor(ZK5_RequesterLink::to(&requester), &criteria, types);
  runMainLoop();  // without waiting: the reply comes through the main loop
  EXPECT_EQ(ZK5_envListRequestCount(), 1u);
  EXPECT_EQ(requester.heard, (std::vector<std::string>{"refreshed"}));

  // The clock set back: the stamp lies in the future and is not old.
  ZK5_clockUseSimulated(coretest::StoreTest::kEpoch - 7200);
  requester.heard.clear();
  (void)local->refreshIfNecessaryFor(ZK5_RequesterLink::to(&requester), &criteria, types);
  EXPECT_EQ(ZK5_envListRequestCount(), 1u);
  EXPECT_EQ(requester.heard, (std::vector<std::string>{"present: ALIASA.ZK5NODE ALIASB.ZK5NODE [9]"}));

  // refreshFor always refreshes.
  (void)local->refreshFor(ZK5_RequesterLink::to(&requester), nullptr, types);
  runMainLoop();
  EXPECT_EQ(ZK5_envListRequestCount(), 2u);
}

TEST_F(NeighbourTest, RefreshForCriteriaReadsThroughTheirProcessorInDirectReadMode) {
  // Only direct reads address a processor: the run-time record of a resource on a card is asked
  // of the card's task when the criteria select processor type 1.
  ZK5_ResourceTypeList types;
  typesOf(types, {3});
  local->enterDirectReadMode();
  Criteria card;
  card.state = 1;
  card.value = 1;
  Criteria* const choices[] = {nullptr, &card};
  for (Criteria* criteria : choices) {
    ZK5_envClearJournal();
    (void)local->refreshFor(ZK5_RequesterLink(), criteria, types);
    bool toCard = false;
    for (const std::string& call : coretest::utilCalls()) {
      toCard = toCard || call == "BWS_CD MEMORY type=90 key=CARDAPP.TESTNODE to=ZK5CBT01.TESTNODE";
    }
    EXPECT_EQ(toCard, criteria != nullptr);
  }
  coretest::clearEvents();
}

TEST_F(NeighbourTest, ApplicationNumbersAreCheckedAndTheFirstGapIsProposed) {
  EXPECT_FALSE(local->isApplicationNumberFree(nullptr, 105)) << "a first number in use";
  EXPECT_TRUE(local->isApplicationNumberFree(nullptr, 5)) << "5 is a second number only";
  EXPECT_EQ(ZK5_envListRequestCount(), 1u);

  Criteria applicationsOnly;
  applicationsOnly.kind = [](ZK5_Resource& r) { return textOf(r).rfind("APP", 0) == 0; };
  struct Case {
    const char* what;
    uint16_t search;
    Criteria* criteria;
    uint16_t number;
    bool free;
    uint16_t proposed;  // 0: none
  } cases[] = {
      {"a free number", 1, &applicationsOnly, 4, true, 0},
      {"taken, not searched", 0, &applicationsOnly, 5, false, 0},
      {"5, 6, 8 of the kind: 7 proposed", 1, &applicationsOnly, 5, true, 7},
      {"from 6 as well", 1, &applicationsOnly, 6, true, 7},
      {"8 is the highest: nothing above", 1, &applicationsOnly, 8, false, 0},
      {"every kind: 5, 6, 7, 8 leave no gap", 1, nullptr, 5, false, 0},
      {"a number taken only by a kind left out", 1, &applicationsOnly, 7, false, 0},
  };
  for (const Case& c : cases) {
    uint16_t out = 0;
    EXPECT_EQ(local->findFreeApplicationNumber(&out, c.search, c.criteria, c.number), c.free) << c.what;
    EXPECT_EQ(out, c.proposed) << c.what;
  }
  EXPECT_EQ(ZK5_envListRequestCount(), 1u);
}

TEST_F(NeighbourTest, InformationObjectsAreMadeOnceAndGoWithTheirNode) {
  auto* card = new ZK5_NodeEntity(1, 1, ZK5_String("TESTNODE"), nullptr);
  using Getter = std::function<const void*()>;
  const Getter getters[] = {
      [&]() -> const void* { return card->baseLoggerInformation(); },
      [&]() -> const void* { return card->configurationInformation(); },
      [&]() -> const void* { return card->networkManagementInformation(); },
      [&]() -> const void* { return card->systemTraceInformation(); },
      [&]() -> const void* { return card->userInterfaceInformation(); },
      [&]() -> const void* { return card->tablesAndQueuesInformation(); },
      [&]() -> const void* { return card->databaseInformation(); },
      [&]() -> const void* { return card->communicationInformation(); },
      [&]() -> const void* { return card->nodeControlInformation(); },
      [&]() -> const void* { return card->poolInformation(); },
      [&]() -> const void* { return card->resourceDirectoryInformation(); },
      [&]() -> const void* { return card->zebDispatcherInformation(); },
  };
  std::vector<const void*> made;
  for (const Getter& get : getters) {
    const void* first = get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(get(), first);
    EXPECT_EQ(std::find(made.begin(), made.end(), first), made.end()) << "one object per kind";
    made.push_back(first);
  }
  EXPECT_EQ(card->configurationInformation()->nodeOwner(), card);

  // A node on a card reads its aliases through the configuration object of processor type 0.
  ZK5_envClearJournal();
  EXPECT_STREQ(static_cast<const char*>(card->nodeAlias(1)), "CARDNODE");
  EXPECT_EQ(coretest::utilCalls(), (std::vector<std::string>{"BWS_CD DISK type=32 to=ZK5CBR00.TESTNODE",
                                                             "BWS_CD MEMORY type=32 to=ZK5CBR00.TESTNODE"}));
  delete card;  // the sanitizer's leak check sees the objects go with it
}

TEST(NodeEntityCountry, TheCountryInfoIsByte15SignExtended) {
  ZK5_NodeEntity node(0, 0, ZK5_String("N"), nullptr);
  unsigned char block[46] = {};
  for (const auto& [byte, answer] : {std::pair<uint8_t, int16_t>{0, 0}, {1, 1}, {0x7F, 127}, {0x80, -128}, {0xFF, -1}}) {
    block[15] = byte;
    block[14] = 0x55;
    block[16] = 0x66;
    ZK5_nlsServeCountryBlock(block);
    EXPECT_EQ(node.ZK5_countryInfo(), answer) << int{byte};
  }
  ZK5_nlsServeCountryBlock(nullptr);
  EXPECT_EQ(node.ZK5_countryInfo(), 0) << "this code page has no double-byte characters";
}

// --- The demo node ---

class DemoNeighbours : public NeighbourTest {
 protected:
  std::string description() const override {
    std::ifstream in(std::string(ZK5_TEST_SOURCE_DIR) + "/platform/env/seed/DEMO01.node");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  const char* localNodeName() const override { return "DEMO01"; }
  void SetUp() override {
    NeighbourTest::SetUp();
    local->setName(ZK5_String("DEMO01"));
  }
};

TEST_F(DemoNeighbours, TheDemoNodeReachesThreeNodesAndNotTheStoppedLink) {
  ZK5_List<ZK5_NodeEntity> shown;
  EXPECT_EQ(local->collectNeighbourNodes(shown).errorCount(), 0u);
  EXPECT_EQ(seen(shown), (std::vector<Seen>{{"ZK5NODEB", 42, 0, 1}, {"ZK5NODED", 42, 2, 3}, {"ZK5NODEE", 42, 0, 7}}));

  // ZK5NODED, reached only through the directory, lists its own resources.
  ZK5_NodeEntity* nodeD = ZK5_NodeEntity::findByName(ZK5_String("ZK5NODED"), shown);
  ASSERT_NE(nodeD, nullptr);
  ZK5_ResourceList applications;
  (void)nodeD->applicationResources(nullptr, applications);
  // Named as the shell names a node's own resources: its node part the alias of processor type 0.
  EXPECT_EQ(textsOf(applications), (std::vector<std::string>{"LEDGER.ZK5NODE"}));
  EXPECT_EQ(servicesCalled("ZK5_UTIL2").back().find("ZK5CBR00.ZK5NODED") != std::string::npos, true)
      << servicesCalled("ZK5_UTIL2").back();
  EXPECT_TRUE(coretest::pendingEvents().empty());
}

}  // namespace
