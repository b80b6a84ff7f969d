// A node-information resource's reads and writes against the environment layer.
#include <gtest/gtest.h>

#include "core_test_support.hpp"

namespace {

using coretest::pendingCodes;
using coretest::pendingEvents;
using coretest::TestNode;
using Flags = ZK5_ResourceFlags;

// classId() hands out the address of this object, so it lives at namespace scope and outlasts the
// resources that return it.
ZK5_ClassIdentity informationIdentity{"test information"};

// The base logger's records (NIB id 40, 122 bytes); the test's word at offset 40.
class TestInformation : public ZK5_InformationResource {
 public:
  explicit TestInformation(ZK5_ResourceOwner* owner) : ZK5_InformationResource(owner) {}
  uint16_t typeCode() const override { return coretest::kTestNibId; }
  ZK5_ClassId classId() const override { return &informationIdentity; }
  ZK5_ResourceName* makeName() const override { return new ZK5_QELResourceName("BASELOG.ZK5NODE"); }
  ZK5_RecordHolder* createDiskRecord() override { return new coretest::TestInformationRecord<122>(); }
  ZK5_RecordHolder* createRuntimeRecord() override { return new coretest::TestInformationRecord<122>(); }

  // These four accessors work on the bytes of the record held by the resource. A setter therefore
  // changes nothing in the environment until writeDisk(), writeRuntime() or write() sends that
  // record.
  uint16_t diskWord() { return ZK5_getU16(diskRecord()->data(), 40); }
  void setDiskWord(uint16_t value) { ZK5_setU16(diskRecord()->data(), 40, value); }
  uint16_t runtimeWord() { return ZK5_getU16(runtimeRecord()->data(), 40); }
  void setRuntimeWord(uint16_t value) { ZK5_setU16(runtimeRecord()->data(), 40, value); }
};

class InformationResourceTest : public coretest::StoreTest {
 protected:
  ~InformationResourceTest() noexcept override = default;  // members may raise as they end
  // Declared before information, which is built with its address. Members are destroyed in reverse
  // order, so the resource ends while its owner still exists.
  TestNode node;
  TestInformation information{&node};

  // Turns the ZK5_UTIL calls in the journal into texts of request and return code. The arguments
  // are cut at " to=", so a READ_LOCK of the stored record answered with 0 becomes "READ_LOCK DISK
  // type=40 -> 0". Arguments without " to=" are kept whole, because find() then yields npos. Calls
  // of other services are skipped.
  static std::vector<std::string> actions() {
    std::vector<std::string> seen;
    for (const ZK5_EnvCall& call : ZK5_envJournal()) {
      if (call.service != "ZK5_UTIL") continue;
      const std::string& a = call.arguments;
      seen.push_back(a.substr(0, a.find(" to=")) + " -> " + std::to_string(call.rc));
    }
    return seen;
  }
};

// One READ_LOCK request both reads the stored record and takes the lock; the values in memory need
// a second, plain read. The words 17 and 18 differ, so a record that landed in the wrong holder
// would be noticed.
TEST_F(InformationResourceTest, ReadAndLockReadsBothRecordsAndHoldsTheLock) {
  ZK5_ReturnCode rc = information.readAndLock();
  EXPECT_EQ(rc.errorCount(), 0u);
  EXPECT_EQ(information.flags(), Flags::kDiskValid | Flags::kRuntimeValid | Flags::kLocked);
  EXPECT_EQ(information.diskWord(), 17);
  EXPECT_EQ(information.runtimeWord(), 18);
  EXPECT_EQ(actions(), (std::vector<std::string>{"READ_LOCK DISK type=40 -> 0", "BWS_CD MEMORY type=40 -> 0"}));
  EXPECT_EQ(information.className(), "ZK5_Resource");
  // The 15 characters of the name come back filled with two blanks to 17, and the comparison
  // includes those blanks.
  EXPECT_EQ(information.displayName(), "BASELOG.ZK5NODE  ");
}

TEST_F(InformationResourceTest, ReleaseLockCountsALockThatIsGoneAsReleased) {
  // The answers 1740 and 951 clear the lock flag without an event, while 1005 keeps the flag and
  // is recorded. The 1005 case has to stay last: the first release after the loop needs the lock
  // it leaves behind to get 0, and the second then gets 1740.
  const struct {
    uint16_t rc;  // what REL_LOCK answers; 0: the environment's own answer to a held lock
    bool locked;
    std::vector<uint16_t> pending;
  } cases[] = {{0, false, {}}, {1740, false, {}}, {951, false, {}}, {1005, true, {1005}}};
  for (const auto& c : cases) {
    (void)information.readAndLock();
    // The fault is used up by a single release, so the releases after the loop reach the
    // environment's own answers.
    if (c.rc != 0) ZK5_envInjectFault("ZK5_UTIL REL_LOCK", c.rc, 0, 1);
    (void)information.releaseLock();
    EXPECT_EQ(information.hasFlags(Flags::kLocked), c.locked) << c.rc;
    EXPECT_EQ(pendingCodes(), c.pending) << c.rc;
    // An event left pending here would turn up in pendingCodes() of the next case.
    coretest::clearEvents();
  }
  // The lock the refused release left, then the environment's own answer for a record nobody
  // holds.
  ZK5_envClearJournal();
  (void)information.releaseLock();
  (void)information.releaseLock();
  EXPECT_TRUE(pendingCodes().empty());
  EXPECT_FALSE(information.hasFlags(Flags::kLocked));
  EXPECT_EQ(actions(), (std::vector<std::string>{"REL_LOCK DISK type=40 -> 0", "REL_LOCK DISK type=40 -> 1740"}));
}

// The answer 946 makes readAndLock() fall back to a plain read of the stored record, then read the
// values in memory as usual. Both records become valid, but kLocked stays off, and warning 1653
// tells the caller so.
TEST_F(InformationResourceTest, ARecordLockedElsewhereIsReadOnceWithoutLockAndWarns) {
  ZK5_envInjectFault("ZK5_UTIL READ_LOCK", 946, 0, 1);
  (void)information.readAndLock();
  EXPECT_EQ(information.flags(), Flags::kDiskValid | Flags::kRuntimeValid);
  EXPECT_EQ(actions(), (std::vector<std::string>{"READ_LOCK DISK type=40 -> 946", "BWS_CD DISK type=40 -> 0",
                                                 "BWS_CD MEMORY type=40 -> 0"}));
  const auto events = pendingEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].message, 1653);
  EXPECT_EQ(events[0].type, 'W');
  EXPECT_EQ(events[0].file, "ZK5SHINR");
  EXPECT_EQ(events[0].line, 287u);
}

TEST_F(InformationResourceTest, NoWarningWhileAnOlderEventIsPending) {
  ZK5_ReturnCode older;
  older.newError(77, ZK5_String("OLDER"), 1);
  ZK5_envInjectFault("ZK5_UTIL READ_LOCK", 946, 0, 1);
  (void)information.readAndLock();
  // Exactly {77} means that the refused lock added nothing to the list, neither 946 nor a code for
  // the warning.
  EXPECT_EQ(pendingCodes(), std::vector<uint16_t>{77});
}

// Only some refusals lead to the plain read. With 1005 the method stops after the first request,
// so neither record becomes valid.
TEST_F(InformationResourceTest, AnotherRefusalOfTheLockIsReportedAndReadsNothingMore) {
  ZK5_envInjectFault("ZK5_UTIL READ_LOCK", 1005, 3, 1);
  // Capturing has to begin before the call, since readAndLock() prints the message itself. The
  // text is compared whole, including the line end.
  testing::internal::CaptureStdout();
  (void)information.readAndLock();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "RES: (readAndLock) Disk cn = 1005 os = 3\n");
  EXPECT_EQ(information.flags(), 0);
  EXPECT_EQ(pendingCodes(), std::vector<uint16_t>{1005});
  EXPECT_EQ(actions().size(), 1u);
}

// The stored record is read first, and its failure ends the method after one call. A failure for
// the values in memory comes after two calls and leaves kDiskValid set. There 1636 passes
// silently, whereas 1628 is recorded.
TEST_F(InformationResourceTest, ReadNoLockReadsTheValuesInEffectOnlyAfterTheStoredOnes) {
  const struct {
    const char* fault;
    uint16_t rc;
    uint16_t flags;
    size_t calls;
    std::vector<uint16_t> pending;
  } cases[] = {
      {nullptr, 0, Flags::kDiskValid | Flags::kRuntimeValid, 2, {}},
      {"ZK5_UTIL BWS_CD DISK", 1005, 0, 1, {1005}},
      {"ZK5_UTIL BWS_CD MEMORY", 1636, Flags::kDiskValid, 2, {}},
      {"ZK5_UTIL BWS_CD MEMORY", 1628, Flags::kDiskValid, 2, {1628}},
  };
  for (const auto& c : cases) {
    // A new resource for each case starts without flags, so bits set by an earlier case cannot
    // satisfy the expectation.
    TestInformation fresh(&node);
    if (c.fault != nullptr) ZK5_envInjectFault(c.fault, c.rc, 0, 1);
    ZK5_envClearJournal();
    (void)fresh.readNoLock();
    EXPECT_EQ(fresh.flags(), c.flags) << c.rc;
    EXPECT_EQ(actions().size(), c.calls) << c.rc;
    EXPECT_EQ(pendingCodes(), c.pending) << c.rc;
    // A fault that a case did not use up would otherwise answer a call of the next one.
    ZK5_envClearFaults();
    coretest::clearEvents();
  }
}

// Each successful change is followed by a new READ_LOCK as long as no error is pending, so the
// caller goes on holding the lock after writeDisk().
TEST_F(InformationResourceTest, WriteDiskChangesTheRecordAndLocksItAgain) {
  (void)information.readAndLock();
  information.setDiskWord(99);
  ZK5_envClearJournal();
  ZK5_ReturnCode rc = information.writeDisk();
  EXPECT_EQ(rc.errorCount(), 0u);
  EXPECT_EQ(actions(), (std::vector<std::string>{"CHG_CD DISK type=40 -> 0", "READ_LOCK DISK type=40 -> 0"}));
  // A second resource has its own record, so the 99 it finds must have come through the
  // environment.
  TestInformation fresh(&node);
  (void)fresh.readNoLock();
  EXPECT_EQ(fresh.diskWord(), 99);

  // With an earlier error pending the record is changed but not locked again.
  ZK5_ReturnCode older;
  older.newError(77, ZK5_String("OLDER"), 1);
  ZK5_envClearJournal();
  (void)information.writeDisk();
  EXPECT_EQ(actions(), std::vector<std::string>{"CHG_CD DISK type=40 -> 0"});
}

TEST_F(InformationResourceTest, WriteRuntimeToleratesValuesThatTakeNoChange) {
  // An rc of 0 injects nothing and leaves the answer to the environment. The answer 1687 counts as
  // success, while 1005 is recorded.
  const struct {
    uint16_t rc;
    std::vector<uint16_t> pending;
  } cases[] = {{0, {}}, {1687, {}}, {1005, {1005}}};
  (void)information.readNoLock();
  // The read before this loop is what makes the runtime record valid; without it writeRuntime()
  // would send no request and the injected answers would never be seen.
  for (const auto& c : cases) {
    if (c.rc != 0) ZK5_envInjectFault("ZK5_UTIL CHG_CD MEMORY", c.rc, 0, 1);
    (void)information.writeRuntime();
    EXPECT_EQ(pendingCodes(), c.pending) << c.rc;
    coretest::clearEvents();
  }
  // Values that were never read are never written.
  TestInformation fresh(&node);
  ZK5_envClearJournal();
  (void)fresh.writeRuntime();
  (void)fresh.writeDisk();
  EXPECT_TRUE(actions().empty());
}

// write() sends the stored record first and goes on to the values in memory even if that fails,
// but the code it returns still carries the error.
TEST_F(InformationResourceTest, WriteWritesTheValuesInEffectAlsoAfterAFailedDiskWrite) {
  (void)information.readAndLock();
  information.setRuntimeWord(19);
  ZK5_envInjectFault("ZK5_UTIL CHG_CD DISK", 1005, 0, 1);
  ZK5_envClearJournal();
  ZK5_ReturnCode rc = information.write();
  EXPECT_NE(rc.errorCount(), 0u);
  // No READ_LOCK stands between the two requests, because the record is locked again only after a
  // change that succeeded.
  EXPECT_EQ(actions(), (std::vector<std::string>{"CHG_CD DISK type=40 -> 1005", "CHG_CD MEMORY type=40 -> 0"}));
}

}  // namespace
