// A stored definition locked by another shell process on the same node store.
#include <gtest/gtest.h>

#include "core_test_support.hpp"

namespace {

using coretest::LockHolder;
using coretest::TestNode;
using coretest::TestResource;
using Flags = ZK5_ResourceFlags;

// Takes the lock of one resource in the other process.
std::function<bool(TestNode&)> lockOf(const char* name) {
  return [name](TestNode& node) {
    TestResource resource(&node, name);
    ZK5_ReturnCode rc = resource.readAndLock();
    return rc.errorCount() == 0 && resource.hasFlags(Flags::kLocked);
  };
}

class LockElsewhereTest : public coretest::StoreTest {
 protected:
  ~LockElsewhereTest() noexcept override = default;  // members may raise as they end
  TestNode node;
};

TEST_F(LockElsewhereTest, TheRecordIsReadWithoutLockWithAWarningUntilTheOtherProcessEnds) {
  LockHolder other(lockOf("STORED"));
  ASSERT_TRUE(other.locked());

  TestResource resource(&node, "STORED");
  (void)resource.readAndLock();
  EXPECT_EQ(ZK5_envJournal().front().rc, 946);
  EXPECT_EQ(resource.flags(), Flags::kDiskValid | Flags::kRuntimeValid | Flags::kHeaderValid);
  EXPECT_EQ(resource.diskValue1(), 7);
  const auto events = coretest::pendingEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].message, 1653);
  EXPECT_EQ(events[0].type, 'W');

  // Saving while the other holds the lock is refused and leaves the record as it was.
  coretest::clearEvents();
  resource.setDiskWord(8);
  (void)resource.writeDisk();
  EXPECT_EQ(coretest::pendingCodes(), (std::vector<uint16_t>{946, 946}));

  other.kill();
  coretest::clearEvents();
  ZK5_ReturnCode rc = resource.readAndLock();
  EXPECT_EQ(rc.errorCount(), 0u);
  EXPECT_TRUE(resource.hasFlags(Flags::kLocked));
  EXPECT_EQ(resource.diskValue1(), 7);
}

}  // namespace
