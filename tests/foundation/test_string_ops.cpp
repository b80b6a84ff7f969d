// String: search and tests, and every changing text operation in its three forms.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "test_string_helpers.hpp"

namespace {

using zk5test::bytes;
using zk5test::contents;
using StringSearch = zk5test::StringTest;
using StringChange = zk5test::StringTest;

// Positions count from 1, and a length of 0 takes the rest of the text. A length that reaches past
// the end is filled with the pad: "abcdef" from 5 for 4 has only "ef" left, so two '*' follow. A
// start wholly beyond the end still gives the full length in pads ("abc" from 9 for 2 is "**"),
// but with length 0 it gives an empty string.
TEST_F(StringSearch, SubStringTable) {
  struct Row {
    const char* text;
    uint16_t start;
    uint16_t length;
    char pad;
    const char* expected;
  };
  const Row rows[] = {
      {"abcdef", 3, 0, ' ', "cdef"}, {"abcdef", 5, 4, '*', "ef**"}, {"abc", 9, 2, '*', "**"},
      {"abc", 0, 2, ' ', "ab"},      {"abc", 4, 0, ' ', ""},        {"abc", 1, 3, ' ', "abc"},
      {"", 1, 2, '-', "--"},         {"abc", 3, 1, ' ', "c"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(contents(ZK5_String(row.text).subString(row.start, row.length, row.pad)), row.expected)
        << row.text << " " << row.start << "," << row.length;
  }
  // The table holds plain C strings, which end at their first zero byte, so a text with an
  // embedded zero needs its own check with an explicit count of 3.
  EXPECT_EQ(contents(bytes(std::string("a\0b", 3)).subString(2, 0)), std::string("\0b", 2));
}

// A result of 0 means not found, which is unambiguous because positions start at 1. An empty
// search text or set counts as not found, except in indexOfNoneOf, where every character lies
// outside an empty set, so the start itself (2 in "abc") is the answer. For lastIndexOf the start
// is the lowest position that may be returned: in "abab" the last "ab" is at 3, so starts 1 and 2
// give 3 and start 4 gives 0.
TEST_F(StringSearch, PositionsTable) {
  struct Row {
    const char* name;
    // Held as std::string so that rows can contain zero bytes; the count travels with the text
    // into bytes().
    std::string text;
    // Takes a const reference, so a query that needed a modifiable string would not compile here.
    std::function<uint16_t(const ZK5_String&)> query;
    uint16_t expected;
  };
  const std::vector<Row> rows = {
      {"indexOf b from 3", "abab", [](const ZK5_String& s) { return s.indexOf("b", 3); }, 4},
      {"indexOf from 1", "abab", [](const ZK5_String& s) { return s.indexOf(ZK5_String("ab")); }, 1},
      {"indexOf empty", "abab", [](const ZK5_String& s) { return s.indexOf("", 1); }, 0},
      {"indexOf longer", "ab", [](const ZK5_String& s) { return s.indexOf("abc", 1); }, 0},
      {"indexOf none", "abab", [](const ZK5_String& s) { return s.indexOf("ba", 3); }, 0},
      {"indexOf start beyond", "abab", [](const ZK5_String& s) { return s.indexOf("b", 9); }, 0},
      {"indexOf zero byte", std::string("a\0b", 3),
       [](const ZK5_String& s) { return s.indexOf(bytes(std::string("\0b", 2))); }, 2},
      {"indexOf high byte", "ab\xE9", [](const ZK5_String& s) { return s.indexOf("\xE9"); }, 3},
      {"lastIndexOf 1", "abab", [](const ZK5_String& s) { return s.lastIndexOf("ab", 1); }, 3},
      {"lastIndexOf 2", "abab", [](const ZK5_String& s) { return s.lastIndexOf("ab", 2); }, 3},
      {"lastIndexOf 4", "abab", [](const ZK5_String& s) { return s.lastIndexOf("ab", 4); }, 0},
      {"lastIndexOf empty", "abab", [](const ZK5_String& s) { return s.lastIndexOf("", 1); }, 0},
      {"lastIndexOf whole", "abab", [](const ZK5_String& s) { return s.lastIndexOf("abab", 1); }, 1},
      {"anyOf", "hello, world", [](const ZK5_String& s) { return s.indexOfAnyOf(", ", 1); }, 6},
      {"anyOf from 7", "hello, world", [](const ZK5_String& s) { return s.indexOfAnyOf(", ", 7); }, 7},
      {"anyOf none", "hello", [](const ZK5_String& s) { return s.indexOfAnyOf("xyz", 1); }, 0},
      {"anyOf beyond", "hello", [](const ZK5_String& s) { return s.indexOfAnyOf("o", 6); }, 0},
      {"anyOf empty set", "hello", [](const ZK5_String& s) { return s.indexOfAnyOf("", 1); }, 0},
      {"noneOf", "  x", [](const ZK5_String& s) { return s.indexOfNoneOf(" \t\n\r", 1); }, 3},
      {"noneOf blank only", "   ", [](const ZK5_String& s) { return s.indexOfNoneOf(" \t\n\r", 1); }, 0},
      {"noneOf empty set", "abc", [](const ZK5_String& s) { return s.indexOfNoneOf("", 2); }, 2},
      {"noneOf beyond", "abc", [](const ZK5_String& s) { return s.indexOfNoneOf("", 4); }, 0},
      {"noneOf counted set", std::string("\0\0a", 3),
       [](const ZK5_String& s) { return s.indexOfNoneOf(bytes(std::string("\0", 1))); }, 3},
  };
  for (const Row& row : rows) EXPECT_EQ(row.query(bytes(row.text)), row.expected) << row.name;
}

// With a minimum above 0, that many leading characters decide: "STAX" passes against "STATUS" at 3
// because only "STA" has to agree, and "ST" fails because it is too short. With 0 the whole text
// must be a leading part, so "STAX" and "STATUSX" fail while the empty text passes. Case matters.
TEST_F(StringSearch, AbbreviationTable) {
  struct Row {
    const char* text;
    const char* of;
    uint16_t minimum;
    bool expected;
  };
  const Row rows[] = {
      {"STA", "STATUS", 3, true},  {"STAX", "STATUS", 3, true}, {"STAX", "STATUS", 0, false},
      {"", "ANYTHING", 0, true},   {"ST", "STATUS", 3, false},  {"STATUS", "STATUS", 0, true},
      {"STATUSX", "STATUS", 0, false}, {"sta", "STATUS", 1, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ZK5_String(row.text).isAbbreviationOf(row.of, row.minimum), row.expected)
        << row.text << " of " << row.of << " min " << row.minimum;
  }
}

// ---------------------------------------------------------------------------------------------
// The changing operations: one row gives one call expression, which the macro applies in the three
// forms: on a modifiable string (changed in place, the string itself returned), on a temporary
// (changed, returned by value) and on a constant string (a new string, the source untouched).

struct ChangeRow {
  // Shown through SCOPED_TRACE or the failure message, since the tests loop over all rows and a
  // bare mismatch would not tell which one failed.
  const char* name;
  std::string text;
  // The three callables stand in the order in which FORMS lists its lambdas. Their parameter types
  // pick the overload: lvalue here, then rvalue, then const.
  std::function<ZK5_String&(ZK5_String&)> changing;
  std::function<ZK5_String(ZK5_String&&)> temporary;
  std::function<ZK5_String(const ZK5_String&)> constant;
  std::string expected;          // changing and temporary forms
  std::string expectedConstant;  // constant form (differs only for strip)
};

// Expands to three initializers separated by commas, filling changing, temporary and constant of a
// ChangeRow. Commas inside the call are protected by its own parentheses. The explicit ZK5_String&
// return type is needed because a lambda would otherwise deduce a value, and the address check on
// the returned string would lose its meaning. The std::move matters too: a named rvalue reference
// is itself an lvalue and would select the in-place form again. The lambdas capture nothing, so
// arguments must be literals or names visible at namespace scope.
#define FORMS(call)                                                       \
  [](ZK5_String& s) -> ZK5_String& { return s.call; },                    \
      [](ZK5_String&& s) -> ZK5_String { return std::move(s).call; },      \
      [](const ZK5_String& s) -> ZK5_String { return s.call; }

// The count of 6 is required, because without it the constructor would stop at the first zero byte
// and leave "AB  ".
const std::string kBlanksAndZeros("AB  \0\0", 6);

// Odd differences go to the right in center: "ab" to 5 needs three pads, one before and two after,
// and "abcde" to 2 drops one character before and two after. In change the last two arguments are
// start and count, with count 0 for all matches. insert places text after the given position,
// overlay at it, so "abc" with "XY" gives "abc..XY" for insert at 5 and for overlay at 6. strip
// takes 0 for leading, 1 for trailing, and 2 or another value such as 7 for both.
const std::vector<ChangeRow>& changeRows() {
  // Built on the first call, once the constants of this file exist, and then shared by both tests
  // that walk the rows. It is const, so neither test can alter what the other sees.
  static const std::vector<ChangeRow> rows = {
      {"center pads", "ab", FORMS(center(5, '*')), "*ab**", "*ab**"},
      {"center cuts", "abcde", FORMS(center(2, ' ')), "bc", "bc"},
      {"center same", "abc", FORMS(center(3, '*')), "abc", "abc"},
      {"center zero", "abc", FORMS(center(0, '*')), "", ""},
      {"leftJustify cut", "abcdef", FORMS(leftJustify(3, '.')), "abc", "abc"},
      {"leftJustify pad", "ab", FORMS(leftJustify(4, '.')), "ab..", "ab.."},
      {"rightJustify cut", "abcdef", FORMS(rightJustify(3, '.')), "def", "def"},
      {"rightJustify pad", "ab", FORMS(rightJustify(4, '.')), "..ab", "..ab"},
      {"change aa", "aaaa", FORMS(change("aa", "b", 1, 0)), "bb", "bb"},
      {"change count", "aaa", FORMS(change("a", "xy", 1, 2)), "xyxya", "xyxya"},
      {"change from 3", "aaaa", FORMS(change("a", "b", 3, 0)), "aabb", "aabb"},
      {"change same length", "a-b-c", FORMS(change("-", "+")), "a+b+c", "a+b+c"},
      {"change to nothing", "a-b-c", FORMS(change("-", "")), "abc", "abc"},
      {"change all away", "---", FORMS(change("-", "")), "", ""},
      {"change empty old", "abc", FORMS(change("", "x")), "abc", "abc"},
      {"change none", "abc", FORMS(change("x", "yy")), "abc", "abc"},
      {"change zero bytes", std::string("a\0b\0", 4), FORMS(change(bytes(std::string("\0", 1)), "<>")),
       "a<>b<>", "a<>b<>"},
      {"copies 3", "ab", FORMS(copies(3)), "ababab", "ababab"},
      {"copies 0", "ab", FORMS(copies(0)), "", ""},
      {"copies 1", "ab", FORMS(copies(1)), "ab", "ab"},
      {"copies 7", "xyz", FORMS(copies(7)), "xyzxyzxyzxyzxyzxyzxyz", "xyzxyzxyzxyzxyzxyzxyz"},
      {"copies empty", "", FORMS(copies(4)), "", ""},
      {"remove to end", "abcd", FORMS(remove(2, 0)), "a", "a"},
      {"remove beyond", "abcd", FORMS(remove(5, 1)), "abcd", "abcd"},
      {"remove middle", "abcd", FORMS(remove(2, 2)), "ad", "ad"},
      {"remove from 0", "abcd", FORMS(remove(0, 1)), "bcd", "bcd"},
      {"remove past end", "abcd", FORMS(remove(3, 9)), "ab", "ab"},
      {"insert beyond", "abc", FORMS(insert("XY", 5, '.')), "abc..XY", "abc..XY"},
      {"insert front", "abc", FORMS(insert("XY", 0, ' ')), "XYabc", "XYabc"},
      {"insert middle", "abc", FORMS(insert("XY", 1)), "aXYbc", "aXYbc"},
      {"insert empty", "abc", FORMS(insert("", 2)), "abc", "abc"},
      {"insert empty beyond", "abc", FORMS(insert("", 5, '.')), "abc..", "abc.."},
      {"overlay inside", "abcd", FORMS(overlay("XY", 3, ' ')), "abXY", "abXY"},
      {"overlay beyond", "abc", FORMS(overlay("XY", 6, '.')), "abc..XY", "abc..XY"},
      {"overlay across", "abc", FORMS(overlay("XYZ", 2)), "aXYZ", "aXYZ"},
      {"overlay at 0", "abc", FORMS(overlay("X", 0)), "Xbc", "Xbc"},
      {"overlay empty", "abc", FORMS(overlay("", 2)), "abc", "abc"},
      {"overlay just after", "abc", FORMS(overlay("X", 4)), "abcX", "abcX"},
      {"lower", "AbC1\xC9", FORMS(toLowerCase()), "abc1\xC9", "abc1\xC9"},
      {"upper", "aBc1\xE9", FORMS(toUpperCase()), "ABC1\xE9", "ABC1\xE9"},
      {"reverse", "abc", FORMS(reverse()), "cba", "cba"},
      {"reverse empty", "", FORMS(reverse()), "", ""},
      {"strip trailing with zeros", kBlanksAndZeros, FORMS(strip(1)), "AB", kBlanksAndZeros},
      {"strip trailing blanks only", "   ", FORMS(strip(1)), "", ""},
      {"strip leading", " \t x y ", FORMS(strip(0)), "x y ", "x y "},
      {"strip both", "\r\n x \n", FORMS(strip(2)), "x", "x"},
      {"strip other option", "  x  ", FORMS(strip(7)), "x", "x"},
      {"strip leading zeros", std::string("\0 A", 3), FORMS(strip(0)), "A", std::string("\0 A", 3)},
      // an embedded zero followed by non-blanks is not blank.
      {"strip embedded zero", std::string("  \0AB ", 6), FORMS(strip(2)), "AB", std::string("\0AB", 3)},
      {"strip all zeros", std::string("\0\0", 2), FORMS(strip(1)), "", std::string("\0\0", 2)},
      {"strip empty", "", FORMS(strip(2)), "", ""},
      {"strip nothing to strip", "abc", FORMS(strip(2)), "abc", "abc"},
      {"translate", "aabbcc", FORMS(translate("abc", "AB", '-')), "AABB--", "AABB--"},
      {"translate first decides", "aa", FORMS(translate("aa", "xy")), "xx", "xx"},
      {"translate once", "ab", FORMS(translate("ab", "ba")), "ba", "ba"},
      {"translate empty from", "ab", FORMS(translate("", "xy")), "ab", "ab"},
      {"translate zero byte", std::string("a\0", 2), FORMS(translate(bytes(std::string("\0", 1)), "_")), "a_",
       "a_"},
  };
  return rows;
}

// Each form starts from a fresh copy of the row's text, so a change made by one form cannot leak
// into the next.
TEST_F(StringChange, EveryOperationInItsThreeForms) {
  for (const ChangeRow& row : changeRows()) {
    SCOPED_TRACE(row.name);
    ZK5_String modifiable = bytes(row.text);
    ZK5_String& returned = row.changing(modifiable);
    // Equal addresses show that the call returned the string itself; comparing contents alone
    // would also accept a copy.
    EXPECT_EQ(&returned, &modifiable);
    EXPECT_EQ(contents(modifiable), row.expected);

    // bytes() yields a temporary, which binds to the rvalue parameter. The result comes back by
    // value, so it stays valid while contents() reads it.
    EXPECT_EQ(contents(row.temporary(bytes(row.text))), row.expected);

    const ZK5_String constant = bytes(row.text);
    const ZK5_String result = row.constant(constant);
    // Differs from the in-place result where strip meets zero bytes: "AB" followed by two blanks
    // and two zeros shrinks to "AB" in place, but the constant form leaves all six bytes, as a
    // zero is not blank to it.
    EXPECT_EQ(contents(result), row.expectedConstant);
    // The source must still hold its original bytes, embedded zeros included.
    EXPECT_EQ(contents(constant), row.text);
  }
}

TEST_F(StringChange, AChangeThatKeepsTheLengthKeepsTheBuffer) {
  for (const ChangeRow& row : changeRows()) {
    ZK5_String s = bytes(row.text);
    // Points into the string's own buffer. It may dangle once the change has replaced that buffer,
    // so it is only compared and never read through.
    const char* before = s;
    row.changing(s);
    // Rows whose length changes may get a new buffer and are passed over, as are empty texts, for
    // which no buffer is promised here. "change same length" and "remove beyond" are among the
    // rows that take part.
    if (s.length() == row.text.size() && !row.text.empty()) {
      EXPECT_EQ(static_cast<const char*>(s), before) << row.name;
    }
  }
}

// Each call passes text that lies in the buffer being changed. The expected values hold only if
// the operation keeps the old bytes until it has finished reading its arguments.
TEST_F(StringChange, ArgumentsInsideTheOwnBuffer) {
  ZK5_String s("abcabc");
  s.change(static_cast<const char*>(s) + 3, "X");  // "abc" of its own tail
  EXPECT_EQ(contents(s), "XX");

  ZK5_String same("abab");
  // The old text is the tail "ab" and the new text the whole "abab". Both matches are replaced, so
  // four characters grow to eight while the source of the replacement is the string itself.
  same.change(static_cast<const char*>(same) + 2, static_cast<const char*>(same));  // "ab" by "abab"
  EXPECT_EQ(contents(same), "abababab");

  ZK5_String equalLength("xyxy");
  // The replacement is the last character, "y". Equal lengths allow the bytes to be rewritten in
  // place, so this covers the path where the argument's buffer is not exchanged.
  equalLength.change(ZK5_String("x"), static_cast<const char*>(equalLength) + 3);  // x -> y, same length
  EXPECT_EQ(contents(equalLength), "yyyy");

  ZK5_String self("abc");
  // Inserted after position 1: "a", then the whole "abc", then the remaining "bc".
  self.insert(self, 1);
  EXPECT_EQ(contents(self), "aabcbc");
  self.overlay(static_cast<const char*>(self) + 4, 1);  // "bc" over its front
  EXPECT_EQ(contents(self), "bcbcbc");
  // The string serves as its own from table, "bcbcbc". The first occurrence decides, so b maps to
  // X and c to Y. Were the table read after the first two characters had been rewritten, the next
  // b would be found at 3, where "XY" has no counterpart, and would become a pad.
  self.translate(self, ZK5_String("XY"));
  EXPECT_EQ(contents(self), "XYXYXY");
  ZK5_String twice("ab");
  // Text, old and new are one object. The single match is replaced by itself, leaving "ab".
  twice.change(twice, twice);
  EXPECT_EQ(contents(twice), "ab");
}

TEST_F(StringChange, InPlaceStripAsksTheBlankCheckOnlyAboutTextsWithoutZeroBytes) {
  // A text that the blank check declares blank becomes empty under every option.
  for (uint16_t option : {0, 1, 2}) {
    ZK5_String blank(" \t\r\n ");
    blank.strip(option);
    EXPECT_EQ(blank.length(), 0) << option;
  }
  // "  \0AB" is blank up to its zero byte, but not on its counted bytes, so it is not emptied.
  ZK5_String hidden = bytes(std::string("  \0AB", 5));
  // The last byte is B, so stripping trailing blanks must change nothing, although a check that
  // stopped at the zero byte would see only blanks.
  hidden.strip(1);
  EXPECT_EQ(contents(hidden), std::string("  \0AB", 5));
  // In place, a zero byte among the leading blanks is removed with them, so all three bytes before
  // "AB" go.
  hidden.strip(0);
  EXPECT_EQ(contents(hidden), "AB");
}

}  // namespace
