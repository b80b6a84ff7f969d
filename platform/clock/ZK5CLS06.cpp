/*
 * Serves wall time and monotonic time from one shared state that selects real or simulated clocks.
 * While simulated, both derive from the same millisecond count, which grows only through pauses
 * and advances, so they step together.
 */
#include "ZK5CLS06.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {

struct ClockState {
  bool simulated = false;
  uint32_t simulatedEpoch = 0;  // epoch seconds at simulated time 0
  int64_t simulatedMs = 0;      // simulated time since it started
};

ClockState& state() {
  static ClockState s;
  return s;
}

// Shifting writes the low byte first whatever the host's byte order: 0x1234 becomes 34 12.
void storeLittle(unsigned char* at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

uint16_t ZK5_FTIME(void* buffer12) {
  uint32_t seconds = 0;
  uint16_t hundredths = 0;
  const ClockState& s = state();
  if (s.simulated) {
    seconds = s.simulatedEpoch + static_cast<uint32_t>(s.simulatedMs / 1000);
    // 1234 simulated ms add 1 second above and leave 234 ms, which is 23 hundredths; the rest is
    // cut off.
    hundredths = static_cast<uint16_t>((s.simulatedMs % 1000) / 10);
  } else {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    seconds = static_cast<uint32_t>(ms / 1000);
    hundredths = static_cast<uint16_t>((ms % 1000) / 10);
  }
  auto* bytes = static_cast<unsigned char*>(buffer12);
  std::memset(bytes, 0, ZK5_FTIME_SIZE);
  storeLittle(bytes + ZK5_FTIME_SECONDS, seconds, 4);
  storeLittle(bytes + ZK5_FTIME_FRACTION, hundredths, 2);
  return 0;
}

int64_t ZK5_clockNowMs() {
  const ClockState& s = state();
  if (s.simulated) return s.simulatedMs;
  // The steady clock keeps intervals right when the system time is changed.
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

void ZK5_clockPause(int64_t milliseconds) {
  if (milliseconds <= 0) return;
  if (state().simulated) {
    state().simulatedMs += milliseconds;
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void ZK5_clockUseSimulated(uint32_t epochSeconds) {
  ClockState& s = state();
  s.simulated = true;
  s.simulatedEpoch = epochSeconds;
  s.simulatedMs = 0;
}

void ZK5_clockUseReal() { state().simulated = false; }

bool ZK5_clockIsSimulated() { return state().simulated; }

void ZK5_clockAdvance(int64_t milliseconds) {
  // Zero and negative steps are ignored, so an advance never turns simulated time back.
  if (milliseconds > 0) state().simulatedMs += milliseconds;
}
