// A stored definition locked by another shell process on the same node store.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core_test_support.hpp"

namespace {

using coretest::TestNode;
using coretest::TestResource;
using Flags = ZK5_ResourceFlags;

// A second process that holds the lock of one resource until it is killed.
class LockHolder {
 public:
  explicit LockHolder(const char* name) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      // A shell of its own on the same store.
      ZK5_envReset();
      ZK5_Message shell(ZK5_nodeFileName, ZK5_nodeFileName);
      char answer = 'F';
      if (ZK5_init(shell) == 0) {
        TestNode node;
        TestResource resource(&node, name);
        ZK5_ReturnCode rc = resource.readAndLock();
        if (rc.errorCount() == 0 && resource.hasFlags(Flags::kLocked)) answer = 'L';
        if (write(ready[1], &answer, 1) != 1) _exit(1);
        for (;;) pause();
      }
      (void)!write(ready[1], &answer, 1);
      _exit(1);
    }
    close(ready[1]);
    char answer = 0;
    if (pid_ > 0 && read(ready[0], &answer, 1) == 1) locked_ = answer == 'L';
    close(ready[0]);
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  ~LockHolder() { kill(); }

  bool locked() const { return locked_; }
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    (void)waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool locked_ = false;
};

class LockElsewhereTest : public coretest::StoreTest {
 protected:
  ~LockElsewhereTest() noexcept override = default;  // its members may raise as they end; the fixture's base may not
  TestNode node;
};

TEST_F(LockElsewhereTest, TheRecordIsReadWithoutLockWithAWarningUntilTheOtherProcessEnds) {
  LockHolder other("STORED");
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
