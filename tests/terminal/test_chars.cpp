// The character table between the server's ISO 8859-1 texts and the terminal's locale.
#include <gtest/gtest.h>

#include "ZK5UICHR.h"

namespace {

using zk5ui::term::Charset;

// Each row takes one byte through three charsets: 0xE9 is two bytes in UTF-8, one in Latin-1 and a
// question mark in ASCII, while a control byte is a question mark in all three.
TEST(TerminalCharacters, BytesShowAsTheLocaleTakesThemAndControlBytesNeverPass) {
  const struct {
    uint8_t byte;
    const char* utf8;
    const char* latin1;
    const char* ascii;
  } cases[] = {
      {'A', "A", "A", "A"},
      {0xE9, "\xC3\xA9", "\xE9", "?"},  // e acute
      {0xA0, "\xC2\xA0", "\xA0", "?"},  // no-break space
      {0xFF, "\xC3\xBF", "\xFF", "?"},
      {0x7F, "?", "?", "?"},            // delete
      {0x9B, "?", "?", "?"},            // the 8-bit control sequence introducer
      {0x1B, "?", "?", "?"},
      {0x09, "?", "?", "?"},
  };
  for (const auto& c : cases) {
    // Without the cast the trace would print the byte as a character, and some of these are
    // control characters.
    SCOPED_TRACE(static_cast<int>(c.byte));
    EXPECT_EQ(zk5ui::term::terminalBytes(c.byte, Charset::utf8), c.utf8);
    EXPECT_EQ(zk5ui::term::terminalBytes(c.byte, Charset::latin1), c.latin1);
    EXPECT_EQ(zk5ui::term::terminalBytes(c.byte, Charset::ascii), c.ascii);
  }
}

TEST(TerminalCharacters, TypedCharactersBecomeTheirByteOrAreRefused) {
  const struct {
    uint32_t codePoint;
    int utf8, ascii;  // the byte, -1 refused
  } cases[] = {
      {0x20, 0x20, 0x20}, {0x7E, 0x7E, 0x7E}, {0xE9, 0xE9, -1}, {0xA0, 0xA0, -1}, {0xFF, 0xFF, -1},
      {0x7F, -1, -1},     {0x9B, -1, -1},     {0x1F, -1, -1},   {0x20AC, -1, -1},  // euro sign
      {0x100, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codePoint);
    const auto utf8 = zk5ui::term::typedByte(c.codePoint, Charset::utf8);
    const auto ascii = zk5ui::term::typedByte(c.codePoint, Charset::ascii);
    // A refusal is an empty optional; turning it into -1 lets one int column hold both outcomes,
    // since a byte is 0 to 255.
    EXPECT_EQ(utf8 ? int(*utf8) : -1, c.utf8);
    EXPECT_EQ(ascii ? int(*ascii) : -1, c.ascii);
    // Latin-1 needs no column of its own: it takes and refuses the same characters as UTF-8 here,
    // with the same byte.
    EXPECT_EQ(zk5ui::term::typedByte(c.codePoint, Charset::latin1), utf8);
  }
}

TEST(TerminalCharacters, TheCodesetOfTheLocaleNamesTheCharset) {
  EXPECT_EQ(zk5ui::term::charsetOf("UTF-8"), Charset::utf8);
  EXPECT_EQ(zk5ui::term::charsetOf("utf8"), Charset::utf8);
  EXPECT_EQ(zk5ui::term::charsetOf("ISO-8859-1"), Charset::latin1);
  EXPECT_EQ(zk5ui::term::charsetOf("ANSI_X3.4-1968"), Charset::ascii);
  // This name begins with the whole of ISO-8859-1, so a comparison of the prefix alone would take
  // it for Latin-1.
  EXPECT_EQ(zk5ui::term::charsetOf("ISO-8859-15"), Charset::ascii);
}

}  // namespace
