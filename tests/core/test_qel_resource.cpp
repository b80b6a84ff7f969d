// An environment resource's record operations against the environment layer: what each sends,
// which refusals it tolerates or keeps pending, and the flags it leaves.
#include <gtest/gtest.h>

#include "core_test_support.hpp"

namespace {

using coretest::pendingCodes;
using coretest::pendingEvents;
using coretest::TestNode;
using coretest::TestResource;
using coretest::utilCalls;
using Flags = ZK5_ResourceFlags;

constexpr uint16_t kRead = Flags::kDiskValid | Flags::kRuntimeValid | Flags::kHeaderValid;

class QELResourceTest : public coretest::StoreTest {
 protected:
  ~QELResourceTest() noexcept override = default;  // members may raise as they end
  TestNode node;

  // What a fresh resource of that name reads without lock.
  struct Stored {
    uint16_t flags;
    uint16_t diskWord;
    int32_t counter6;
    uint32_t stateWord;
  };
  // A new object reads the store, so the result shows what was really written and not what the
  // tested object holds. It sends requests and clears the pending events: check events and actions
  // before calling it.
  Stored storedState(const char* name) {
    TestResource fresh(&node, name);
    (void)fresh.readNoLock();
    Stored stored{fresh.flags(), fresh.diskWord(), fresh.headerCounter6(), fresh.stateWord()};
    coretest::clearEvents();
    return stored;
  }

  // The actions of the ZK5_UTIL calls since the journal was cleared, with type and answer.
  static std::vector<std::string> actions() {
    std::vector<std::string> seen;
    for (const ZK5_EnvCall& call : ZK5_envJournal()) {
      if (call.service != "ZK5_UTIL") continue;
      const std::string& a = call.arguments;
      // Cuts the key off, so a call with its key and destination becomes READ_LOCK DISK type=13 ->
      // 0. A text without a key stays whole, since substr takes npos as up to the end.
      seen.push_back(a.substr(0, a.find(" key=")) + " -> " + std::to_string(call.rc));
    }
    return seen;
  }
};

TEST_F(QELResourceTest, ReadAndLockOfAStoredRunningResourceReadsAllThreeRecordsAndHoldsTheLock) {
  TestResource resource(&node, "STORED");
  ZK5_ReturnCode rc = resource.readAndLock();
  EXPECT_EQ(rc.errorCount(), 0u);
  EXPECT_EQ(resource.flags(), kRead | Flags::kLocked);
  EXPECT_EQ(resource.diskValue1(), 7);
  EXPECT_EQ(resource.headerCounter6(), 500);
  // The lock comes with the first read, of the definition. The run-time record has the resource's
  // own type 13, the header type 90; both are read from memory without a lock.
  EXPECT_EQ(actions(), (std::vector<std::string>{"READ_LOCK DISK type=13 -> 0", "BWS_CD MEMORY type=13 -> 0",
                                                 "BWS_CD MEMORY type=90 -> 0"}));

  ZK5_envClearJournal();
  rc = resource.releaseLock();
  EXPECT_EQ(rc.errorCount(), 0u);
  EXPECT_EQ(resource.flags(), kRead);
  // A lock no longer held counts as released.
  resource.setFlag(Flags::kLocked);
  // The flag was set by hand, so the object believes in a lock the environment no longer has. The
  // answer 951 is taken as success and the flag is cleared.
  rc = resource.releaseLock();
  EXPECT_EQ(rc.errorCount(), 0u);
  EXPECT_EQ(resource.flags(), kRead);
  EXPECT_EQ(actions(), (std::vector<std::string>{"REL_LOCK DISK type=13 -> 0", "REL_LOCK DISK type=13 -> 951"}));
}

TEST_F(QELResourceTest, RecordsTheEnvironmentDoesNotHaveAreTolerated) {
  // 1723 and 1636 are the answers for a missing record to a locking read and to a plain read. Each
  // leaves its own bit clear and the other reads still go on; without a definition there is also
  // no lock.
  const struct {
    const char* name;
    uint16_t flags;
    std::vector<std::string> actions;
  } cases[] = {
      {"DISKONLY",
       Flags::kDiskValid | Flags::kLocked,
       {"READ_LOCK DISK type=13 -> 0", "BWS_CD MEMORY type=13 -> 1636", "BWS_CD MEMORY type=90 -> 1636"}},
      {"MEMONLY",
       Flags::kRuntimeValid | Flags::kHeaderValid,
       {"READ_LOCK DISK type=13 -> 1723", "BWS_CD MEMORY type=13 -> 0", "BWS_CD MEMORY type=90 -> 0"}},
      {"NEWONE", 0, {"READ_LOCK DISK type=13 -> 1723", "BWS_CD MEMORY type=13 -> 1636", "BWS_CD MEMORY type=90 -> 1636"}},
  };
  for (const auto& c : cases) {
    ZK5_envClearJournal();
    TestResource resource(&node, c.name);
    ZK5_ReturnCode rc = resource.readAndLock();
    EXPECT_EQ(rc.errorCount(), 0u) << c.name;
    EXPECT_EQ(resource.flags(), c.flags) << c.name;
    EXPECT_EQ(actions(), c.actions) << c.name;
    (void)resource.releaseLock();
    coretest::clearEvents();
  }
}

TEST_F(QELResourceTest, ReadAndLockKeepsTheRefusalsItDoesNotExpect) {
  // The count says how many matching calls get the fault. The run-time record is read before the
  // header, so 1 hits the run-time record alone and 2 hits both. With 1005 both refusals stay
  // pending; with 1628 just the header's does.
  const struct {
    const char* fault;
    uint32_t count;
    uint16_t rc;
    uint16_t flags;
    std::vector<uint16_t> pending;
  } cases[] = {
      // The run-time record of an ending resource: tolerated here.
      {"ZK5_UTIL BWS_CD MEMORY", 1, 1628, Flags::kDiskValid | Flags::kHeaderValid | Flags::kLocked, {}},
      // The header of an ending resource: pending, and bit 2 keeps what it was (clear).
      {"ZK5_UTIL BWS_CD MEMORY", 2, 1628, Flags::kDiskValid | Flags::kLocked, {1628}},
      // Another refusal of the header: pending, bit 2 clear.
      {"ZK5_UTIL BWS_CD MEMORY", 2, 1005, Flags::kDiskValid | Flags::kLocked, {1005, 1005}},
      {"ZK5_UTIL READ_LOCK", 1, 1005, Flags::kRuntimeValid | Flags::kHeaderValid, {1005}},
  };
  for (const auto& c : cases) {
    TestResource resource(&node, "STORED");
    ZK5_envInjectFault(c.fault, c.rc, 0, c.count);
    (void)resource.readAndLock();
    EXPECT_EQ(resource.flags(), c.flags) << c.fault << " " << c.rc << " x" << c.count;
    EXPECT_EQ(pendingCodes(), c.pending) << c.fault << " " << c.rc << " x" << c.count;
    ZK5_envClearFaults();
    (void)resource.releaseLock();
    coretest::clearEvents();
  }
}

TEST_F(QELResourceTest, AHeaderThatWasReadKeepsItsBitWhenTheNextReadFindsTheResourceEnding) {
  TestResource resource(&node, "STORED");
  (void)resource.readAndLock();
  // Count 2 refuses the run-time record and then the header. The first is tolerated, so one event
  // is left, and the header bit from the first read stays set, unlike in an object that had not
  // read it.
  ZK5_envInjectFault("ZK5_UTIL BWS_CD MEMORY", 1628, 0, 2);
  (void)resource.readAndLock();
  EXPECT_TRUE(resource.hasFlags(Flags::kHeaderValid));
  EXPECT_EQ(pendingCodes(), std::vector<uint16_t>{1628});
}

TEST_F(QELResourceTest, ReadNoLockToleratesEveryDiskAndHeaderRefusalButOnlyAMissingRunTimeRecord) {
  // The third row parts this from readAndLock: 1628 for the run-time record stays pending here,
  // while there it is tolerated. 1005 for the definition leaves no event here but does there.
  const struct {
    const char* name;
    const char* fault;
    uint16_t rc;
    uint16_t flags;
    std::vector<uint16_t> pending;
  } cases[] = {
      {"STORED", nullptr, 0, kRead, {}},
      {"STORED", "ZK5_UTIL BWS_CD DISK", 1005, Flags::kRuntimeValid | Flags::kHeaderValid, {}},
      {"STORED", "ZK5_UTIL BWS_CD MEMORY", 1628, Flags::kDiskValid | Flags::kHeaderValid, {1628}},
      {"DISKONLY", nullptr, 0, Flags::kDiskValid, {}},
      {"MEMONLY", nullptr, 0, Flags::kRuntimeValid | Flags::kHeaderValid, {}},
  };
  for (const auto& c : cases) {
    TestResource resource(&node, c.name);
    if (c.fault != nullptr) ZK5_envInjectFault(c.fault, c.rc, 0, 1);
    (void)resource.readNoLock();
    EXPECT_EQ(resource.flags(), c.flags) << c.name << " " << c.rc;
    EXPECT_EQ(pendingCodes(), c.pending) << c.name << " " << c.rc;
    ZK5_envClearFaults();
    coretest::clearEvents();
  }
  // A header refused with any code is tolerated; the run-time record is not read (bit 7).
  TestResource resource(&node, "STORED");
  // With the run-time record skipped, the header is the first BWS_CD MEMORY call, so the single
  // fault lands on it.
  resource.setFlag(Flags::kRuntimeNotRead);
  ZK5_envInjectFault("ZK5_UTIL BWS_CD MEMORY", 1005, 0, 1);
  (void)resource.readNoLock();
  EXPECT_EQ(resource.flags(), Flags::kDiskValid | Flags::kRuntimeNotRead);
  EXPECT_TRUE(pendingCodes().empty());
}

TEST_F(QELResourceTest, AResourceOnlyInMemorySendsNothingForItsDiskRecord) {
  TestResource resource(&node, "MEMONLY");
  // kDiskValid is set on purpose: the read must clear it, since no definition stands behind it.
  resource.setFlag(Flags::kNoDiskDefinition | Flags::kDiskValid);
  ZK5_ReturnCode rc = resource.readAndLock();
  EXPECT_EQ(rc.errorCount(), 0u);
  EXPECT_EQ(resource.flags(), Flags::kNoDiskDefinition | Flags::kRuntimeValid | Flags::kHeaderValid);
  (void)resource.readNoLock();
  (void)resource.releaseLock();
  (void)resource.writeDisk();
  for (const std::string& call : utilCalls()) EXPECT_EQ(call.find("DISK"), std::string::npos) << call;
  EXPECT_NE(resource.diskRecord(), nullptr);
}

TEST_F(QELResourceTest, ReadAndLockOfARecordLockedElsewhereWarnsOnlyWhenNothingElseFailed) {
  TestResource resource(&node, "STORED");
  ZK5_envInjectFault("ZK5_UTIL READ_LOCK", 946, 0, 1);
  (void)resource.readAndLock();
  // 946 costs the lock but not the data: the definition was read all the same.
  EXPECT_EQ(resource.flags(), kRead);
  const auto events = pendingEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].message, 1653);
  EXPECT_EQ(events[0].type, 'W');
  EXPECT_EQ(events[0].file, "ZK5SHRES");
  EXPECT_EQ(events[0].line, 991u);
  coretest::clearEvents();

  // The same with a run-time record that cannot be read: that error, and no warning.
  ZK5_envInjectFault("ZK5_UTIL READ_LOCK", 946, 0, 1);
  // This second fault hits the run-time record, the first memory read. An error is then pending,
  // and the warning is left out.
  ZK5_envInjectFault("ZK5_UTIL BWS_CD MEMORY", 1005, 0, 1);
  (void)resource.readAndLock();
  EXPECT_EQ(pendingCodes(), std::vector<uint16_t>{1005});
}

TEST_F(QELResourceTest, WriteDiskStoresTheDefinitionAndLocksItAgain) {
  // WRITE is tried first and its answer picks the next step: 925 leads to ADD_CD, 951 to CHG_CD, 0
  // to neither. READ_LOCK ends each row, so the resource is locked after writeDisk whether it was
  // before or not.
  const struct {
    const char* name;
    bool lockFirst;
    std::vector<std::string> actions;
  } cases[] = {
      // A new resource: WRITE finds nothing stored, ADD_CD makes it.
      {"NEWONE",
       false,
       {"WRITE DISK type=13 -> 925", "ADD_CD DISK type=13 -> 0", "READ_LOCK DISK type=13 -> 0"}},
      // Stored, not locked: WRITE needs the lock, CHG_CD changes it.
      {"DISKONLY",
       false,
       {"WRITE DISK type=13 -> 951", "CHG_CD DISK type=13 -> 0", "READ_LOCK DISK type=13 -> 0"}},
      {"STORED", true, {"WRITE DISK type=13 -> 0", "READ_LOCK DISK type=13 -> 0"}},
  };
  for (const auto& c : cases) {
    TestResource resource(&node, c.name);
    if (c.lockFirst) {
      (void)resource.readAndLock();
    } else {
      (void)resource.readNoLock();
    }
    // NEWONE has no definition to read, so its bit is clear, and writeDisk sends nothing without
    // the bit.
    resource.setFlag(Flags::kDiskValid);
    resource.setDiskWord(42);
    ZK5_envClearJournal();
    ZK5_ReturnCode rc = resource.writeDisk();
    EXPECT_EQ(rc.errorCount(), 0u) << c.name;
    EXPECT_EQ(actions(), c.actions) << c.name;
    EXPECT_TRUE(resource.hasFlags(Flags::kLocked)) << c.name;
    EXPECT_EQ(resource.diskValue1(), 42) << c.name;
    (void)resource.releaseLock();
    EXPECT_EQ(storedState(c.name).diskWord, 42) << c.name;
  }
}

TEST_F(QELResourceTest, ADefinitionThatWasNeverReadIsNeverWritten) {
  TestResource resource(&node, "STORED");
  // The word is set without a read, so the valid bit is clear. Writing now would put an unread
  // buffer over the stored definition, whose value is 7.
  resource.setDiskWord(42);
  ZK5_ReturnCode rc = resource.writeDisk();
  EXPECT_EQ(rc.errorCount(), 0u);
  EXPECT_TRUE(utilCalls().empty());
  EXPECT_EQ(storedState("STORED").diskWord, 7);
}

TEST_F(QELResourceTest, WriteDiskRefusedElsewhereKeepsTheEventAndStillLocks) {
  TestResource resource(&node, "STORED");
  (void)resource.readAndLock();
  ZK5_envInjectFault("ZK5_UTIL WRITE", 1005, 0, 1);
  ZK5_envClearJournal();
  (void)resource.writeDisk();
  EXPECT_EQ(pendingCodes(), std::vector<uint16_t>{1005});
  EXPECT_EQ(actions(), (std::vector<std::string>{"WRITE DISK type=13 -> 1005", "READ_LOCK DISK type=13 -> 0"}));
}

TEST_F(QELResourceTest, WriteRuntimeChangesAHeaderInMemoryAfterReadingItsName) {
  TestResource resource(&node, "STORED");
  (void)resource.readNoLock();
  resource.setHeaderCounter6(900);
  ZK5_envClearJournal();
  ZK5_ReturnCode rc = resource.writeRuntime();
  EXPECT_EQ(rc.errorCount(), 0u);
  // The add is tried without knowing whether a header exists; 1695 says there is one. The read
  // that follows supplies the stored name, and the change then carries 900: the read must not
  // bring back the old counter 500.
  EXPECT_EQ(actions(), (std::vector<std::string>{"ADD_CD MEMORY type=90 -> 1695", "BWS_CD MEMORY type=90 -> 0",
                                                 "CHG_CD MEMORY type=90 -> 0"}));
  EXPECT_EQ(storedState("STORED").counter6, 900);
}

TEST_F(QELResourceTest, WriteRuntimeAddsTheHeaderOfANewResource) {
  TestResource resource(&node, "NEWONE");
  (void)resource.readNoLock();
  // Nothing was stored, yet the failed read leaves a header prepared with the type code, ready for
  // the add.
  EXPECT_TRUE(resource.headerHoldsData());
  EXPECT_EQ(resource.headerTypeCode(), coretest::kTestType);
  ZK5_envClearJournal();
  ZK5_ReturnCode rc = resource.writeRuntime();
  EXPECT_EQ(rc.errorCount(), 0u);
  EXPECT_EQ(actions(), std::vector<std::string>{"ADD_CD MEMORY type=90 -> 0"});
  EXPECT_TRUE(storedState("NEWONE").flags & Flags::kHeaderValid);
}

TEST_F(QELResourceTest, WriteRuntimeNeverWritesAHeaderThatWasNotRead) {
  const struct {
    const char* fault;  // what keeps the header from being read; null: it is never read
  } cases[] = {{nullptr}, {"ZK5_UTIL BWS_CD MEMORY"}};
  for (const auto& c : cases) {
    TestResource resource(&node, "STORED");
    if (c.fault != nullptr) {
      resource.setFlag(Flags::kRuntimeNotRead);
      ZK5_envInjectFault(c.fault, 1005, 0, 1);
      (void)resource.readNoLock();
    }
    ZK5_envClearJournal();
    ZK5_ReturnCode rc = resource.writeRuntime();
    EXPECT_EQ(rc.errorCount(), 0u);
    // Sending an unread header would overwrite the stored one, and its counter of 500 would be
    // lost.
    EXPECT_TRUE(utilCalls().empty());
    EXPECT_EQ(storedState("STORED").counter6, 500);
  }
}

TEST_F(QELResourceTest, WriteRuntimeOfATypeThatWritesItsRunTimeRecordChangesItFirst) {
  TestResource resource(&node, "STORED");
  resource.setFlag(Flags::kRuntimeWritten);
  (void)resource.readNoLock();
  ZK5_envClearJournal();
  (void)resource.writeRuntime();
  const auto seen = actions();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0], "CHG_CD MEMORY type=13 -> 0");
  // One change of the run-time record and the three header requests: add, read, change.
  EXPECT_EQ(seen.size(), 4u);
}

TEST_F(QELResourceTest, WriteStopsAfterAFailingDiskWrite) {
  TestResource resource(&node, "STORED");
  (void)resource.readAndLock();
  ZK5_envInjectFault("ZK5_UTIL WRITE", 1005, 0, 1);
  ZK5_envClearJournal();
  ZK5_ReturnCode rc = resource.write();
  EXPECT_NE(rc.errorCount(), 0u);
  // The header is not written when the definition could not be: the store would otherwise hold a
  // new header beside an old definition.
  for (const std::string& call : utilCalls()) EXPECT_EQ(call.find("MEMORY"), std::string::npos) << call;

  coretest::clearEvents();
  ZK5_envClearJournal();
  // The fault was for one call and is used up, so the same object can write again and gets as far
  // as the header.
  rc = resource.write();
  EXPECT_EQ(rc.errorCount(), 0u);
  EXPECT_EQ(actions().back(), "CHG_CD MEMORY type=90 -> 0");
}

TEST_F(QELResourceTest, RemoveDeletesTheDefinitionAndTheHeaderAndToleratesOnesAlreadyGone) {
  // A missing record is answered 925 for the definition and 1636 for the header, and both count as
  // removed. The definition goes first in each row.
  const struct {
    const char* name;
    std::vector<std::string> actions;
  } cases[] = {
      {"STORED", {"DEL_CD DISK type=13 -> 0", "DEL_CD MEMORY type=90 -> 0"}},
      {"DISKONLY", {"DEL_CD DISK type=13 -> 0", "DEL_CD MEMORY type=90 -> 1636"}},
      // A remnant whose definition went before: its header goes all the same.
      {"MEMONLY", {"DEL_CD DISK type=13 -> 925", "DEL_CD MEMORY type=90 -> 0"}},
  };
  for (const auto& c : cases) {
    TestResource resource(&node, c.name);
    ZK5_envClearJournal();
    ZK5_ReturnCode rc = resource.remove();
    EXPECT_EQ(rc.errorCount(), 0u) << c.name;
    EXPECT_EQ(actions(), c.actions) << c.name;
    // The run-time bit is left out of the mask, because remove sends no request for that record.
    EXPECT_EQ(storedState(c.name).flags & (Flags::kDiskValid | Flags::kHeaderValid), 0) << c.name;
  }
}

TEST_F(QELResourceTest, ARefusedDiskDeleteLeavesTheResourceWholeAndStaysPending) {
  // 946 says that the record is locked elsewhere, 1005 stands for another refusal; neither means
  // that the definition is gone, so remove stops.
  const uint16_t refusals[] = {946, 1005};
  for (const uint16_t code : refusals) {
    TestResource resource(&node, "STORED");
    const Stored before = storedState("STORED");
    ZK5_envInjectFault("ZK5_UTIL DEL_CD DISK", code, 0, 1);
    // storedState has put its own requests into the journal, so it is cleared after that call.
    ZK5_envClearJournal();
    ZK5_ReturnCode rc = resource.remove();
    EXPECT_EQ(pendingCodes(), std::vector<uint16_t>{code}) << code;
    // The live records are not asked to go while the definition stays.
    EXPECT_EQ(actions(), std::vector<std::string>{"DEL_CD DISK type=13 -> " + std::to_string(code)}) << code;
    coretest::clearEvents();
    const Stored after = storedState("STORED");
    EXPECT_EQ(after.flags, before.flags) << code;
    EXPECT_EQ(after.stateWord, before.stateWord) << code;
    EXPECT_EQ(after.counter6, before.counter6) << code;
  }
}

TEST_F(QELResourceTest, RemoveOfARunningResourceFails) {
  TestResource resource(&node, "STORED");
  (void)resource.start();
  ZK5_envClearJournal();
  ZK5_ReturnCode rc = resource.remove();
  // No fault is injected here: 1004 is the environment's own answer to deleting a started
  // resource.
  EXPECT_EQ(pendingCodes(), std::vector<uint16_t>{1004});
  // The environment refuses the definition's delete itself: no caller half-deletes it.
  EXPECT_EQ(actions(), std::vector<std::string>{"DEL_CD DISK type=13 -> 1004"});
  coretest::clearEvents();
  EXPECT_EQ(storedState("STORED").flags & kRead, kRead);
}

TEST_F(QELResourceTest, TheLastWindowClosingDropsTheRecords) {
  TestResource resource(&node, "STORED");
  (void)resource.readNoLock();
  resource.lastWindowClosed();
  // The flags go with the buffers, so a later write cannot send data that is no longer held.
  EXPECT_EQ(resource.flags(), 0);
  EXPECT_FALSE(resource.headerHoldsData());
  // Read afresh on the next use.
  EXPECT_EQ(resource.diskWord(), 0);
}

}  // namespace
