// Helpers shared by the string tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "ZK5SHEXC.hpp"
#include "ZK5SHOBJ.hpp"
#include "ZK5SHRTC.hpp"
#include "ZK5SHSTR.hpp"

namespace zk5test {

// A string of exactly these bytes (zero bytes included).
inline ZK5_String bytes(std::string_view text) {
  return ZK5_String(text.data(), static_cast<uint16_t>(text.size()));
}

// The counted bytes of a string.
inline std::string contents(const ZK5_String& string) {
  return std::string(static_cast<const char*>(string), string.length());
}

// The number of ZK5_allocate calls that the work makes: the nth allocation from now is made to fail
// for n = 1, 2 ... until the work completes without meeting it. The work must be repeatable.
inline uint32_t allocationsOf(const std::function<void()>& work) {
  for (uint32_t n = 1; n < 64; ++n) {
    ZK5_injectAllocationFailure(n);
    const uint16_t code = excp_handle(work);
    ZK5_injectAllocationFailure(0);
    ZK5_ErrorManager::clear();
    if (code == 0) return n - 1;
    if (code != 4) return 1000 + code;  // not an allocation failure: shows in the test's message
  }
  return 999;
}

// Clears pending error events (an out-of-memory raise records one) and the injection around a test.
class StringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZK5_injectAllocationFailure(0);
    ZK5_ErrorManager::clear();
  }
  void TearDown() override {
    ZK5_injectAllocationFailure(0);
    ZK5_ErrorManager::clear();
  }
};

}  // namespace zk5test
