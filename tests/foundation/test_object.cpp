/*
 * Exercises a common object base class and the process-wide services around it: class allocation,
 * deletion and job queues, the node file name, the trace switch, raw memory, far pointers and a
 * timer. Small helper classes write a line to one shared journal when they are stepped or
 * destroyed, so a test proves order by comparing the whole journal. The fixture empties the
 * journal before each test, and clears errors and drains the deletion queue both before and after
 * it, because that state outlives a single test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ZK5SHEEV.hpp"
#include "ZK5SHEXC.hpp"
#include "ZK5SHOBJ.hpp"
#include "ZK5SHRTC.hpp"
#include "ZK5SHTIM.hpp"

namespace {

std::vector<std::string>& journal() {
  static std::vector<std::string> lines;
  return lines;
}

// The destructor can queue another object, so the deletion queue grows while it is being drained.
// The pointer is handed over there, not deleted here.
class Queued : public ZK5_Object {
 public:
  explicit Queued(std::string name, Queued* queueOnEnd = nullptr) : name_(std::move(name)), queueOnEnd_(queueOnEnd) {}
  ~Queued() override {
    journal().push_back("deleted " + name_);
    if (queueOnEnd_ != nullptr) ZK5_queueForDeletion(queueOnEnd_);
  }

 private:
  std::string name_;
  Queued* queueOnEnd_;
};

class CountingJob : public ZK5_BackgroundJob {
 public:
  CountingJob(std::string name, int stepsUntilDone) : name_(std::move(name)), remaining_(stepsUntilDone) {}
  ~CountingJob() override { journal().push_back("deleted " + name_); }
  uint16_t step() override {
    journal().push_back("step " + name_);
    // The count drops before it is tested, so 4 answers 0, 0, 0, 1 and a start value of 0 or 1
    // finishes on the first step.
    return --remaining_ <= 0 ? 1 : 0;
  }

 private:
  std::string name_;
  int remaining_;
};

class ObjectRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    journal().clear();
    ZK5_ErrorManager::clear();
    ZK5_deleteQueuedObjects();
  }
  void TearDown() override {
    ZK5_ErrorManager::clear();
    // Draining here keeps a leftover object from writing its line into the next test's journal.
    ZK5_deleteQueuedObjects();
  }
};

TEST_F(ObjectRoot, ClassAllocationRemembersItsLastBlock) {
  auto* object = new Queued("heap");
  EXPECT_EQ(ZK5_Object::lastAllocation, object);
  Queued local("stack");
  EXPECT_NE(ZK5_Object::lastAllocation, &local);
  delete object;
}

TEST_F(ObjectRoot, ExhaustedMemoryRecordsInternalErrorAndRaisesFour) {
  ZK5_Object* made = nullptr;
  ZK5_injectAllocationFailure(1);
  const uint16_t code = excp_handle([&] { made = new Queued("never"); });
  EXPECT_EQ(code, 4);
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(ZK5_Object::lastAllocation, nullptr);
  ZK5_ReturnCode rc;
  ASSERT_EQ(rc.errorCount(), 1u);
  EXPECT_EQ(rc.messageNumber(), 40000);
  EXPECT_EQ(std::string(static_cast<const char*>(rc.fileName())), "ZK5SHOBJ");
  EXPECT_EQ(rc.lineNumber(), 52u);
}

TEST_F(ObjectRoot, MemoryThatStaysExhaustedStillRaisesFourWithoutRecursing) {
  // Every allocation fails, also those that recording the error needs.
  ZK5_injectAllocationFailure(1, 1000000);
  const uint16_t code = excp_handle([] { (void)new Queued("never"); });
  // Zero ends the long run of failures; otherwise allocations after this point would go on
  // failing.
  ZK5_injectAllocationFailure(0);
  EXPECT_EQ(code, 4);
  EXPECT_EQ(ZK5_Object::lastAllocation, nullptr);
}

TEST_F(ObjectRoot, PlainObjectAnswersDefaults) {
  ZK5_Object object;
  EXPECT_EQ(object.className().length(), 0);
  EXPECT_EQ(object.displayName().length(), 0);
  EXPECT_EQ(object.objectAdded(nullptr).errorCount(), 0u);
  EXPECT_EQ(object.notify12(nullptr, nullptr).errorCount(), 0u);
  object.hook14();
}

TEST_F(ObjectRoot, QueuedObjectsAreDeletedInQueueOrderInOnePass) {
  auto* late = new Queued("late");
  ZK5_queueForDeletion(new Queued("first"));
  // Deleting this one queues "late" behind "third", so the count of 3 below precedes a pass that
  // deletes four objects.
  ZK5_queueForDeletion(new Queued("second", late));
  auto* twice = new Queued("third");
  ZK5_queueForDeletion(twice);
  ZK5_queueForDeletion(twice);  // queued once
  EXPECT_EQ(ZK5_queuedDeletionCount(), 3u);
  ZK5_deleteQueuedObjects();
  EXPECT_EQ(journal(), (std::vector<std::string>{"deleted first", "deleted second", "deleted third", "deleted late"}));
  EXPECT_EQ(ZK5_queuedDeletionCount(), 0u);
  ZK5_deleteQueuedObjects();  // empty: nothing happens
  EXPECT_EQ(journal().size(), 4u);
}

TEST_F(ObjectRoot, OneStepOfTheFirstJobPerCall) {
  ZK5_queueCall(new CountingJob("A", 4));
  ZK5_queueCall(new CountingJob("B", 1));
  // Four calls step A, the fifth steps B, and the sixth finds the queue empty and writes nothing.
  for (int timeout = 0; timeout < 6; ++timeout) ZK5_runQueuedCall();
  EXPECT_EQ(journal(), (std::vector<std::string>{"step A", "step A", "step A", "step A", "deleted A", "step B",
                                                  "deleted B"}));
  EXPECT_EQ(ZK5_queuedJobCount(), 0u);
}

TEST_F(ObjectRoot, OnlyTheFirstNodeFileNameReplacementHolds) {
  // The fixture does not restore this name, so the check holds only while nothing earlier in the
  // process has replaced it.
  EXPECT_STREQ(ZK5_nodeFileName, "ZK5SHELL.ZK5NODE");
  ZK5_setNodeFileName("FIRST.ZK5NODE");
  ZK5_setNodeFileName("SECOND.ZK5NODE");
  EXPECT_STREQ(ZK5_nodeFileName, "FIRST.ZK5NODE");
}

TEST_F(ObjectRoot, TraceSwitch) {
  EXPECT_EQ(ZK5_isTraceOn(), 0);
  ZK5_setTraceOn();
  EXPECT_EQ(ZK5_isTraceOn(), 1);
  ZK5_setTraceOff();
  EXPECT_EQ(ZK5_isTraceOn(), 0);
}

TEST_F(ObjectRoot, RawAllocatorGivesZeroedBlocksAndCopiesOverlapping) {
  ZK5_RawAllocator& raw = ZK5_rawAllocator();
  auto* block = static_cast<unsigned char*>(raw.allocate(16));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(block[i], 0);
  std::memcpy(block, "abcdefgh", 8);
  // Bytes 2 to 7 take the old bytes 0 to 5, giving "ababcdef"; a plain forward copy would read its
  // own output and give "abababab".
  raw.copy(block + 2, block, 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 8), "ababcdef");
  EXPECT_EQ(raw.release(block, 16), 0);
  ZK5_injectAllocationFailure(1);
  EXPECT_EQ(raw.allocate(8), nullptr);
  EXPECT_EQ(ZK5_ReturnCode().errorCount(), 0u);  // nothing recorded
}

TEST_F(ObjectRoot, FarPointerHandlesCompareSegmentAndOffset) {
  // Rounding up skips at most 0xFFFF bytes of 0x30000, so at least 0x20001 remain and base +
  // 0x10000 stays inside the array.
  static char area[0x30000];
  // A 64 KiB-aligned base, so base and base + 0x10000 share the offset in two segments.
  auto aligned = (reinterpret_cast<uintptr_t>(area) + 0xFFFF) & ~static_cast<uintptr_t>(0xFFFF);
  char* base = area + (aligned - reinterpret_cast<uintptr_t>(area));
  ZK5_FarPointer a(base), b(base), c(base + 1);
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a != c);
  c = a;
  EXPECT_TRUE(c == a);
  EXPECT_EQ(c.set(base + 5).pointer(), base + 5);
  // Same offset in two different segments.
  const ZK5_FAR first = ZK5_farFromPointer(base);
  const ZK5_FarPointer other(base + 0x10000);
  EXPECT_EQ(ZK5_farOffset(first), ZK5_farOffset(other.far()));
  EXPECT_TRUE(other != a);
}

TEST_F(ObjectRoot, TimerMeasuresNothing) {
  ZK5_Timer timer;
  EXPECT_EQ(std::string(static_cast<const char*>(timer.label())), "Timer result is:");
  timer.start();
  timer.stop();
  // A start and stop pair leaves the total at exactly 0.0, not at a small elapsed time.
  EXPECT_EQ(timer.total(), 0.0);
  ZK5_Timer labelled(ZK5_String("load"));
  labelled.add(timer);
  EXPECT_EQ(std::string(static_cast<const char*>(labelled.label())), "load");
}

}  // namespace
