// The message queue and ZK5_RECEIVE: order, sender filter, waits, cut messages, operating-system stops.
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <csignal>
#include <stdexcept>
#include <string>
#include <thread>

#include "test_env_support.h"

namespace {

using envtest::Context;
using envtest::EnvTest;
using envtest::post;
using envtest::Receiver;

using EnvQueue = EnvTest;

// Three posts with different senders are read back one at a time. The second sender is given
// without a node and is delivered as "ZK5CBR00.ZK5NODE", while a sender that names a foreign node
// keeps it.
TEST_F(EnvQueue, DeliversInArrivalOrderWithTypeSenderAreaAndPayload) {
  ASSERT_EQ(post(285, ZK5_ENV_UI_SERVER, "first"), 0);
  ASSERT_EQ(ZK5_envPost(3, "ZK5CBR00", "ZK5SHELL.ZK5NODE", "second", 6), 0);
  ASSERT_EQ(post(7, "OTHER.FARNODE", "third!"), 0);

  struct Expected {
    uint16_t type;
    const char* originator;
    const char* payload;
  } expected[] = {
      {285, "ZK5UIR00.ZK5NODE", "first"}, {3, "ZK5CBR00.ZK5NODE", "second"}, {7, "OTHER.FARNODE", "third!"}};
  Context context;
  for (const Expected& e : expected) {
    Receiver receiver;
    ASSERT_EQ(receiver.receive(context), 0);
    EXPECT_EQ(context.cnretcd(), 0);
    EXPECT_EQ(context.messageType(), e.type);
    EXPECT_EQ(receiver.originator(), e.originator);
    EXPECT_EQ(receiver.destination(), "ZK5SHELL.ZK5NODE");
    const std::string payload = e.payload;
    EXPECT_EQ(receiver.text(payload.size()), payload);
    // The byte right after the payload still has the buffer's fill value, so the receiver gets no
    // terminator and must go by length. For "first" this is index 5.
    EXPECT_EQ(receiver.buffer[payload.size()], 0xEE) << "nothing written behind the message";
  }
  EXPECT_EQ(ZK5_envQueueLength(), 0u);
}

TEST_F(EnvQueue, SenderFilterTakesOnlyItsSenderAndLeavesTheOthersInOrder) {
  post(1, ZK5_ENV_SUPERVISOR, "a");
  post(285, ZK5_ENV_UI_SERVER, "b");
  post(3, "ZK5CBR00", "c");
  post(285, ZK5_ENV_UI_SERVER, "d");

  Context context;
  // The filtered receives step over "a" to reach "b", then over "a" and "c" to reach "d". The
  // messages passed over stay where they are in the queue.
  for (const char* payload : {"b", "d"}) {
    Receiver modal(0xEFFF, ZK5_ENV_UI_SERVER);
    ASSERT_EQ(modal.receive(context), 0);
    EXPECT_EQ(modal.text(1), payload);
  }
  // A finite wait makes the expected answer a timeout. With an unlimited one and no idle hook, the
  // answer would be ZK5_ENV_RC_NOTHING_CAN_COME. The two messages left do not satisfy the filter,
  // so they do not end the wait.
  context.setWait(1000);
  Receiver modal(0xEFFF, ZK5_ENV_UI_SERVER);
  EXPECT_EQ(modal.receive(context), ZK5_ENV_RC_TIMEOUT);
  EXPECT_EQ(ZK5_envQueueLength(), 2u);

  for (const char* payload : {"a", "c"}) {
    Receiver any;
    ASSERT_EQ(any.receive(context), 0);
    EXPECT_EQ(any.text(1), payload);
  }
}

TEST_F(EnvQueue, FilterAndSenderAreaUseTheNodesResolvedNames) {
  // The node gets its name before the posts. A sender with the alias node, a sender with no node
  // and a filter in alias form are then all matched and reported under NODEA, so comparing the
  // texts as written would not be enough.
  ASSERT_TRUE(ZK5_envSetNodeName("NODEA"));
  post(6, "ZK5CBR00.ZK5NODE", "gone");
  post(285, "ZK5UIR00", "ui");

  Context context;
  Receiver modal(0xEFFF, ZK5_ENV_UI_SERVER);  // "ZK5UIR00.ZK5NODE", the alias form
  ASSERT_EQ(modal.receive(context), 0);
  EXPECT_EQ(modal.originator(), "ZK5UIR00.NODEA");
  Receiver any;
  ASSERT_EQ(any.receive(context), 0);
  EXPECT_EQ(any.originator(), "ZK5CBR00.NODEA");
}

TEST_F(EnvQueue, WaitOnTheSimulatedClockAdvancesItAndAnswers102) {
  struct Case {
    int32_t wait;
    int64_t advanced;
  } cases[] = {{5000, 5000}, {0, 0}, {1, 1}};
  // The clock moves by exactly the wait that was asked for, so a wait of 0 is a pure poll that
  // leaves the time alone. The code comes back both as the return value and in the context.
  for (const Case& c : cases) {
    Context context;
    context.setWait(c.wait);
    Receiver receiver;
    const int64_t before = ZK5_clockNowMs();
    EXPECT_EQ(receiver.receive(context), ZK5_ENV_RC_TIMEOUT) << c.wait;
    EXPECT_EQ(context.cnretcd(), ZK5_ENV_RC_TIMEOUT);
    EXPECT_EQ(ZK5_clockNowMs() - before, c.advanced) << c.wait;
  }
}

TEST_F(EnvQueue, UnlimitedWaitServesTheIdleHookAndNeverHangs) {
  Context context;
  Receiver receiver;
  EXPECT_EQ(receiver.receive(context), ZK5_ENV_RC_NOTHING_CAN_COME) << "no hook: nothing can come";

  // A source that posts on its third call, then says it is done.
  struct Source {
    int calls = 0;
  } source;
  // The hook is a plain function pointer, so its state travels through the second argument. It
  // answers true while more may come: calls 1 and 2 return true, call 3 posts and returns false.
  // The queue must therefore be looked at again after a false answer, or "late" would be lost.
  ZK5_envSetIdleHook(
      [](void* self) {
        auto* s = static_cast<Source*>(self);
        if (++s->calls == 3) post(285, ZK5_ENV_UI_SERVER, "late");
        return s->calls < 3;
      },
      &source);
  const int64_t before = ZK5_clockNowMs();
  ASSERT_EQ(receiver.receive(context), 0);
  EXPECT_EQ(receiver.text(4), "late");
  EXPECT_EQ(source.calls, 3);
  EXPECT_EQ(ZK5_clockNowMs(), before) << "an unlimited wait has no time to pass";

  // One more call to the hook, the fourth, posts nothing and answers false, which ends the
  // unlimited wait with a code instead of hanging.
  EXPECT_EQ(receiver.receive(context), ZK5_ENV_RC_NOTHING_CAN_COME);
  EXPECT_EQ(source.calls, 4);
}

TEST_F(EnvQueue, FiniteWaitLetsTheHookPostBeforeTheClockMoves) {
  ZK5_envSetIdleHook(
      [](void*) {
        post(285, ZK5_ENV_UI_SERVER, "x");
        return false;
      },
      nullptr);
  Context context;
  context.setWait(5000);
  Receiver receiver;
  ASSERT_EQ(receiver.receive(context), 0);
  // The message arrived through the hook, so none of the 5000 ms were used up. Advancing the clock
  // first would make time jump although there was work to deliver.
  EXPECT_EQ(ZK5_clockNowMs(), 0);
}

TEST_F(EnvQueue, MessageLongerThanTheBufferIsCutAndAnswered58) {
  const std::string payload(100, 'p');
  post(285, ZK5_ENV_UI_SERVER, payload);
  post(3, "ZK5CBR00", std::string(40, 'q'));

  Context context;
  // The buffer takes 40 of the 100 bytes. Type, sender and the first 40 bytes are still delivered
  // with the truncation code, and the remaining 60 are dropped rather than kept for the next
  // receive.
  Receiver small(40);
  ASSERT_EQ(small.receive(context), ZK5_ENV_RC_TRUNCATED);
  EXPECT_EQ(context.cnretcd(), ZK5_ENV_RC_TRUNCATED);
  EXPECT_EQ(context.messageType(), 285);
  EXPECT_EQ(small.originator(), "ZK5UIR00.ZK5NODE");
  EXPECT_EQ(small.text(40), std::string(40, 'p'));
  EXPECT_EQ(small.buffer[40], 0xEE) << "nothing written past the buffer length";

  Receiver exact(40);
  EXPECT_EQ(exact.receive(context), 0) << "the cut message is gone; one that fits exactly is whole";
  EXPECT_EQ(exact.text(40), std::string(40, 'q'));
}

TEST_F(EnvQueue, ExceptionFromTheIdleHookPassesThroughAndLeavesTheQueue) {
  post(3, "ZK5CBR00", "kept");
  ZK5_envSetIdleHook([](void*) -> bool { throw std::runtime_error("from the hook"); }, nullptr);
  Context context;
  // The filter matches nothing queued, which is what drives the receive into the hook. Without it
  // the receive would take "kept" and never reach the throw.
  Receiver modal(0xEFFF, ZK5_ENV_UI_SERVER);
  EXPECT_THROW(modal.receive(context), std::runtime_error);
  // Removes the throwing hook, so that the last receive tests the queue alone.
  ZK5_envSetIdleHook(nullptr, nullptr);
  Receiver any;
  ASSERT_EQ(any.receive(context), 0);
  EXPECT_EQ(any.text(4), "kept");
}

TEST_F(EnvQueue, FaultLeavesTheMessageQueued) {
  post(285, ZK5_ENV_UI_SERVER, "m");
  // The arguments after the service name are the return code, the operating-system code and the
  // number of calls to fail. Two receives fail without touching the queue, and the third takes the
  // message and sets the operating-system code back to 0.
  ZK5_envInjectFault("ZK5_RECEIVE", 1234, 5, 2);
  Context context;
  Receiver receiver;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(receiver.receive(context), 1234);
    EXPECT_EQ(context.cnretcd(), 1234);
    EXPECT_EQ(context.osretcd(), 5);
  }
  EXPECT_EQ(receiver.receive(context), 0);
  EXPECT_EQ(context.osretcd(), 0);
}

TEST_F(EnvQueue, BadReceiveBlocksAreRefused) {
  // A message is waiting throughout, so a receive that overlooked its bad block would take it and
  // the final queue length would be 0.
  post(285, ZK5_ENV_UI_SERVER, "m");
  Context context;
  EXPECT_EQ(ZK5_RECEIVE(context.rds(), nullptr), ZK5_ENV_RC_BAD_BLOCK);
  EXPECT_EQ(context.cnretcd(), ZK5_ENV_RC_BAD_BLOCK);

  Receiver noBuffer;
  envtest::setLe32(noBuffer.block, ZK5_RECEIVE_BUFFER, 0);
  EXPECT_EQ(noBuffer.receive(context), ZK5_ENV_RC_BAD_BLOCK);

  Receiver strayFilter;
  // This filter address is not null but points at no segment. Treating it as "no filter" would
  // hand over a message the caller did not ask for, so it is refused.
  envtest::setLe32(strayFilter.block, ZK5_RECEIVE_FILTER, ZK5_makeFar(0xFFFF, 0x10));
  EXPECT_EQ(strayFilter.receive(context), ZK5_ENV_RC_BAD_BLOCK)
      << "a filter that names nothing takes nothing";
  EXPECT_EQ(ZK5_envQueueLength(), 1u);
}

TEST_F(EnvQueue, RealClockWaitTimesOutAndIsWokenByAPost) {
  ZK5_clockUseReal();
  Context context;
  context.setWait(50);
  Receiver receiver;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(receiver.receive(context), ZK5_ENV_RC_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));

  // Minus one is the unlimited wait. On the real clock another thread may still post, so with an
  // empty queue and no hook the receive blocks here instead of answering at once.
  context.setWait(-1);
  std::thread poster([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    post(285, ZK5_ENV_UI_SERVER, "woken");
  });
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(receiver.receive(context), 0);
  // The post comes after about 30 ms. The wide limit of 5 seconds tolerates a slow machine and
  // still fails if the post does not wake the waiting thread.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(receiver.text(5), "woken");
  poster.join();
}

TEST_F(EnvQueue, RealClockWaitServesAWatchedDescriptor) {
  ZK5_clockUseReal();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ZK5_envWatchDescriptor(
      fds[0],
      [](int descriptor, void*) {
        char byte;
        if (read(descriptor, &byte, 1) == 1) post(285, ZK5_ENV_UI_SERVER, std::string(1, byte));
      },
      nullptr);
  // The byte is already in the pipe when the receive starts, so the descriptor is ready at once.
  // The callback reads it and posts it, and the receive returns that message well within its 5000
  // ms.
  ASSERT_EQ(write(fds[1], "k", 1), 1);
  Context context;
  context.setWait(5000);
  Receiver receiver;
  EXPECT_EQ(receiver.receive(context), 0);
  EXPECT_EQ(receiver.text(1), "k");
  // The watch is removed before the descriptor is closed, because the system may give the same
  // number to the next file that is opened.
  ZK5_envUnwatchDescriptor(fds[0]);
  close(fds[0]);
  close(fds[1]);
}

TEST_F(EnvQueue, TermAndIntSignalsPostAStopWithoutAcknowledgement) {
  ZK5_envInstallSignalHandlers();
  post(285, ZK5_ENV_UI_SERVER, "before");
  // Each stop is received before the next signal is raised. Two signals with no receive between
  // them would end the process, as the following test shows.
  for (int signalNumber : {SIGTERM, SIGINT}) {
    ASSERT_EQ(raise(signalNumber), 0);
    Context context;
    context.setWait(0);
    if (signalNumber == SIGTERM) {
      Receiver first;
      ASSERT_EQ(first.receive(context), 0);
      EXPECT_EQ(first.text(6), "before") << "what was queued before the signal comes first";
    }
    Receiver receiver;
    ASSERT_EQ(receiver.receive(context), 0) << signalNumber;
    EXPECT_EQ(context.messageType(), ZK5_MSG_STOP);
    EXPECT_EQ(envtest::le16(receiver.buffer.data(), ZK5_CONTROL_ACK), 0);
    EXPECT_EQ(receiver.originator(), "ZK5SURA0.ZK5NODE");
    EXPECT_EQ(receiver.destination(), "ZK5SHELL.ZK5NODE");
  }
}

TEST_F(EnvQueue, SecondSignalBeforeTheStopWasReceivedEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // No forced-end bytes are set here, so the second signal kills the process as SIGTERM itself
  // would. The exit(0) is reached only if it does not, and then the expectation fails.
  EXPECT_EXIT(
      {
        ZK5_envInstallSignalHandlers();
        raise(SIGTERM);
        raise(SIGTERM);
        std::exit(0);
      },
      testing::KilledBySignal(SIGTERM), "");
}

TEST_F(EnvQueue, AQueuedStopIsToldUntilItIsReceived) {
  ZK5_envInstallSignalHandlers();
  EXPECT_FALSE(ZK5_envStopQueued());
  post(285, ZK5_ENV_UI_SERVER, "event");
  EXPECT_FALSE(ZK5_envStopQueued());
  ASSERT_EQ(raise(SIGINT), 0);
  EXPECT_TRUE(ZK5_envStopQueued());  // raised by the signal, not yet turned into a message
  Context context;
  context.setWait(0);
  // A loop that takes only the server's messages leaves the stop queued.
  Receiver modal(0xEFFF, ZK5_ENV_UI_SERVER);
  // The stop comes from another sender, so the filtered receive passes over it and takes "event".
  // The stop counts as queued both as a raised signal and as a message that waits behind a filter.
  ASSERT_EQ(modal.receive(context), 0);
  EXPECT_TRUE(ZK5_envStopQueued());
  Receiver any;
  ASSERT_EQ(any.receive(context), 0);
  EXPECT_EQ(context.messageType(), ZK5_MSG_STOP);
  EXPECT_FALSE(ZK5_envStopQueued());
}

TEST_F(EnvQueue, ASecondSignalWritesTheForcedEndsBytesAndEndsWithItsStatus) {
  // Forked, so that the child writes into this process's pipe; the read end never blocks.
  GTEST_FLAG_SET(death_test_style, "fast");
  int fds[2];
  // This process keeps its own write end open, so a child that wrote nothing would not cause an
  // end of file. The non-blocking read then fails at once instead of hanging.
  ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
  // With forced-end bytes set, the second signal writes them and exits with 128 plus the signal
  // number: SIGINT is 2, so 130. Without them the process is killed by the signal instead.
  EXPECT_EXIT(
      {
        ZK5_envInstallSignalHandlers();
        ZK5_envSetForcedEndSequence(fds[1], "\x1b[?1049l", 8);
        raise(SIGINT);
        raise(SIGINT);
        std::exit(0);
      },
      testing::ExitedWithCode(130), "");
  // The array is zeroed and longer than the 8 bytes expected, so what was read can be compared as
  // a string.
  char bytes[16] = {};
  EXPECT_EQ(read(fds[0], bytes, sizeof bytes), 8);
  EXPECT_STREQ(bytes, "\x1b[?1049l");
  close(fds[0]);
  close(fds[1]);
}

// A "terminal" that never takes another byte: a pipe that is full and that nobody reads.
void fillPipe(int fd) {
  // The pipe is non-blocking only while it is being filled, so that the loop ends when no more
  // fits. The old flags are put back because the test needs a later write that really blocks.
  const int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  const std::string chunk(4096, 'x');
  while (write(fd, chunk.data(), chunk.size()) > 0) {
  }
  fcntl(fd, F_SETFL, flags);
}

// A front-end whose terminal write blocks for good cannot receive a stop: the stop that met the
// write, or came before it, ends the process within seconds as a second signal would, without
// waiting to write the reset bytes. A write that ends in time is left to the orderly stop.
TEST_F(EnvQueue, AStopThatABlockedTerminalWriteWouldKeepWaitingEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "fast");
  enum class Stop { duringTheWrite, beforeTheWrite };
  for (const Stop stop : {Stop::duringTheWrite, Stop::beforeTheWrite}) {
    SCOPED_TRACE(static_cast<int>(stop));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Filled before the child is forked, so the child inherits a full pipe. This process holds the
    // read end and never reads from it.
    fillPipe(fds[1]);
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_EXIT(
        {
          ZK5_envInstallSignalHandlers();
          ZK5_envSetForcedEndSequence(fds[1], "\x1b[?1049l", 8);
          if (stop == Stop::beforeTheWrite) raise(SIGTERM);
          ZK5_envBeginTerminalWrite();
          if (stop == Stop::duringTheWrite) {
            // The main thread is stuck in write by then, so a helper thread sends the signal after
            // 100 ms, and sends it to the process as a whole.
            std::thread([] {
              std::this_thread::sleep_for(std::chrono::milliseconds(100));
              kill(getpid(), SIGTERM);
            }).detach();
          }
          const char byte = 'y';
          [[maybe_unused]] ssize_t written = write(fds[1], &byte, 1);
          std::exit(0);
        },
        testing::ExitedWithCode(128 + SIGTERM), "");
    // The time is taken from before the child started. The limit shows that the forced end neither
    // waits for the blocked write nor blocks in writing its own bytes.
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(5));
    close(fds[0]);
    close(fds[1]);
  }
  // The counterpart: the signal arrives during a write that does end. alarm(0) returns the seconds
  // left on a pending alarm, so status 0 means that no timer remains and that the stop still waits
  // to be received in order.
  EXPECT_EXIT(
      {
        ZK5_envInstallSignalHandlers();
        ZK5_envSetForcedEndSequence(STDOUT_FILENO, "\x1b[?1049l", 8);
        ZK5_envBeginTerminalWrite();
        raise(SIGTERM);
        ZK5_envEndTerminalWrite();
        // No watch is left to end the process later.
        std::exit(alarm(0) == 0 && ZK5_envStopQueued() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(EnvQueue, SignalWakesAnUnlimitedRealWaitPromptly) {
  ZK5_clockUseReal();
  ZK5_envInstallSignalHandlers();
  // Taken here because inside the lambda pthread_self would name the helper thread. The signal has
  // to reach the thread that is waiting, to show that it breaks off that wait.
  const pthread_t receiving = pthread_self();
  std::thread stopper([receiving] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pthread_kill(receiving, SIGTERM);
  });
  Context context;
  Receiver receiver;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(receiver.receive(context), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(context.messageType(), ZK5_MSG_STOP);
  stopper.join();
}

}  // namespace
