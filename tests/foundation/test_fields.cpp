#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ZK5SHFLD.hpp"
#include "ZK5SHSTR.hpp"

namespace {

TEST(RecordFields, WordsAreLittleEndianAtAnyOffset) {
  unsigned char block[16] = {};
  ZK5_setU16(block, 1, 0xABCD);       // odd offset: never a misaligned access
  ZK5_setI32(block, 5, -2);
  ZK5_setI16(block, 11, -32768);
  EXPECT_EQ(block[1], 0xCD);
  EXPECT_EQ(block[2], 0xAB);
  EXPECT_EQ(std::memcmp(block + 5, "\xFE\xFF\xFF\xFF", 4), 0);
  EXPECT_EQ(ZK5_getU16(block, 1), 0xABCD);
  EXPECT_EQ(ZK5_getI16(block, 1), static_cast<int16_t>(0xABCD));
  EXPECT_EQ(ZK5_getI32(block, 5), -2);
  EXPECT_EQ(ZK5_getU32(block, 5), 0xFFFFFFFEu);
  EXPECT_EQ(ZK5_getI16(block, 11), -32768);
}

TEST(RecordFields, FarPointerFieldIsOffsetThenSelector) {
  unsigned char block[8] = {};
  static int target;
  ZK5_setPointer(block, 2, &target);
  const ZK5_FAR far = ZK5_farFromPointer(&target);
  EXPECT_EQ(ZK5_getU16(block, 2), ZK5_farOffset(far));
  EXPECT_EQ(ZK5_getU16(block, 4), ZK5_farSelector(far));
  EXPECT_EQ(ZK5_getPointer(block, 2), &target);
  ZK5_setPointer(block, 2, nullptr);
  EXPECT_EQ(ZK5_getU32(block, 2), 0u);
}

TEST(RecordFields, TextFieldsAreStrippedOnReadAndPaddedOrCutOnWrite) {
  unsigned char record[20];
  std::memset(record, 0x11, sizeof record);
  ZK5_writeTextField(record, 2, 8, ZK5_String("AB"));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(record + 2), 8), "AB      ");
  EXPECT_EQ(record[10], 0x11);  // nothing past the width
  ZK5_writeTextField(record, 2, 4, ZK5_String("TOOLONGNAME"));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(record + 2), 4), "TOOL");

  const unsigned char field[12] = {'A', 'B', 'C', ' ', 0, 0, 0, 0, 0, 0, 0, 0};
  const ZK5_String read = ZK5_readTextField(field, 0, 12);
  EXPECT_EQ(std::string(static_cast<const char*>(read), read.length()), "ABC");
}

}  // namespace
