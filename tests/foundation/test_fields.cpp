/*
 * Checks the functions that read and write fixed-width fields at byte offsets inside raw record
 * blocks: integers, far pointers and text. The tests write into local buffers and then compare the
 * raw bytes or read the value back, so the layout is pinned as well as the round trip. Text is
 * driven by two tables, one for writing and one for reading.
 */
#include <gtest/gtest.h>

#include <cstdint>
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
  // The same two bytes read as signed give 0xABCD - 0x10000 = -21555: the sign comes from the
  // getter, whichever setter stored them.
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

TEST(RecordFields, TextFieldsArePaddedOrCutOnWriteAndStrippedOnRead) {
  struct Write {
    const char* text;
    uint16_t width;
    char pad;
    std::string field;  // the bytes written, exactly the width
  };
  const Write writes[] = {
      {"AB", 8, ' ', "AB      "},
      {"PAYROLL-LONG", 8, ' ', "PAYROLL-"},  // cut to the width
      {"AB", 6, '\0', std::string("AB\0\0\0\0", 6)},
      {"X", 0, ' ', ""},  // width 0 writes nothing
  };
  for (const Write& w : writes) {
    SCOPED_TRACE(w.text);
    unsigned char record[24];
    // The 0xEE filler differs from every byte the table writes, so a stray write on either side
    // shows. The widest field ends at 4 + 8 = 12, well inside the 24 bytes.
    std::memset(record, 0xEE, sizeof record);
    ZK5_writeTextField(record, 4, w.width, ZK5_String(w.text), w.pad);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(record) + 4, w.width), w.field);
    EXPECT_EQ(record[3], 0xEE);  // nothing before the offset
    EXPECT_EQ(record[4 + w.width], 0xEE);  // nothing past the width
  }

  struct Read {
    std::string field;
    uint16_t width;
    std::string text;
  };
  const Read reads[] = {
      {"PAY     ", 8, "PAY"},
      {std::string("ABC \0\0\0\0\0\0\0\0", 12), 12, "ABC"},
      {std::string("AB\0\0\0\0", 6), 6, "AB"},
      {std::string("A B \0 \0\0\0\0", 10), 10, "A B"},  // inner blanks stay
      {std::string(" \0 \0", 4), 4, ""},
      {"A B", 0, ""},
  };
  for (const Read& r : reads) {
    SCOPED_TRACE(r.text);
    const ZK5_String read = ZK5_readTextField(r.field.data(), 0, r.width);
    EXPECT_EQ(std::string(static_cast<const char*>(read), read.length()), r.text);
  }
}

}  // namespace
