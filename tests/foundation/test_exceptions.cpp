#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ZK5SHEXC.hpp"
#include "ZK5SHOBJ.hpp"

namespace {

std::vector<std::string>& ended() {
  static std::vector<std::string> names;
  return names;
}

// An object whose end is recorded; a guarded one is ended in place by a passing raise.
class Recorded : public ZK5_Object {
 public:
  explicit Recorded(std::string name) : name_(std::move(name)) {}
  ~Recorded() override { ended().push_back(name_); }

 private:
  std::string name_;
};

class ExceptionContexts : public ::testing::Test {
 protected:
  void SetUp() override {
    ended().clear();
    ASSERT_EQ(excp_current_context, nullptr);
  }
  void TearDown() override { EXPECT_EQ(excp_current_context, nullptr) << "a context stayed on the chain"; }
};

TEST_F(ExceptionContexts, CompletedWorkAnswersZeroAndLeavesTheChain) {
  bool ran = false;
  EXPECT_EQ(excp_handle([&] { ran = true; }), 0);
  EXPECT_TRUE(ran);
  EXPECT_GE(excp_init_count, 1);
}

TEST_F(ExceptionContexts, RaiseReachesTheInnermostHandlerOnlyAndCanBePassedOn) {
  std::vector<std::string> seen;
  const uint16_t outer = excp_handle([&] {
    const uint16_t inner = excp_handle([&] {
      excp_raise(2);
      seen.push_back("not reached");
    });
    seen.push_back("inner got " + std::to_string(inner));
    // The handler has left its context already: raising again goes one outward.
    excp_raise(inner);
  });
  seen.push_back("outer got " + std::to_string(outer));
  EXPECT_EQ(seen, (std::vector<std::string>{"inner got 2", "outer got 2"}));
}

TEST_F(ExceptionContexts, RaiseOfZeroArrivesAsOne) {
  EXPECT_EQ(excp_handle([] { excp_raise(0); }), 1);
}

TEST_F(ExceptionContexts, CleanupContextsEndTheirObjectsInnermostFirstBeforeTheHandler) {
  // Storage off the stack: a guarded object on the stack is left to C++ unwinding.
  alignas(Recorded) static unsigned char first[sizeof(Recorded)];
  alignas(Recorded) static unsigned char second[sizeof(Recorded)];
  std::vector<std::string> atHandler;
  const uint16_t code = excp_handle([&] {
    excp_guard(new (first) Recorded("outer guard"));
    excp_guard(new (second) Recorded("inner guard"));
    excp_raise(3);
  });
  atHandler = ended();
  EXPECT_EQ(code, 3);
  EXPECT_EQ(atHandler, (std::vector<std::string>{"inner guard", "outer guard"}));
}

TEST_F(ExceptionContexts, LeaveRemovesAGuardWithoutEndingItsObject) {
  Recorded kept("kept");
  excp_guard(&kept);
  excp_leave();
  EXPECT_TRUE(ended().empty());
}

TEST_F(ExceptionContexts, LocalsOfAbandonedActivationsAreDestroyed) {
  const uint16_t code = excp_handle([] {
    Recorded local("local");
    excp_raise(2);
  });
  EXPECT_EQ(code, 2);
  EXPECT_EQ(ended(), std::vector<std::string>{"local"});
}

TEST_F(ExceptionContexts, SignalGoesToTheNextOuterContext) {
  std::vector<uint16_t> codes;
  codes.push_back(excp_handle([&] {
    codes.push_back(excp_handle([&] { excp_signal(2); }));
    codes.push_back(99);  // not reached: the inner context was skipped
  }));
  EXPECT_EQ(codes, std::vector<uint16_t>{2});
}

// A guarded object whose end raises 2, as a window close or an allocation inside a destructor may.
class RaisingOnEnd : public ZK5_Object {
 public:
  ~RaisingOnEnd() override {
    ended().push_back("raising");
    excp_raise(2);
  }
};

// The handling pattern with the handler still inside its context, passing the code on with
// excp_signal (which removes that context and raises to the rest of the chain).
uint16_t handleThenSignal(std::vector<std::string>& seen, const std::function<void()>& work) {
  excp_context context;
  excp_try(&context);
  try {
    work();
  } catch (const excp_raised& raised) {
    if (raised.target != &context) throw;
    seen.push_back("B got " + std::to_string(raised.code));
    excp_signal(raised.code);
  }
  excp_leave();
  return 0;
}

TEST_F(ExceptionContexts, RaiseFromAGuardedObjectsEndGoesToTheNextOuterContext) {
  alignas(RaisingOnEnd) static unsigned char storage[sizeof(RaisingOnEnd)];
  std::vector<std::string> seen;
  // A, then a guard, then B whose work raises 3: B passes 3 on, the guard ends its object, whose
  // raise 2 reaches A.
  const uint16_t a = excp_handle([&] {
    excp_guard(new (storage) RaisingOnEnd);
    (void)handleThenSignal(seen, [] { excp_raise(3); });
    seen.push_back("not reached");
  });
  seen.push_back("A got " + std::to_string(a));
  EXPECT_EQ(seen, (std::vector<std::string>{"B got 3", "A got 2"}));
  EXPECT_EQ(ended(), std::vector<std::string>{"raising"});

  // The guard directly inside B: B itself receives the raise from the end.
  seen.clear();
  ended().clear();
  const uint16_t b = excp_handle([&] {
    excp_guard(new (storage) RaisingOnEnd);
    excp_raise(3);
  });
  EXPECT_EQ(b, 2);
  EXPECT_EQ(ended(), std::vector<std::string>{"raising"});
}

TEST_F(ExceptionContexts, AGuardedLocalEndsOnceAndAGuardLeftBehindGoesWithItsHandler) {
  // A local is ended by C++ unwinding only, never a second time by the raise.
  const uint16_t code = excp_handle([] {
    Recorded local("guarded local");
    excp_guard(&local);
    excp_raise(2);
  });
  EXPECT_EQ(code, 2);
  EXPECT_EQ(ended(), std::vector<std::string>{"guarded local"});

  // Work that completes with its guard still on the chain: the handling context goes as well, so
  // nothing points into the finished activation (TearDown checks the chain is empty).
  alignas(Recorded) static unsigned char storage[sizeof(Recorded)];
  auto* kept = new (storage) Recorded("left");
  EXPECT_EQ(excp_handle([&] { excp_guard(kept); }), 0);
  EXPECT_EQ(excp_current_context, nullptr);
  kept->~Recorded();
}

TEST(ExceptionContextsTrace, SignalTracesItselfAndNoRaiseOfItsOwn) {
  excp_trace = 1;
  ::testing::internal::CaptureStderr();
  (void)excp_handle([] { (void)excp_handle([] { excp_signal(2); }); });
  const std::string trace = ::testing::internal::GetCapturedStderr();
  excp_trace = 0;
  EXPECT_NE(trace.find("excp_signal: 2\n"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("excp_raise:"), std::string::npos) << trace;
}

TEST_F(ExceptionContexts, ForeignExceptionsPassAndLeaveNoContextBehind) {
  EXPECT_THROW(excp_handle([] { throw std::runtime_error("foreign"); }), std::runtime_error);
}

TEST(ExceptionContextsDeathTest, RaiseWithoutContextEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(excp_raise(2), ::testing::ExitedWithCode(1), "\\*\\*\\* Exception: Raise: No context\n\n");
}

TEST(ExceptionContextsDeathTest, SignalWithOnlyOneContextEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(excp_handle([] { excp_signal(2); }), ::testing::ExitedWithCode(1), "Raise: No context");
}

TEST(ExceptionContextsTrace, TraceLinesOnlyWhileTheSwitchIsOn) {
  ::testing::internal::CaptureStderr();
  (void)excp_handle([] { excp_raise(2); });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  excp_trace = 1;
  ::testing::internal::CaptureStderr();
  (void)excp_handle([] { excp_raise(2); });
  const std::string trace = ::testing::internal::GetCapturedStderr();
  excp_trace = 0;
  EXPECT_NE(trace.find("excp_try: handling context = "), std::string::npos);
  EXPECT_NE(trace.find("excp_raise: 2\n"), std::string::npos);
  EXPECT_NE(trace.find("excp_leave: new context = "), std::string::npos);
}

}  // namespace
