/*
 * Drives the receiver's message loop against a simulated environment that queues posted messages,
 * journals service calls and can be told to fail one of them. A typical test builds a main
 * receiver, posts messages behind the start that its initialisation queued, and runs the loop
 * until a stop or an error ends it. It then checks the printed text and the journal. Environment,
 * clock, debug flag and store variables are shared by the whole process, so the fixture sets them
 * up before a receiver is built and resets the environment and clock afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ZK5CLS02.h"
#include "ZK5CLS06.h"
#include "ZK5ENVPOST.h"
#include "ZK5SHEXC.hpp"
#include "ZK5SHFLD.hpp"
#include "ZK5SHRCV.hpp"
#include "ZK5SHRTC.hpp"

namespace {

// Gives the journal's service names in call order. Receives are left out by default, since their
// number follows the messages and time-outs of a run; nullptr keeps them in.
std::vector<std::string> services(const char* skip = "ZK5_RECEIVE") {
  std::vector<std::string> names;
  for (const ZK5_EnvCall& call : ZK5_envJournal()) {
    if (skip == nullptr || call.service != skip) names.push_back(call.service);
  }
  return names;
}

// A fresh environment on the simulated clock with a store of the test's own.
class Receiver : public ::testing::Test {
 protected:
  void SetUp() override {
    ZK5_envReset();
    ZK5_clockUseSimulated(788276707);
    // The process number keeps parallel runs apart; a directory left under the same name is
    // removed first, so the test starts without an old store.
    directory_ = std::filesystem::temp_directory_path() / ("zk5-rcv-" + std::to_string(getpid()));
    std::filesystem::remove_all(directory_);
    setenv("ZK5_STORE", (directory_ / "node.db").c_str(), 1);
    setenv("ZK5_LOG_FILE", (directory_ / "zk5.log").c_str(), 1);
    ZK5_debugFlag = 0;
  }
  void TearDown() override {
    ZK5_envReset();
    ZK5_clockUseReal();
    ZK5_ErrorManager::clear();
    ZK5_deleteQueuedObjects();
    unsetenv("ZK5_STORE");
    unsetenv("ZK5_LOG_FILE");
    std::filesystem::remove_all(directory_);
  }
  // Builds a main receiver (its initialisation queues the start), posts what the test gives and
  // runs the loop; answers what it printed.
  static std::string runUntilStop(const std::function<void()>& post) {
    ::testing::internal::CaptureStdout();
    {
      // The receiver is destroyed at the end of this block, before the output is fetched, so
      // whatever its destructor prints or calls is also seen by the tests.
      ZK5_Receiver receiver(5000);
      post();
      receiver.run();
    }
    return ::testing::internal::GetCapturedStdout();
  }
  std::filesystem::path directory_;
};

TEST_F(Receiver, CallSequenceAsTheEnvironmentSeesIt) {
  // The argument 1 asks for an acknowledgement, hence ZK5_STOP_ACK in the journal; with 0 that
  // call is absent.
  EXPECT_EQ(runUntilStop([] { ZK5_envPostStop(1); }), "");
  EXPECT_EQ(services(), (std::vector<std::string>{"ZK5_INIT", "ZK5_INITIALIZE_RES", "ZK5_START_ACK", "ZK5_START_RES",
                                                  "ZK5_STOP_ACK", "ZK5_STOP_RES", "ZK5_PURGE_RES"}));
  EXPECT_EQ(ZK5_envShellState(), ZK5_EnvResourceState::absent);
}

TEST_F(Receiver, StopWithoutAcknowledgementAndAFailedStopSkipThePurge) {
  // A failed call is still journaled, so ZK5_STOP_RES is expected as the last entry.
  ZK5_envInjectFault("ZK5_STOP_RES", 171, 0, 1);
  (void)runUntilStop([] { ZK5_envPostStop(0); });
  const std::vector<std::string> seen = services();
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "ZK5_STOP_ACK"), 0);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "ZK5_PURGE_RES"), 0);
  EXPECT_EQ(seen.back(), "ZK5_STOP_RES");
}

// Two starts are handled: the one queued by the initialisation, which is acknowledged, and the
// posted one, which is not. Both are answered, hence one ZK5_START_ACK but two ZK5_START_RES.
TEST_F(Receiver, StartWithoutAcknowledgementWordIsStillStarted) {
  (void)runUntilStop([] {
    ZK5_envPostStart(0);
    ZK5_envPostStop(0);
  });
  const std::vector<std::string> seen = services();
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "ZK5_START_ACK"), 1);  // the initial start only
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "ZK5_START_RES"), 2);
}

TEST(MessageContext, NamesAreCutTo17AndTheUserBlockIsReset) {
  // Of these 20 letters the first 17, A to Q, are kept. The null destination becomes an empty
  // name.
  ZK5_Message first("ABCDEFGHIJKLMNOPQRST", nullptr);
  EXPECT_STREQ(first.originatorName(), "ABCDEFGHIJKLMNOPQ");
  EXPECT_STREQ(first.destinationName(), "");
  auto* rds = static_cast<unsigned char*>(first.rds());
  EXPECT_EQ(ZK5_getI32(rds, ZK5_RDS_TIMEOUT), -1);
  EXPECT_EQ(ZK5_getU16(rds, ZK5_RDS_PRIORITY), 20);
  auto* user = static_cast<unsigned char*>(ZK5_getPointer(rds, ZK5_RDS_USERBLOCK));
  ASSERT_NE(user, nullptr);
  // Leaves a mark that the next context must wipe out. The pointer is still used after that,
  // because both contexts share the block.
  user[0] = 0x55;
  ZK5_Message second("ZK5SHELL.ZK5NODE", "ZK5UIR00.ZK5NODE");
  EXPECT_EQ(user[0], 0);  // one block for the process, reset by every new context
  // The reset is not plain zeroing: the words at offsets 14 and 16 come back as 1.
  EXPECT_EQ(ZK5_getU16(user, 14), 1);
  EXPECT_EQ(ZK5_getU16(user, 16), 1);
  // The rds names its originator through the descriptor.
  auto* descriptor = static_cast<unsigned char*>(ZK5_getPointer(second.rds(), ZK5_RDS_ORIGINATOR));
  ASSERT_NE(descriptor, nullptr);
  EXPECT_STREQ(static_cast<const char*>(ZK5_getPointer(descriptor, ZK5_NAMEDESC_NAME)), "ZK5SHELL.ZK5NODE");
}

TEST_F(Receiver, DispatchTable) {
  struct Case {
    const char* name;
    // A plain function pointer, so only lambdas without captures fit into the table.
    void (*post)();
    std::string printed;
  };
  const Case cases[] = {
      {"unknown type", [] { ZK5_envPost(7, "ZK5CBR00", nullptr, nullptr, 0); }, "Unknown Message!? = 7\n"},
      {"a user-interface event the server refuses",
       [] {
         const unsigned char notAnEvent[32] = {};
         ZK5_envPost(285, "ZK5UIR00.ZK5NODE", nullptr, notAnEvent, sizeof notAnEvent);
       },
       "ZK5_UI_PROCESS error rc=(2010,0)\n"},
      {"250 is ignored", [] { ZK5_envPost(250, "ZK5CBR00", nullptr, nullptr, 0); }, ""},
      {"a reply part that does not fit is dropped",
       [] {
         // Ten bytes more than the receive buffer holds. For a reply part this loses just the
         // message; an oversized event of type 285 ends the loop instead.
         std::vector<unsigned char> big(ZK5_Receiver::kBufferSize + 10);
         ZK5_envPost(3, "ZK5CBR00", nullptr, big.data(), static_cast<uint32_t>(big.size()));
       },
       ""},
      {"a reply part of no pending request is discarded",
       [] {
         // The request pointer at offset 26 is null in this zeroed part, so it matches no pending
         // request.
         std::vector<unsigned char> part(64);
         ZK5_envPost(3, "ZK5CBR00", nullptr, part.data(), static_cast<uint32_t>(part.size()));
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp runs once for the whole test, so each case has to renew the environment and the clock
    // itself.
    ZK5_envReset();
    ZK5_clockUseSimulated(788276707);
    EXPECT_EQ(runUntilStop([&] {
                c.post();
                ZK5_envPostStop(0);
              }),
              c.printed);
    // The loop went on to the stop.
    EXPECT_EQ(services().back(), "ZK5_PURGE_RES");
  }
}

TEST_F(Receiver, TruncatedUserInterfaceEventEndsTheLoop) {
  uint32_t left = 0;
  EXPECT_EQ(runUntilStop([&] {
              std::vector<unsigned char> big(ZK5_Receiver::kBufferSize + 1);
              ZK5_envPost(285, "ZK5UIR00.ZK5NODE", nullptr, big.data(), static_cast<uint32_t>(big.size()));
              ZK5_envPost(7, "ZK5CBR00", nullptr, nullptr, 0);
            }),
            "ZK5_RECEIVE Buffer too small\n");
  // Read after the receiver is gone: the queue belongs to the environment and outlives it.
  left = ZK5_envQueueLength();
  EXPECT_EQ(left, 1u);  // the type 7 behind the event was never taken
}

TEST_F(Receiver, ReceiveFailureEndsTheLoopWithItsCodes) {
  // The two numbers are the codes printed below. No stop is posted, because the failure itself has
  // to end the loop.
  ZK5_envInjectFault("ZK5_RECEIVE", 1234, 56, 1);
  EXPECT_EQ(runUntilStop([] {}), "ZK5_RECEIVE error rc=(1234,56)\n");
}

// A job that posts the stop once it has run, so the loop ends after the time-outs it needs.
class StoppingJob : public ZK5_BackgroundJob {
 public:
  explicit StoppingJob(std::vector<std::string>& log) : log_(log) {}
  // Returns 0 while it wants another step. Calls one and two return 0; the third posts the stop
  // and returns 1, so the next receive finds a message instead of timing out. That makes three
  // expired waits, 15000 ms on the simulated clock.
  uint16_t step() override {
    log_.push_back("step");
    if (++steps_ < 3) return 0;
    ZK5_envPostStop(0);
    return 1;
  }

 private:
  std::vector<std::string>& log_;
  int steps_ = 0;
};

class Doomed : public ZK5_Object {
 public:
  explicit Doomed(std::vector<std::string>& log) : log_(log) {}
  ~Doomed() override { log_.push_back("deleted"); }

 private:
  std::vector<std::string>& log_;
};

TEST_F(Receiver, TimeOutsDeleteQueuedObjectsAndStepTheFirstJob) {
  std::vector<std::string> log;
  // The queue takes over the object: the test never deletes it, and the destructor's log entry
  // shows that the loop did, before the job's first step.
  ZK5_queueForDeletion(new Doomed(log));
  ZK5_queueCall(new StoppingJob(log));
  const int64_t before = ZK5_clockNowMs();
  (void)runUntilStop([] {});
  EXPECT_EQ(log, (std::vector<std::string>{"deleted", "step", "step", "step"}));
  EXPECT_EQ(ZK5_clockNowMs() - before, 3 * 5000);  // three waits of the main receiver expired
}

TEST_F(Receiver, NestedReceiverWaitsWithoutLimitAndRegistersNothing) {
  ZK5_Receiver outer(5000);
  // Drops the calls made by the outer receiver's initialisation, so anything found later comes
  // from the nested one.
  ZK5_envClearJournal();
  {
    ZK5_Receiver nested;
    EXPECT_EQ(ZK5_Receiver::receiverCount(), 2);
    EXPECT_EQ(ZK5_getI32(nested.message().rds(), ZK5_RDS_TIMEOUT), -1);
  }
  // Read after the nested receiver's destruction, so its construction and its end are both
  // covered.
  EXPECT_TRUE(services(nullptr).empty());
  EXPECT_EQ(ZK5_Receiver::receiverCount(), 1);
}

TEST_F(Receiver, SenderFilterLeavesOtherMessagesQueuedForTheOuterLoop) {
  ::testing::internal::CaptureStdout();
  {
    ZK5_Receiver outer(5000);
    ZK5_envPost(7, "ZK5CBR00", nullptr, nullptr, 0);
    std::vector<unsigned char> big(ZK5_Receiver::kBufferSize + 1);
    ZK5_envPost(285, "ZK5UIR00.ZK5NODE", nullptr, big.data(), static_cast<uint32_t>(big.size()));
    ZK5_envPostStop(0);
    {
      ZK5_Receiver nested;
      // The queue now holds the initial start, the type 7, the event and the stop. The filter
      // takes the event from third place and the others keep their order.
      nested.setSenderFilter(ZK5_String("ZK5UIR00.ZK5NODE"));
      nested.run();  // takes only the server's (truncated) event, which ends it
    }
    const std::string nestedSaw = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(nestedSaw, "ZK5_RECEIVE Buffer too small\n");
    ::testing::internal::CaptureStdout();
    outer.run();  // start, then the type 7 left queued in its place, then the stop
  }
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Unknown Message!? = 7\n");
}

TEST_F(Receiver, StopReceivedByANestedLoopEndsTheOuterLoopsToo) {
  ZK5_Receiver outer(5000);
  ZK5_envPostStop(0);
  {
    ZK5_Receiver nested;
    // With no filter set, this loop takes the initial start and then the stop.
    nested.run();
  }
  ZK5_envPost(7, "ZK5CBR00", nullptr, nullptr, 0);
  ::testing::internal::CaptureStdout();
  outer.run();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");  // ended before taking the type 7
}

// A pending list request of the test's own.
class FakeRequest : public ZK5_PendingRequest {
 public:
  explicit FakeRequest(const char* target) : target_(target) {}
  // Unregisters itself while the receiver is still delivering the part, so the pending list
  // changes during the dispatch.
  uint16_t takePart(unsigned char*, uint32_t length) override {
    ++parts;
    lastLength = length;
    ZK5_Receiver::removePendingRequest(this);
    return 1;
  }
  void abortRequest() override {
    ++aborts;
    ZK5_Receiver::removePendingRequest(this);
  }
  ZK5_String destinationName() const override { return ZK5_String(target_); }
  int parts = 0, aborts = 0;
  uint32_t lastLength = 0;

 private:
  // Only the pointer is kept, so the text must outlive the request; the test passes string
  // literals.
  const char* target_;
};

TEST_F(Receiver, ReplyPartsReachTheirPendingRequestAndLostSendersAbortOnlyTheirs) {
  FakeRequest first("ZK5CBR00"), second("ZK5CBT01.ZK5NODE"), answered("ZK5CBR00");
  ZK5_Receiver::addPendingRequest(&first);
  ZK5_Receiver::addPendingRequest(&second);
  ZK5_Receiver::addPendingRequest(&answered);
  std::vector<unsigned char> part(64);
  // The part carries its request's address at offset 26. This tells `answered` from `first`, which
  // has the same destination name.
  ZK5_setPointer(part.data(), 26, &answered);
  (void)runUntilStop([&] {
    ZK5_envPost(3, "ZK5CBR00", nullptr, part.data(), static_cast<uint32_t>(part.size()));
    // The part ahead of this message has already removed `answered`, so of the two requests to
    // ZK5CBR00 only `first` is aborted. The name matches although the request gives it without its
    // node.
    ZK5_envPostResourceGone("ZK5CBR00.ZK5NODE");
    ZK5_envPostResourceGone("ZK5OTHER");  // nobody waits for it
    ZK5_envPostStop(0);
  });
  EXPECT_EQ(answered.parts, 1);
  EXPECT_EQ(answered.lastLength, 64u);  // the part's delivered length, not the buffer's
  EXPECT_EQ(answered.aborts, 0);
  EXPECT_EQ(first.aborts, 1);
  EXPECT_EQ(second.aborts, 0);
  EXPECT_EQ(ZK5_Receiver::pendingCount(), 1u);
  // The list is shared by all receivers and holds the address of a local object, which must be
  // taken out before the test returns.
  ZK5_Receiver::removePendingRequest(&second);
}

// SetUp has cleared the debug flag. The death test below sets it and expects the same fault to end
// the process with 1.
TEST_F(Receiver, InitialisationFailureIsFatalOnlyInDebugMode) {
  ZK5_envInjectFault("ZK5_INITIALIZE_RES", 77, 0, 1);
  (void)runUntilStop([] { ZK5_envPostStop(0); });  // goes on without debug mode
  EXPECT_EQ(services().back(), "ZK5_PURGE_RES");
}

// With a store of its own: the node store of the user running the tests is never touched.
class ReceiverDeathTest : public Receiver {};

TEST_F(ReceiverDeathTest, InitFailureEndsTheProcessWithItsCode) {
  // In this style the child process runs the test program anew, so the lines before each
  // EXPECT_EXIT are executed again in the child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A store of the test's own, never the one of the user who runs it.
  std::string pattern = (std::filesystem::temp_directory_path() / "zk5initXXXXXX").string();
  // mkdtemp replaces the X characters in place, so `pattern` holds the real path afterwards.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path directory = pattern;
  setenv("ZK5_STORE", (directory / "node.db").c_str(), 1);
  // The statement runs in the child, so its fault and its exit leave this process alone. The first
  // code, 5, becomes the exit status, not the 7.
  EXPECT_EXIT(
      {
        ZK5_envReset();
        ZK5_envInjectFault("ZK5_INIT", 5, 7, 1);
        ZK5_Receiver receiver(5000);
      },
      ::testing::ExitedWithCode(5), "");
  // An exit status keeps only the low eight bits: 512 would become 0 and look like success, so 255
  // is expected.
  EXPECT_EXIT(
      {
        ZK5_envReset();
        ZK5_envInjectFault("ZK5_INIT", 512, 7, 1);  // a code that would read as 0
        ZK5_Receiver receiver(5000);
      },
      ::testing::ExitedWithCode(255), "");
  EXPECT_EXIT(
      {
        ZK5_envReset();
        ZK5_debugFlag = 1;
        ZK5_envInjectFault("ZK5_INITIALIZE_RES", 77, 0, 1);
        ZK5_Receiver receiver(5000);
      },
      ::testing::ExitedWithCode(1), "");
  unsetenv("ZK5_STORE");
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
}

}  // namespace
