// Tables and queues: the initialisation and maintenance requests, the tables-and-queues resource's
// reads with the template fallback, removal and copies, and the template manager.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ZK5DMCLS.h"
#include "ZK5DMPOST.h"
#include "ZK5SHDRS.hpp"
#include "ZK5SHEXC.hpp"
#include "ZK5SHNOD.hpp"
#include "ZK5SHRQI.hpp"
#include "ZK5SHTFM.hpp"
#include "ZK5SHTQB.hpp"
#include "core_test_support.hpp"

namespace {

using coretest::pendingEvents;
using TQ = ZK5_TablesAndQueuesResource;

// A class id is the address of one of these objects, so each kind's record, resource and type must
// answer the same one.
ZK5_ClassIdentity tableIdentity{"test table"};
ZK5_ClassIdentity queueIdentity{"test queue"};
ZK5_ClassIdentity deviceIdentity{"test device-layer device"};
ZK5_ClassIdentity connectionIdentity{"test device-layer connection"};

constexpr uint16_t kStorageNameAt = 300;  // where the test kinds keep their storage name

template <uint16_t Type>
class TestDiskRecord final : public ZK5_FixedRecordHolder<66, 10, ZK5_DiskRecordHolder> {
 public:
  uint16_t nibId() const override { return Type; }
  ZK5_ClassId classId() const override { return Type == 5 ? &tableIdentity : &queueIdentity; }
  ZK5_QELResource* createResource(ZK5_ResourceOwner*) override { return nullptr; }
};

// A table (type 5) or queue (type 6) as the concrete kinds make them.
template <uint16_t Type>
class TestTQ : public TQ {
 public:
  // One counter for each instantiation, tables and queues apart; tests compare it to see whether
  // an object made on the way was deleted again.
  static inline int alive = 0;
  explicit TestTQ(ZK5_ResourceOwner* owner, const char* name = nullptr) : TQ(owner) {
    ++alive;
    if (name != nullptr) setName(name);
  }
  ~TestTQ() override {
    // Done here while this class's overrides are still in force; in a base destructor a virtual
    // call no longer reaches them.
    freeDiskRecord();
    --alive;
  }
  uint16_t typeCode() const override { return Type; }
  ZK5_ClassId classId() const override { return Type == 5 ? &tableIdentity : &queueIdentity; }
  uint16_t blockTypePartLength() const override { return Type == 5 ? kTablePartLength : kQueuePartLength; }
  ZK5_String templateName() const override {
    return ZK5_String(Type == 5 ? "ZKTABLE.TEMPLATE" : "ZKQUEUE.TEMPLATE");
  }
  // The block is made together with the disk record. Tests therefore call diskRecord() before they
  // touch block(), typePart() or sharedPart(); a table request without it raises, as
  // RequestsWithoutABlockRaiseBeforeAnyService shows.
  ZK5_DiskRecordHolder* createDiskRecord() override {
    auto* disk = new TestDiskRecord<Type>();
    allocateBlock(*disk);
    return disk;
  }
  void setStorageName(const ZK5_String& name) override {
    storageName = std::string(static_cast<const char*>(name), name.length());
    // The string above is for the tests to compare; the block gets the name too, filled up with
    // zero bytes instead of blanks.
    ZK5_writeTextField(typePart(), kStorageNameAt, kStorageNameWidth, name, '\0');
  }
  void setKeyCount(uint32_t count) override {
    keyCount = count;
    TQ::setKeyCount(count);
  }
  std::string storageName;
  uint32_t keyCount = 0;
};
using TestTable = TestTQ<5>;
using TestQueue = TestTQ<6>;

template <uint16_t Type>
class TestType final : public ZK5_ResourceType {
 public:
  uint16_t typeCode() const override { return Type; }
  ZK5_ClassId classId() const override {
    return Type == 5 ? &tableIdentity : Type == 6 ? &queueIdentity : &coretest::testIdentity;
  }
  ZK5_DiskRecordHolder* newDiskRecord() const override { return nullptr; }
  ZK5_RecordHolder* newRuntimeRecord() const override { return nullptr; }
  ZK5_QELResource* createFromHeader(ZK5_ResourceOwner* owner, ZK5_RecordHolder& header) const override {
    ZK5_QELResource* made = nullptr;
    // made stays null for any other type number, so TestType may be instantiated for 5, 6 and
    // kTestType alone. The caller owns the object.
    if constexpr (Type == 5) made = new TestTable(owner);
    if constexpr (Type == 6) made = new TestQueue(owner);
    if constexpr (Type == coretest::kTestType) made = new coretest::TestResource(owner);
    made->initFromRecordHolder(header);
    return made;
  }
};

class TablesAndQueues : public coretest::StoreTest {
 protected:
  // The store text chooses the path of each name. RATES has an archived store, BARE and BAREQ have
  // a disk record but no store, and RATES, ORDERQ, FLAGGED and the table template hold 2 in the
  // word at 34. The key names of PARTS start at 64 and follow every 36 bytes.
  std::string description() const override {
    return R"(node TESTNODE
resource 5 RATES
disk
store entries 12 interval 60 archive VAULT
34 u16 2
64 text RATE 8
resource 5 PARTS
disk
store entries 3
64 text A 8
100 text B 8
136 text C 8
172 text D 8
resource 5 BARE
disk
resource 6 ORDERQ
disk
store entries 7
34 u16 2
resource 6 PLAINQ
disk
store entries 1
resource 6 BAREQ
disk
resource 5 FLAGGED
disk
store entries 4 interval 45
34 u16 2
template 13 ZKGROUP.TEMPLATE
template 5 ZKTABLE.TEMPLATE
store
34 u16 2
64 text TKEY 8
200 hex 7E
template 6 ZKQUEUE.TEMPLATE
store
100 hex 5A
resource 3 ZK5DMR00.TESTNODE
disk
runtime
2 u32 0x1
26 text ZK5DMR00 17
header
2 u32 0x1
datamanager ZK5DMR00
file plxmtemp.def
device ZK5LOG.TEMPLATE 1
device ZK5PHY.TEMPLATE 3
device ZK5SET.TEMPLATE 0
device ZK5DIR.TEMPLATE 4
device ZK5KVRT.TEMPLATE 5
device ZK5MMS.TEMPLATE 6
end
)";
  }

  // The types are registered before the node is made. The template manager is shared by the whole
  // run, so each test hands it a link to its own node.
  void SetUp() override {
    coretest::StoreTest::SetUp();
    ZK5_NodeEntity::registerType(&tableType);
    ZK5_NodeEntity::registerType(&queueType);
    ZK5_NodeEntity::registerType(&groupType);
    node = std::make_unique<ZK5_NodeEntity>(0, 0, ZK5_String("TESTNODE"), nullptr);
    ZK5_templateManager()->setNodeEntity(node->link());
  }
  // The manager's link is emptied before the node is deleted, so the shared manager is not left
  // holding a link to a node that is gone.
  void TearDown() override {
    ZK5_templateManager()->setNodeEntity({});
    node.reset();
    coretest::StoreTest::TearDown();
  }

  // The services the environment saw, with their arguments.
  static std::vector<std::string> calls(const char* service) {
    std::vector<std::string> seen;
    for (const ZK5_EnvCall& call : ZK5_envJournal()) {
      if (call.service == service) seen.push_back(call.arguments);
    }
    return seen;
  }

  // Registered for the run: the type table keeps them.
  static inline TestType<5>& tableType = *new TestType<5>();
  static inline TestType<6>& queueType = *new TestType<6>();
  static inline TestType<coretest::kTestType>& groupType = *new TestType<coretest::kTestType>();
  std::unique_ptr<ZK5_NodeEntity> node;
};

// --- Requests ---

TEST_F(TablesAndQueues, QueryClearsTheBlockAndAsksForMaintenanceOnlyWhereTheFlagSaysSo) {
  struct Case {
    const char* name;
    bool table;
    uint16_t rc;             // of the query's event, 0 for none
    bool maintenance;        // the online request was sent
    uint16_t interval;       // as the block holds it afterwards
  } cases[] = {
      {"RATES.TESTNODE", true, 1540, false, 0},  // the failed query sends no maintenance
      {"FLAGGED.TESTNODE", true, 0, true, 45},
      {"PARTS.TESTNODE", true, 0, false, 0},
      {"ZKTABLE.TEMPLATE", true, 0, false, 0},
      {"ORDERQ.TESTNODE", false, 0, true, 0},  // no interval: 0xFFFF reads 0
      {"PLAINQ.TESTNODE", false, 0, false, 0},
      {"BAREQ.TESTNODE", false, 1523, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TQ> resource(c.table ? static_cast<TQ*>(new TestTable(node.get(), c.name))
                                         : static_cast<TQ*>(new TestQueue(node.get(), c.name)));
    (void)resource->diskRecord();
    // 0x33 marks the bytes from the shared part to the end of the block, so that cleared, written
    // and untouched bytes can be told apart afterwards. diskRecord() has to come first, since it
    // makes the block.
    std::memset(resource->block() + TQ::kSharedPart, 0x33, TQ::kBlockSize - TQ::kSharedPart);
    ZK5_envClearJournal();
    {
      // The scope ends the request interface before the events are read, so whatever it raises as
      // it ends is counted too.
      ZK5_RequestInterface rqi(node.get(), 0, 0);
      (void)rqi.tableOrQueueInit(*resource, 4);
    }
    const auto events = pendingEvents();
    if (c.rc == 0) {
      EXPECT_TRUE(events.empty());
    } else {
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].code, c.rc);
      EXPECT_EQ(events[0].line, c.table ? 842u : 971u);
    }
    coretest::clearEvents();
    EXPECT_EQ(calls(c.table ? "ZK5_TABLE_INIT" : "ZK5_QUEUE_INIT").size(), 1u);
    // Maintenance follows a successful query when the word at 34 holds 2. RATES has the 2 but its
    // query answers 1540, PARTS has no 2, and the table template has it yet sends nothing.
    EXPECT_EQ(calls("ZK5_TQ_ONL_MAINT").size(), c.maintenance ? 1u : 0u);
    const unsigned char* block = resource->block();
    EXPECT_EQ(ZK5_getU16(block, TQ::kSharedPart + 4), c.maintenance ? c.interval : 0);
    if (!c.maintenance) {
      EXPECT_EQ(block[TQ::kSharedPart + 10], 0) << "the shared part is cleared";
    }
    // A queue's part is cleared over its 146 bytes only.
    const uint16_t end = TQ::kTypePart + resource->blockTypePartLength();
    // The guard keeps the read inside the block for a kind whose part reaches its end.
    if (end < TQ::kBlockSize) {
      EXPECT_EQ(block[end], 0x33);
    }
    // The name is checked after the clearing: since 0x33 was laid over the whole part, the request
    // must have written these 17 characters itself, one byte into the type part.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block) + TQ::kTypePart + 1, 17),
              std::string(static_cast<const char*>(resource->getName().text()), 17));
  }
}

TEST_F(TablesAndQueues, FailedMaintenanceIsAnEventWithBothCodesAndTheNode) {
  TestQueue queue(node.get(), "ORDERQ.TESTNODE");
  (void)queue.diskRecord();
  // The query itself succeeds and ORDERQ holds the 2, so the fault strikes the maintenance request
  // that follows; its two numbers arrive as the event's code and os.
  ZK5_envInjectFault("ZK5_TQ_ONL_MAINT", 1009, 17, 1);
  ZK5_RequestInterface rqi(node.get(), 0, 0);
  (void)rqi.queueInit(queue, 4);
  const auto events = pendingEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].code, 1009);
  EXPECT_EQ(events[0].os, 17);
  EXPECT_EQ(events[0].line, 1000u);
  // A code object made after the failure answers for the pending event once isOK() has been asked,
  // which is how the event's node name is read here.
  ZK5_ReturnCode rc;
  (void)rc.isOK();
  EXPECT_EQ(std::string(static_cast<const char*>(rc.nodeName())), "TESTNODE");
}

// The count is the number of key names before the first empty one, plus 1. So A, B, empty, D gives
// 3, as D behind the gap is not seen; five names give 6 and none gives 1.
TEST_F(TablesAndQueues, TheTableCountsItsLeadingKeyNamesWhateverTheAnswer) {
  struct Case {
    const char* names[5];
    uint32_t count;
  } cases[] = {
      {{"", "", "", "", ""}, 1},
      {{"", "B", "C", "D", "E"}, 1},
      {{"A", "B", "", "D", ""}, 3},
      {{"A", "B", "C", "D", "E"}, 6},
  };
  for (const Case& c : cases) {
    TestTable table(node.get(), "BARE.TESTNODE");
    (void)table.diskRecord();
    for (uint16_t i = 0; i < 5; ++i) {
      // Names are written into the block directly. Function 3 leaves them there, where a query
      // with function 4 would clear the block before the request.
      ZK5_writeTextField(table.typePart(), TQ::kFirstKeyName + i * TQ::kKeyNameStep, 8, ZK5_String(c.names[i]));
    }
    ZK5_envClearJournal();
    ZK5_RequestInterface rqi(node.get(), 0, 0);
    (void)rqi.tableInit(table, 3);  // no store: 1523, and the names stay
    EXPECT_EQ(table.keyCount, c.count);
    EXPECT_EQ(ZK5_getU32(table.diskRecord()->data(), TQ::kKeyCountField), c.count);
    EXPECT_EQ(calls("ZK5_TABLE_INIT").size(), 1u);
    EXPECT_TRUE(calls("ZK5_TQ_ONL_MAINT").empty()) << "a removal sends no maintenance";
    coretest::clearEvents();
  }
  TestQueue queue(node.get(), "BAREQ.TESTNODE");
  (void)queue.diskRecord();
  ZK5_RequestInterface rqi(node.get(), 0, 0);
  (void)rqi.queueInit(queue, 3);
  EXPECT_EQ(queue.keyCount, 0u) << "a queue counts nothing";
}

// What counts as nothing to do depends on the function: 1548 is tolerated for function 2 and is an
// error for function 1. Function 3 on a table whose word 1 is 2 is sent as function 6, which
// tolerates 1533 as well as 1549.
TEST_F(TablesAndQueues, ResourceMaintenanceToleratesWhatLeavesNothingToDo) {
  struct Case {
    uint16_t function;
    uint16_t word1;
    uint16_t answer;  // injected
    const char* sent;
    bool tolerated;
  } cases[] = {
      {1, 0, 1547, "function=1", true}, {2, 0, 1548, "function=2", true}, {3, 0, 1549, "function=3", true},
      {4, 0, 1533, "function=4", true}, {5, 0, 1550, "function=5", true}, {3, 2, 1533, "function=6", true},
      {6, 0, 1549, "function=6", true}, {1, 0, 1548, "function=1", false}, {5, 0, 1549, "function=5", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sent) + " answered " + std::to_string(c.answer));
    TestTable table(node.get(), "RATES.TESTNODE");
    table.setTqWord1(c.word1);
    ZK5_envClearJournal();
    ZK5_envInjectFault("ZK5_TQ_RES_MAINT", c.answer, 0, 1);
    ZK5_RequestInterface rqi(node.get(), 0, 0);
    (void)rqi.tqResourceMaintenance(nullptr, table, c.function);
    const auto sent = calls("ZK5_TQ_RES_MAINT");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find(c.sent), std::string::npos) << sent[0];
    EXPECT_EQ(pendingEvents().size(), c.tolerated ? 0u : 1u);
    // A tolerated answer is not kept in the interface either, so callers that look at cnRetCode()
    // see 0 and not the service's code.
    EXPECT_EQ(rqi.cnRetCode(), c.tolerated ? 0 : c.answer);
    if (!c.tolerated) {
      EXPECT_EQ(pendingEvents()[0].line, 1090u);
    }
    coretest::clearEvents();
  }
}

// The text has 40 characters and the field takes 32. The first search finds those 32, which end in
// 012345; the second must not find the same text with one character more.
TEST_F(TablesAndQueues, AMaintenanceTextLongerThanItsFieldArrivesCut) {
  TestTable table(node.get(), "RATES.TESTNODE");
  const ZK5_String text("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd");
  ASSERT_EQ(text.length(), 40);
  ZK5_envClearJournal();
  (void)table.maintainAdd(&text);
  const auto sent = calls("ZK5_TQ_RES_MAINT");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0].find("text=ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"), std::string::npos) << sent[0];
  EXPECT_EQ(sent[0].find("text=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456"), std::string::npos) << sent[0];
  EXPECT_TRUE(pendingEvents().empty());
  // The archive is there now: a second add at the same place is tolerated, a remove takes it.
  (void)table.maintainAdd(&text);
  EXPECT_TRUE(pendingEvents().empty());
  (void)table.maintainRemove(&text);
  EXPECT_TRUE(pendingEvents().empty());
}

TEST_F(TablesAndQueues, RequestsWithoutABlockRaiseBeforeAnyService) {
  TestTable table(node.get(), "RATES.TESTNODE");
  ZK5_envClearJournal();
  // No diskRecord() call came before, so the table has no block. The request raises, excp_handle
  // answers the code 2, and the event names zk5shtqb and not the request interface.
  const uint16_t raised = excp_handle([&] {
    ZK5_RequestInterface rqi(node.get(), 0, 0);
    (void)rqi.tableInit(table, 4);
  });
  EXPECT_EQ(raised, 2);
  const auto events = pendingEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].file, "zk5shtqb");
  EXPECT_EQ(events[0].line, 194u);
  EXPECT_EQ(events[0].message, 40000);
  EXPECT_TRUE(calls("ZK5_TABLE_INIT").empty());
}

// --- The resource ---

TEST_F(TablesAndQueues, AReadFillsTheDescriptionOrTakesTheTemplatesWithOneWarning) {
  // The store's archived contents leave a warning and no error, and the description is still
  // filled in, so the key name RATE can be read.
  TestTable rates(node.get(), "RATES.TESTNODE");
  (void)rates.readNoLock();
  auto events = pendingEvents();
  ASSERT_EQ(events.size(), 1u) << "archived contents";
  EXPECT_EQ(events[0].type, 'W');
  EXPECT_EQ(events[0].message, 1724);
  EXPECT_EQ(rates.keyName(0), ZK5_String("RATE"));
  coretest::clearEvents();

  // Taken while rates is alive and before bare exists, so before + 1 at the end allows for bare
  // alone.
  const int before = TestTable::alive;
  TestTable bare(node.get(), "BARE.TESTNODE");
  (void)bare.readNoLock();
  events = pendingEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].code, 1523);
  EXPECT_EQ(events[0].type, 'W');
  EXPECT_EQ(events[0].message, 1720);
  EXPECT_EQ(bare.keyName(0), ZK5_String("TKEY")) << "the template's description";
  EXPECT_EQ(bare.typePart()[200], 0x7E);
  EXPECT_EQ(bare.copyState(), 1);
  // The key name and byte 200 show that the template's part was taken over; the storage name is
  // bare's own, made from its name and not the template's.
  EXPECT_EQ(bare.storageName, "BARE");
  EXPECT_EQ(TestTable::alive, before + 1) << "the template object is gone";
}

TEST_F(TablesAndQueues, TheTemplateWithoutStoreIsMarkedUnreadAndAnUnreadableTemplateKeepsTheError) {
  {
    // Function 3 takes the template's store away. The scope then deletes this object, so the read
    // below starts from a new one with nothing cached.
    TestTable doomed(node.get(), "ZKTABLE.TEMPLATE");
    (void)doomed.diskRecord();
    ZK5_RequestInterface rqi(node.get(), 0, 0);
    (void)rqi.tableInit(doomed, 3);
    ASSERT_TRUE(pendingEvents().empty());
  }
  TestTable templ(node.get(), "ZKTABLE.TEMPLATE");
  (void)templ.readNoLock();
  // The two low flag bits are cleared, which marks the table as not read although its disk record
  // exists.
  EXPECT_EQ(templ.flags() & 0x0003, 0);
  auto events = pendingEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].code, 1523);
  EXPECT_EQ(events[0].type, 'E');
  coretest::clearEvents();

  // Now the table without store finds no template it can use: its error stays.
  TestTable bare(node.get(), "BARE.TESTNODE");
  (void)bare.readNoLock();
  events = pendingEvents();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].code, 1523);
  EXPECT_EQ(events[0].type, 'E');
  EXPECT_NE(events[0].message, 1720);
}

// The control block is deleted first and the store second. For BARE the store's removal then
// answers 402, which remove() takes as done; the journal check shows that the request was sent and
// not skipped.
TEST_F(TablesAndQueues, RemoveSucceedsWhenTheStoreIsGoneAlready) {
  struct Case {
    const char* name;
    uint16_t storeAnswer;  // of the store's removal
  } cases[] = {{"RATES.TESTNODE", 0}, {"BARE.TESTNODE", 402}};  // its records went first
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestTable table(node.get(), c.name);
    (void)table.diskRecord();
    ZK5_envClearJournal();
    (void)table.remove();
    EXPECT_TRUE(pendingEvents().empty());
    std::vector<uint16_t> answers;
    for (const ZK5_EnvCall& call : ZK5_envJournal()) {
      if (call.service != "ZK5_TABLE_INIT") continue;
      EXPECT_NE(call.arguments.find("function=3"), std::string::npos) << call.arguments;
      answers.push_back(call.rc);
    }
    EXPECT_EQ(answers, std::vector<uint16_t>{c.storeAnswer});
    coretest::clearEvents();
  }
  // A failed control-block deletion leaves the store alone.
  TestTable flagged(node.get(), "FLAGGED.TESTNODE");
  (void)flagged.diskRecord();
  // With the control block still there the store must stay, or the table would be defined without
  // its contents.
  ZK5_envInjectFault("ZK5_UTIL DEL_CD", 1005, 0, 1);
  ZK5_envClearJournal();
  (void)flagged.remove();
  EXPECT_FALSE(pendingEvents().empty());
  EXPECT_TRUE(calls("ZK5_TABLE_INIT").empty());
}

TEST_F(TablesAndQueues, ACopyTakesBothPartsAndAStorageNameOfItsOwn) {
  TestTable source(node.get(), "RATES.TESTNODE");
  (void)source.diskRecord();
  // The two parts get different bytes, so a part copied to the wrong place shows; checking the
  // last byte of each proves the full length.
  std::memset(source.typePart(), 0x41, TQ::kTablePartLength);
  std::memset(source.sharedPart(), 0x42, TQ::kSharedPartLength);
  struct Case {
    const char* name;
    uint16_t stateBefore;
    uint16_t stateAfter;
  } cases[] = {{"NEWRATES.TESTNODE", 0, 1}, {"OTHER.TESTNODE", 3, 3}, {"ÿÿ.TESTNODE", 2, 1}};
  std::srand(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestTable copy(node.get(), c.name);
    (void)copy.diskRecord();
    copy.setCopyState(c.stateBefore);
    EXPECT_EQ(source.prepareCopy(&copy), &copy);
    EXPECT_EQ(copy.copyState(), c.stateAfter);
    EXPECT_EQ(copy.sharedPart()[0], 0x42);
    EXPECT_EQ(copy.sharedPart()[TQ::kSharedPartLength - 1], 0x42);
    EXPECT_EQ(copy.typePart()[TQ::kTablePartLength - 1], 0x41);
    const std::string base = std::string(c.name).substr(0, std::string(c.name).find('.'));
    // A name that fails the check cannot serve as storage name, so one is made up: zk5 followed by
    // one to five digits, eight characters at most. Otherwise the part before the dot is used as
    // it stands.
    if (ZK5_String(base.c_str()).failsVAMSCheck()) {
      EXPECT_EQ(copy.storageName.substr(0, 3), "zk5");
      EXPECT_LE(copy.storageName.size(), 8u);
      EXPECT_GT(copy.storageName.size(), 3u);
      EXPECT_EQ(copy.storageName.find_first_not_of("0123456789", 3), std::string::npos);
    } else {
      EXPECT_EQ(copy.storageName, base);
    }
  }
  EXPECT_EQ(source.prepareCopy(nullptr), nullptr);
}

// --- The template manager ---

TEST_F(TablesAndQueues, AnEnvironmentTemplateIsANewObjectReadEachTime) {
  ZK5_envClearJournal();
  // An environment template is the caller's to delete, hence the unique_ptr; the manager answers a
  // different object on each of the two calls.
  std::unique_ptr<ZK5_Resource> first(ZK5_templateManager()->createFromTemplate(0, &coretest::testIdentity));
  std::unique_ptr<ZK5_Resource> second(ZK5_templateManager()->createFromTemplate(0, &coretest::testIdentity));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(ZK5_String(first->getName().text()).strip(1), ZK5_String("ZKGROUP.TEMPLATE"));
  EXPECT_TRUE(first->hasFlags(ZK5_ResourceFlags::kDiskValid));
  for (const std::string& call : coretest::utilCalls()) {
    EXPECT_EQ(call.find("READ_LOCK"), std::string::npos) << "read without lock: " << call;
  }
  EXPECT_FALSE(coretest::utilCalls().empty());
}

TEST_F(TablesAndQueues, TheTableTemplatesWarningsAreGoneAndAnUnreadTemplateAnswersNull) {
  // The template's store archived: its read only warns.
  ZK5_envInjectFault("ZK5_TABLE_INIT", 1540, 0, 1);
  std::unique_ptr<ZK5_Resource> templ(ZK5_templateManager()->createFromTemplate(0, &tableIdentity));
  ASSERT_NE(templ, nullptr);
  // The read's warning is removed by the manager, so a caller that checks for events sees a plain
  // success.
  EXPECT_TRUE(pendingEvents().empty());
  templ.reset();

  // Without a store the table template is unread: 1694 with its name, and no object.
  const int alive = TestTable::alive;
  ZK5_envInjectFault("ZK5_TABLE_INIT", 1523, 0, 1);
  EXPECT_EQ(ZK5_templateManager()->createFromTemplate(0, &tableIdentity), nullptr);
  auto events = pendingEvents();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].message, 1694);
  ZK5_ReturnCode rc;
  (void)rc.isOK();
  EXPECT_NE(std::string(static_cast<const char*>(rc.messageText())).find("ZKTABLE.TEMPLATE"), std::string::npos)
      << static_cast<const char*>(rc.messageText());
  // The object made for the failed read is deleted by the manager, as the caller gets null and
  // could not do it.
  EXPECT_EQ(TestTable::alive, alive);
}

// Device-layer templates as the device layer's resource classes make them: read once each, their
// definitions deleted through the layer by name. The test owns them in place of a data manager.
class TestDeviceTemplate final : public coretest::TestResource {
 public:
  TestDeviceTemplate(ZK5_ResourceOwner* owner, const char* name, int16_t deviceKind)
      : coretest::TestResource(owner, name, &deviceIdentity), kind(deviceKind) {}
  uint16_t isQELResource() const override { return 0; }
  // Reads nothing and counts, so the test can prove one read per template however many requests
  // follow.
  ZK5_ReturnCode readNoLock() override {
    ++reads;
    return ZK5_ReturnCode();
  }
  int16_t kind;
  int reads = 0;
};

// A device definition known by its name only, as a deletion needs it.
class NamedDevice final : public coretest::StubRequest {
 public:
  explicit NamedDevice(const ZK5_String& name) { setName(name); }
  ZK5_PLXMRequest* clone() const override { return nullptr; }
};

// The hooks are static and get no context object, so what they need is static as well: a test sets
// node and empties made before the manager uses them. made owns the templates; make() hands out
// plain pointers that stay good when the vector grows.
struct DeviceLayer {
  static inline std::vector<std::unique_ptr<TestDeviceTemplate>> made;
  static inline ZK5_NodeEntity* node = nullptr;

  // Connection and variable templates are not made here: the six device kinds are.
  static ZK5_Resource* make(uint16_t index, const ZK5_String& name, ZK5_NodeEntity& owner) {
    // The index picks the device kind: index 1 gives kind 1, index 2 kind 3, index 3 kind 0. -1
    // marks the two indexes with no template, and kind 2 occurs nowhere, which a later test relies
    // on.
    static constexpr int16_t kKinds[] = {-1, 1, 3, 0, 4, 5, 6, -1};
    if (kKinds[index] < 0) return nullptr;
    made.push_back(std::make_unique<TestDeviceTemplate>(&owner, static_cast<const char*>(name), kKinds[index]));
    return made.back().get();
  }
  static void deleteDefinition(ZK5_Resource& resource) {
    NamedDevice definition(ZK5_String(resource.getName().text()).strip(1));
    ZK5_RequestInterface rqi(node, 0, 0);
    (void)rqi.service35(definition);
  }
  static int16_t kind(ZK5_Resource& resource) { return static_cast<TestDeviceTemplate&>(resource).kind; }
  static ZK5_DeviceLayerTemplateClasses classes() {
    ZK5_DeviceLayerTemplateClasses c;
    c.make = &make;
    c.deleteDefinition = &deleteDefinition;
    c.devices = &deviceIdentity;
    c.deviceKind = &kind;
    return c;
  }
};

TEST_F(TablesAndQueues, DeviceLayerTemplatesLoadTheirFileOnceAndAreShared) {
  ZK5_dmReset();
  DeviceLayer::made.clear();
  DeviceLayer::node = node.get();
  ZK5_TemplateManager manager;
  manager.setNodeEntity(node->link());
  manager.setDeviceLayerClasses(DeviceLayer::classes());
  auto calls = [](uint16_t service) {
    std::vector<ZK5_DmCall> found;
    for (const ZK5_DmCall& call : ZK5_dmJournal())
      if (call.service == service) found.push_back(call);
    return found;
  };

  // A failed load: "NULL Pointer", and the next request loads again.
  ZK5_dmInjectFault(ZK5_DM_SVC_LOAD_FILE, 2022, 0, 1);
  EXPECT_EQ(manager.createFromTemplate(1, &deviceIdentity), nullptr);
  ZK5_ReturnCode rc;
  ASSERT_EQ(rc.isOK(), 0);
  EXPECT_EQ(rc.messageNumber(), 1694);
  EXPECT_NE(std::string(static_cast<const char*>(rc.messageText())).find("NULL Pointer"), std::string::npos);
  coretest::clearEvents();
  // A failed load leaves the cache empty, and with an empty cache the next request loads the file
  // again.
  EXPECT_EQ(manager.templateCache().count(), 0u);
  EXPECT_TRUE(DeviceLayer::made.empty());

  // The layer holds the file's definitions already: 2300, as good as loaded.
  {
    ZK5_RequestInterface rqi(node.get(), 0, 0);
    (void)rqi.serviceE(ZK5_TemplateManager::kDefinitionFile, ZK5_TemplateManager::kLoadOptions);
    ASSERT_TRUE(pendingEvents().empty());
  }
  ZK5_Resource* logical = manager.createFromTemplate(1, &deviceIdentity);
  ASSERT_NE(logical, nullptr);
  EXPECT_TRUE(pendingEvents().empty());
  // The same pointer comes back: unlike environment templates these are shared through the
  // manager's cache, so the caller must not delete them.
  EXPECT_EQ(manager.createFromTemplate(1, &deviceIdentity), logical);
  EXPECT_EQ(ZK5_String(logical->getName().text()).strip(1), ZK5_String("ZK5LOG.TEMPLATE"));
  const auto loads = calls(ZK5_DM_SVC_LOAD_FILE);
  ASSERT_EQ(loads.size(), 3u) << "the failed load, the layer's own, one that served both requests";
  EXPECT_EQ(loads[2].rc, ZK5_TemplateManager::kLoadKept);
  EXPECT_EQ(manager.templateCache().count(), 6u);
  std::vector<std::string> deleted;
  for (const ZK5_DmCall& call : calls(ZK5_DM_SVC_DELETE_DEVICE)) {
    EXPECT_EQ(call.rc, 0) << call.key;
    deleted.push_back(call.key);
  }
  EXPECT_EQ(deleted.size(), 6u) << "each template's definition leaves the layer again";
  for (const auto& made : DeviceLayer::made) EXPECT_EQ(made->reads, 1) << made->getName().text();

  // The kind picks among the device templates; no device of kind 2, no template of another identity.
  ZK5_Resource* physical = manager.createFromTemplate(3, &deviceIdentity);
  ASSERT_NE(physical, nullptr);
  EXPECT_EQ(ZK5_String(physical->getName().text()).strip(1), ZK5_String("ZK5PHY.TEMPLATE"));
  for (ZK5_ClassId identity : {static_cast<ZK5_ClassId>(&deviceIdentity), static_cast<ZK5_ClassId>(&connectionIdentity)}) {
    // No template has kind 2, and no template was made for the connection identity. The message
    // then names the file, as there is no template to name; a miss does not load the file again.
    EXPECT_EQ(manager.createFromTemplate(2, identity), nullptr);
    ASSERT_EQ(rc.isOK(), 0);
    EXPECT_EQ(rc.messageNumber(), 1694);
    EXPECT_NE(std::string(static_cast<const char*>(rc.messageText())).find("plxmtemp.def"), std::string::npos);
    EXPECT_EQ(pendingEvents()[0].line, 312u);
    coretest::clearEvents();
  }
  EXPECT_EQ(calls(ZK5_DM_SVC_LOAD_FILE).size(), 3u);
  // The cache is emptied first, since it points at objects that made owns and is about to delete.
  manager.templateCache().clear();
  DeviceLayer::made.clear();
}

// Without the device layer's classes the file still loads, but no template is made: 1694, and the
// next request loads again.
TEST_F(TablesAndQueues, WithoutDeviceLayerClassesNoDeviceTemplateIsMade) {
  ZK5_dmReset();
  ZK5_TemplateManager manager;
  manager.setNodeEntity(node->link());
  // Two rounds, because an empty cache is not taken as loaded: each request loads the file again
  // and ends in 1694.
  for (int request = 0; request < 2; ++request) {
    EXPECT_EQ(manager.createFromTemplate(1, &deviceIdentity), nullptr);
    ASSERT_EQ(pendingEvents().size(), 1u);
    EXPECT_EQ(pendingEvents()[0].message, 1694);
    coretest::clearEvents();
  }
  size_t loads = 0;
  for (const ZK5_DmCall& call : ZK5_dmJournal()) loads += call.service == ZK5_DM_SVC_LOAD_FILE ? 1 : 0;
  EXPECT_EQ(loads, 2u);
}

TEST_F(TablesAndQueues, WithoutANodeTheManagerAnswersNullPointer) {
  ZK5_TemplateManager manager;
  // setNodeEntity was not called, so even an environment template ends in null and 1694.
  EXPECT_EQ(manager.createFromTemplate(0, &coretest::testIdentity), nullptr);
  const auto events = pendingEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].file, "ZK5SHTFM");
  EXPECT_EQ(events[0].line, 312u);
  EXPECT_EQ(events[0].message, 1694);
  EXPECT_EQ(manager.createIncludeCriteria(), nullptr);
  EXPECT_EQ(manager.createSortCriteria(), nullptr);
  EXPECT_EQ(manager.createNotebook(), nullptr);
  EXPECT_EQ(manager.isInUse(), 0);
  EXPECT_EQ(ZK5_templateManager(), ZK5_templateManager());
}

}  // namespace
