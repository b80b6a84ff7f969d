// Stopwatch around a piece of work. Its clock is never read in this system, so the stamps stay 0
// and the total stays 0; the container, folder reload and node refresh still start and stop it.
#pragma once

#include <cstdint>

#include "ZK5SHSTR.hpp"

class ZK5_Timer {
 public:
  ZK5_Timer();
  explicit ZK5_Timer(const ZK5_String& label);

  void reset();
  void start();
  void stop();
  void add(const ZK5_Timer& other) { total_ += other.total_; }
  ZK5_String label() const { return label_; }
  double total() const { return total_; }

 private:
  struct Stamp {
    uint32_t high = 0;
    uint16_t low = 0;
  };
  static double milliseconds(const Stamp& stamp);

  Stamp start_;
  Stamp stop_;
  double total_ = 0.0;
  ZK5_String label_;
  ZK5_String format_;
};
