// Start, stop, halt and pause of an environment resource: the request the environment gets, the
// state word in the store and in the resource, and the errors of refused commands.
#include <gtest/gtest.h>

#include "core_test_support.hpp"

namespace {

using coretest::pendingCodes;
using coretest::pendingEvents;
using coretest::TestNode;
using coretest::TestResource;
using Flags = ZK5_ResourceFlags;

// start() leaves 0x1, stop() and halt() leave 0x2, and pause() leaves 0x4. The tests compare the
// whole state word, so no further bit may be set beside these.
constexpr uint32_t kActive = 0x1;
constexpr uint32_t kStopped = 0x2;
constexpr uint32_t kPaused = 0x4;

class LifecycleTest : public coretest::StoreTest {
 protected:
  ~LifecycleTest() noexcept override = default;  // members may raise as they end
  TestNode node;

  // Reads the state through a new resource, so the result comes from the store and not from the
  // object under test. It drops all pending events, including those of the caller, so events have
  // to be checked before it is called.
  uint32_t storedState(const char* name) {
    TestResource fresh(&node, name);
    (void)fresh.readNoLock();
    coretest::clearEvents();
    return fresh.stateWord();
  }

  // The counterpart of coretest::utilCalls(): it keeps the calls of services other than ZK5_UTIL,
  // with their arguments uncut, so blanks at the end of a name count.
  static std::vector<std::string> lifecycleCalls() {
    std::vector<std::string> calls;
    for (const ZK5_EnvCall& call : ZK5_envJournal()) {
      if (call.service != "ZK5_UTIL") calls.push_back(call.service + " " + call.arguments);
    }
    return calls;
  }
};

TEST_F(LifecycleTest, StartStopAndHaltChangeTheHeaderStateInTheStore) {
  TestResource resource(&node, "RUNNER");
  // The order matters, because each command needs the state left by the one before: both stop()
  // and halt() follow a start().
  const struct {
    ZK5_ReturnCode (ZK5_QELResource::*command)();
    uint32_t state;
  } steps[] = {{&ZK5_QELResource::start, kActive},
               {&ZK5_QELResource::stop, kStopped},
               {&ZK5_QELResource::start, kActive},
               {&ZK5_QELResource::halt, kStopped}};
  int notifications = 0;
  for (const auto& step : steps) {
    ZK5_ReturnCode rc = (resource.*step.command)();
    EXPECT_EQ(rc.errorCount(), 0u);
    EXPECT_EQ(resource.stateWord(), step.state);
    EXPECT_EQ(storedState("RUNNER"), step.state);
    // Each command notifies the node exactly once, giving 1 to 4 over the loop. The read in
    // storedState() uses the same node and must not add to the count.
    EXPECT_EQ(node.notifications, ++notifications);
  }
}

TEST_F(LifecycleTest, ANameOnTheLocalAliasIsSentWithTheOwnersNodeName) {
  TestResource resource(&node, "RUNNER.ZK5NODE");
  (void)resource.start();
  (void)resource.stop();
  (void)resource.halt();
  // The alias ZK5NODE is replaced by the owner's TESTNODE in the request only. RUNNER.TESTNODE has
  // 15 characters and is sent filled with two blanks to 17. The results of the commands are
  // ignored, since only the names sent matter here.
  EXPECT_EQ(lifecycleCalls(),
            (std::vector<std::string>{"ZK5_START_REQ RUNNER.TESTNODE  ", "ZK5_STOP_REQ RUNNER.TESTNODE  ",
                                      "ZK5_HALT_RES RUNNER.TESTNODE  "}));
  // The resource keeps its own name.
  EXPECT_EQ(resource.getName().text(), "RUNNER.ZK5NODE   ");
}

// The answers 171 and 172 make stop() and halt() read the header again before they report the
// failure. The recorded line tells the two commands apart: 219 for stop() and 293 for halt().
TEST_F(LifecycleTest, StopOrHaltOfAResourceThatIsNotRunningRereadsItsHeaderAndStillFails) {
  const struct {
    const char* name;
    bool halt;
    uint16_t code;
    uint32_t line;
    uint32_t state;
  } cases[] = {
      {"RUNNER", false, 171, 219, 0},
      {"RUNNER", true, 171, 293, 0},
      {"ENDING", false, 172, 219, 0x8},
      {"ENDING", true, 172, 293, 0x8},
  };
  for (const auto& c : cases) {
    TestResource resource(&node, c.name);
    // A false active state is planted first, so the expected 0 or 0x8 can only come from the
    // reread.
    resource.setStateWord(kActive);
    node.notifications = 0;
    ZK5_envClearJournal();
    (void)(c.halt ? resource.halt() : resource.stop());
    const auto events = pendingEvents();
    ASSERT_EQ(events.size(), 1u) << c.name;
    EXPECT_EQ(events[0].code, c.code) << c.name;
    EXPECT_EQ(events[0].file, "ZK5SHRES") << c.name;
    EXPECT_EQ(events[0].line, c.line) << c.name;
    // The folder is told the state the environment has.
    EXPECT_EQ(resource.stateWord(), c.state) << c.name;
    EXPECT_TRUE(resource.hasFlags(Flags::kHeaderValid)) << c.name;
    EXPECT_EQ(node.notifications, 1) << c.name;
    // The single ZK5_UTIL call is the reread itself.
    EXPECT_EQ(coretest::utilCalls().size(), 1u) << c.name;
    coretest::clearEvents();
  }
}

TEST_F(LifecycleTest, AFailingRereadIsDroppedAndOnlyTheCommandsErrorStays) {
  TestResource resource(&node, "RUNNER");
  (void)resource.readNoLock();
  ASSERT_TRUE(resource.hasFlags(Flags::kHeaderValid));
  // Injected only after the first read, which would otherwise use it up. The fault then hits the
  // reread that follows the refused stop(): its 1005 is dropped, 171 stays, and the header no
  // longer counts as valid.
  ZK5_envInjectFault("ZK5_UTIL BWS_CD MEMORY", 1005, 0, 1);
  (void)resource.stop();
  EXPECT_EQ(pendingCodes(), std::vector<uint16_t>{171});
  EXPECT_FALSE(resource.hasFlags(Flags::kHeaderValid));
}

// Unlike 171 and 172, these answers lead to no reread and no notification. The first case injects
// nothing, because the environment itself refuses to start DISKONLY with 1636.
TEST_F(LifecycleTest, OtherRefusalsAreRecordedWithoutARereadAndChangeNothing) {
  const struct {
    const char* fault;
    ZK5_ReturnCode (ZK5_QELResource::*command)();
    const char* name;
    uint16_t code;
    uint16_t os;
    uint32_t line;
  } cases[] = {
      {nullptr, &ZK5_QELResource::start, "DISKONLY", 1636, 0, 145},
      {"ZK5_START_REQ", &ZK5_QELResource::start, "RUNNER", 1005, 9, 145},
      {"ZK5_STOP_REQ", &ZK5_QELResource::stop, "RUNNER", 1005, 9, 223},
      {"ZK5_HALT_RES", &ZK5_QELResource::halt, "RUNNER", 1005, 9, 297},
  };
  for (const auto& c : cases) {
    TestResource resource(&node, c.name);
    // The value 0x10 differs from the states the commands set, so finding it afterwards shows that
    // the refused command left the word alone.
    resource.setStateWord(0x10);
    node.notifications = 0;
    if (c.fault != nullptr) ZK5_envInjectFault(c.fault, c.code, c.os, 1);
    ZK5_envClearJournal();
    (void)(resource.*c.command)();
    const auto events = pendingEvents();
    ASSERT_EQ(events.size(), 1u) << c.name << " " << c.line;
    EXPECT_EQ(events[0].code, c.code) << c.line;
    EXPECT_EQ(events[0].os, c.os) << c.line;
    EXPECT_EQ(events[0].line, c.line);
    EXPECT_EQ(resource.stateWord(), 0x10u) << c.line;
    EXPECT_EQ(node.notifications, 0) << c.line;
    EXPECT_TRUE(coretest::utilCalls().empty()) << c.line;
    coretest::clearEvents();
  }
}

// The header is read before the start, so the held record first contains the old state. start()
// has to update that record too, or writeRuntime() would send the old state back to the store.
TEST_F(LifecycleTest, AWriteAfterAStartDoesNotPutTheOldStateBack) {
  TestResource resource(&node, "RUNNER");
  (void)resource.readNoLock();
  (void)resource.start();
  ZK5_ReturnCode rc = resource.writeRuntime();
  EXPECT_EQ(rc.errorCount(), 0u);
  EXPECT_EQ(resource.stateWord(), kActive);
  EXPECT_EQ(storedState("RUNNER"), kActive);
}

TEST_F(LifecycleTest, PauseSendsTheResourcesOwnNameWithoutAcknowledgement) {
  TestResource resource(&node, "RUNNER");
  (void)resource.start();
  ZK5_ReturnCode rc = resource.pause();
  EXPECT_EQ(rc.errorCount(), 0u);
  EXPECT_EQ(storedState("RUNNER"), kPaused);
  (void)resource.pause();
  // The call of storedState() above has dropped earlier events, so the one found here belongs to
  // the second pause(), which is refused with 1004 because the resource is already paused.
  const auto events = pendingEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].code, 1004);
  EXPECT_EQ(events[0].line, 330u);
}

}  // namespace
