// Node-information objects against the environment: read with and without lock, changed through
// their accessors, written, and seen by another node entity on the same store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "information_test_support.hpp"

namespace {

using coretest::LockHolder;
using coretest::pendingCodes;
using coretest::pendingEvents;
using coretest::TestNode;
using Flags = ZK5_ResourceFlags;

class InformationStore : public coretest::StoreTest {
 protected:
  ~InformationStore() noexcept override = default;  // members may raise as they end
  // A configuration and a pool with both records, a base logger with only its stored record.
  std::string description() const override {
    // Each information block is one record type: 32 is the configuration, 39 the pool and 40 the
    // base logger. The lines under disk and runtime give an offset, a kind and a value. For type
    // 39, "20 u16 64" is what diskWord20() and runtimeWord20() return as 64.
    return R"(node TESTNODE
information 32
disk
6 u32 0x0000000B
18 text TESTNODE 8
138 text CARDX 8
146 text COPRX 8
runtime
6 u32 0x2
18 text TESTNODE 8
67 text /var/lib/zk5 32
information 39
disk
20 u16 64
runtime
16 u32 0x00A70000
20 u16 64
information 40
disk
16 text zk5log1 12
64 text E
)";
  }

  // The node-information requests since the journal was cleared, with their answers.
  static std::vector<std::string> requests() {
    // Only ZK5_UTIL calls count, and their text is cut at " to=", so the expected lists do not
    // depend on what follows it.
    std::vector<std::string> seen;
    for (const ZK5_EnvCall& call : ZK5_envJournal()) {
      if (call.service != "ZK5_UTIL") continue;
      seen.push_back(call.arguments.substr(0, call.arguments.find(" to=")) + " -> " + std::to_string(call.rc));
    }
    return seen;
  }

  // The set hands out information objects as plain pointers, which no test deletes. It is declared
  // after node and is therefore destroyed first.
  TestNode node;
  ZK5_NodeInformationSet set;
};

// Follows one change through the whole path: read under the lock, set in the held records, write,
// then read through separate objects. Both the changed and the untouched fields are checked, since
// a write must not disturb its neighbours.
TEST_F(InformationStore, AChangeWrittenUnderTheLockIsWhatAnotherNodeEntityReads) {
  ZK5_ConfigurationInformation* configuration = set.configurationInformation(&node);
  ASSERT_EQ(configuration->readAndLock().errorCount(), 0u);
  EXPECT_EQ(configuration->flags(), Flags::kDiskValid | Flags::kRuntimeValid | Flags::kLocked);
  EXPECT_EQ(configuration->diskText138(), "CARDX");
  EXPECT_EQ(configuration->runtimeText67(), "/var/lib/zk5");
  // The getter returns the masked bit, not 0 or 1. The stored long is 0xB, binary 1011, and its
  // bit 3 is worth 8.
  EXPECT_EQ(configuration->diskFlagBit3(), 8u);

  // Until write() runs, these calls change only the held records. Clearing bit 3 turns the stored
  // 0xB into 0x3. In the runtime word 0x2, clearing bit 1 gives 0, and setting bit 0 gives 0x1.
  configuration->setDiskText146("NEWALIAS");
  configuration->setDiskFlagBit3(0);
  configuration->setRuntimeText67("/srv/zk5");
  configuration->setFlagBit1(0);
  configuration->setFlagBit0(1);
  ZK5_envClearJournal();
  ZK5_ReturnCode rc = configuration->write();
  EXPECT_EQ(rc.errorCount(), 0u);
  // The lock is taken again right after the stored record is changed and before the values in
  // memory are sent, so kLocked still holds when write() returns.
  EXPECT_EQ(requests(), (std::vector<std::string>{"CHG_CD DISK type=32 -> 0", "READ_LOCK DISK type=32 -> 0",
                                                  "CHG_CD MEMORY type=32 -> 0"}));
  EXPECT_TRUE(configuration->hasFlags(Flags::kLocked));

  // A separate node and set keep the objects above from supplying the values. The read asks for no
  // lock, because configuration still holds it.
  TestNode otherNode;
  ZK5_NodeInformationSet otherSet;
  ZK5_ConfigurationInformation* fresh = otherSet.configurationInformation(&otherNode);
  ASSERT_EQ(fresh->readNoLock().errorCount(), 0u);
  EXPECT_EQ(fresh->diskText138(), "CARDX");
  EXPECT_EQ(fresh->diskText146(), "NEWALIAS");
  EXPECT_EQ(fresh->diskLong6(), 0x3u);
  EXPECT_EQ(fresh->runtimeText67(), "/srv/zk5");
  EXPECT_EQ(fresh->statusWord(), 0x1u);
  EXPECT_EQ(fresh->runtimeText18(), "TESTNODE");

  EXPECT_EQ(configuration->releaseLock().errorCount(), 0u);
  EXPECT_FALSE(configuration->hasFlags(Flags::kLocked));
}

TEST_F(InformationStore, ARecordLockedByAnotherProcessIsReadWithoutLockAndOneWarning) {
  // The callback runs with a node of its own and reports success only if it really got the lock. A
  // read that fell back to no lock must not pass for a held one.
  LockHolder other([](TestNode& otherNode) {
    ZK5_NodeInformationSet otherSet;
    ZK5_ConfigurationInformation* configuration = otherSet.configurationInformation(&otherNode);
    return configuration->readAndLock().errorCount() == 0 && configuration->hasFlags(Flags::kLocked);
  });
  // Without a lock held elsewhere, the read below would simply succeed and the checks for the
  // fallback would mean nothing.
  ASSERT_TRUE(other.locked());

  ZK5_ConfigurationInformation* configuration = set.configurationInformation(&node);
  (void)configuration->readAndLock();
  EXPECT_EQ(configuration->flags(), Flags::kDiskValid | Flags::kRuntimeValid);
  EXPECT_EQ(configuration->diskText138(), "CARDX");
  EXPECT_EQ(configuration->runtimeText18(), "TESTNODE");
  const auto events = pendingEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].message, 1653);
  EXPECT_EQ(events[0].type, 'W');
  coretest::clearEvents();

  // Once the other process has ended, its lock is gone.
  other.kill();
  // A new set supplies an object without the flags and records of the fallback read, so kLocked
  // can only come from the new request.
  ZK5_NodeInformationSet laterSet;
  ZK5_ConfigurationInformation* later = laterSet.configurationInformation(&node);
  EXPECT_EQ(later->readAndLock().errorCount(), 0u);
  EXPECT_TRUE(later->hasFlags(Flags::kLocked));
}

// The missing runtime record is not an error: readAndLock() leaves kRuntimeValid off, records no
// event and keeps the lock on the stored record.
TEST_F(InformationStore, AKindWithoutValuesInMemoryReadsItsStoredRecordOnly) {
  ZK5_BaseLoggerInformation* baseLogger = set.baseLoggerInformation(&node);
  ZK5_ReturnCode rc = baseLogger->readAndLock();
  EXPECT_EQ(rc.errorCount(), 0u);
  EXPECT_TRUE(pendingCodes().empty());
  EXPECT_EQ(baseLogger->flags(), Flags::kDiskValid | Flags::kLocked);
  EXPECT_EQ(baseLogger->diskText16(), "zk5log1");
  EXPECT_EQ(baseLogger->diskByte64(), 'E');
  // Nothing is written for the values in effect that were not read.
  baseLogger->setRuntimeText16("other");
  // The setter can be called although the runtime record was never read. write() goes by the
  // missing kRuntimeValid flag, so this text is not sent and the list below has no MEMORY request.
  ZK5_envClearJournal();
  EXPECT_EQ(baseLogger->write().errorCount(), 0u);
  EXPECT_EQ(requests(), (std::vector<std::string>{"CHG_CD DISK type=40 -> 0", "READ_LOCK DISK type=40 -> 0"}));
}

// The runtime values are changed without any lock: readNoLock() makes the record valid, and
// writeRuntime() sends a single request.
TEST_F(InformationStore, ThePoolTakesARunTimeChangeAndAnUnchangedRecordIsNoFailure) {
  ZK5_PoolInformation* pool = set.poolInformation(&node);
  ASSERT_EQ(pool->readNoLock().errorCount(), 0u);
  EXPECT_EQ(pool->runtimeLong16(), 0x00A70000u);
  EXPECT_EQ(pool->runtimeWord20(), 64);

  // Nothing changed: the environment answers 1687, and that is no failure.
  ZK5_envClearJournal();
  ZK5_ReturnCode unchanged = pool->writeRuntime();
  EXPECT_EQ(unchanged.errorCount(), 0u);
  EXPECT_EQ(requests(), std::vector<std::string>{"CHG_CD MEMORY type=39 -> 1687"});

  // The word goes from 64 to 128, so the record now differs from the one in effect and the answer
  // changes from 1687 to 0.
  pool->setRuntimeWord20(128);
  ZK5_envClearJournal();
  ZK5_ReturnCode changed = pool->writeRuntime();
  EXPECT_EQ(changed.errorCount(), 0u);
  EXPECT_EQ(requests(), std::vector<std::string>{"CHG_CD MEMORY type=39 -> 0"});

  TestNode otherNode;
  ZK5_PoolInformation fresh(&otherNode);
  ASSERT_EQ(fresh.readNoLock().errorCount(), 0u);
  EXPECT_EQ(fresh.runtimeWord20(), 128);
  EXPECT_EQ(fresh.runtimeLong16(), 0x00A70000u);
  // Only the runtime record was written, so the stored word keeps its 64 while the one in effect
  // is 128.
  EXPECT_EQ(fresh.diskWord20(), 64);
}

}  // namespace
