// String: the text value of the whole shell. A counted run of bytes in a heap
// buffer of its own (null when empty) followed by one zero byte; any byte may stand inside the
// length, the zero byte included. Positions count from 1.
//
// Modules: ZK5SHSTR (construction, assignment, comparison, conversions, hex and bit forms, byte-wise
// logic, character classes, record text fields), ZK5SHSTO (text operations),
// ZK5SHSTW (words, wildcard match, character iterator, line cutting, name checks).
//
// A result longer than 65534 bytes and a failed allocation both record
// internal error 40000 and raise code 4 (ZK5_outOfMemory), the string left as it was.
//
// Every changing text operation exists in three forms under one name: on a modifiable string it
// changes the string and returns it; on a temporary it changes the temporary and returns it by value
// (so `ZK5_String(field, 12).strip(1)` strips zero bytes too); on
// a constant string it returns a new string and leaves the string alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <utility>

class ZK5_String {
 public:
  static constexpr uint16_t kMaxLength = 65534;

  // A text argument of the named operations: a ZK5_String (all its counted bytes) or a
  // zero-terminated text (up to its zero byte; null counts as empty). Never holds a null pointer.
  class Text {
   public:
    Text(const ZK5_String& string) noexcept;  // NOLINT: implicit on purpose
    Text(const char* text) noexcept;          // NOLINT
    const char* data;
    uint32_t length;  // a zero-terminated text longer than kMaxLength counts as 65535
  };

  // --- Construction ---
  constexpr ZK5_String() noexcept = default;
  ZK5_String(const ZK5_String& other);
  ZK5_String(ZK5_String&& other) noexcept : text_(other.text_), length_(other.length_) {
    other.text_ = nullptr;
    other.length_ = 0;
  }
  constexpr ZK5_String(std::nullptr_t) noexcept {}  // NOLINT
  ZK5_String(const char* text);                    // NOLINT: up to the zero byte; null: empty
  ZK5_String(const unsigned char* text);           // NOLINT
  // Exactly `length` bytes of the text, or `length` pad characters when the text is null.
  ZK5_String(const char* text, uint16_t length, char pad = ' ');
  ZK5_String(const char* text1, uint16_t length1, const char* text2, uint16_t length2, char pad = ' ');
  ZK5_String(const char* text1, uint16_t length1, const char* text2, uint16_t length2, const char* text3,
             uint16_t length3, char pad = ' ');
  ZK5_String(char character);  // NOLINT: length 1, also for the zero byte
  // Decimal texts ("%ld" and "%lu" after widening to 32 bits); a double with "%f" in the C locale.
  ZK5_String(int16_t value);   // NOLINT
  ZK5_String(uint16_t value);  // NOLINT
  ZK5_String(int32_t value);   // NOLINT
  ZK5_String(uint32_t value);  // NOLINT
  ZK5_String(double value);    // NOLINT
  ~ZK5_String();

  // --- Assignment and concatenation ---
  // A change that keeps a non-zero length copies into the existing buffer; any other change builds
  // a new buffer before freeing the old, so the source may lie inside this string's buffer.
  ZK5_String& operator=(const ZK5_String& other);
  ZK5_String& operator=(ZK5_String&& other) noexcept;
  ZK5_String& operator=(const char* text);
  // Length 0 means the text's zero-terminated length; a null text gives pad characters.
  ZK5_String& assign(const char* text, uint16_t length = 0, char pad = ' ');
  // Only the last piece's length 0 means its zero-terminated length.
  ZK5_String& assign(const char* text1, uint16_t length1, const char* text2, uint16_t length2, char pad = ' ');
  ZK5_String& assign(const char* text1, uint16_t length1, const char* text2, uint16_t length2,
                     const char* text3, uint16_t length3, char pad = ' ');
  ZK5_String operator+(const ZK5_String& other) const;
  ZK5_String operator+(const char* text) const;
  ZK5_String& operator+=(const ZK5_String& other);
  ZK5_String& operator+=(const char* text);

  // Three-way comparison of the counted bytes as unsigned bytes: negative, 0 or positive.
  int compare(Text other) const noexcept;

  // --- Conversions out ---
  uint16_t length() const noexcept { return length_; }
  // The buffer; for an empty string a static empty text, never null.
  operator const char*() const noexcept;  // NOLINT
  operator char*() noexcept;              // NOLINT
  // Signed 32-bit decimal reading (white space, one sign, digits; overflow wraps), cut to the type.
  operator int16_t() const noexcept;   // NOLINT
  operator uint16_t() const noexcept;  // NOLINT
  operator int32_t() const noexcept;   // NOLINT
  operator uint32_t() const noexcept;  // NOLINT
  operator double() const;             // NOLINT: strtod in the C locale; empty gives 0.0
  // Low 8 bits of the hexadecimal reading; writes "before return (char)result = X\n" to stdout.
  char hexToChar() const;
  // Address of the character at the position (0 counts as 1); first extends with blanks to it.
  char* charAt(uint16_t position);
  friend std::ostream& operator<<(std::ostream& stream, const ZK5_String& string);

  // --- Hexadecimal and bit forms ---
  ZK5_String toHex() const;
  ZK5_String toCEscape() const;
  ZK5_String toBits() const;
  ZK5_String& assignBits(const void* buffer, uint16_t count);
  ZK5_String& formatHexWord(uint16_t value);
  // "SSSS:OOOO" of the pointer's far pointer.
  ZK5_String& formatPointer(const void* pointer);
  // "%hx" reading; more than four characters, empty, or no hexadecimal number store 0.
  void parseHexWord(uint16_t& result) const;

  // --- Byte-wise logic: the mask repeats; an empty mask leaves the string alone ---
  ZK5_String operator&(const ZK5_String& mask) const;
  ZK5_String operator&(const char* mask) const;
  ZK5_String operator|(const ZK5_String& mask) const;
  ZK5_String operator|(const char* mask) const;
  ZK5_String operator^(const ZK5_String& mask) const;
  ZK5_String operator^(const char* mask) const;
  ZK5_String& operator&=(const ZK5_String& mask);
  ZK5_String& operator&=(const char* mask);
  ZK5_String& operator|=(const ZK5_String& mask);
  ZK5_String& operator|=(const char* mask);
  ZK5_String& operator^=(const ZK5_String& mask);
  ZK5_String& operator^=(const char* mask);

  // --- Character classes (ASCII; bytes of 0x80 and above belong to none; empty answers false) ---
  bool allCharacters(int (*test)(int)) const;
  bool isAlphanumeric() const;
  bool isAlphabetic() const;
  bool isAscii() const;
  bool isControl() const;
  bool isDigits() const;
  bool isHexDigits() const;
  bool isLowerCase() const;
  bool isPrintable() const;
  bool isPunctuation() const;
  bool isUpperCase() const;
  bool isWhiteSpace() const;

  // --- Search and tests ---
  ZK5_String subString(uint16_t start, uint16_t length = 0, char pad = ' ') const;
  // A start (or lowest) of 0 counts as 1.
  uint16_t indexOf(Text text, uint16_t start = 1) const;
  uint16_t lastIndexOf(Text text, uint16_t lowest = 1) const;
  uint16_t indexOfAnyOf(Text set, uint16_t start = 1) const;
  uint16_t indexOfNoneOf(Text set, uint16_t start = 1) const;
  bool isAbbreviationOf(Text text, uint16_t minimum = 0) const;

  // --- Changes, three forms each ---
  ZK5_String& center(uint16_t width, char pad = ' ') &;
  ZK5_String center(uint16_t width, char pad = ' ') &&;
  ZK5_String center(uint16_t width, char pad = ' ') const&;
  ZK5_String& leftJustify(uint16_t width, char pad = ' ') &;
  ZK5_String leftJustify(uint16_t width, char pad = ' ') &&;
  ZK5_String leftJustify(uint16_t width, char pad = ' ') const&;
  ZK5_String& rightJustify(uint16_t width, char pad = ' ') &;
  ZK5_String rightJustify(uint16_t width, char pad = ' ') &&;
  ZK5_String rightJustify(uint16_t width, char pad = ' ') const&;
  // Count 0: every occurrence.
  ZK5_String& change(Text oldText, Text newText, uint16_t start = 1, uint16_t count = 0) &;
  ZK5_String change(Text oldText, Text newText, uint16_t start = 1, uint16_t count = 0) &&;
  ZK5_String change(Text oldText, Text newText, uint16_t start = 1, uint16_t count = 0) const&;
  ZK5_String& copies(uint16_t n) &;
  ZK5_String copies(uint16_t n) &&;
  ZK5_String copies(uint16_t n) const&;
  // Count 0: to the end.
  ZK5_String& remove(uint16_t start, uint16_t count = 0) &;
  ZK5_String remove(uint16_t start, uint16_t count = 0) &&;
  ZK5_String remove(uint16_t start, uint16_t count = 0) const&;
  ZK5_String& insert(Text text, uint16_t after = 0, char pad = ' ') &;
  ZK5_String insert(Text text, uint16_t after = 0, char pad = ' ') &&;
  ZK5_String insert(Text text, uint16_t after = 0, char pad = ' ') const&;
  ZK5_String& overlay(Text text, uint16_t position = 1, char pad = ' ') &;
  ZK5_String overlay(Text text, uint16_t position = 1, char pad = ' ') &&;
  ZK5_String overlay(Text text, uint16_t position = 1, char pad = ' ') const&;
  ZK5_String& toLowerCase() &;
  ZK5_String toLowerCase() &&;
  ZK5_String toLowerCase() const&;
  ZK5_String& toUpperCase() &;
  ZK5_String toUpperCase() &&;
  ZK5_String toUpperCase() const&;
  ZK5_String& reverse() &;
  ZK5_String reverse() &&;
  ZK5_String reverse() const&;
  // Option 0 leading, 1 trailing, other both. The changing forms ask ZK5_CHECK_STRING and count
  // TAB, LF, CR, blank and the zero byte as blanks; the constant form counts TAB, LF, CR and blank.
  ZK5_String& strip(uint16_t option = 2) &;
  ZK5_String strip(uint16_t option = 2) &&;
  ZK5_String strip(uint16_t option = 2) const&;
  ZK5_String& translate(Text from, Text to, char pad = ' ') &;
  ZK5_String translate(Text from, Text to, char pad = ' ') &&;
  ZK5_String translate(Text from, Text to, char pad = ' ') const&;

  // --- Words, patterns and checks; words are runs outside TAB, LF, CR, blank ---
  uint16_t wordIndex(uint16_t number) const;
  uint16_t wordLength(uint16_t number) const;
  uint16_t words() const;
  uint16_t findPhrase(const ZK5_String& phrase, uint16_t firstWord = 1) const;
  ZK5_String word(uint16_t number) const;
  ZK5_String subWord(uint16_t number, uint16_t count = 0) const;
  // This string is the wildcard pattern ('*' ends it, '?' stands for one character).
  bool matchesPattern(const ZK5_String& text) const;
  bool failsNameCheck() const;
  bool failsVAMSCheck() const;
  ZK5_String& deleteWords(uint16_t number, uint16_t count = 0) &;
  ZK5_String deleteWords(uint16_t number, uint16_t count = 0) &&;
  ZK5_String deleteWords(uint16_t number, uint16_t count = 0) const&;
  ZK5_String& space(uint16_t n = 1) &;
  ZK5_String space(uint16_t n = 1) &&;
  ZK5_String space(uint16_t n = 1) const&;
  // Returns the text before the first delimiter and removes it with the delimiter; no delimiter:
  // returns everything and empties the string. A string that begins with a zero byte is returned
  // whole and emptied.
  ZK5_String cutToken(const ZK5_String& delimiter);
  // One walk for the whole program (module statics): restart on the first call for a string.
  // Returns the address after the delivered character, or null once the walk has passed the end
  // (the zero byte after the last character is delivered with the null answer). Never reads past
  // the terminating zero byte.
  const char* nextCharacter(uint16_t& width, ZK5_String& character, bool doubleByte, bool restart) const;

 private:
  struct Piece {
    const char* text;  // null: pad characters
    uint32_t count;
  };
  struct Adopt {};
  ZK5_String(char* buffer, uint16_t length, Adopt) noexcept : text_(buffer), length_(length) {}

  // A buffer of length + 1 bytes with its terminator set; null for length 0. Refuses more than
  // kMaxLength and a failed allocation through ZK5_outOfMemory.
  static char* newBuffer(uint32_t length);
  static ZK5_String build(Piece first, Piece second = {nullptr, 0}, Piece third = {nullptr, 0}, char pad = ' ');
  static void placePieces(char* out, Piece first, Piece second, Piece third, char pad);
  // This string takes the result's content: into the existing buffer when the length is kept.
  void adopt(ZK5_String&& result) noexcept;
  void assignCounted(const char* text, uint32_t length, char pad);
  ZK5_String& assignPieces(Piece first, Piece second, Piece third, char pad);
  ZK5_String& combine(const char* mask, uint32_t maskLength, char operation);
  bool aliases(const void* pointer) const noexcept;

  char* text_ = nullptr;
  uint16_t length_ = 0;
};

inline ZK5_String::Text::Text(const ZK5_String& string) noexcept
    : data(static_cast<const char*>(string)), length(string.length()) {}

// Comparison: a zero-terminated text takes part with its zero-terminated length.
inline bool operator==(const ZK5_String& a, const ZK5_String& b) { return a.compare(b) == 0; }
inline bool operator!=(const ZK5_String& a, const ZK5_String& b) { return a.compare(b) != 0; }
inline bool operator<(const ZK5_String& a, const ZK5_String& b) { return a.compare(b) < 0; }
inline bool operator>(const ZK5_String& a, const ZK5_String& b) { return a.compare(b) > 0; }
inline bool operator<=(const ZK5_String& a, const ZK5_String& b) { return !(a > b); }
inline bool operator>=(const ZK5_String& a, const ZK5_String& b) { return !(a < b); }
inline bool operator==(const ZK5_String& a, const char* b) { return a.compare(b) == 0; }
inline bool operator!=(const ZK5_String& a, const char* b) { return a.compare(b) != 0; }
inline bool operator<(const ZK5_String& a, const char* b) { return a.compare(b) < 0; }
inline bool operator>(const ZK5_String& a, const char* b) { return a.compare(b) > 0; }
inline bool operator<=(const ZK5_String& a, const char* b) { return !(a > b); }
inline bool operator>=(const ZK5_String& a, const char* b) { return !(a < b); }
inline bool operator==(const char* a, const ZK5_String& b) { return b.compare(a) == 0; }
inline bool operator!=(const char* a, const ZK5_String& b) { return b.compare(a) != 0; }
inline bool operator<(const char* a, const ZK5_String& b) { return b.compare(a) > 0; }
inline bool operator>(const char* a, const ZK5_String& b) { return b.compare(a) < 0; }
inline bool operator<=(const char* a, const ZK5_String& b) { return !(a > b); }
inline bool operator>=(const char* a, const ZK5_String& b) { return !(a < b); }
// The left operand of + is always a ZK5_String: this stops "text" + string from silently becoming
// pointer arithmetic through the conversions out.
ZK5_String operator+(const char* text, const ZK5_String& string) = delete;

// The word table of one string: entries numbered from 1; entry 0 and entries beyond the
// count are one static entry of start 0 and length 0.
class ZK5_WordTable {
 public:
  struct Entry {
    uint16_t start;
    uint16_t length;
  };
  explicit ZK5_WordTable(const ZK5_String& text);
  ~ZK5_WordTable();
  ZK5_WordTable(const ZK5_WordTable&) = delete;
  ZK5_WordTable& operator=(const ZK5_WordTable&) = delete;
  uint16_t count() const noexcept { return count_; }
  const Entry& entry(uint16_t number) const noexcept;

 private:
  uint16_t count_ = 0;
  Entry* entries_ = nullptr;
};

// Record text fields: exactly `width` bytes at the offset, then stripped in place of trailing
// blanks, TAB, LF, CR and zero bytes (strip option 1).
ZK5_String ZK5_readTextField(const void* block, std::size_t offset, uint16_t width);
// The text cut to `width` bytes or filled with the pad character up to it.
void ZK5_writeTextField(void* block, std::size_t offset, uint16_t width, const ZK5_String& text, char pad = ' ');
