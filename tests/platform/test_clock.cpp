// The clock layer: the time buffer of ZK5_FTIME in seconds and hundredths, the simulated clock that
// tests run on, and pauses.
#include <gtest/gtest.h>

#include <cstdint>
#include <chrono>

#include "ZK5CLS06.h"

namespace {

struct Stamp {
  uint32_t seconds;
  uint16_t hundredths;
  bool restZero;  // bytes 6 to 11 are 0
};

Stamp stampNow() {
  unsigned char buffer[12];
  for (unsigned char& b : buffer) b = 0xEE;
  EXPECT_EQ(ZK5_FTIME(buffer), 0);
  Stamp stamp{};
  stamp.seconds = static_cast<uint32_t>(buffer[0] | (buffer[1] << 8) | (buffer[2] << 16)) |
                  (static_cast<uint32_t>(buffer[3]) << 24);
  stamp.hundredths = static_cast<uint16_t>(buffer[4] | (buffer[5] << 8));
  stamp.restZero = true;
  for (int i = 6; i < 12; ++i) stamp.restZero = stamp.restZero && buffer[i] == 0;
  return stamp;
}

class Clock : public ::testing::Test {
 protected:
  static constexpr uint32_t kEpoch = 788276707;  // 24 December 1994, 13:45:07 UTC
  void SetUp() override { ZK5_clockUseSimulated(kEpoch); }
  void TearDown() override { ZK5_clockUseReal(); }
};

TEST_F(Clock, TimeBufferHoldsSecondsAndHundredthsOfTheSimulatedClock) {
  struct Case {
    int64_t advance;  // milliseconds, added to the ones before
    uint32_t seconds;
    uint16_t hundredths;
  };
  const Case cases[] = {
      {0, kEpoch, 0},          {9, kEpoch, 0},           // below a hundredth
      {1, kEpoch, 1},          {989, kEpoch, 99},        // the last hundredth of the second
      {1, kEpoch + 1, 0},      {61230, kEpoch + 62, 23},
      {-5000, kEpoch + 62, 23},  // the clock never goes back
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.advance);
    ZK5_clockAdvance(c.advance);
    const Stamp stamp = stampNow();
    EXPECT_EQ(stamp.seconds, c.seconds);
    EXPECT_EQ(stamp.hundredths, c.hundredths);
    EXPECT_TRUE(stamp.restZero);
  }
  EXPECT_EQ(ZK5_clockNowMs(), 62230);
}

TEST_F(Clock, PausesAdvanceTheSimulatedClockAndNothingElseDoes) {
  EXPECT_TRUE(ZK5_clockIsSimulated());
  EXPECT_EQ(ZK5_clockNowMs(), 0);
  ZK5_clockPause(250);
  EXPECT_EQ(ZK5_clockNowMs(), 250);
  ZK5_clockPause(0);
  ZK5_clockPause(-40);
  EXPECT_EQ(ZK5_clockNowMs(), 250);
  EXPECT_EQ(stampNow().hundredths, 25);
  // Starting it again starts from its new epoch.
  ZK5_clockUseSimulated(kEpoch + 100);
  EXPECT_EQ(ZK5_clockNowMs(), 0);
  EXPECT_EQ(stampNow().seconds, kEpoch + 100);
}

TEST_F(Clock, RealClockGivesTheTimeOfDayAndPausesAtLeastAsLongAsAsked) {
  ZK5_clockUseReal();
  EXPECT_FALSE(ZK5_clockIsSimulated());
  // Bracketed by the precise time of day: time() reads a coarser clock, which can still show the
  // last second when the precise one has passed into the next.
  const auto secondsNow = [] {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count());
  };
  const uint32_t before = secondsNow();
  const Stamp stamp = stampNow();
  const uint32_t after = secondsNow();
  EXPECT_GE(stamp.seconds, before);
  EXPECT_LE(stamp.seconds, after);
  EXPECT_LE(stamp.hundredths, 99);
  const int64_t start = ZK5_clockNowMs();
  ZK5_clockPause(20);
  EXPECT_GE(ZK5_clockNowMs() - start, 20);
}

}  // namespace
