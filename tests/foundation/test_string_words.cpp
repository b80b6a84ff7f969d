// String: words, phrases, space, deleteWords, cutToken, the wildcard match, the
// character iterator and the name checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_string_helpers.hpp"

namespace {

using zk5test::bytes;
using zk5test::contents;
using StringWords = zk5test::StringTest;
using StringPattern = zk5test::StringTest;
using StringIterator = zk5test::StringTest;

// Word starts are 3, 7 and 13, and the one trailing blank is position 18. It is built before any
// SetUp runs and shared by several tests, so it is const and tests that change text work on a
// copy.
const ZK5_String kWords("  one two   three ");

// Numbers below 1 are treated in two ways: wordIndex and wordLength answer 0 for word 0, while
// word and subWord take it as the first word. Numbers past the last word give 0 or an empty
// string. A subWord that ends at a counted word stops there and leaves out the blanks after it.
TEST_F(StringWords, WordQueries) {
  EXPECT_EQ(kWords.words(), 3);
  EXPECT_EQ(kWords.wordIndex(2), 7);
  EXPECT_EQ(kWords.wordIndex(0), 0);
  EXPECT_EQ(kWords.wordIndex(4), 0);
  EXPECT_EQ(kWords.wordLength(3), 5);
  EXPECT_EQ(kWords.wordLength(0), 0);
  EXPECT_EQ(kWords.wordLength(4), 0);
  EXPECT_EQ(contents(kWords.word(0)), "one");
  EXPECT_EQ(contents(kWords.word(3)), "three");
  EXPECT_EQ(contents(kWords.word(4)), "");
  EXPECT_EQ(contents(kWords.subWord(2, 1)), "two");
  EXPECT_EQ(contents(kWords.subWord(1, 2)), "one two");
  EXPECT_EQ(contents(kWords.subWord(2, 0)), "two   three ");  // to the end, trailing blanks included
  EXPECT_EQ(contents(kWords.subWord(2, 9)), "two   three ");
  EXPECT_EQ(contents(kWords.subWord(0, 1)), "one");
  EXPECT_EQ(contents(kWords.subWord(4, 1)), "");
  EXPECT_EQ(ZK5_String().words(), 0);
  EXPECT_EQ(ZK5_String(" \t\r\n").words(), 0);
  // A zero byte is a word character; TAB, LF and CR separate.
  EXPECT_EQ(bytes(std::string("a\0b\tc\nd\re", 9)).words(), 4);
}

// Entries are numbered from 1 and hold character positions that also count from 1. Out-of-range
// numbers yield a shared entry of zeros instead of failing, so a start of 0 means no such word.
TEST_F(StringWords, WordTable) {
  const ZK5_WordTable table(kWords);
  ASSERT_EQ(table.count(), 3);
  EXPECT_EQ(table.entry(1).start, 3);
  EXPECT_EQ(table.entry(1).length, 3);
  EXPECT_EQ(table.entry(3).start, 13);
  EXPECT_EQ(table.entry(0).start, 0);
  EXPECT_EQ(table.entry(0).length, 0);
  EXPECT_EQ(&table.entry(4), &table.entry(0));  // the one static entry
  EXPECT_EQ(ZK5_WordTable(ZK5_String()).count(), 0);
}

// The phrase is compared word by word, so the number of blanks between words does not matter: "two
// three " is found in "one two   three". The search starts at a word number but returns a
// character position, as "two" from word 2 of "two two" shows with 5. Only whole words match, so
// "on" is not found in "one two".
TEST_F(StringWords, FindPhraseTable) {
  struct Row {
    const char* text;
    const char* phrase;
    uint16_t first;
    uint16_t expected;
  };
  const Row rows[] = {
      {"one two   three", "two three", 1, 5}, {"one two   three", "two  three ", 2, 5},
      {"one two   three", "two three", 3, 0}, {"one two   three", "one", 1, 1},
      {"one two   three", "", 1, 0},          {"one two   three", "three four", 1, 0},
      {"two two", "two", 2, 5},               {"one two", "on", 1, 0},
      {"", "one", 1, 0},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ZK5_String(row.text).findPhrase(ZK5_String(row.phrase), row.first), row.expected)
        << row.text << " / " << row.phrase;
  }
}

TEST_F(StringWords, SpaceAndDeleteWordsInTheirThreeForms) {
  struct Row {
    const char* name;
    std::function<ZK5_String&(ZK5_String&)> changing;
    std::function<ZK5_String(const ZK5_String&)> constant;
    std::string expected;
  };
// Fills the changing and constant members, in that order; here there is no member for the
// temporary form.
#define WORD_FORMS(call) \
  [](ZK5_String& s) -> ZK5_String& { return s.call; }, [](const ZK5_String& s) -> ZK5_String { return s.call; }
  // A deleted word takes the blanks after it along, while those before it stay. Deleting word 2
  // removes positions 7 to 12, "two" and three blanks, which leaves "  one three ". A count of 0
  // deletes to the end, and word numbers 0 and 4 change nothing. space also drops the blanks at
  // both ends.
  const std::vector<Row> rows = {
      {"space 1", WORD_FORMS(space(1)), "one two three"},
      {"space 0", WORD_FORMS(space(0)), "onetwothree"},
      {"space 3", WORD_FORMS(space(3)), "one   two   three"},
      {"deleteWords 2 1", WORD_FORMS(deleteWords(2, 1)), "  one three "},
      {"deleteWords 2 0", WORD_FORMS(deleteWords(2, 0)), "  one "},
      {"deleteWords 1 5", WORD_FORMS(deleteWords(1, 5)), "  "},
      {"deleteWords 3 1", WORD_FORMS(deleteWords(3, 1)), "  one two   "},
      {"deleteWords 4 1", WORD_FORMS(deleteWords(4, 1)), "  one two   three "},
      {"deleteWords 0 1", WORD_FORMS(deleteWords(0, 1)), "  one two   three "},
  };
#undef WORD_FORMS
  for (const Row& row : rows) {
    // A fresh copy for each row. kWords is read again below, so a change that reached it through
    // the copy would show up as a wrong constant result.
    ZK5_String s(kWords);
    EXPECT_EQ(&row.changing(s), &s) << row.name;
    EXPECT_EQ(contents(s), row.expected) << row.name;
    EXPECT_EQ(contents(row.constant(kWords)), row.expected) << row.name;
  }
  EXPECT_EQ(ZK5_String(" \t ").space(1).length(), 0);
  EXPECT_EQ(ZK5_String().space(1).length(), 0);
}

// Each call returns the text before the first delimiter and removes both from the row. Without a
// delimiter the whole rest is returned and the row becomes empty. An empty token is therefore no
// sign of the end, since a row that starts with the delimiter yields one too; loops have to test
// the length of the row.
TEST_F(StringWords, CutTokenCutsLines) {
  const ZK5_String crlf("\r\n");
  ZK5_String row("one\r\ntwo");
  EXPECT_EQ(contents(row.cutToken(crlf)), "one");
  EXPECT_EQ(contents(row), "two");
  EXPECT_EQ(contents(row.cutToken(crlf)), "two");
  EXPECT_EQ(row.length(), 0);
  EXPECT_EQ(row.cutToken(crlf).length(), 0);

  ZK5_String front("\r\nx\r\n");
  EXPECT_EQ(front.cutToken(crlf).length(), 0);
  EXPECT_EQ(contents(front), "x\r\n");
  EXPECT_EQ(contents(front.cutToken(crlf)), "x");
  EXPECT_EQ(front.length(), 0);

  ZK5_String self("abc");
  EXPECT_EQ(self.cutToken(self).length(), 0);  // found at 1: empty token, delimiter removed
  EXPECT_EQ(self.length(), 0);

  // An empty delimiter counts as not found, so the whole row is handed back and a loop over it
  // still ends.
  ZK5_String noDelimiter("abc");
  EXPECT_EQ(contents(noDelimiter.cutToken(ZK5_String())), "abc");
  EXPECT_EQ(noDelimiter.length(), 0);
}

TEST_F(StringWords, CutTokenOnARowThatBeginsWithAZeroByteEndsTheLoop) {
  ZK5_String row = bytes(std::string("a\r\n\0b\r\nc", 8));
  std::vector<std::string> lines;
  // The guard bounds the loop at ten passes, so a cutToken that stopped shortening the row would
  // fail the size check below instead of hanging the test run.
  for (int guard = 0; row.length() != 0 && guard < 10; ++guard) lines.push_back(contents(row.cutToken("\r\n")));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "a");
  EXPECT_EQ(lines[1], std::string("\0b\r\nc", 5));  // handed back whole
  EXPECT_EQ(row.length(), 0);
}

// ---------------------------------------------------------------------------------------------
// Wildcard match

TEST_F(StringPattern, MatchTable) {
  // Pattern and text are std::string because the long rows depend on exact lengths around 256.
  struct Row {
    std::string pattern;
    std::string text;
    bool expected;
  };
  const std::string a256(256, 'A');
  const std::string a300(300, 'A');
  // Without a wildcard the full length counts: 300 A's against 299 A's and a B fails on the last
  // character. With wildcards the first 256 positions decide, so 256 '?' accept 300 characters. A
  // '?' may stand past the end of the text but a letter may not: 255 A's and a '?' accept 255 A's
  // but not 254.
  const std::vector<Row> rows = {
      {"AB*", "AB", true},
      {"AB*", "ABXYZ", true},
      {"AB*", "A", false},
      {"A?C", "ABC", true},
      {"A?C", "ABCD", false},
      {"A?C", "AB", false},
      {"*X", "anything", true},
      {"*", "", true},
      {" ", "x", true},  // a blank pattern matches everything
      {"", "x", true},
      {"ABC", "ABCD", false},
      {"ABC", "ABC", true},
      {"ABC  ", "ABC", true},  // trailing blanks of both are stripped
      {"ABC", "ABC   ", true},
      {"ABC", "ABX", false},
      {"?*", "", true},
      {"?", "A", true},
      {"?", "AB", false},
      {"A??", "A", true},  // a '?' also matches where the candidate has ended
      {"AB?", "A", false},
      {"A*C", "AXYZ", true},  // everything after the first '*' is ignored
      {"a*", "AB", false},
      {"A?C*", "AXC", true},
      {"A?C*", "AXD", false},
      {"\xC9*", "\xC9t\xE9", true},
      // 256-character patterns: the terminator is held, nothing is read beyond the buffers.
      {a256, a256, true},
      {a256, a300, false},
      {a300, a300, true},
      {a300, std::string(299, 'A') + "B", false},
      {std::string(256, '?'), std::string(256, 'B'), true},
      {std::string(256, '?'), std::string(300, 'B'), true},  // only the first 256 take part
      {std::string(255, 'A') + "*", std::string(255, 'A') + "XYZ", true},
      {std::string(255, 'A') + "?", a256, true},
      {std::string(255, 'A') + "?", std::string(255, 'A'), true},
      {std::string(255, 'A') + "?", std::string(254, 'A'), false},
      {"A?", a300, false},
  };
  for (const Row& row : rows) {
    // The pattern is the object and the candidate the argument; swapped, "AB*" against "ABXYZ"
    // would treat the star as plain text. Failure output is cut to 12 characters, with the sizes
    // added to tell the long rows apart.
    EXPECT_EQ(bytes(row.pattern).matchesPattern(bytes(row.text)), row.expected)
        << "'" << row.pattern.substr(0, 12) << "' (" << row.pattern.size() << ") vs '" << row.text.substr(0, 12)
        << "' (" << row.text.size() << ")";
  }
}

// ---------------------------------------------------------------------------------------------
// Character iterator

TEST_F(StringIterator, WalksOneCharacterAtATimeAndDeliversTheTerminatorLast) {
  for (bool doubleByte : {false, true}) {  // the code page is single-byte: both modes walk alike
    SCOPED_TRACE(doubleByte);
    const ZK5_String s("ab");
    const char* base = s;
    // Starts at a value the walk cannot deliver, so the check for 1 shows that the call really
    // wrote it.
    uint16_t width = 99;
    ZK5_String character;
    // The last argument starts the walk anew. Later calls pass false and go on from the position
    // reached before, which makes the order of these calls part of the test.
    EXPECT_EQ(s.nextCharacter(width, character, doubleByte, true), base + 1);
    EXPECT_EQ(width, 1);
    EXPECT_EQ(contents(character), "a");
    EXPECT_EQ(s.nextCharacter(width, character, doubleByte, false), base + 2);
    EXPECT_EQ(contents(character), "b");
    // The null pointer arrives together with the terminator, delivered as a string of one zero
    // byte, so the result must still be looked at after a null return.
    EXPECT_EQ(s.nextCharacter(width, character, doubleByte, false), nullptr);
    EXPECT_EQ(contents(character), std::string(1, '\0'));
    // Past the end nothing more is read.
    EXPECT_EQ(s.nextCharacter(width, character, doubleByte, false), nullptr);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(character.length(), 0);
  }
}

TEST_F(StringIterator, AnEmptyStringDeliversOnlyItsTerminator) {
  const ZK5_String empty;
  uint16_t width = 0;
  ZK5_String character("x");
  // Null here does not mean that nothing was delivered. The length of character tells the two
  // cases apart: 1 for the terminator, 0 once the walk is over.
  EXPECT_EQ(empty.nextCharacter(width, character, false, true), nullptr);
  EXPECT_EQ(contents(character), std::string(1, '\0'));
  EXPECT_EQ(empty.nextCharacter(width, character, false, false), nullptr);
  EXPECT_EQ(character.length(), 0);
  // A restart begins a new walk.
  const ZK5_String one("z");
  EXPECT_NE(one.nextCharacter(width, character, false, true), nullptr);
  EXPECT_EQ(contents(character), "z");
}

// ---------------------------------------------------------------------------------------------
// Name checks

TEST_F(StringWords, NameChecksTable) {
  struct Row {
    std::string text;
    bool failsName;
    bool failsVAMS;
  };
  const Row rows[] = {
      {"", false, false},  // an empty string passes both
      {"PAYROLL", false, false},
      {"PAYROLL   ", false, false},  // blank padded
      {"  PAY ROLL  ", false, true},
      {"C:\\DATA\\FILE.DEF", false, true},
      {"pay", false, true},
      {"AB\tC", true, true},
      {"A\x01", true, true},
      {"\x7F", true, true},
      {"   ", false, true},
  };
  for (const Row& row : rows) {
    const ZK5_String s = bytes(row.text);
    EXPECT_EQ(s.failsNameCheck(), row.failsName) << row.text;
    EXPECT_EQ(s.failsVAMSCheck(), row.failsVAMS) << row.text;
  }
}

}  // namespace
