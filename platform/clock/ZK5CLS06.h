// Clock layer: all time of the shell and its platform layers goes through here, so that tests can
// run on a simulated clock. Real time by default.
#pragma once

#include <cstdint>

// Fills the 12-byte time buffer: offset 0 unsigned 32-bit epoch seconds, offset 4 unsigned 16-bit
// fraction in hundredths (0 to 99); the other bytes are 0. Returns 0.
uint16_t ZK5_FTIME(void* buffer12);
inline constexpr unsigned ZK5_FTIME_SIZE = 12;
inline constexpr unsigned ZK5_FTIME_SECONDS = 0;
inline constexpr unsigned ZK5_FTIME_FRACTION = 4;

// Milliseconds on the layer's monotonic clock (simulated or real).
int64_t ZK5_clockNowMs();

// Pauses for the given milliseconds (device-layer pauses). On the simulated clock it advances the
// clock instead of sleeping.
void ZK5_clockPause(int64_t milliseconds);

// Simulated clock for tests: from now on time moves only when advanced. The epoch seconds start at
// the given value (hundredths 0); the monotonic clock starts at 0.
void ZK5_clockUseSimulated(uint32_t epochSeconds);
void ZK5_clockUseReal();
bool ZK5_clockIsSimulated();
void ZK5_clockAdvance(int64_t milliseconds);
