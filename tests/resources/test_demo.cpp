// The demo node: every resource of the eleven types comes from one control-block list as an object
// of its class, reads with its lock, and written back unchanged leaves the node store as it was.
#include <map>

#include "resource_test_support.hpp"

namespace {

class DemoNode : public qeltest::TypesTest {
 protected:
  std::string description() const override { return qeltest::demoDescription(); }
  const char* localNodeName() const override { return "DEMO01"; }
};

// Works in two passes. The first walks the node's tree, sorts the names by type and gathers the
// pointers; the second reads, rewrites and releases each gathered resource between two snapshots
// of the store, so nothing is written while the tree is being walked.
TEST_F(DemoNode, EveryResourceComesFromTheListReadsAndIsWrittenBackByteForByte) {
  listNode();
  ASSERT_TRUE(coretest::pendingEvents().empty());

  // The node's resources of these types, templates aside, by type.
  std::map<uint16_t, std::vector<std::string>> listed;
  // Borrowed pointers for the second pass: the objects stay in the node's tree and are not deleted
  // here.
  std::vector<ZK5_QELTypedResource*> resources;
  node->resourceTree().forEach([&](ZK5_Resource** slot) {
    auto* resource = dynamic_cast<ZK5_QELTypedResource*>(*slot);
    const std::string name = listtest::textOf(**slot);
    // The search matches the word anywhere in the name, not just at its front. Returning true for
    // a skipped resource lets the walk go on to the next slot.
    if (resource == nullptr || name.find("TEMPLATE") != std::string::npos) return true;
    EXPECT_EQ(resource->classId(), qeltest::typeOf(resource->typeCode()).typeObject) << name;
    listed[resource->typeCode()].push_back(name);
    resources.push_back(resource);
    return true;
  });
  // The comparison is strict both ways: a missing or an extra type code fails it, and as the names
  // sit in vectors, so does another order of the tree walk within a type.
  const std::map<uint16_t, std::vector<std::string>> expected = {
      {1, {"LINE01.ZK5NODE", "LINE02.ZK5CARD"}},
      {2, {"TERM01.ZK5NODE", "TERM02.ZK5NODE"}},
      {3,
       {"BILLING.ZK5CARD", "ORDERS.ZK5COPR", "PAYROLL.ZK5NODE", "STOCK.ZK5CARD", "ZK5DMR00.ZK5NODE", "ZK5DMR11.ZK5CARD",
        "ZK5IRR10.ZK5NODE"}},
      {4, {"PAYMSG.ZK5NODE", "STKMSG.ZK5CARD"}},
      {7, {"LPT1.ZK5NODE", "LPT2.ZK5NODE"}},
      {9, {"ORD.ZK5NODE", "PAY.ZK5NODE"}},
      {11, {"ZK5NODEB.ZK5NODE", "ZK5NODEC.ZK5NODE"}},
      {12, {"ACCB.ZK5NODE", "ACCC.ZK5NODE"}},
      {13, {"FINANCE.ZK5NODE", "SALES.ZK5NODE"}},
      {14, {"PAYDB.ZK5NODE", "STOCKDB.ZK5NODE"}},
      {15, {"CLERK.ZK5NODE", "MANAGER.ZK5NODE"}},
  };
  EXPECT_EQ(listed, expected);

  // Taken after the listing and before the first lock, so a change made by reading, locking,
  // writing or releasing shows in the comparison at the end.
  const qeltest::StoredRows before = qeltest::storedRows(storeFile());
  for (ZK5_QELTypedResource* resource : resources) {
    const std::string name = listtest::textOf(*resource);
    (void)resource->readAndLock();
    EXPECT_TRUE(coretest::pendingEvents().empty()) << name << ": " << qeltest::eventText();
    // Dropped per step, so that a failure is reported against the resource that caused it and not
    // again for the next one.
    coretest::clearEvents();
    EXPECT_TRUE(resource->hasDiskRecord()) << name;
    // The type's name fields are where the environment put the name.
    const qeltest::QelType& type = qeltest::typeOf(resource->typeCode());
    EXPECT_EQ(ZK5_readTextField(resource->diskRecordData(), type.diskName, ZK5_kNameFieldWidth), name.c_str());
    // A disk record is demanded of each resource, but the runtime name is compared just where the
    // flag says there is a runtime record to read.
    if (resource->hasFlags(ZK5_ResourceFlags::kRuntimeValid)) {
      EXPECT_EQ(ZK5_readTextField(resource->runtimeRecordData(), type.runtimeName, ZK5_kNameFieldWidth), name.c_str());
    }
    (void)resource->write();
    EXPECT_TRUE(coretest::pendingEvents().empty()) << name << ": " << qeltest::eventText();
    coretest::clearEvents();
    (void)resource->releaseLock();
  }
  const qeltest::StoredRows after = qeltest::storedRows(storeFile());
  // Fatal on purpose: the loop indexes both snapshots by the same i and would run past the end of
  // a shorter one.
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after[i].first, before[i].first);
    EXPECT_EQ(after[i].second, before[i].second) << before[i].first;
  }
}

TEST_F(DemoNode, TheDemosMembersAreTheRecordsOwn) {
  listNode();
  auto* orders = dynamic_cast<ZK5_ApplicationResource*>(resource("ORDERS.ZK5COPR"));
  ASSERT_NE(orders, nullptr);
  EXPECT_EQ(orders->processorType(), 2);
  EXPECT_EQ(orders->number136(), 1006);
  EXPECT_EQ(orders->number140(), 1106);
  auto* link = dynamic_cast<ZK5_CommunicationResource*>(resource("ZK5NODEB.ZK5NODE"));
  ASSERT_NE(link, nullptr);
  // isActive must answer exactly 1 here, while stateBit(5) need only be nonzero.
  EXPECT_EQ(link->isActive(), 1u);
  EXPECT_NE(link->stateBit(5), 0u);
  EXPECT_EQ(link->getName().nodeName(), "ZK5NODEB");
  auto* stopped = dynamic_cast<ZK5_CommunicationResource*>(resource("ZK5NODEC.ZK5NODE"));
  ASSERT_NE(stopped, nullptr);
  EXPECT_EQ(stopped->isActive(), 0u);
  auto* access = dynamic_cast<ZK5_CommunicationAccessResource*>(resource("ACCC.ZK5NODE"));
  ASSERT_NE(access, nullptr);
  (void)access->readNoLock();
  // This text is checked after a read of its own, not straight from the listing. It names the link
  // that was found stopped above.
  EXPECT_EQ(access->diskText28(), "ZK5NODEC.ZK5NODE");
  auto* alias = dynamic_cast<ZK5_AliasNameResource*>(resource("PAY.ZK5NODE"));
  ASSERT_NE(alias, nullptr);
  // The target comes back blank-padded: the 15 characters of PAYROLL.ZK5NODE and two blanks make
  // 17.
  EXPECT_EQ(alias->targetName(), "PAYROLL.ZK5NODE  ");
  auto* database = dynamic_cast<ZK5_DatabaseResource*>(resource("PAYDB.ZK5NODE"));
  ASSERT_NE(database, nullptr);
  EXPECT_EQ(database->auxText3(), "PAYDB");
  // Each user application's numbers lie in their ranges.
  node->applicationTree().forEach([&](ZK5_Resource** slot) {
    auto* application = dynamic_cast<ZK5_ApplicationResource*>(*slot);
    if (application == nullptr || application->getName().hasProductPrefix()) return true;
    if (listtest::textOf(*application).find("TEMPLATE") != std::string::npos) return true;
    // For example ORDERS, checked above with 1006 and 1106, lies inside both ranges.
    EXPECT_GE(application->number136(), 1001) << listtest::textOf(*application);
    EXPECT_LE(application->number136(), 1009);
    EXPECT_GE(application->number140(), 1101);
    EXPECT_LE(application->number140(), 1109);
    return true;
  });
}

}  // namespace
