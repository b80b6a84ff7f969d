/*
 * Maps 64 KiB regions of host memory to 16-bit selectors and back. A hash map leads from region to
 * selector, and a vector indexed by selector leads the other way. Both grow together under one
 * mutex, and no entry is ever removed, so a far pointer made once converts back to the same
 * address for the rest of the run.
 */
#include "ZK5FAR.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

constexpr uintptr_t kRegionMask = ~static_cast<uintptr_t>(0xFFFF);

struct SelectorTable {
  std::mutex lock;
  std::unordered_map<uintptr_t, uint16_t> selectorOfRegion;
  std::vector<uintptr_t> regionOfSelector{0};  // selector 0 is null and names no region
};

// Built on first use and never destroyed, so conversions from static destructors stay valid.
SelectorTable& table() {
  static SelectorTable* instance = new SelectorTable;
  return *instance;
}

}  // namespace

ZK5_FAR ZK5_farFromPointer(const void* pointer) {
  if (pointer == nullptr) return 0;
  const auto address = reinterpret_cast<uintptr_t>(pointer);
  // Address 0x12345678 splits into region 0x12340000 and offset 0x5678; if this is the first
  // region converted, it gets selector 1 and the result is 0x00015678.
  const uintptr_t region = address & kRegionMask;
  const auto offset = static_cast<uint16_t>(address & 0xFFFF);
  SelectorTable& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  auto found = t.selectorOfRegion.find(region);
  if (found != t.selectorOfRegion.end()) return ZK5_makeFar(found->second, offset);
  // The vector's size is the next selector. At 0x10000 the cast below would wrap to 0, the null
  // selector.
  if (t.regionOfSelector.size() > 0xFFFF) {
    std::fputs("ZK5FAR: all 65535 selectors are in use\n", stderr);
    std::abort();
  }
  const auto selector = static_cast<uint16_t>(t.regionOfSelector.size());
  t.regionOfSelector.push_back(region);
  t.selectorOfRegion.emplace(region, selector);
  return ZK5_makeFar(selector, offset);
}

void* ZK5_pointerFromFar(ZK5_FAR far) {
  const uint16_t selector = ZK5_farSelector(far);
  if (selector == 0) return nullptr;
  SelectorTable& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  if (selector >= t.regionOfSelector.size()) return nullptr;
  return reinterpret_cast<void*>(t.regionOfSelector[selector] + ZK5_farOffset(far));
}

void ZK5_formatFar(ZK5_FAR far, char* buffer10) {
  std::snprintf(buffer10, 10, "%04X:%04X", static_cast<unsigned>(ZK5_farSelector(far)),
                static_cast<unsigned>(ZK5_farOffset(far)));
}

uint32_t ZK5_farSelectorCount() {
  SelectorTable& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  return static_cast<uint32_t>(t.regionOfSelector.size() - 1);
}
