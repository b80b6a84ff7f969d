// Device-layer resources on the node entity: where their requests go, what reads do to their
// flags, copies, and the node's table of data managers.
#include <memory>
#include <string>
#include <vector>

#include "ZK5DMCLS.h"
#include "ZK5DMPOST.h"
#include "ZK5SHDRS.hpp"
#include "ZK5SHEXC.hpp"
#include "ZK5SHNOD.hpp"
#include "core_test_support.hpp"
#include "device_test_support.hpp"

using namespace coretest;

namespace {

// Tests resources and the node entity together through two doubles. TestDataManager notes what it
// is asked and takes over the resources added to it; TestDevice is a small PLXM resource whose
// connection and request object the tests can watch. Its requests end in the layer's journal,
// where destinationsOf shows the route they took. DeviceResourceTest builds a node and a data
// manager itself, while DataManagerTableTest registers a maker and lets the node fill its own
// table. The address of this object serves as TestDevice's class id.
const ZK5_ClassIdentity testDeviceIdentity{};

// The data manager as a resource of the environment: the processor it serves and the node.
class ContextResource final : public ZK5_Resource {
 public:
  // The owner passed here is the one a device resource reports as its own, so TestDataManager
  // passes its node.
  ContextResource(ZK5_Object* owner, uint16_t processorType, uint16_t cardNumber)
      : ZK5_Resource(owner), processorType_(processorType), cardNumber_(cardNumber) {}
  uint16_t processorType() const override { return processorType_; }
  uint16_t cardNumber() const override { return cardNumber_; }
  ZK5_ResourceName* makeName() const override { return new ZK5_QELResourceName(); }
  uint16_t typeCode() const override { return 3; }
  ZK5_ClassId classId() const override { return nullptr; }

 private:
  uint16_t processorType_;
  uint16_t cardNumber_;
};

// A data manager that records what the node entity and the resources ask of it.
class TestDataManager final : public ZK5_DataManager {
 public:
  TestDataManager(ZK5_NodeEntity* node, const ZK5_String& name, uint16_t processorType = 0, uint16_t cardNumber = 0)
      : node_(node), resource_(node, processorType, cardNumber), name_(name) {}
  // Deletes what was handed over, except the resource that removeResource has deleted already;
  // removed is then no more than an address to compare with.
  ~TestDataManager() override {
    for (ZK5_Resource* resource : added) {
      if (resource != removed) delete resource;
    }
  }
  ZK5_Resource& dataManagerResource() override { return resource_; }
  ZK5_RequestConnection* requestConnection() override { return connection; }
  void addResource(ZK5_Resource& resource) override { added.push_back(&resource); }
  // Deletes at once, so the resource must come from new and must not be used afterwards. A single
  // address is kept, which covers one removal per data manager.
  void removeResource(ZK5_Resource& resource) override {
    removed = &resource;
    delete &resource;
  }
  // Searches in the order of adding, and the first match wins. finds counts hits and misses alike,
  // so a test can tell how often this manager was asked.
  ZK5_Resource* findDevice(const ZK5_String& name) override {
    ++finds;
    for (ZK5_Resource* resource : added) {
      if (resource->getName().text() == name) return resource;
    }
    return nullptr;
  }
  // The refresh methods note their name and succeed without touching the list, so a test can
  // compare which requests came and in what order.
  ZK5_ReturnCode refresh(ZK5_ResourceCriteria*, ZK5_List<ZK5_Resource>&) override {
    calls.push_back("refresh");
    return ZK5_ReturnCode();
  }
  ZK5_ReturnCode refreshAll(ZK5_ResourceCriteria*, ZK5_List<ZK5_Resource>&) override {
    calls.push_back("refreshAll");
    return ZK5_ReturnCode();
  }
  // As a card's data manager does: it asks whether the node's default one runs.
  ZK5_ReturnCode refreshState() override {
    calls.push_back("refreshState");
    // Asking for the default manager makes it if it is missing, and its own refreshState then
    // arrives here. The recursion ends because the node stores a new entry before refreshing it:
    // entry 0 is by then this object, and nothing more is asked.
    if (node_ != nullptr && node_->heldDataManager(0) != this) (void)node_->dataManagerFor(0, 0);
    return ZK5_ReturnCode();
  }

  const ZK5_String& name() const { return name_; }
  ZK5_RequestConnection* connection = nullptr;
  std::vector<ZK5_Resource*> added;
  ZK5_Resource* removed = nullptr;
  std::vector<std::string> calls;
  int finds = 0;

 private:
  ZK5_NodeEntity* node_;
  ContextResource resource_;
  ZK5_String name_;
};

// A device-layer resource of the test kind; it may travel over a connection of its own, as a
// variable does.
class TestDevice final : public ZK5_PLXMResource {
 public:
  TestDevice(ZK5_DataManager* context, const ZK5_String& name) : ZK5_PLXMResource(context, name) { setName(name); }
  uint16_t typeCode() const override { return 12; }
  ZK5_ClassId classId() const override { return &testDeviceIdentity; }
  void dumpRequest(uint16_t) override {}
  // saveAsCopy gets its new resource from here, so the copy is a TestDevice as well and the copy
  // test may cast it to one.
  ZK5_PLXMResource* newByName(ZK5_DataManager* context, const ZK5_String& name) override {
    return new TestDevice(context, name);
  }
  // The count shows whether the resource keeps its request object or has a new one made.
  ZK5_PLXMRequest* createRequest() override {
    ++requestsMade;
    return new TestConnectionRequest;
  }
  // Null unless a test sets own; the request then takes one of the other routes.
  ZK5_RequestConnection* directConnection() override { return own; }

  ZK5_RequestConnection* own = nullptr;
  int requestsMade = 0;
};

// Comparing the result with a one-element list checks the route and also that the service was sent
// exactly once.
std::vector<std::string> destinationsOf(uint16_t service) {
  std::vector<std::string> destinations;
  for (const ZK5_DmCall& call : ZK5_dmJournal()) {
    if (call.service == service) destinations.push_back(call.destination);
  }
  return destinations;
}

class DeviceResourceTest : public StoreTest {
 protected:
  // Connections exist for the names the tests use as routes and as definitions; NOSUCH is left
  // out, so reading it fails.
  std::string description() const override {
    return std::string("node ZK5NODE\n") + kRunningDataManager + R"(device LOG1 1
0 text LOG01
connection LOG1
0 text LOG1
connection DMCONN
0 text LOG1
connection OTHER
0 text LOG1
)";
  }
  // The node has to exist before the data manager, whose resource takes it as owner; TearDown
  // destroys them the other way round.
  void SetUp() override {
    StoreTest::SetUp();
    ZK5_dmReset();
    node = std::make_unique<ZK5_NodeEntity>(0, 0, ZK5_String("ZK5NODE"), nullptr);
    dataManager = std::make_unique<TestDataManager>(node.get(), ZK5_String("ZK5DMR00.ZK5NODE"));
  }
  void TearDown() override {
    dataManager.reset();
    node.reset();
    // The maker is registered for the class, not for one node, so it would still be in place for
    // the tests that follow.
    ZK5_NodeEntity::registerDataManagerMaker(nullptr);
    ZK5_dmReset();
    StoreTest::TearDown();
  }

  std::unique_ptr<ZK5_NodeEntity> node;
  std::unique_ptr<TestDataManager> dataManager;
};

// The runtime bit follows the outcome: whatever it was before, a hit sets it and a miss clears it.
// The lock bit survives just where readAndLock finds the definition. NOSUCH with both bits set,
// read without a lock, ends at 0; LOG1 with no bits, read with a lock, ends with both.
TEST_F(DeviceResourceTest, ReadsSetTheLiveBitOnlyWhenTheyFindTheDefinitionAndAlwaysClearTheLock) {
  TestDevice found(dataManager.get(), ZK5_String("LOG1"));
  TestDevice missing(dataManager.get(), ZK5_String("NOSUCH"));
  struct Case {
    TestDevice* device;
    bool lock;
    uint16_t flagsBefore;
    uint16_t flagsAfter;
  };
  const uint16_t live = ZK5_ResourceFlags::kRuntimeValid;
  const uint16_t locked = ZK5_ResourceFlags::kLocked;
  const Case cases[] = {
      {&missing, true, live, 0},
      {&missing, false, static_cast<uint16_t>(live | locked), 0},
      {&found, false, locked, live},
      {&found, true, 0, static_cast<uint16_t>(live | locked)},
  };
  for (const Case& c : cases) {
    c.device->setFlags(c.flagsBefore);
    if (c.lock) {
      (void)c.device->readAndLock();
    } else {
      (void)c.device->readNoLock();
    }
    EXPECT_EQ(c.device->flags(), c.flagsAfter) << c.device->getName().text() << " lock " << c.lock;
    clearEvents();
  }
  // One request object serves every read.
  EXPECT_EQ(found.requestsMade, 1);
  EXPECT_EQ(static_cast<const char*>(found.getName().text()), std::string("LOG1"));
}

// Tries three routes. A connection of the resource's own is used even though the data manager has
// one; a resource named like the default data manager goes to that manager; the remaining one
// takes the data manager's connection.
TEST_F(DeviceResourceTest, RequestsGoOverTheOwnConnectionTheDefaultDataManagerOrTheDataManagersConnection) {
  TestConnection managersConnection("DMCONN");
  TestConnection ownConnection("LOG1");
  dataManager->connection = &managersConnection;
  TestDevice variable(dataManager.get(), ZK5_String("OTHER"));
  variable.own = &ownConnection;
  TestDevice deviceSet(dataManager.get(), ZK5_String("ZK5DMR00.ZK5NODE"));
  TestDevice device(dataManager.get(), ZK5_String("OTHER"));
  struct Case {
    TestDevice* resource;
    const char* destination;
  };
  for (const Case& c : {Case{&variable, "LOG1"}, Case{&deviceSet, "ZK5DMR00.ZK5NODE"}, Case{&device, "DMCONN"}}) {
    // The read has to precede the write, which needs the request object that a read makes. Result
    // codes are not judged here, only where the calls went.
    ZK5_dmClearJournal();
    (void)c.resource->readNoLock();
    (void)c.resource->writeRuntime();
    EXPECT_EQ(destinationsOf(ZK5_DM_SVC_READ_CONNECTION), std::vector<std::string>{c.destination});
    EXPECT_EQ(destinationsOf(ZK5_DM_SVC_ADD_CONNECTION), std::vector<std::string>{c.destination});
    clearEvents();
  }
  // A removal of a data manager's own resource still goes over the data manager's connection.
  ZK5_dmClearJournal();
  (void)deviceSet.remove();
  EXPECT_EQ(destinationsOf(ZK5_DM_SVC_DELETE_CONNECTION), std::vector<std::string>{"DMCONN"});
}

// Both numbers are fetched from the data manager's resource when asked. setProcessorType answers
// the value it was given and changes nothing: after a 2 the device still reports 1.
TEST_F(DeviceResourceTest, ProcessorAndCardComeFromTheDataManagerAndAreNeverStored) {
  TestDataManager card(node.get(), ZK5_String("ZK5DMR13.ZK5NODE"), 1, 3);
  TestDevice device(&card, ZK5_String("OTHER"));
  EXPECT_EQ(device.processorType(), 1);
  EXPECT_EQ(device.cardNumber(), 3);
  EXPECT_EQ(device.setProcessorType(2), 2);
  EXPECT_EQ(device.processorType(), 1);
  EXPECT_EQ(device.owner(), node.get()) << "the data manager's owner hears the resource's changes";
  EXPECT_EQ(device.isQELResource(), 0);
  EXPECT_EQ(device.isPLXMResource(), 1);
  // The identifier is the class id's address cut to its low 32 bits, so the expected value is cut
  // in the same way.
  EXPECT_EQ(device.getName().identifier(),
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&testDeviceIdentity)));
  EXPECT_TRUE(device.getName().isPLXMName());
}

// Two preconditions: a resource needs a data manager to tell its processor, and it must have been
// read before it can be written. Breaking either raises an exception, for which excp_handle
// answers 2.
TEST_F(DeviceResourceTest, WithoutContextOrRequestObjectTheResourceRaisesAnInternalError) {
  TestDevice orphan(nullptr, ZK5_String("OTHER"));
  EXPECT_EQ(excp_handle([&] { (void)orphan.processorType(); }), 2);
  ASSERT_EQ(pendingEvents().size(), 1u);
  EXPECT_EQ(pendingEvents()[0].file, "ZK5SHDRS");
  // The reported line tells the two internal errors apart: 310 for the absent data manager, 160
  // for the absent request object.
  EXPECT_EQ(pendingEvents()[0].line, 310u);
  EXPECT_EQ(pendingEvents()[0].message, 40000);
  clearEvents();

  TestDevice unread(dataManager.get(), ZK5_String("OTHER"));
  EXPECT_EQ(excp_handle([&] { (void)unread.writeRuntime(); }), 2);
  EXPECT_EQ(pendingEvents().at(0).line, 160u);
  EXPECT_EQ(unread.heldDefinition(), nullptr) << "the write makes no request object";
  EXPECT_TRUE(destinationsOf(ZK5_DM_SVC_ADD_CONNECTION).empty());
}

// The copy's write fails by injection, yet saveAsCopy returns the copy and the new data manager
// holds it. The failure is told by the pending code, so the returned pointer alone does not show
// it.
TEST_F(DeviceResourceTest, ACopyIsHandedToItsDataManagerEvenWhenItsWriteFails) {
  TestDataManager* made = nullptr;
  // Static, so that the maker can reach it without a capture. It is cleared first because a static
  // keeps its value beyond the test.
  static TestDataManager* lastMade;
  lastMade = nullptr;
  ZK5_NodeEntity::registerDataManagerMaker([](ZK5_NodeEntity& owner, const ZK5_String& name) -> ZK5_DataManager* {
    lastMade = new TestDataManager(&owner, name);
    return lastMade;
  });
  TestDevice original(dataManager.get(), ZK5_String("LOG1"));
  // The copy takes its definition from the original, which therefore has to be read first.
  ASSERT_EQ(original.readNoLock().errorCount(), 0u);
  ZK5_dmInjectFault(ZK5_DM_SVC_ADD_CONNECTION, ZK5_DM_RC_BAD_REQUEST, 0, 1);
  ZK5_dmClearJournal();
  // The zeros lead to the node's default entry. The fixture's own data manager is not in the
  // node's table, so the maker is called and sets lastMade.
  ZK5_Resource* copy = original.saveAsCopy(node.get(), ZK5_String("LOGCOPY"), 0, 0);
  made = lastMade;
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->added, std::vector<ZK5_Resource*>{copy});
  EXPECT_EQ(pendingCodes(), std::vector<uint16_t>{ZK5_DM_RC_BAD_REQUEST}) << "the write's failure stays pending";
  EXPECT_EQ(static_cast<const char*>(copy->getName().text()), std::string("LOGCOPY"));
  auto* copyDevice = static_cast<TestDevice*>(copy);
  ASSERT_NE(copyDevice->heldDefinition(), nullptr);
  // Two separate objects: giving the copy's definition the name LOGCOPY does not reach the
  // original's.
  EXPECT_NE(copyDevice->heldDefinition(), original.heldDefinition());
  EXPECT_EQ(static_cast<const char*>(copyDevice->heldDefinition()->nameObject().text()), std::string("LOGCOPY"));
  // The copy carries the original's definition under its own name.
  EXPECT_EQ(static_cast<TestConnectionRequest*>(copyDevice->heldDefinition())->text(0), "LOG1");
}

// --- The node's data managers ---

class DataManagerTableTest : public DeviceResourceTest {
 protected:
  // Static, so that a maker without captures can fill it. The list does not own its entries, and
  // SetUp empties it because those of the test before belong to a node that is gone.
  static inline std::vector<TestDataManager*> made;
  void SetUp() override {
    DeviceResourceTest::SetUp();
    made.clear();
    // An entry is recorded before the node gets to refresh it, so made keeps the order of making
    // even when one data manager causes another.
    ZK5_NodeEntity::registerDataManagerMaker([](ZK5_NodeEntity& owner, const ZK5_String& name) -> ZK5_DataManager* {
      made.push_back(new TestDataManager(&owner, name));
      return made.back();
    });
  }
};

// Processor type 1 gives a card an entry of its own, named by the card as one hex digit: card 10
// becomes ZK5DMR1A. The types 0 and 2 share ZK5DMR00 whatever the card, so five cases make four
// entries.
TEST_F(DataManagerTableTest, EachEntryIsMadeOnceAndNamedFromTheTable) {
  struct Case {
    uint16_t card;
    uint16_t processorType;
    const char* name;
  };
  const Case cases[] = {{9, 2, "ZK5DMR00.ZK5NODE"}, {9, 0, "ZK5DMR00.ZK5NODE"}, {10, 1, "ZK5DMR1A.ZK5NODE"},
                        {0, 1, "ZK5DMR10.ZK5NODE"}, {15, 1, "ZK5DMR1F.ZK5NODE"}};
  for (const Case& c : cases) {
    auto* entry = static_cast<TestDataManager*>(node->dataManagerFor(c.card, c.processorType));
    ASSERT_NE(entry, nullptr) << c.name;
    EXPECT_EQ(static_cast<const char*>(entry->name()), std::string(c.name));
    EXPECT_EQ(node->dataManagerFor(c.card, c.processorType), entry);
  }
  // Four entries; each refreshed once, after it was stored.
  ASSERT_EQ(made.size(), 4u);
  // The cards' managers ask for the default one while they are refreshed, but it was made by the
  // first case and is not refreshed again.
  for (TestDataManager* entry : made) EXPECT_EQ(entry->calls, std::vector<std::string>{"refreshState"});
}

// The card's manager is recorded first; its refresh then asks for the default one, which becomes
// made[1].
TEST_F(DataManagerTableTest, ACardsDataManagerMadeFirstMakesTheDefaultOneOnce) {
  ZK5_DataManager* card = node->dataManagerFor(1, 1);
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(card, made[0]);
  EXPECT_EQ(node->heldDataManager(0), made[1]);
  // Entry 0 is the default one and the cards follow, shifted by one: card 1 is at 2, card 15 at
  // 16.
  EXPECT_EQ(node->heldDataManager(2), made[0]);
}

// Cards run from 0 to 15, and the range is not checked for type 1 alone: with type 42, card 0xFFFF
// is refused too instead of being led to the default entry. The refusal comes before the maker is
// called.
TEST_F(DataManagerTableTest, ACardBeyondTheTableAnswersNoneAfterAnInternalError) {
  EXPECT_EQ(node->dataManagerFor(16, 1), nullptr);
  EXPECT_EQ(node->dataManagerFor(0xFFFF, 42), nullptr);
  const auto events = pendingEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].file, "ZK5SHNOD");
  EXPECT_EQ(events[0].line, 936u);
  EXPECT_EQ(events[0].message, 40000);
  EXPECT_TRUE(made.empty());
}

// Without criteria the default data manager is asked. With them, stateChoice 1 acts as the
// processor type and valueChoice 4 as the card, which leads to entry 4 + 1 = 5.
TEST_F(DataManagerTableTest, RefreshesGoToTheDataManagerOfTheCriteriasProcessor) {
  struct CardCriteria final : ZK5_ResourceCriteria {
    bool matches(ZK5_Resource&) override { return true; }
    bool acceptsKind(ZK5_Resource&) override { return true; }
    uint16_t stateChoice() const override { return 1; }
    uint16_t valueChoice() const override { return 4; }
  } card;
  ZK5_List<ZK5_Resource> out;
  (void)node->refreshDataManagerFor(nullptr, out);
  (void)node->refreshDataManagerIfNecessaryFor(&card, out);
  auto* defaultOne = static_cast<TestDataManager*>(node->heldDataManager(0));
  auto* cardOne = static_cast<TestDataManager*>(node->heldDataManager(5));
  ASSERT_NE(defaultOne, nullptr);
  ASSERT_NE(cardOne, nullptr);
  // refreshState stems from the making of the entry, and the second call is the one requested:
  // refreshAll for the plain refresh, refresh for the one done if necessary.
  EXPECT_EQ(defaultOne->calls, (std::vector<std::string>{"refreshState", "refreshAll"}));
  EXPECT_EQ(cardOne->calls, (std::vector<std::string>{"refreshState", "refresh"}));
}

// Two devices share a name, so the answer reveals the order of asking: the card's device was added
// first, but entry 0 is searched before entry 3, where card 2 is.
TEST_F(DataManagerTableTest, FindDeviceAsksTheDataManagersMadeSoFarInTableOrder) {
  EXPECT_EQ(node->findDevice(ZK5_String("LOG1")), nullptr);
  EXPECT_TRUE(made.empty()) << "a search makes no data manager";
  ZK5_DataManager* card = node->dataManagerFor(2, 1);
  // Made with new because the data manager deletes the resources it was given.
  auto* onCard = new TestDevice(card, ZK5_String("LOG1"));
  (void)node->addPLXMResource(onCard);
  // Present although the test did not ask for it: making the card's manager made the default one
  // as well.
  auto* defaultOne = static_cast<TestDataManager*>(node->heldDataManager(0));
  auto* onDefault = new TestDevice(defaultOne, ZK5_String("LOG1"));
  (void)node->addPLXMResource(onDefault);
  EXPECT_EQ(node->findDevice(ZK5_String("LOG1")), onDefault);
  EXPECT_EQ(node->findDevice(ZK5_String("LOG2")), nullptr);
  // One search for LOG1 and one for LOG2; the very first search ran before this data manager
  // existed.
  EXPECT_EQ(defaultOne->finds, 2);
}

// Removal from the data manager deletes the resource, so the node may pass it on only once the
// layer has agreed. The first delete is refused with IN_USE and the device stays; the second goes
// through.
TEST_F(DataManagerTableTest, ADeviceLayerResourceLeavesItsDataManagerOnlyWhenTheLayerRemovedIt) {
  struct Observer final : ZK5_Object {
    ZK5_ReturnCode objectReshown(ZK5_Object* object) override {
      reshown.push_back(object);
      return ZK5_ReturnCode();
    }
    std::vector<ZK5_Object*> reshown;
  } observer;
  node->addObserver(&observer);
  auto* dataManagerOf = static_cast<TestDataManager*>(node->dataManagerFor(0, 0));
  auto* device = new TestDevice(dataManagerOf, ZK5_String("LOG1"));
  ASSERT_EQ(node->addPLXMResource(device).errorCount(), 0u);
  EXPECT_EQ(dataManagerOf->added, std::vector<ZK5_Resource*>{device});
  EXPECT_EQ(observer.reshown, std::vector<ZK5_Object*>{device});
  EXPECT_FALSE(node->findResourceOf(*device)) << "the data manager keeps it, not the node's trees";

  ZK5_dmInjectFault(ZK5_DM_SVC_DELETE_CONNECTION, ZK5_DM_RC_IN_USE, 0, 1);
  (void)node->deleteResource(device);
  EXPECT_EQ(dataManagerOf->removed, nullptr);
  EXPECT_EQ(pendingCodes(), std::vector<uint16_t>{ZK5_DM_RC_IN_USE});
  clearEvents();

  (void)node->deleteResource(device);
  // The device is deleted by now, so its address is compared and the object is not touched.
  EXPECT_EQ(dataManagerOf->removed, device);
  EXPECT_TRUE(pendingEvents().empty());
  // The observer ends with this function while the node lives until TearDown, so it has to be
  // taken off here.
  node->removeObserver(&observer);
}

// Even a mask with all bits set does not match, so the type code of a device-layer resource is not
// compared with the environment's types.
TEST_F(DataManagerTableTest, DeviceLayerTypeCodesAreNoEnvironmentTypes) {
  TestDevice device(dataManager.get(), ZK5_String("LOG1"));
  // Type code 12 is also the environment's type 12.
  EXPECT_FALSE(ZK5_NodeEntity::matchesTypeMask(0xFFFFFFFFu, device));
}

// The text must begin with a complete name from the table, and what follows it, such as .ZK5NODE,
// is ignored. ZK5DMR0 is one character short, ZK5DMR20 has no entry, letter case counts, and a
// leading X moves the name from the start. Empty text and null answer 0.
TEST(DataManagerNames, ADataManagerNameIsAWholeTableEntryAtTheStart) {
  struct Case {
    const char* text;
    uint16_t answer;
  };
  const Case cases[] = {{"ZK5DMR00", 1}, {"ZK5DMR1F.ZK5NODE", 1}, {"ZK5DMR1A", 1}, {"ZK5DMR0", 0},
                        {"zk5dmr00", 0}, {"", 0},                 {"ZK5DMR20", 0}, {"XZK5DMR00", 0}};
  for (const Case& c : cases) EXPECT_EQ(ZK5_DataManager::isDataManagerName(c.text), c.answer) << c.text;
  EXPECT_EQ(ZK5_DataManager::isDataManagerName(nullptr), 0);
  EXPECT_STREQ(ZK5_DataManager::nameOf(0), "ZK5DMR00");
  // Entry 16 is card 15, hex F, since the default one takes entry 0.
  EXPECT_STREQ(ZK5_DataManager::nameOf(16), "ZK5DMR1F");
}

}  // namespace
