// The types that keep members of their records: take-overs of another type's record are refused
// with the members unchanged, and each type's own rules: the alias reads no run-time record, the
// database writes its own, the communication caches its link, message and application address their
// card, the printer has no run location, an application copy gives up numbers others hold, and a
// copy of a running resource does not run.
#include <functional>
#include <memory>

#include "resource_test_support.hpp"

namespace {

using qeltest::raiseOf;

// A view of a block of the type with the disk fields given as (offset, 16-bit value) and a 32-bit
// state word in its header.
struct Block {
  std::vector<unsigned char> bytes;
  std::unique_ptr<ZK5_RecordView> view;
  Block(uint16_t code, const std::string& name, std::vector<std::pair<uint16_t, uint16_t>> words = {},
        uint32_t state = 0) {
    bytes = qeltest::blockOf(qeltest::typeOf(code), code, name, name);
    for (const auto& [offset, value] : words) ZK5_setU16(bytes.data() + ZK5_kControlBlockHeaderSize, offset, value);
    ZK5_setU32(bytes.data(), ZK5_ControlBlock::kStateWord, state);
    view.reset(ZK5_ControlBlockRegistry::createFromControlBlock(bytes.data(), static_cast<uint32_t>(bytes.size())));
  }
  unsigned char* disk() { return bytes.data() + ZK5_kControlBlockHeaderSize; }
};

class TakeOver : public ::testing::Test {
 protected:
  void SetUp() override {
    coretest::clearEvents();
    ZK5_registerQELResourceTypes();
  }
  void TearDown() override { coretest::clearEvents(); }
};

TEST_F(TakeOver, ARecordOrBlockOfAnotherTypeIsRefusedAndTheMembersStay) {
  struct Case {
    uint16_t code;
    std::function<std::string(ZK5_QELTypedResource&)> members;
  };
  const std::vector<Case> cases = {
      {3,
       [](ZK5_QELTypedResource& r) {
         auto& a = dynamic_cast<ZK5_ApplicationResource&>(r);
         return std::to_string(a.processorType()) + "/" + std::to_string(a.cardNumber()) + "/" +
                std::to_string(a.number136()) + "/" + std::to_string(a.number140());
       }},
      {4,
       [](ZK5_QELTypedResource& r) {
         return std::to_string(r.processorType()) + "/" + std::to_string(r.cardNumber());
       }},
      {9, [](ZK5_QELTypedResource& r) { return std::string(dynamic_cast<ZK5_AliasNameResource&>(r).targetName()); }},
      {11,
       [](ZK5_QELTypedResource& r) {
         auto& c = dynamic_cast<ZK5_CommunicationResource&>(r);
         return std::to_string(c.cachedFlag20()) + "/" + std::to_string(c.cachedWord82());
       }},
      {14, [](ZK5_QELTypedResource& r) { return std::string(r.auxText3()); }},
  };
  Block group(13, "GROUP.ZK5NODE");
  std::unique_ptr<ZK5_GroupResource> groupResource(new ZK5_GroupResource(nullptr));
  std::unique_ptr<ZK5_DiskRecordHolder> groupDisk(groupResource->createDiskRecord());
  std::unique_ptr<ZK5_RecordHolder> groupRuntime(groupResource->createRuntimeRecord());

  for (const Case& c : cases) {
    const qeltest::QelType& type = qeltest::typeOf(c.code);
    SCOPED_TRACE(type.name);
    // Members with values of their own first: every word of the disk part 1, texts "11...".
    Block own(c.code, "OWN.ZK5NODE");
    std::memset(own.disk() + 20, '1', type.disk - 20);
    ZK5_setU16(own.disk(), 0, c.code);
    own.view.reset(
        ZK5_ControlBlockRegistry::createFromControlBlock(own.bytes.data(), static_cast<uint32_t>(own.bytes.size())));
    std::unique_ptr<ZK5_QELTypedResource> resource(type.make(nullptr));
    resource->copyFromControlBlockView(*own.view);
    const std::string before = c.members(*resource);

    const std::vector<std::pair<const char*, std::function<void()>>> takeOvers = {
        {"holder", [&] { resource->copyFromControlBlock(*groupDisk); }},
        {"view", [&] { resource->copyFromControlBlockView(*group.view); }},
        {"run-time record", [&] { resource->copyFromRuntimeRecord(*groupRuntime); }},
    };
    for (const auto& [what, takeOver] : takeOvers) {
      // Only the application and the message take members from their run-time record.
      if (std::string(what) == "run-time record" && c.code != 3 && c.code != 4) continue;
      EXPECT_EQ(raiseOf(takeOver), 2) << what;
      EXPECT_EQ(qeltest::eventText(), std::string(type.dataModule) + " 40000 os 1") << what;
      coretest::clearEvents();
      EXPECT_EQ(c.members(*resource), before) << what;
      EXPECT_EQ(listtest::textOf(*resource), "OWN.ZK5NODE") << what;
    }
  }
}

TEST_F(TakeOver, AnApplicationTakesItsMembersFromTheDefinitionAndOnlyItsRunLocationFromTheLiveState) {
  Block block(3, "PAYROLL.ZK5NODE", {{92, 3}, {94, 1}, {136, 1005}, {140, 1105}});
  std::memcpy(block.disk() + 128, "        ", 8);
  ZK5_ApplicationResource application(nullptr, *block.view);
  EXPECT_EQ(application.processorType(), 1);
  EXPECT_EQ(application.cardNumber(), 3);
  EXPECT_EQ(application.number136(), 1005);
  EXPECT_EQ(application.number140(), 1105);
  EXPECT_EQ(application.auxText1(), ZK5_String("        ")) << "the member keeps the field's width";

  ZK5_ApplicationResource::RuntimeRecord live;
  ZK5_setU16(live.data(), 70, 0);
  ZK5_setU16(live.data(), 72, 2);
  application.copyFromRuntimeRecord(live);
  EXPECT_EQ(application.processorType(), 2);
  EXPECT_EQ(application.cardNumber(), 0);
  EXPECT_EQ(application.number136(), 1005) << "the node's number checks still see it";
  EXPECT_EQ(application.number140(), 1105);

  // The message likewise, from both records at 66 and 68.
  Block message(4, "STKMSG.ZK5NODE", {{66, 1}, {68, 1}});
  ZK5_MessageResource stkmsg(nullptr, *message.view);
  EXPECT_EQ(stkmsg.processorType(), 1);
  EXPECT_EQ(stkmsg.cardNumber(), 1);
  ZK5_MessageResource::RuntimeRecord messageLive;
  stkmsg.copyFromRuntimeRecord(messageLive);
  EXPECT_EQ(stkmsg.processorType(), 0);

  // The printer runs nowhere in particular.
  ZK5_PrinterResource printer(nullptr, "LPT1.ZK5NODE");
  printer.setProcessorType(1);
  printer.setCardNumber(3);
  EXPECT_EQ(printer.processorType(), 0);
  EXPECT_EQ(printer.cardNumber(), 0);
}

TEST_F(TakeOver, ACommunicationCachesItsLinkAtTakeOversOnlyAndNamesItsPartnerFirst) {
  Block block(11, "ZK5NODEB.ZK5NODE", {{82, 7}});
  ZK5_setU32(block.disk(), 6, 0x20);
  ZK5_CommunicationResource link(nullptr, *block.view);
  EXPECT_EQ(link.cachedFlag20(), 1);
  EXPECT_EQ(link.cachedWord82(), 7);
  EXPECT_EQ(link.getName().nodeName(), "ZK5NODEB") << "the partner node";
  EXPECT_EQ(link.getName().baseName(), "ZK5NODE");
  EXPECT_TRUE(link.getName().hasValidBaseName());

  Block other(11, "ZK5NODEC.ZK5NODE", {{82, 3}});
  ZK5_setU32(other.disk(), 6, 0x00010040);  // bits 6 and 16, not 5
  ZK5_CommunicationResource stopped(nullptr, *other.view);
  EXPECT_EQ(stopped.cachedFlag20(), 0);
  EXPECT_EQ(stopped.cachedWord82(), 3);

  // Edits of the held definition leave the cache; the next take-over of a holder refreshes it.
  ZK5_DiskRecordHolder* disk = link.diskRecord();
  std::memcpy(disk->data(), block.disk(), disk->length());
  link.setDiskWord82(9);
  link.setDiskFlagBit5(0);
  EXPECT_EQ(link.cachedWord82(), 7);
  EXPECT_EQ(link.cachedFlag20(), 1);
  link.copyFromControlBlock(*disk);
  EXPECT_EQ(link.cachedWord82(), 9);
  EXPECT_EQ(link.cachedFlag20(), 0);

  // An alias's name is complete without a dot, and has no node name.
  ZK5_AliasNameResource alias(nullptr, "PAY");
  EXPECT_TRUE(alias.getName().hasValidBaseName());
  EXPECT_EQ(alias.getName().nodeName(), "");
  EXPECT_EQ(alias.targetName(), "");
  alias.setTargetName("PAYROLL.ZK5");
  EXPECT_EQ(alias.targetName(), "PAYROLL.ZK5      ");
  EXPECT_FALSE(alias.hasDiskRecord()) << "without the stored definition only the member changes";
}

// --- On a node store ---

class Records : public qeltest::TypesTest {
 protected:
  std::string description() const override {
    return R"(node TESTNODE
card 1
information 32
disk
138 text CARDNODE 8
146 text SECNODE 8
resource 3 STOCK processor 1 card 1
disk
92 u16 1
94 u16 1
136 u16 8
140 u16 108
runtime
70 u16 1
72 u16 1
header
2 u32 1
resource 3 USER1
disk
136 u16 5
140 u16 105
header
resource 3 USER2
disk
136 u16 6
140 u16 106
header
resource 3 ZK5SYS1
disk
136 u16 7
140 u16 200
header
resource 3 ZK5SYS2
disk
136 u16 8
140 u16 201
header
resource 3 ZK5SYS3
disk
140 u16 203
header
resource 4 STKMSG processor 1 card 1
disk
66 u16 1
68 u16 1
runtime
66 u16 1
68 u16 1
header
resource 9 PAY
disk
27 text PAYROLL.ZK5NODE 17
runtime
header
resource 11 PARTNER.ZK5NODE
disk
6 u32 0x20
82 u16 7
runtime
header
2 u32 0x21
resource 13 FINANCE
disk
runtime
header
resource 14 PAYDB
disk
28 text PAYDATA 17
runtime
28 text PAYDATA 17
header
)";
  }

  template <class T>
  T* typed(const char* name) {
    return dynamic_cast<T*>(resource(name));
  }

  static std::vector<std::string> callsWith(const std::string& part) {
    std::vector<std::string> found;
    for (const std::string& call : qeltest::TypesTest::requests()) {
      if (call.find(part) != std::string::npos) found.push_back(call);
    }
    return found;
  }
};

TEST_F(Records, AnAliasNeverAsksForItsRunTimeRecordAndTakesItsTargetFromTheDefinition) {
  listNode({9});
  auto* alias = typed<ZK5_AliasNameResource>("PAY.ZK5NODE");
  ASSERT_NE(alias, nullptr);
  EXPECT_EQ(alias->targetName(), "PAYROLL.ZK5NODE  ");
  ZK5_envClearJournal();
  (void)alias->readNoLock();
  (void)alias->readAndLock();
  EXPECT_TRUE(coretest::pendingEvents().empty());
  EXPECT_TRUE(callsWith("MEMORY type=9 ").empty());
  EXPECT_EQ(callsWith("DISK type=9 ").size(), 2u);
  EXPECT_EQ(callsWith("MEMORY type=90 ").size(), 2u);
  EXPECT_TRUE(alias->hasFlags(ZK5_ResourceFlags::kRuntimeNotRead));
  (void)alias->releaseLock();
}

TEST_F(Records, ADatabaseWritesItsOwnRunTimeRecordAndNoOtherTypeDoes) {
  listNode({13, 14});
  for (const char* name : {"PAYDB.ZK5NODE", "FINANCE.ZK5NODE"}) {
    ZK5_QELResource* resource = qel(name);
    ASSERT_NE(resource, nullptr);
    (void)resource->readAndLock();
    ZK5_envClearJournal();
    (void)resource->write();
    (void)resource->releaseLock();
    EXPECT_TRUE(coretest::pendingEvents().empty()) << name;
  }
  ZK5_envClearJournal();
  ZK5_QELResource* database = qel("PAYDB.ZK5NODE");
  ZK5_QELResource* group = qel("FINANCE.ZK5NODE");
  (void)database->readAndLock();
  (void)group->readAndLock();
  (void)database->write();
  (void)group->write();
  EXPECT_EQ(callsWith("CHG_CD MEMORY type=14 ").size(), 1u);
  EXPECT_TRUE(callsWith("CHG_CD MEMORY type=13 ").empty());
  EXPECT_EQ(database->auxText3(), "PAYDATA");
  (void)database->releaseLock();
  (void)group->releaseLock();
}

TEST_F(Records, MessagesAndCardApplicationsReadTheirLiveStateFromTheCardAndTheirDefinitionFromTheServer) {
  listNode({3, 4});
  for (const char* name : {"STKMSG.CARDNODE", "STOCK.CARDNODE"}) {
    ZK5_QELResource* resource = qel(name);
    ASSERT_NE(resource, nullptr) << name;
    EXPECT_EQ(resource->processorType(), 1) << name;
    EXPECT_EQ(resource->cardNumber(), 1) << name;
    ZK5_envClearJournal();
    (void)resource->readAndLock();
    EXPECT_TRUE(coretest::pendingEvents().empty()) << name;
    const auto calls = requests();
    ASSERT_FALSE(calls.empty());
    for (const std::string& call : calls) {
      const bool disk = call.find(" DISK ") != std::string::npos;
      EXPECT_NE(call.find(disk ? "to=ZK5CBR00." : "to=ZK5CBT01."), std::string::npos) << call;
    }
    (void)resource->releaseLock();
  }
}

TEST_F(Records, ASaveWritesTheLiveStateWhereItWasReadAndANewRunLocationAppliesFromTheNextRead) {
  listNode({3});
  auto* stock = typed<ZK5_ApplicationResource>("STOCK.CARDNODE");
  ASSERT_NE(stock, nullptr);
  (void)stock->readAndLock();
  stock->setDiskProcessorType(0);
  stock->setDiskCardNumber(0);
  ZK5_envClearJournal();
  (void)stock->write();
  EXPECT_TRUE(coretest::pendingEvents().empty());
  const auto headerWrites = callsWith("type=90 ");
  ASSERT_FALSE(headerWrites.empty());
  // The header goes first to the card task it was read from (the layer's one retry goes to the
  // server when the card refuses it).
  EXPECT_NE(headerWrites.front().find("ADD_CD MEMORY type=90 key=STOCK.TESTNODE to=ZK5CBT01."), std::string::npos)
      << headerWrites.front();
  EXPECT_NE(headerWrites.back().find("CHG_CD MEMORY type=90 key=STOCK.TESTNODE to=ZK5CBT01."), std::string::npos)
      << headerWrites.back();
  EXPECT_EQ(stock->processorType(), 0) << "taken from the saved definition";
  ZK5_envClearJournal();
  (void)stock->readNoLock();
  for (const std::string& call : callsWith("type=90 ")) EXPECT_NE(call.find("to=ZK5CBR00."), std::string::npos) << call;
  (void)stock->releaseLock();
}

TEST_F(Records, ACommunicationListedAndReadKeepsItsPartnerLink) {
  listNode({11});
  auto* link = typed<ZK5_CommunicationResource>("PARTNER.ZK5NODE");
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->cachedFlag20(), 1);
  EXPECT_EQ(link->cachedWord82(), 7);
  EXPECT_EQ(link->isActive(), 1u);
  EXPECT_NE(link->stateBit(5), 0u);
  EXPECT_EQ(link->getName().nodeName(), "PARTNER");
  ASSERT_EQ(node->communicationTree().isEmpty(), false);
  const ZK5_PartnerLink* partner = dynamic_cast<const ZK5_PartnerLink*>(link);
  ASSERT_NE(partner, nullptr);
  (void)link->readNoLock();
  EXPECT_EQ(partner->cachedWord82(), 7);
  EXPECT_TRUE(coretest::pendingEvents().empty());
}

TEST_F(Records, AnApplicationCopyGivesUpTheNumbersOfItsKindThatOthersHold) {
  listNode({3});
  struct Case {
    const char* name;
    uint16_t first;
    uint16_t second;
    uint16_t firstAfter;
    uint16_t secondAfter;
  };
  const std::vector<Case> cases = {
      {"NEWAPP.ZK5NODE", 5, 105, 30000, 30000},  // both held by USER1
      {"NEWAPP.ZK5NODE", 9, 109, 9, 109},        // free
      {"NEWAPP.ZK5NODE", 0, 30000, 0, 30000},    // outside the rule
      {"NEWAPP.ZK5NODE", 30000, 106, 30000, 30000},
      {"NEWAPP.ZK5NODE", 7, 200, 30000, 30000},  // system applications count for user copies
      {"ZK5NEW.ZK5NODE", 7, 200, 0, 202},        // the next free number
      // Word 136 counts every application; word 140 held by a user application finds no free number
      // among the system ones.
      {"ZK5NEW.ZK5NODE", 5, 105, 0, 30000},
      {"ZK5NEW.ZK5NODE", 0, 201, 0, 202},
      {"ZK5NEW.ZK5NODE", 8, 203, 0, 30000},  // held up to the highest: none free after it
      {"ZK5NEW.ZK5NODE", 9, 204, 9, 204},    // free: kept
  };
  auto* source = typed<ZK5_ApplicationResource>("USER1.ZK5NODE");
  ASSERT_NE(source, nullptr);
  for (const Case& c : cases) {
    ZK5_ApplicationResource copy(node.get(), c.name);
    ASSERT_NE(copy.diskRecord(), nullptr);
    copy.setDiskWord136(c.first);
    copy.setDiskWord140(c.second);
    EXPECT_EQ(source->prepareCopy(&copy), &copy);
    EXPECT_EQ(copy.diskWord136(), c.firstAfter) << c.name << " " << c.first;
    EXPECT_EQ(copy.diskWord140(), c.secondAfter) << c.name << " " << c.second;
  }
  ZK5_GroupResource group(node.get(), "GROUP.ZK5NODE");
  EXPECT_EQ(raiseOf([&] { (void)source->prepareCopy(&group); }), 1);
  EXPECT_EQ(qeltest::eventText(), "ZK5SHACB 40000 os 1");
}

TEST_F(Records, ACopyOfARunningResourceIsInMemoryButDoesNotRun) {
  listNode({3});
  ZK5_QELResource* stock = qel("STOCK.CARDNODE");
  ASSERT_NE(stock, nullptr);
  ASSERT_EQ(stock->isActive(), 1u);
  (void)stock->readAndLock();
  ZK5_Resource* copy = stock->saveAsCopy(node.get(), ZK5_String("STOCK2.CARDNODE"), 1, 1);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(coretest::pendingEvents().empty());
  EXPECT_EQ(copy->isActive(), 0u);
  EXPECT_EQ(copy->stateBit1(), 0u);
  bool inMemory = false;
  for (const auto& [id, data] : qeltest::storedRows(storeFile())) {
    if (id.rfind("TESTNODE 90 ", 0) != 0 || id.find("STOCK2.") == std::string::npos) continue;
    inMemory = true;
    EXPECT_EQ(ZK5_getU32(data.data(), 2) & 0xFu, 0u) << id;
  }
  EXPECT_TRUE(inMemory);
  (void)stock->releaseLock();
}


// A record's name field names a resource that has none: trailing blanks, tabs and line ends are
// left out of the name, a field of blanks names nothing, and a name once loaded stays.
TEST_F(TakeOver, ANameFieldNamesAnUnnamedResourceWithoutItsTrailingBlanks) {
  struct Case {
    const char* field;  // the bytes of the 17-byte field, zero-filled after them
    const char* name;   // the name then held, in its 17-character form; "" for none
  };
  const Case cases[] = {
      {"PAYROLL.ZK5NODE", "PAYROLL.ZK5NODE  "},
      {"PAY \t\r\n", "PAY              "},
      {"  LEAD", "  LEAD           "},
      {"A B", "A B              "},
      {"ABCDEFGH.IJKLMNOP", "ABCDEFGH.IJKLMNOP"},
      {" \t \r\n ", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    ZK5_GroupResource group(nullptr);
    std::unique_ptr<ZK5_DiskRecordHolder> disk(group.createDiskRecord());
    std::memset(disk->nameField(), 0, ZK5_kNameFieldWidth);
    std::memcpy(disk->nameField(), c.field, std::strlen(c.field));
    group.copyFromControlBlock(*disk);
    EXPECT_EQ(std::string(group.getName().text()), c.name);
    // A later load names only a resource still without a name.
    std::memcpy(disk->nameField(), "LATER.ZK5NODE", 13);
    group.copyFromControlBlock(*disk);
    EXPECT_EQ(std::string(group.getName().text()), *c.name != 0 ? c.name : "LATER.ZK5NODE    ");
  }
}

}  // namespace
