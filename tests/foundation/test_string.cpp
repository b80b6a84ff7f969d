// String: construction, assignment, comparison, conversions, hex and bit forms, byte-wise
// logic, character classes, memory behaviour, record text fields.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "ZK5FAR.h"
#include "ZK5SHEEV.hpp"
#include "../zk5_test_locale.hpp"
#include "test_string_helpers.hpp"

namespace {

using zk5test::allocationsOf;
using zk5test::bytes;
using zk5test::contents;
using StringBuild = zk5test::StringTest;
using StringMemory = zk5test::StringTest;

// Goes through the stream operator itself, since that writes differently from the counted
// contents: an empty string comes out as NullString.
std::string streamed(const ZK5_String& s) {
  std::ostringstream out;
  out << s;
  return out.str();
}

// ---------------------------------------------------------------------------------------------
// Construction

TEST_F(StringBuild, EmptyStringsAreAllAlikeAndNeverYieldANullText) {
  const char* nullText = nullptr;
  ZK5_String fromDefault;
  ZK5_String fromNull(nullText);
  ZK5_String fromEmpty("");
  ZK5_String fromZeroLength("abc", 0);
  for (ZK5_String* s : {&fromDefault, &fromNull, &fromEmpty, &fromZeroLength}) {
    EXPECT_EQ(s->length(), 0);
    // The read-only and the modifiable conversion are separate operators, so each is checked for a
    // non-null, empty text on all four ways to make an empty string.
    const char* constant = *s;
    char* modifiable = *s;
    ASSERT_NE(constant, nullptr);
    ASSERT_NE(modifiable, nullptr);
    EXPECT_STREQ(constant, "");
    EXPECT_STREQ(modifiable, "");
    EXPECT_EQ(streamed(*s), "NullString");
    EXPECT_TRUE(*s == fromDefault);
  }
  // A caller that wrote into the modifiable empty text harms no later empty string.
  static_cast<char*>(fromDefault)[0] = 'X';
  EXPECT_STREQ(static_cast<char*>(fromNull), "");
}

TEST_F(StringBuild, CountedAndPieceConstructors) {
  EXPECT_EQ(contents(ZK5_String(nullptr, 3, '*')), "***");
  // The initializer sets three bytes and leaves nine zero; all twelve count, while a reader of
  // zero-terminated text sees just "ABC".
  const char field[12] = {'A', 'B', 'C'};
  ZK5_String fromField(field, 12);
  EXPECT_EQ(fromField.length(), 12);
  EXPECT_STREQ(static_cast<const char*>(fromField), "ABC");
  EXPECT_EQ(contents(fromField), std::string("ABC\0\0\0\0\0\0\0\0\0", 12));
  // The terminating zero byte is always there, after the counted bytes.
  EXPECT_EQ(static_cast<const char*>(fromField)[12], 0);

  EXPECT_EQ(contents(ZK5_String("abXX", 2, nullptr, 3, '-')), "ab---");
  // In a constructor a last piece of length 0 adds nothing; assign with the same arguments would
  // measure the text instead and append it.
  EXPECT_EQ(contents(ZK5_String("ab", 2, "cd", 0, '-')), "ab");
  EXPECT_EQ(contents(ZK5_String("ab", 2, nullptr, 1, "cde", 3, '.')), "ab.cde");
  EXPECT_EQ(contents(ZK5_String(nullptr, 0, nullptr, 0, nullptr, 0)), "");
}

TEST_F(StringBuild, OneCharacterIncludingTheZeroByte) {
  // The zero byte is content, so this string has length 1 and sorts after the empty string and
  // before a byte of value 1.
  ZK5_String zero('\0');
  EXPECT_EQ(zero.length(), 1);
  EXPECT_EQ(contents(zero), std::string(1, '\0'));
  EXPECT_FALSE(zero == ZK5_String());
  EXPECT_TRUE(zero < "a");
  EXPECT_TRUE(zero < bytes("\x01"));
  EXPECT_TRUE(ZK5_String() < zero);
  EXPECT_EQ(contents(ZK5_String('x')), "x");
}

TEST_F(StringBuild, DecimalAndFloatingTexts) {
  struct Row {
    ZK5_String value;
    const char* expected;
  };
  // The casts select one constructor per number type. The lowest 32-bit value is written as a
  // subtraction because 2147483648 does not fit an int. Floating values get six decimals, as "%f"
  // gives.
  const Row rows[] = {
      {ZK5_String(static_cast<int16_t>(-1)), "-1"},
      {ZK5_String(static_cast<int16_t>(-32768)), "-32768"},
      {ZK5_String(static_cast<uint16_t>(65535)), "65535"},
      {ZK5_String(static_cast<int32_t>(-2147483647 - 1)), "-2147483648"},
      {ZK5_String(static_cast<uint32_t>(4294967295u)), "4294967295"},
      {ZK5_String(0), "0"},
      {ZK5_String(1.5), "1.500000"},
      {ZK5_String(-0.25f), "-0.250000"},
      {ZK5_String(0.0), "0.000000"},
  };
  for (const Row& row : rows) EXPECT_EQ(contents(row.value), row.expected);
}

TEST_F(StringBuild, TheLargestDoubleFormatsWholly) {
  // "%f" of the largest double has 317 characters; nothing overflows and nothing is cut.
  ZK5_String big(1.7976931348623157e308);
  // 309 digits, the point and six decimals make 316 characters; the minus sign of the lowest value
  // makes 317.
  EXPECT_EQ(big.length(), 309 + 7);
  EXPECT_EQ(contents(big).substr(0, 4), "1797");
  EXPECT_EQ(contents(big).substr(big.length() - 7), ".000000");
  EXPECT_EQ(ZK5_String(-1.7976931348623157e308).length(), 317);
}

TEST_F(StringBuild, FloatingTextsIgnoreTheProcessLocale) {
  // A locale with a decimal comma, compiled for the test, so the case runs on any machine.
  const zk5test::TemporaryDirectory compiled;
  ASSERT_FALSE(compiled.path().empty());
  ASSERT_TRUE(zk5test::compileLocale("de_DE", compiled.path() / "de_DE"))
      << "localedef or the locale sources are missing";
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // The returned text may be overwritten by the next setlocale call, so it is copied before the
  // locale changes.
  const std::string saved = previous != nullptr ? previous : "C";
  // glibc looks for locales in this directory, so it has to be set before setlocale is asked for
  // de_DE.
  setenv("LOCPATH", compiled.path().c_str(), 1);
  {
    const zk5test::LocPathLeaksIgnored ignored(true);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE"), nullptr);
  }
  // Without a decimal comma really in force, the two checks after this would pass and prove
  // nothing.
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  EXPECT_EQ(contents(ZK5_String(2.5)), "2.500000");
  EXPECT_DOUBLE_EQ(static_cast<double>(ZK5_String("2.5")), 2.5);
  // The locale and the environment belong to the whole process, so later tests need the old state
  // back.
  std::setlocale(LC_NUMERIC, saved.c_str());
  unsetenv("LOCPATH");
}

// ---------------------------------------------------------------------------------------------
// Assignment and concatenation

TEST_F(StringBuild, AssignmentKeepsTheBufferWhenTheLengthIsKept) {
  ZK5_String s("abcd");
  // Keeping the address lets the test see whether a new buffer was made: each assignment up to
  // "AB--" has 4 characters like the first, so the address must hold.
  const char* buffer = s;
  s = ZK5_String("wxyz");
  EXPECT_EQ(static_cast<const char*>(s), buffer);
  s = "1234";
  EXPECT_EQ(static_cast<const char*>(s), buffer);
  s.assign("QRST", 4);
  EXPECT_EQ(static_cast<const char*>(s), buffer);
  s.assign("AB", 2, nullptr, 2, '-');
  EXPECT_EQ(static_cast<const char*>(s), buffer);
  EXPECT_EQ(contents(s), "AB--");
  s = "longer";
  EXPECT_EQ(contents(s), "longer");
}

TEST_F(StringBuild, SelfAssignmentAndSourcesInsideTheOwnBuffer) {
  ZK5_String s("abcdef");
  const char* buffer = s;
  ZK5_String& alias = s;
  s = alias;
  EXPECT_EQ(static_cast<const char*>(s), buffer);
  EXPECT_EQ(contents(s), "abcdef");
  ZK5_String empty1;
  ZK5_String empty2;
  empty1 = empty2;  // both share the null buffer
  EXPECT_EQ(empty1.length(), 0);

  s = static_cast<const char*>(s) + 2;  // a substring of the own buffer
  EXPECT_EQ(contents(s), "cdef");
  // The source lies in the buffer being replaced, so its bytes must be copied out before that
  // buffer goes: two characters of "cdef" from offset 1 give "de".
  s.assign(static_cast<const char*>(s) + 1, 2);
  EXPECT_EQ(contents(s), "de");
  s.assign(static_cast<const char*>(s), 2, static_cast<const char*>(s), 2);  // same length, aliased
  EXPECT_EQ(contents(s), "dede");
  // The length and text of the right side must be taken before the left side changes, since they
  // are one object.
  s += s;
  EXPECT_EQ(contents(s), "dededede");
}

TEST_F(StringBuild, AssignTable) {
  struct Row {
    const char* name;
    std::function<void(ZK5_String&)> act;
    std::string expected;
  };
  // Length 0 means two things: for the last piece it asks for the length up to the zero byte, for
  // an earlier piece it means nothing to add. A null piece gives pads for its count, and nothing
  // when that is 0.
  const std::vector<Row> rows = {
      {"zero length means zero-terminated", [](ZK5_String& s) { s.assign("hello", 0); }, "hello"},
      {"null text zero length is empty", [](ZK5_String& s) { s.assign(nullptr, 0); }, ""},
      {"null text gives pads", [](ZK5_String& s) { s.assign(nullptr, 3, '-'); }, "---"},
      {"counted bytes with zeros", [](ZK5_String& s) { s.assign("a\0b", 3); }, std::string("a\0b", 3)},
      {"two pieces, last zero-terminated", [](ZK5_String& s) { s.assign("ab", 2, "cde", 0); }, "abcde"},
      {"two pieces, first zero length is nothing", [](ZK5_String& s) { s.assign("ab", 0, "cd", 2); }, "cd"},
      {"three pieces, last zero-terminated", [](ZK5_String& s) { s.assign("a", 1, nullptr, 2, "xyz", 0, '.'); },
       "a..xyz"},
      {"three pieces, middle zero length is nothing",
       [](ZK5_String& s) { s.assign("a", 1, "bc", 0, "d", 1); }, "ad"},
      {"null pointer assignment empties", [](ZK5_String& s) { s = static_cast<const char*>(nullptr); }, ""},
      {"character assignment", [](ZK5_String& s) { s = 'q'; }, "q"},
  };
  for (const Row& row : rows) {
    ZK5_String s("start");
    row.act(s);
    EXPECT_EQ(contents(s), row.expected) << row.name;
  }
}

TEST_F(StringBuild, Concatenation) {
  ZK5_String a("ab");
  EXPECT_EQ(contents(a + ZK5_String("cd")), "abcd");
  EXPECT_EQ(contents(a + "cd"), "abcd");
  // The right side is joined by its counted length, so a zero byte in front does not end it: 2 and
  // 2 make 4.
  EXPECT_EQ(contents(a + bytes(std::string("\0x", 2))), std::string("ab\0x", 4));
  EXPECT_EQ(contents(ZK5_String() + ""), "");
  EXPECT_EQ(contents(a), "ab");

  const char* buffer = a;
  a += "";
  a += static_cast<const char*>(nullptr);
  a += ZK5_String();
  EXPECT_EQ(static_cast<const char*>(a), buffer);  // an empty operand keeps the same buffer
  a += "c";
  a += ZK5_String("d");
  EXPECT_EQ(contents(a), "abcd");
}

// ---------------------------------------------------------------------------------------------
// Comparison

TEST_F(StringBuild, ComparisonTable) {
  struct Row {
    std::string a;
    std::string b;
    int order;  // -1, 0, 1
  };
  // Bytes compare as unsigned values, so 0x80 is above 0x7F; as a signed character it would be
  // negative and come first. When one text is the start of the other, the shorter is less.
  const Row rows[] = {
      {"", "", 0},
      {"", "a", -1},
      {"ab", "abc", -1},
      {"abc", "abd", -1},
      {"a", "a", 0},
      {"b", "abc", 1},
      {std::string("\0", 1), "", 1},
      {std::string("\0", 1), "a", -1},
      {std::string("a\0b", 3), std::string("a\0c", 3), -1},
      {std::string("a\0", 2), "a", 1},  // the zero byte counts
      {"\x80", "\x7F", 1},
      {"\xFF", "z", 1},
      {"a\xE9", "az", 1},
  };
  for (const Row& row : rows) {
    const ZK5_String a = bytes(row.a);
    const ZK5_String b = bytes(row.b);
    SCOPED_TRACE(a.toHex() + " vs " + b.toHex());
    EXPECT_EQ(a == b, row.order == 0);
    EXPECT_EQ(a != b, row.order != 0);
    EXPECT_EQ(a < b, row.order < 0);
    EXPECT_EQ(a > b, row.order > 0);
    EXPECT_EQ(a <= b, row.order <= 0);
    EXPECT_EQ(a >= b, row.order >= 0);
    // Without an embedded zero, either side may be a zero-terminated text.
    if (row.a.find('\0') == std::string::npos && row.b.find('\0') == std::string::npos) {
      EXPECT_EQ(a == row.b.c_str(), row.order == 0);
      EXPECT_EQ(row.a.c_str() == b, row.order == 0);
      EXPECT_EQ(a < row.b.c_str(), row.order < 0);
      EXPECT_EQ(row.a.c_str() < b, row.order < 0);
      EXPECT_EQ(a >= row.b.c_str(), row.order >= 0);
      EXPECT_EQ(row.a.c_str() > b, row.order > 0);
      EXPECT_EQ(row.a.c_str() <= b, row.order <= 0);
    }
  }
  EXPECT_TRUE(ZK5_String() == static_cast<const char*>(nullptr));
  EXPECT_TRUE(static_cast<const char*>(nullptr) < ZK5_String("a"));
}

// ---------------------------------------------------------------------------------------------
// Conversions out

TEST_F(StringBuild, IntegerReadingsTable) {
  struct Row {
    std::string text;
    int16_t s16;
    uint16_t u16;
    int32_t s32;
    uint32_t u32;
  };
  // Reading skips white space, takes one optional sign and stops at the first byte that is not a
  // digit; with no digit there the result is 0. Values too large keep their low bits: 99999 -
  // 65536 = 34463 as unsigned 16-bit, and 34463 - 65536 = -31073 as signed. In the last row the
  // literal is split because "\034" would be read as one octal escape.
  const Row rows[] = {
      {"", 0, 0, 0, 0},
      {"  12abc", 12, 12, 12, 12},
      {"-7", -7, 65529, -7, 4294967289u},
      {"abc", 0, 0, 0, 0},
      {"-1", -1, 65535, -1, 4294967295u},
      {"65535", -1, 65535, 65535, 65535},
      {"\t\n+42", 42, 42, 42, 42},
      {"-2147483648", 0, 0, -2147483647 - 1, 2147483648u},
      {"2147483648", 0, 0, -2147483647 - 1, 2147483648u},  // wraps, as 32-bit arithmetic does
      {"4294967297", 1, 1, 1, 1},
      {"99999", -31073, 34463, 99999, 99999},
      {"+-5", 0, 0, 0, 0},
      {"- 5", 0, 0, 0, 0},
      {std::string("12\0" "34", 5), 12, 12, 12, 12},
  };
  for (const Row& row : rows) {
    const ZK5_String s = bytes(row.text);
    SCOPED_TRACE(row.text);
    EXPECT_EQ(static_cast<int16_t>(s), row.s16);
    EXPECT_EQ(static_cast<uint16_t>(s), row.u16);
    EXPECT_EQ(static_cast<int32_t>(s), row.s32);
    EXPECT_EQ(static_cast<uint32_t>(s), row.u32);
  }
}

TEST_F(StringBuild, DoubleReading) {
  EXPECT_EQ(static_cast<double>(ZK5_String()), 0.0);
  EXPECT_DOUBLE_EQ(static_cast<double>(ZK5_String(" 2.5e1x")), 25.0);
  EXPECT_DOUBLE_EQ(static_cast<double>(ZK5_String("-0.125")), -0.125);
  EXPECT_DOUBLE_EQ(static_cast<double>(ZK5_String(ZK5_String(3.75))), 3.75);
}

TEST_F(StringBuild, HexToCharReadsAndWritesItsTraceLine) {
  struct Row {
    const char* text;
    char expected;
  };
  // The low byte of the value is returned: 0x1FF gives 0xFF and 0x163 gives 0x63, which is 'c'.
  // Blanks, a sign and a 0x prefix are accepted in front, and text with no hexadecimal digit gives
  // the zero byte.
  const Row rows[] = {{"41", 'A'}, {" 0x7a", 'z'}, {"+62", 'b'}, {"1FF", '\xFF'}, {"163", 'c'}, {"", '\0'},
                      {"zz", '\0'}};
  for (const Row& row : rows) {
    testing::internal::CaptureStdout();
    const char result = ZK5_String(row.text).hexToChar();
    std::fflush(stdout);
    const std::string written = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, row.expected) << row.text;
    // Adding a char to a std::string keeps a zero byte, so the rows with result 0 expect one in
    // the output too.
    EXPECT_EQ(written, std::string("before return (char)result = ") + row.expected + "\n") << row.text;
  }
}

TEST_F(StringBuild, CharAtExtendsWithBlanks) {
  ZK5_String s("ab");
  // Positions count from 1, so asking for 5 in a two-character string first appends three blanks.
  char* fifth = s.charAt(5);
  EXPECT_EQ(contents(s), "ab   ");
  // Growing may move the text, so the result has to point into the new buffer.
  EXPECT_EQ(fifth, static_cast<char*>(s) + 4);
  *fifth = 'e';
  EXPECT_EQ(contents(s), "ab  e");
  EXPECT_EQ(s.charAt(0), static_cast<char*>(s));
  EXPECT_EQ(*s.charAt(2), 'b');
  ZK5_String empty;
  *empty.charAt(1) = 'x';
  EXPECT_EQ(contents(empty), "x");
}

TEST_F(StringBuild, StreamStopsAtTheFirstZeroByte) {
  EXPECT_EQ(streamed(bytes(std::string("ab\0cd", 5))), "ab");
  EXPECT_EQ(streamed(ZK5_String("text")), "text");
}

// ---------------------------------------------------------------------------------------------
// Hexadecimal and bit forms

TEST_F(StringBuild, HexAndBitForms) {
  EXPECT_EQ(contents(ZK5_String("AB").toHex()), "4142");
  EXPECT_EQ(contents(bytes(std::string("\0\xFF\x1a", 3)).toHex()), "00FF1A");
  EXPECT_EQ(ZK5_String().toHex().length(), 0);
  // One \x stands in front of all the digits together, not one per byte.
  EXPECT_EQ(contents(ZK5_String("AB").toCEscape()), "\\x4142");
  // The highest bit comes first: 'A' is 0x41 or 01000001, and 0x80 is 10000000.
  EXPECT_EQ(contents(ZK5_String("A\x80").toBits()), "0100000110000000");
  EXPECT_EQ(ZK5_String().toBits().length(), 0);

  ZK5_String bits("unchanged");
  const unsigned char block[2] = {0x01, 0xF0};
  // A count of 0 leaves the old text in place and does not empty the string.
  bits.assignBits(block, 0);
  EXPECT_EQ(contents(bits), "unchanged");
  bits.assignBits(block, 2);
  EXPECT_EQ(contents(bits), "0000000111110000");
  // The byte must be read before its buffer is replaced; '0' is 0x30, which gives 00110000.
  bits.assignBits(static_cast<const char*>(bits), 1);  // its own first byte, '0'
  EXPECT_EQ(contents(bits), "00110000");

  ZK5_String word;
  // A word is filled up to four digits, so 26, which is 0x1A, becomes "001A".
  word.formatHexWord(26);
  EXPECT_EQ(contents(word), "001A");
  EXPECT_EQ(word.length(), 4);
  word.formatHexWord(0xBEEF);
  EXPECT_EQ(contents(word), "BEEF");
}

TEST_F(StringBuild, PointerTextIsTheFarPointer) {
  int local = 0;
  ZK5_String text;
  text.formatPointer(&local);
  char expected[10];
  ZK5_formatFar(ZK5_farFromPointer(&local), expected);
  EXPECT_EQ(contents(text), expected);
  ASSERT_EQ(text.length(), 9);
  EXPECT_EQ(static_cast<const char*>(text)[4], ':');
  EXPECT_TRUE(text.subString(1, 4).isHexDigits());
  EXPECT_TRUE(text.subString(6, 4).isHexDigits());
  EXPECT_TRUE(text == text.toUpperCase());  // upper-case digits
  text.formatPointer(nullptr);
  EXPECT_EQ(contents(text), "0000:0000");
}

TEST_F(StringBuild, ParseHexWordTable) {
  struct Row {
    const char* text;
    uint16_t expected;
  };
  // A text too long for a word is refused with 0, not cut to its low digits: "12345" does not give
  // 0x2345. A shorter one is read up to the first unfit character, so " 7g" gives 7, and "-1"
  // wraps to 0xFFFF.
  const Row rows[] = {{"1A", 26}, {"12345", 0}, {"", 0}, {"ffff", 0xFFFF}, {"x1", 0},
                      {" 7g", 7}, {"0x1F", 0x1F}, {"-1", 0xFFFF}};
  for (const Row& row : rows) {
    // The preset value shows that the result is written even for empty or unreadable text.
    uint16_t result = 0x5555;
    ZK5_String(row.text).parseHexWord(result);
    EXPECT_EQ(result, row.expected) << row.text;
  }
}

// ---------------------------------------------------------------------------------------------
// Byte-wise logic and character classes

TEST_F(StringBuild, ByteWiseLogic) {
  // The one-byte mask is applied to each byte in turn: 0x41 ^ 0x20 = 0x61 turns A into a.
  EXPECT_EQ(contents(ZK5_String("ABCD") ^ " "), "abcd");
  EXPECT_EQ(contents(ZK5_String("abcd") & bytes("\xDF\xFF")), "AbCd");  // the mask bytes alternate
  EXPECT_EQ(contents(ZK5_String("ab") | ZK5_String()), "ab");
  EXPECT_EQ(contents(ZK5_String("ab") | static_cast<const char*>(nullptr)), "ab");
  // A zero byte in the mask counts like any other: the first and third bytes are cleared and the
  // second is kept.
  EXPECT_EQ(contents(ZK5_String("abc") & bytes(std::string("\0\xFF", 2))), std::string("\0b\0", 3));
  EXPECT_EQ(contents(ZK5_String("A") | "  "), "a");  // the length never changes

  ZK5_String s("ABCD");
  const ZK5_String original = s;
  const char* buffer = s;
  s ^= "    ";
  EXPECT_EQ(contents(s), "abcd");
  EXPECT_EQ(static_cast<const char*>(s), buffer);
  s ^= ZK5_String(" ");
  EXPECT_TRUE(s == original);
  s &= static_cast<const char*>(s) + 1;  // a mask inside its own buffer
  EXPECT_EQ(contents(s), "@B@@");  // A&B, B&C, C&D, D&B: the mask repeats
  s ^= s;
  EXPECT_EQ(contents(s), std::string(4, '\0'));
}

TEST_F(StringBuild, CharacterClassesTable) {
  struct Row {
    std::string text;
    bool (ZK5_String::*test)() const;
    bool expected;
  };
  // One byte outside the class is enough for false, as in "12a". Bytes are counted, so the zero
  // byte in the control row is tested too and does not end the text.
  const Row rows[] = {
      {"", &ZK5_String::isDigits, false},
      {"123", &ZK5_String::isDigits, true},
      {"12a", &ZK5_String::isDigits, false},
      {"aZ09", &ZK5_String::isAlphanumeric, true},
      {"a_", &ZK5_String::isAlphanumeric, false},
      {"Zz", &ZK5_String::isAlphabetic, true},
      {"\xE9", &ZK5_String::isAlphabetic, false},  // no class above 0x7F
      {"\x7F", &ZK5_String::isAscii, true},
      {"a\x80", &ZK5_String::isAscii, false},
      {std::string("\0\x1F\x7F", 3), &ZK5_String::isControl, true},
      {" ", &ZK5_String::isControl, false},
      {"09afAF", &ZK5_String::isHexDigits, true},
      {"0g", &ZK5_String::isHexDigits, false},
      {"abc", &ZK5_String::isLowerCase, true},
      {"aBc", &ZK5_String::isLowerCase, false},
      {"ABC", &ZK5_String::isUpperCase, true},
      {"A1", &ZK5_String::isUpperCase, false},
      {"a b~", &ZK5_String::isPrintable, true},
      {"a\t", &ZK5_String::isPrintable, false},
      {"\xA0", &ZK5_String::isPrintable, false},
      {"!,.~", &ZK5_String::isPunctuation, true},
      {"! ", &ZK5_String::isPunctuation, false},
      {" \t\n\v\f\r", &ZK5_String::isWhiteSpace, true},
      {"", &ZK5_String::isWhiteSpace, false},
  };
  for (const Row& row : rows) {
    const ZK5_String s = bytes(row.text);
    EXPECT_EQ((s.*row.test)(), row.expected) << contents(s.toHex());
  }
  // Even a test that accepts every byte answers false for an empty string: there must be a
  // character to pass.
  EXPECT_FALSE(ZK5_String().allCharacters([](int) { return 1; }));
}

// ---------------------------------------------------------------------------------------------
// Memory

TEST_F(StringMemory, AnEmptyStringAllocatesNothing) {
  ZK5_injectAllocationFailure(1);  // the next allocation would fail and raise 4
  const uint16_t code = excp_handle([] {
    ZK5_String a;
    ZK5_String b(a);
    ZK5_String c("");
    ZK5_String d(nullptr, 0);
    a = b;
    a = "";
    a += c;
    a += "";
    ZK5_String e = a + b;
    ZK5_String f = a.subString(3, 0);
    ZK5_String g = a.toHex();
    // as_const selects the overload that returns a new string, while the call after it changes the
    // string in place; both must manage without memory when empty.
    ZK5_String h = std::as_const(a).strip(2);
    a.strip(2);
    a.center(0);
    a.change("x", "yy");
    a.copies(5);
    a.space(1);
    ZK5_String i = a.word(1);
    (void)a.words();
    (void)a.matchesPattern(ZK5_String());
    (void)static_cast<int32_t>(a);
    (void)a.indexOf("a");
    ZK5_String j = a.cutToken(ZK5_String());
  });
  EXPECT_EQ(code, 0);
  // The injected failure is still waiting: the first real allocation meets it.
  EXPECT_EQ(excp_handle([] { ZK5_String one("x"); }), 4);
}

TEST_F(StringMemory, AllocationCountsOfChanges) {
  // Counts include the construction of a fresh string where the row makes one.
  const ZK5_String source("one two  three");
  // Fourteen characters, as many as in the source, so its buffer can be reused and the row counts
  // 0.
  ZK5_String sameLength("12345678901234");
  ZK5_String lower("abc");
  ZK5_String inside("abcdef");
  ZK5_String marks("aXaXa");
  const ZK5_String padded("  one  ");
  struct Row {
    const char* name;
    uint32_t expected;
    std::function<void()> work;
  };
  // In the rows with 1 + 1 the first allocation makes the temporary and the second holds the
  // finished result. That result is sized once: nine copies of "ab" or two replacements in "aXaXa"
  // still cost one.
  const std::vector<Row> rows = {
      {"copy", 1, [&] { ZK5_String s(source); }},
      {"concatenation", 1, [&] { ZK5_String s = source + "x"; }},
      {"same-length assignment", 0, [&] { sameLength = source; }},
      {"in-place case change", 0, [&] { lower.toUpperCase(); }},
      {"in-place overlay inside", 0, [&] { inside.overlay("XY", 2); }},
      {"same-length change in place", 0, [&] { marks.change("X", "Y"); }},
      {"length-changing change", 1 + 1, [&] { ZK5_String("aXaXa").change("X", "YYY"); }},
      {"copies", 1 + 1, [&] { ZK5_String("ab").copies(9); }},
      {"space", 1, [&] { ZK5_String s = source.space(2); }},
      {"constant change", 1, [&] { ZK5_String s = source.change("o", "00"); }},
      {"constant strip", 1, [&] { ZK5_String s = padded.strip(2); }},
      {"in-place strip", 1 + 1, [&] { ZK5_String("  one  ").strip(2); }},
      {"center", 1, [&] { ZK5_String s = source.center(20); }},
  };
  for (const Row& row : rows) EXPECT_EQ(allocationsOf(row.work), row.expected) << row.name;
}

TEST_F(StringMemory, AFailedAllocationRaisesFourAndLeavesTheStringAlone) {
  ZK5_String s("abc");
  ZK5_injectAllocationFailure(1);
  // The new buffer has to be obtained before the old one is given up, or the failure would lose
  // "abc".
  EXPECT_EQ(excp_handle([&] { s += "def"; }), 4);
  EXPECT_EQ(contents(s), "abc");
  ZK5_ReturnCode rc;
  ASSERT_EQ(rc.isOK(), 0);  // an error event is pending
  EXPECT_EQ(rc.messageNumber(), 40000);
  EXPECT_EQ(contents(rc.fileName()), "ZK5SHSTR");
}

TEST_F(StringMemory, AResultLongerThan65534BytesIsRefusedAsOutOfMemory) {
  ZK5_String longest(nullptr, ZK5_String::kMaxLength, '*');
  EXPECT_EQ(longest.length(), 65534);
  struct Row {
    const char* name;
    std::function<void()> work;
  };
  // The sums must be made in more than 16 bits: 65534 + 2, 32768 * 2 and 8192 * 8 are all 65536,
  // which would wrap to 0 and look like an empty result. Other rows exceed the limit by a single
  // byte, as 3 * 21845 = 65535 does.
  const std::vector<Row> rows = {
      {"+", [&] { ZK5_String s = longest + "x"; }},
      {"+=", [&] { longest += "x"; }},
      {"pieces", [&] { ZK5_String s(static_cast<const char*>(longest), 65534, "ab", 2); }},
      {"copies", [&] { ZK5_String s = ZK5_String("abc").copies(21845); }},  // 65535 bytes
      {"toHex", [&] { ZK5_String s = longest.subString(1, 32768).toHex(); }},
      {"toBits", [&] { ZK5_String s = ZK5_String(nullptr, 8192).toBits(); }},
      {"charAt", [&] { ZK5_String s; s.charAt(65535); }},
      {"insert", [&] { ZK5_String s = longest.insert("x"); }},
      {"change", [&] { ZK5_String s = longest.change("*", "**", 1, 1); }},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(excp_handle(row.work), 4) << row.name;
    // Each refusal leaves an error event, which is removed so that they do not pile up over the
    // rows.
    ZK5_ErrorManager::clear();
  }
  // The refused += must not have touched its operand, on which the rows after it depend.
  EXPECT_EQ(longest.length(), 65534);
  // Exactly 65534 is allowed.
  EXPECT_EQ(ZK5_String("ab").copies(32767).length(), 65534);
}

}  // namespace
