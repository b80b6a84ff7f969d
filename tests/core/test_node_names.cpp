// One form for a node's resource names, whichever way the shell learns them: from a control-block
// list, by direct reads, or on a neighbour node; and the records the environment keeps under them.
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "ZK5ENVSTO.h"
#include "test_list_support.hpp"

namespace {

using namespace listtest;
using Flags = ZK5_ResourceFlags;

// A local node that is not called ZK5NODE, with two cards and both aliases; a card resource with
// and one without header record, one on processor type 2, one only in memory, a communication
// resource named partner first after the neighbour, and the neighbour with resources of its own.
const char* kNamesNode = R"(node LOCAL1
card 1
card 2
information 32
disk
18 text LOCAL1 8
138 text CARDNODE 8
146 text SECNODE 8
resource 3 CARDAPP processor 1 card 1
disk
40 u16 1
header
2 u32 1
resource 3 CARDSTO.ZK5NODE processor 1 card 2
disk
40 u16 2
resource 3 SECAPP.LOCAL1 processor 2
disk
header
resource 13 PLAIN.ZK5NODE
disk
runtime
header
resource 13 MEMONLY
runtime
header
resource 11 NEIGH1.ZK5NODE
disk
header
2 u32 0x21
template 3 ZKAPP.TEMPLATE
node NEIGH1
resource 3 SHIP.NEIGH1
disk
40 u16 5
runtime
header
resource 13 ARCH
disk
)";

// The names that a list and direct reads must both give. CARDAPP and CARDSTO are on processor type
// 1 and get CARDNODE, SECAPP on type 2 gets SECNODE, and for the others LOCAL1 or a missing node
// part becomes ZK5NODE. TEMPLATE is not one of this node's texts, so ZKAPP keeps it.
const std::vector<std::string> kLocalNames = {"CARDAPP.CARDNODE", "CARDSTO.CARDNODE", "MEMONLY.ZK5NODE",
                                              "NEIGH1.ZK5NODE",   "PLAIN.ZK5NODE",    "SECAPP.SECNODE",
                                              "ZKAPP.TEMPLATE"};

// Runs a local node whose stored name LOCAL1 differs from the ZK5NODE its objects show, so a test
// can tell a record's key from an object's name. Further entities are made with newNode and live
// until TearDown.
class NodeNames : public ListTest {
 protected:
  std::string description() const override { return kNamesNode; }
  const char* localNodeName() const override { return "LOCAL1"; }

  void TearDown() override {
    for (auto& other : others) deleteResourcesOf(*other);
    others.clear();
    ListTest::TearDown();
  }

  ZK5_NodeEntity& newNode(const char* name) {
    // Held by pointer, so a reference returned earlier stays good when the vector grows.
    others.push_back(std::make_unique<ZK5_NodeEntity>(0, 0, ZK5_String(name), nullptr));
    return *others.back();
  }

  static void refresh(ZK5_NodeEntity& entity) {
    // The return code of the refresh is dropped: a test that wants to know of failures looks at
    // the pending events.
    Types all{3, 5, 9, 11, 13};
    (void)entity.refresh(ZK5_RequesterLink(), 1, {}, all);
  }
  // A snapshot of the tree as name and object address. Comparing two snapshots shows both whether
  // the names agree and whether the objects are still the same ones.
  static std::map<std::string, ZK5_Resource*> byName(ZK5_NodeEntity& entity) {
    std::map<std::string, ZK5_Resource*> found;
    entity.resourceTree().forEach([&](ZK5_Resource** slot) {
      found[textOf(**slot)] = *slot;
      return true;
    });
    return found;
  }

  // Every record of a node of the store, as (type, location, key) -> data.
  using Records = std::map<std::tuple<int64_t, int64_t, std::string>, std::vector<uint8_t>>;
  static Records recordsOf(const char* node) {
    Records records;
    // Reads the store's table directly and not through a record request, so the result does not
    // depend on the name handling being tested. The node is given by its stored name, LOCAL1 and
    // not ZK5NODE.
    ZK5_EnvStatement select =
        ZK5_envStore()->prepare("SELECT type, location, key, data FROM zk5_record WHERE node = ?1");
    select.bind(1, std::string_view(node));
    while (select.step()) records[{select.columnInt(0), select.columnInt(1), select.columnText(2)}] = select.columnBlob(3);
    return records;
  }

  // The record requests since the journal was cleared, without the blanks that pad a short
  // destination name.
  static std::vector<std::string> calls() {
    std::vector<std::string> texts = coretest::utilCalls();
    // For a text of blanks alone find_last_not_of gives npos; adding 1 wraps to 0 and the whole
    // text is erased.
    for (std::string& text : texts) text.erase(text.find_last_not_of(' ') + 1);
    return texts;
  }

  // A text for a processor type and the name the node makes of it.
  struct CanonicalCase {
    const char* text;
    uint16_t processorType;
    const char* name;
  };
  template <std::size_t N>
  void expectCanonicalNames(const CanonicalCase (&cases)[N]) {
    for (const CanonicalCase& c : cases) {
      EXPECT_EQ(std::string(static_cast<const char*>(
                    node->canonicalName(ZK5_String(c.text), c.processorType).text().strip(1))),
                c.name)
          << c.text << " for processor type " << c.processorType;
    }
  }

  std::vector<std::unique_ptr<ZK5_NodeEntity>> others;
};

TEST_F(NodeNames, AListRefreshAndBothDirectReadRefreshesGiveEveryResourceOneName) {
  // The list comes first: enterDirectReadMode below switches this node over, and the objects found
  // here are what the reread must find again.
  refresh(*node);
  const auto listed = byName(*node);
  ASSERT_TRUE(coretest::pendingEvents().empty());

  // A second entity for the same node starts with no resources, so its names come from direct
  // reads alone.
  ZK5_NodeEntity& fresh = newNode("LOCAL1");
  fresh.enterDirectReadMode();
  refresh(fresh);
  const auto read = byName(fresh);

  watcher.heard.clear();
  node->enterDirectReadMode();
  refresh(*node);
  const auto reread = byName(*node);
  EXPECT_TRUE(coretest::pendingEvents().empty());

  struct Row {
    std::string name;
    bool inList, inFreshRead, inReread;
  };
  std::vector<Row> table;
  for (const std::string& name : kLocalNames) table.push_back({name, true, true, true});
  std::vector<Row> seen;
  for (const Row& row : table) {
    seen.push_back({row.name, listed.count(row.name) == 1, read.count(row.name) == 1, reread.count(row.name) == 1});
    EXPECT_TRUE(seen.back().inList && seen.back().inFreshRead && seen.back().inReread)
        << row.name << ": list " << seen.back().inList << ", direct read " << seen.back().inFreshRead
        << ", direct read of the listed node " << seen.back().inReread;
  }
  // The loop looks up just the expected names; the sizes catch a resource that appears a second
  // time under some other name.
  EXPECT_EQ(listed.size(), kLocalNames.size());
  EXPECT_EQ(read.size(), kLocalNames.size());
  // The direct read of the node the list filled found every object again and made or dropped none.
  EXPECT_EQ(reread, listed);
  for (const std::string& line : watcher.heard) EXPECT_NE(line.rfind("gone:", 0), 0u) << line;
}

TEST_F(NodeNames, AHeaderlessBlockOfACardResourceIsNamedWithTheCardsAliasAndHasNoHeaderPart) {
  // As the list sends it: 94 zero bytes, then the stored definition as written.
  std::vector<unsigned char> bytes(ZK5_controlBlockLength(3), 0);
  // Only the type code and the name are filled in. The leading part stays zero, as in a block sent
  // without a header, and headerPart gives null for it.
  ZK5_setU16(bytes.data(), ZK5_kControlBlockHeaderSize, 3);
  putName(bytes, ZK5_kControlBlockHeaderSize + Kind<3>::kDiskName, "CARDSTO.CARDNODE");
  std::unique_ptr<ZK5_RecordView> view(
      ZK5_ControlBlockRegistry::createFromControlBlock(bytes.data(), static_cast<uint32_t>(bytes.size())));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->headerPart(), nullptr);
  EXPECT_STREQ(view->nameField(), "CARDSTO.CARDNODE ");

  refresh(*node);
  ZK5_QELResource* card = qel("CARDSTO.CARDNODE");
  ASSERT_NE(card, nullptr);
  EXPECT_FALSE(card->hasFlags(Flags::kHeaderValid));
  EXPECT_EQ(card->stateWord(), 0u);
  EXPECT_EQ(card->diskValue1(), 2);
  // With a header the block's processor type names the card's alias as well.
  ZK5_QELResource* withHeader = qel("CARDAPP.CARDNODE");
  ASSERT_NE(withHeader, nullptr);
  EXPECT_TRUE(withHeader->hasFlags(Flags::kHeaderValid));
  EXPECT_EQ(withHeader->processorType(), 1);
}

TEST_F(NodeNames, TheNeighboursResourcesAreListedReadWrittenStartedAndStoppedOnItsOwnRecords) {
  // Both nodes share one store, so this snapshot is the proof at the end that no request for the
  // neighbour touched a local record.
  const Records localBefore = recordsOf("LOCAL1");
  ZK5_NodeEntity& neighbour = newNode("NEIGH1");
  refresh(neighbour);
  EXPECT_EQ(byName(neighbour).size(), 2u);
  // SHIP.NEIGH1 shows as SHIP.ZK5NODE, for each node calls itself ZK5NODE. The check comes before
  // operator[] below, which would quietly insert a null entry.
  ASSERT_NE(byName(neighbour).count("SHIP.ZK5NODE"), 0u);
  ASSERT_NE(byName(neighbour).count("ARCH.ZK5NODE"), 0u);
  auto* ship = dynamic_cast<ZK5_QELResource*>(byName(neighbour)["SHIP.ZK5NODE"]);

  ZK5_envClearJournal();
  EXPECT_EQ(ship->readAndLock().errorCount(), 0u);
  EXPECT_TRUE(ship->hasFlags(Flags::kLocked));
  // The request goes back to the stored text: the object is SHIP.ZK5NODE, the key SHIP.NEIGH1 and
  // the destination the neighbour.
  EXPECT_EQ(calls().front(), "READ_LOCK DISK type=3 key=SHIP.NEIGH1 to=ZK5CBR00.NEIGH1");
  EXPECT_EQ(ship->diskValue1(), 5);

  // The value is changed from 5 to 6 in the object's own buffer while the lock is held; write
  // sends that buffer.
  ZK5_setU16(ship->diskRecord()->data(), KindResource<3>::kValueOffset, 6);
  EXPECT_EQ(ship->write().errorCount(), 0u);
  EXPECT_EQ(ship->releaseLock().errorCount(), 0u);
  EXPECT_EQ(ship->start().errorCount(), 0u);
  EXPECT_TRUE(ship->isActive());
  EXPECT_EQ(ship->stop().errorCount(), 0u);
  EXPECT_FALSE(ship->isActive());
  EXPECT_TRUE(coretest::pendingEvents().empty());
  for (const std::string& call : coretest::utilCalls()) EXPECT_NE(call.find("to=ZK5CBR00.NEIGH1"), std::string::npos) << call;

  const Records ships = recordsOf("NEIGH1");
  const auto disk = ships.find({3, ZK5_LOC_DISK, "SHIP.NEIGH1"});
  ASSERT_NE(disk, ships.end());
  EXPECT_EQ(ZK5_getU16(disk->second.data(), KindResource<3>::kValueOffset), 6);
  // Bytes 10 to 26 are the 17-byte name field. The record says ZK5NODE inside while its key says
  // NEIGH1, and a write must keep the two apart.
  EXPECT_EQ(std::string(disk->second.begin() + 10, disk->second.begin() + 27), "SHIP.ZK5NODE     ");
  const auto header = ships.find({ZK5_HeaderRecord::kNibId, ZK5_LOC_MEMORY, "SHIP.NEIGH1"});
  ASSERT_NE(header, ships.end());
  EXPECT_EQ(ZK5_getU32(header->second.data(), ZK5_HeaderRecord::kStateWord) & 3u, 2u) << "stopped";
  EXPECT_EQ(recordsOf("LOCAL1"), localBefore);
}

TEST_F(NodeNames, StoredNamesComeBackAsWrittenAndHeadersCarryTheResolvedName) {
  ZK5_RequestInterface rqi(node.get(), 0, 0);
  // A stored definition the shell writes for a resource on the first card.
  KindDisk<13> written;
  std::memcpy(written.nameField(), "NEWGRP.CARDNODE  ", 17);
  ASSERT_EQ(rqi.sendNibRequest(ZK5_ADD_CD, ZK5_DISK, written).errorCount(), 0u);
  KindDisk<13> next;
  // READ_NXT starts from the name in the buffer and puts the next name there, so each answer is
  // the start of the following request. Blanks sort before any name and give the first record.
  std::memset(next.nameField(), ' ', 17);
  std::vector<std::string> walked;
  while (rqi.sendNibRequest(ZK5_READ_NXT, ZK5_DISK, next).errorCount() == 0) {
    walked.emplace_back(reinterpret_cast<const char*>(next.nameField()), 17);
  }
  // The walk ends with a refusal, and that leaves an event behind.
  coretest::clearEvents();
  // MEMONLY is of type 13 too, but has no disk record, so the walk passes it by.
  EXPECT_EQ(walked, (std::vector<std::string>{"NEWGRP.CARDNODE  ", "PLAIN.ZK5NODE    "}));

  // A header the shell adds is stored with the resolved name; the 1695 path copies that name.
  ZK5_HeaderRecordHolder header;
  ZK5_writeTextField(header.data(), ZK5_HeaderRecord::kName, 17, "NEWGRP.CARDNODE");
  ZK5_setU16(header.data(), ZK5_HeaderRecord::kTypeCode, 13);
  ASSERT_EQ(rqi.writeRecords(header).errorCount(), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(header.nameField()), 17), "NEWGRP.CARDNODE  ");
  const auto stored = recordsOf("LOCAL1").at({ZK5_HeaderRecord::kNibId, ZK5_LOC_MEMORY, "NEWGRP.LOCAL1"});
  // Bytes 12 to 28 are the header's name field: the store holds LOCAL1, while the caller's buffer
  // above still says CARDNODE.
  EXPECT_EQ(std::string(stored.begin() + 12, stored.begin() + 29), "NEWGRP.LOCAL1    ");

  ZK5_HeaderRecordHolder again;
  ZK5_writeTextField(again.data(), ZK5_HeaderRecord::kName, 17, "NEWGRP.ZK5NODE");
  ZK5_setU16(again.data(), ZK5_HeaderRecord::kTypeCode, 13);
  // A mark to recognise this header by: 77 in the store later shows that the second write replaced
  // the data and not just the name.
  ZK5_setU16(again.data(), 30, 77);
  ZK5_envClearJournal();
  ASSERT_EQ(rqi.writeRecords(again).errorCount(), 0u);
  // NEWGRP.ZK5NODE and NEWGRP.CARDNODE lead to the same key, so the add finds a header there. The
  // stored one is then read for its name, and the change is sent under it.
  EXPECT_EQ(calls(),
            (std::vector<std::string>{"ADD_CD MEMORY type=90 key=NEWGRP.LOCAL1 to=ZK5CBR00.LOCAL1",
                                      "BWS_CD MEMORY type=90 key=NEWGRP.LOCAL1 to=ZK5CBR00.LOCAL1",
                                      "CHG_CD MEMORY type=90 key=NEWGRP.LOCAL1 to=ZK5CBR00.LOCAL1"}));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(again.nameField()), 17), "NEWGRP.LOCAL1    ");
  const auto changed = recordsOf("LOCAL1").at({ZK5_HeaderRecord::kNibId, ZK5_LOC_MEMORY, "NEWGRP.LOCAL1"});
  EXPECT_EQ(ZK5_getU16(changed.data(), 30), 77);
}

TEST_F(NodeNames, AWalkGoesOnWhenTheNodesAliasesChangedAfterItsNamesWereWritten) {
  ZK5_RequestInterface rqi(node.get(), 0, 0);
  // The configuration read by the shell has the node information kind 32.
  struct Configuration final : ZK5_FixedRecordHolder<158, ZK5_kNoNameField> {
    uint16_t nibId() const override { return 32; }
    ZK5_ClassId classId() const override { return nullptr; }
  } record;
  // The whole record is read first, so the change below sends back the other fields as they were.
  ASSERT_EQ(rqi.nibAction(ZK5_BWS_CD, ZK5_DISK, record).errorCount(), 0u);
  ZK5_writeTextField(record.data(), 138, 8, "NEWCARD");
  ASSERT_EQ(rqi.nibAction(ZK5_CHG_CD, ZK5_DISK, record).errorCount(), 0u);
  // CARDAPP.CARDNODE no longer resolves to its key: the walk still visits each definition once.
  KindDisk<3> next;
  std::memset(next.nameField(), ' ', 17);
  std::vector<std::string> walked;
  // The bound of 10 stops a walk that keeps finding the same record; with four definitions the
  // fifth request already ends it.
  for (int steps = 0; steps < 10 && rqi.sendNibRequest(ZK5_READ_NXT, ZK5_DISK, next).errorCount() == 0; ++steps) {
    walked.emplace_back(reinterpret_cast<const char*>(next.nameField()), 17);
  }
  coretest::clearEvents();
  EXPECT_EQ(walked, (std::vector<std::string>{"CARDAPP.CARDNODE ", "CARDSTO.CARDNODE ", "SECAPP.SECNODE   ",
                                              "ZKAPP.TEMPLATE   "}));
}

TEST_F(NodeNames, DeletingAResourceOnlyInMemorySendsNoDiskRequest) {
  node->enterDirectReadMode();
  refresh(*node);
  ZK5_Resource* memoryOnly = resource("MEMONLY.ZK5NODE");
  ASSERT_NE(memoryOnly, nullptr);
  // The delete leaves out the disk request on the strength of this flag, so it is checked first.
  ASSERT_TRUE(memoryOnly->hasFlags(Flags::kNoDiskDefinition));
  ZK5_envClearJournal();
  watcher.heard.clear();
  EXPECT_EQ(node->deleteResource(memoryOnly).errorCount(), 0u);
  EXPECT_TRUE(coretest::pendingEvents().empty());
  EXPECT_EQ(calls(),
            (std::vector<std::string>{"DEL_CD MEMORY type=90 key=MEMONLY.LOCAL1 to=ZK5CBR00.LOCAL1"}));
  EXPECT_EQ(resource("MEMONLY.ZK5NODE"), nullptr);
  EXPECT_EQ(watcher.heard, (std::vector<std::string>{"changed: MEMONLY.ZK5NODE"}));
  EXPECT_EQ(recordsOf("LOCAL1").count({ZK5_HeaderRecord::kNibId, ZK5_LOC_MEMORY, "MEMONLY.LOCAL1"}), 0u);
}

TEST_F(NodeNames, ACanonicalNameCarriesTheNodeTextOfItsProcessorType) {
  // A node part of this node, whether its own name, ZK5NODE or an alias, is replaced by the text
  // for the processor type. The longest fit is 8 + 1 + 8 = 17 characters, as in ABCDEFGH.CARDNODE;
  // a ninth letter before the dot leaves the name as it came.
  const CanonicalCase cases[] = {
      {"X.LOCAL1", 0, "X.ZK5NODE"},           {"X.LOCAL1", 1, "X.CARDNODE"},
      {"X.LOCAL1", 2, "X.SECNODE"},           {"X.ZK5NODE", 1, "X.CARDNODE"},
      {"X.CARDNODE", 0, "X.ZK5NODE"},         {"X.SECNODE", 1, "X.CARDNODE"},
      {"X.CARDNODE", 2, "X.SECNODE"},         {"ABCDEFGH.LOCAL1", 1, "ABCDEFGH.CARDNODE"},
      {"X.NEIGH1", 1, "X.NEIGH1"},            // another node's text
      {"X.ZK5NODE", 3, "X.ZK5NODE"},          // no alias for the processor type
      {"NODOT", 1, "NODOT"},                  // no node part
      {"ABCDEFGHI.LOCAL1", 1, "ABCDEFGHI.LOCAL1"},  // the dot too far for a base name
      {"X.CARDNODEX", 0, "X.CARDNODEX"},      // longer than a node text
      {"X.", 1, "X."},
  };
  expectCanonicalNames(cases);
  EXPECT_TRUE(coretest::pendingEvents().empty());
}

// The same node with no aliases in its configuration: blank texts at 138 and 146.
const char* kBlankAliasesNode = R"(node LOCAL1
card 1
information 32
disk
18 text LOCAL1 8
138 text "        "
resource 3 CARDAPP processor 1 card 1
disk
40 u16 1
header
resource 3 SECAPP.ZK5NODE processor 2
disk
header
)";

class BlankAliases : public NodeNames {
 protected:
  std::string description() const override { return kBlankAliasesNode; }
};

TEST_F(BlankAliases, ResourcesOnTheCardAndOnProcessorTypeTwoCarryTheNodesOwnName) {
  refresh(*node);
  // With blank aliases the node's own name takes their place, not ZK5NODE: SECAPP was described
  // with ZK5NODE and still comes out as LOCAL1, since its processor type is 2.
  EXPECT_EQ(names(), (std::vector<std::string>{"CARDAPP.LOCAL1", "SECAPP.LOCAL1"}));
  ZK5_QELResource* card = qel("CARDAPP.LOCAL1");
  ASSERT_NE(card, nullptr);
  ZK5_envClearJournal();
  EXPECT_EQ(card->readAndLock().errorCount(), 0u);
  EXPECT_EQ(card->diskValue1(), 1);
  EXPECT_EQ(card->releaseLock().errorCount(), 0u);
  ASSERT_FALSE(calls().empty());
  EXPECT_NE(calls().front().find(" key=CARDAPP.LOCAL1 "), std::string::npos) << calls().front();

  // Processor type 0 needs no alias and stays with ZK5NODE; types 1 and 2 fall back to LOCAL1. An
  // empty node part is left alone.
  const CanonicalCase cases[] = {
      {"NEW.LOCAL1", 1, "NEW.LOCAL1"},  {"NEW.ZK5NODE", 2, "NEW.LOCAL1"},
      {"NEW.LOCAL1", 0, "NEW.ZK5NODE"}, {"NEW.", 1, "NEW."},
  };
  expectCanonicalNames(cases);
  EXPECT_TRUE(coretest::pendingEvents().empty());
}

TEST_F(NodeNames, AResourceWrittenToTheCardUnderTheLocalNodeTextStaysOneObjectAfterTheNextList) {
  refresh(*node);
  ZK5_QELResource* card = qel("CARDAPP.CARDNODE");
  ASSERT_NE(card, nullptr);
  ASSERT_EQ(card->processorType(), 1);
  // Processor type 1 turns ZK5NODE into CARDNODE before the copy is made. A copy kept as
  // NEWAPP.ZK5NODE would not match the name in the next list, which would then bring a second
  // object.
  const ZK5_QELResourceName name = node->canonicalName(ZK5_String("NEWAPP.ZK5NODE"), card->processorType());
  ZK5_Resource* copy = card->saveAsCopy(node.get(), name.text().strip(1), 1, 1);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(coretest::pendingEvents().empty());
  EXPECT_EQ(textOf(*copy), "NEWAPP.CARDNODE");

  refresh(*node);
  std::vector<std::string> copies;
  for (const auto& [text, object] : byName(*node)) {
    if (text.rfind("NEWAPP.", 0) == 0) copies.push_back(text);
  }
  EXPECT_EQ(copies, std::vector<std::string>{"NEWAPP.CARDNODE"});
  EXPECT_EQ(byName(*node)["NEWAPP.CARDNODE"], copy) << "the list found the written object again";
  EXPECT_EQ(recordsOf("LOCAL1").count({3, ZK5_LOC_DISK, "NEWAPP.LOCAL1"}), 1u);
}

}  // namespace
