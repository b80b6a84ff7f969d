#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "ZK5BLK.h"
#include "ZK5FAR.h"

namespace {

int staticValue = 7;

TEST(FarPointer, RoundTripsHeapStackAndStaticAddresses) {
  auto heap = std::make_unique<int>(1);
  int stack = 2;
  const void* addresses[] = {heap.get(), &stack, &staticValue};
  for (const void* address : addresses) {
    const ZK5_FAR far = ZK5_farFromPointer(address);
    EXPECT_NE(ZK5_farSelector(far), 0);
    EXPECT_EQ(ZK5_pointerFromFar(far), address);
    EXPECT_EQ(ZK5_farOffset(far), reinterpret_cast<uintptr_t>(address) & 0xFFFF);
  }
}

TEST(FarPointer, NullIsZeroBothWays) {
  EXPECT_EQ(ZK5_farFromPointer(nullptr), 0u);
  EXPECT_EQ(ZK5_pointerFromFar(0), nullptr);
  // An offset with selector 0 is still null, and a selector never handed out names nothing.
  EXPECT_EQ(ZK5_pointerFromFar(ZK5_makeFar(0, 0x1234)), nullptr);
  EXPECT_EQ(ZK5_pointerFromFar(ZK5_makeFar(0xFFFF, 0)), nullptr);
}

TEST(FarPointer, OffsetArithmeticWorksInsideASegment) {
  // A 64 KiB-aligned buffer: every byte of it lies in one region.
  std::vector<unsigned char> storage(3 * 0x10000);
  auto base = (reinterpret_cast<uintptr_t>(storage.data()) + 0xFFFF) & ~static_cast<uintptr_t>(0xFFFF);
  auto* region = reinterpret_cast<unsigned char*>(base);
  const ZK5_FAR start = ZK5_farFromPointer(region);
  EXPECT_EQ(ZK5_farOffset(start), 0);
  for (uint16_t step : {1, 100, 0x7FFF, 0xFFFF}) {
    EXPECT_EQ(ZK5_pointerFromFar(start + step), region + step);
    EXPECT_EQ(ZK5_farFromPointer(region + step), start + step);
  }
  // The next region gets a selector of its own.
  const ZK5_FAR next = ZK5_farFromPointer(region + 0x10000);
  EXPECT_NE(ZK5_farSelector(next), ZK5_farSelector(start));
  EXPECT_EQ(ZK5_farOffset(next), 0);
}

TEST(FarPointer, SelectorsAreKeptForTheRun) {
  auto first = std::make_unique<std::vector<char>>(0x30000);
  const ZK5_FAR far = ZK5_farFromPointer(first->data() + 0x18000);
  // Converting the same address again hands out no new selector and gives the same far pointer,
  // also after other memory has come and gone.
  { auto other = std::make_unique<std::vector<char>>(0x50000); (void)ZK5_farFromPointer(other->data()); }
  const uint32_t count = ZK5_farSelectorCount();
  EXPECT_EQ(ZK5_farFromPointer(first->data() + 0x18000), far);
  EXPECT_EQ(ZK5_pointerFromFar(far), first->data() + 0x18000);
  EXPECT_EQ(ZK5_farSelectorCount(), count);
}

TEST(FarPointer, TextFormIsSelectorColonOffset) {
  char text[10];
  ZK5_formatFar(ZK5_makeFar(0x12, 0xAB), text);
  EXPECT_STREQ(text, "0012:00AB");
  ZK5_formatFar(0, text);
  EXPECT_STREQ(text, "0000:0000");
}

}  // namespace

TEST(BlockFields, EightBitFloatAndFarFieldsSitAtTheirOffsets) {
  unsigned char block[12] = {};
  zk5blk::put8(block, 1, 0xFE);
  zk5blk::putFloat(block, 2, 20.0f);
  static char text[] = "T";
  zk5blk::putFar(block, 6, ZK5_farFromPointer(text));
  EXPECT_EQ(block[0], 0);
  EXPECT_EQ(zk5blk::get8(block, 1), 0xFE);
  EXPECT_EQ(zk5blk::get32(block, 2), 0x41A00000u);  // little-endian pattern of 20.0
  EXPECT_FLOAT_EQ(zk5blk::getFloat(block, 2), 20.0f);
  EXPECT_EQ(zk5blk::farField(block, 6), text);
  EXPECT_EQ(zk5blk::farField(block, 8), nullptr);  // bytes 8 to 11: a zero selector
}

TEST(BlockFields, FarTextIsReadOnlyWithItsZeroWithinTheLimit) {
  char exact[6] = {'a', 'b', 'c', 'd', 'e', '\0'};
  char noZero[8];
  std::memset(noZero, 'x', sizeof noZero);
  noZero[7] = '\0';  // the zero lies beyond a limit of 5: never looked for
  EXPECT_EQ(zk5blk::farText(ZK5_farFromPointer(exact), 5), "abcde");
  EXPECT_EQ(zk5blk::farText(ZK5_farFromPointer(exact), 4), std::nullopt);
  EXPECT_EQ(zk5blk::farText(ZK5_farFromPointer(noZero), 5), std::nullopt);
  EXPECT_EQ(zk5blk::farText(0, 5), std::nullopt);
  EXPECT_EQ(zk5blk::farText(ZK5_farFromPointer(exact + 5), 0), "");
}
