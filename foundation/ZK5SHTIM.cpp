/*
 * Adds up the milliseconds between start and stop stamps under a label; stop() leaves the total
 * alone when either stamp's low part is zero.
 */
#include "ZK5SHTIM.hpp"

namespace {
const char* const kDefaultLabel = "Timer result is:";
}

ZK5_Timer::ZK5_Timer() : label_(kDefaultLabel) {}

ZK5_Timer::ZK5_Timer(const ZK5_String& label) : label_(label) {}

void ZK5_Timer::reset() {
  start_ = Stamp{};
  stop_ = Stamp{};
  total_ = 0.0;
  format_ = ZK5_String();
  if (label_.length() == 0) label_ = kDefaultLabel;
}

// The clock reading that fills a stamp is empty in this system.
void ZK5_Timer::start() { start_ = Stamp{}; }

void ZK5_Timer::stop() {
  stop_ = Stamp{};
  if (start_.low == 0 || stop_.low == 0) return;
  total_ += milliseconds(stop_) - milliseconds(start_);
}

double ZK5_Timer::milliseconds(const Stamp& stamp) {
  // One high unit is 65536 low ticks: high 1, low 0 gives about 54.925 ms.
  return (static_cast<double>(stamp.high) * 65536.0 + stamp.low) * 0.0008380951104;
}
