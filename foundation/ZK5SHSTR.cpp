// String: building, assignment, concatenation, comparison, conversions, hexadecimal and
// bit forms, byte-wise logic, character classes; and the record text fields.
#include "ZK5SHSTR.hpp"

#include <locale.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>

#include "ZK5FAR.h"
#include "ZK5SHOBJ.hpp"

namespace {

// Implements a length-counted byte string that owns one heap buffer, plus reading and writing of
// fixed-width text in record blocks. An empty string has a null text_ and length 0; otherwise the
// buffer holds the bytes and a closing zero. New values are put together by build, which gets
// memory from newBuffer and fills it with placePieces; adopt or a swap then moves the result into
// an existing string. Several assignments reuse the buffer when the length stays the same, so a
// source lying inside that buffer needs care. Helpers ahead of the methods do the number reading,
// bit writing and character tests.
constexpr const char* kModule = "ZK5SHSTR";

// The two empty zero-terminated texts. The modifiable one is zeroed each time it is
// handed out, so a caller that wrote into it harms no later empty string.
constexpr char kConstantEmpty[1] = {0};
char modifiableEmpty[1] = {0};

inline bool isWhite(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }

// The C locale for the floating-point texts, made on first use: a terminal front-end that sets the
// process locale must not change how numbers read and print.
locale_t cLocale() {
  // A function-local static is initialised once, even with several threads. newlocale can fail and
  // give null, which CLocaleScope checks for.
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

// Switches the calling thread to the C locale for the lifetime of the object; uselocale leaves
// other threads and the process locale alone.
class CLocaleScope {
 public:
  // A null previous_ means that no switch took place, so the destructor has nothing to restore.
  CLocaleScope() : previous_(cLocale() != nullptr ? uselocale(cLocale()) : nullptr) {}
  ~CLocaleScope() {
    if (previous_ != nullptr) uselocale(previous_);
  }
  // A copy would restore the earlier locale a second time, possibly in the middle of another
  // scope.
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t previous_;
};

// The signed 32-bit decimal reading of the counted text, in unsigned arithmetic so overflow wraps.
uint32_t decimalValue(const char* text, uint16_t length) {
  // Reading ends at the first character that is not a digit, so "  -12x" gives 12 negated,
  // 4294967284, which is -12 once cast to int32_t. A null text is fine with length 0, because
  // every read is guarded by the length.
  uint16_t i = 0;
  while (i < length && isWhite(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < length && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  uint32_t value = 0;
  while (i < length && text[i] >= '0' && text[i] <= '9') {
    value = value * 10u + static_cast<uint32_t>(text[i] - '0');
    ++i;
  }
  return negative ? 0u - value : value;
}

// Returns -1 for anything else, the zero terminator included, which is what ends the digit loop in
// hexValue.
int hexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Hexadecimal reading of a zero-terminated text: white space, the signs that are allowed, an
// optional 0x, digits. `digits` tells whether any digit was read.
uint32_t hexValue(const char* text, bool allowMinus, bool& digits) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (isWhite(*p)) ++p;
  bool negative = false;
  if (*p == '+' || (allowMinus && *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  // The prefix is skipped only when a digit follows it. A bare "0x" therefore reads as the digit 0
  // and still counts as having digits.
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && hexDigit(p[2]) >= 0) p += 2;
  uint32_t value = 0;
  digits = false;
  for (int d; (d = hexDigit(*p)) >= 0; ++p) {
    // Each digit pushes the value up four bits, so beyond eight digits the leading ones drop out
    // and the last eight remain.
    value = (value << 4) | static_cast<uint32_t>(d);
    digits = true;
  }
  return negative ? 0u - value : value;
}

// Anything longer than kMaxLength is reported as kMaxLength + 1. newBuffer then refuses it,
// whereas a plain cast to 16 bits would silently shorten the text.
uint32_t zeroTerminatedLength(const char* text) {
  if (text == nullptr) return 0;
  const std::size_t length = std::strlen(text);
  return length > ZK5_String::kMaxLength ? ZK5_String::kMaxLength + 1u : static_cast<uint32_t>(length);
}

const char kHexDigits[] = "0123456789ABCDEF";

// Writes eight characters per byte, highest bit first, so 0x41 becomes 01000001. No terminator is
// added; newBuffer has already placed it.
void writeBits(char* out, const unsigned char* bytes, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    for (unsigned mask = 0x80; mask != 0; mask >>= 1) *out++ = (bytes[i] & mask) != 0 ? '1' : '0';
  }
}

// The character classes (ASCII only).
int classAlphabetic(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
int classDigit(int c) { return c >= '0' && c <= '9'; }
int classAlphanumeric(int c) { return classAlphabetic(c) || classDigit(c); }
int classAscii(int c) { return c >= 0 && c < 0x80; }
int classControl(int c) { return (c >= 0 && c < 32) || c == 127; }
int classHexDigit(int c) { return classDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
int classLower(int c) { return c >= 'a' && c <= 'z'; }
int classUpper(int c) { return c >= 'A' && c <= 'Z'; }
int classPrintable(int c) { return c >= 32 && c < 127; }
// Every printable character that is neither a letter, a digit nor a space.
int classPunctuation(int c) { return c > 32 && c < 127 && !classAlphanumeric(c); }
int classWhiteSpace(int c) { return c == ' ' || (c >= 9 && c <= 13); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Building

ZK5_String::Text::Text(const char* text) noexcept
    : data(text != nullptr ? text : kConstantEmpty), length(zeroTerminatedLength(text)) {}

// Gives a buffer for length bytes plus the terminator, or null for length 0, which keeps empty
// strings free of any allocation. The writes after the checks rely on ZK5_outOfMemory not
// returning.
char* ZK5_String::newBuffer(uint32_t length) {
  if (length == 0) return nullptr;
  // a result that the 16-bit length cannot hold is refused as exhausted memory.
  if (length > kMaxLength) ZK5_outOfMemory(kModule, __LINE__);
  auto* buffer = static_cast<char*>(ZK5_allocate(length + 1u));
  if (buffer == nullptr) ZK5_outOfMemory(kModule, __LINE__);
  buffer[length] = 0;
  return buffer;
}

// Places the pieces one after the other: a piece with a text copies its bytes, one without writes
// its count of pad characters.
void ZK5_String::placePieces(char* out, Piece first, Piece second, Piece third, char pad) {
  for (const Piece& piece : {first, second, third}) {
    // Skipping empty pieces also keeps a null out, as newBuffer gives for a total of 0, away from
    // memcpy and memset.
    if (piece.count == 0) continue;
    if (piece.text != nullptr) {
      // memcpy needs separate memory, so callers that fill an existing buffer must first rule out
      // pieces that lie inside it.
      std::memcpy(out, piece.text, piece.count);
    } else {
      std::memset(out, pad, piece.count);
    }
    out += piece.count;
  }
}

ZK5_String ZK5_String::build(Piece first, Piece second, Piece third, char pad) {
  // Added in 32 bits so that an oversized total reaches newBuffer as it is and is refused there;
  // only after that is the cast to uint16_t lossless.
  const uint32_t total = first.count + second.count + third.count;
  char* buffer = newBuffer(total);
  placePieces(buffer, first, second, third, pad);
  return ZK5_String(buffer, static_cast<uint16_t>(total), Adopt{});
}

void ZK5_String::adopt(ZK5_String&& result) noexcept {
  // With equal lengths the bytes are copied and the buffer stays at its address. Otherwise the
  // buffers are swapped, and the old one is released when the caller's temporary is destroyed.
  if (length_ != 0 && result.length_ == length_) {
    std::memcpy(text_, result.text_, length_);
    return;
  }
  std::swap(text_, result.text_);
  std::swap(length_, result.length_);
}

// Tells whether the pointer falls within this string's buffer, the terminator included. The
// addresses are compared as integers because ordering pointers into unrelated objects has no
// defined result.
bool ZK5_String::aliases(const void* pointer) const noexcept {
  if (text_ == nullptr || pointer == nullptr) return false;
  const auto address = reinterpret_cast<uintptr_t>(pointer);
  const auto begin = reinterpret_cast<uintptr_t>(text_);
  return address >= begin && address <= begin + length_;
}

// Counted assignment: `length` bytes of the text, or pad characters when the text is null.
void ZK5_String::assignCounted(const char* text, uint32_t length, char pad) {
  if (length_ != 0 && length == length_) {
    if (text != nullptr) {
      // The source may overlap the buffer being written, which memmove allows and memcpy does not.
      std::memmove(text_, text, length);
    } else {
      std::memset(text_, pad, length);
    }
    return;
  }
  // build copies the source before adopt gives up the old buffer, so the text may lie inside this
  // string. A length of 0 leaves the string empty.
  adopt(build({text, length}, {nullptr, 0}, {nullptr, 0}, pad));
}

// ---------------------------------------------------------------------------------------------
// Construction

ZK5_String::ZK5_String(const ZK5_String& other) {
  // Leaves the new string in its empty state without allocating.
  if (other.length_ == 0) return;
  text_ = newBuffer(other.length_);
  std::memcpy(text_, other.text_, other.length_);
  length_ = other.length_;
}

// A null text has length 0 and so gives an empty string.
ZK5_String::ZK5_String(const char* text) : ZK5_String(build({text, zeroTerminatedLength(text)})) {}

ZK5_String::ZK5_String(const unsigned char* text) : ZK5_String(reinterpret_cast<const char*>(text)) {}

// Here a length of 0 means an empty string, unlike in assign, where it asks for the
// zero-terminated length. A null text with length 5 gives five pad characters.
ZK5_String::ZK5_String(const char* text, uint16_t length, char pad)
    : ZK5_String(build({text, length}, {nullptr, 0}, {nullptr, 0}, pad)) {}

ZK5_String::ZK5_String(const char* text1, uint16_t length1, const char* text2, uint16_t length2, char pad)
    : ZK5_String(build({text1, length1}, {text2, length2}, {nullptr, 0}, pad)) {}

ZK5_String::ZK5_String(const char* text1, uint16_t length1, const char* text2, uint16_t length2,
                       const char* text3, uint16_t length3, char pad)
    : ZK5_String(build({text1, length1}, {text2, length2}, {text3, length3}, pad)) {}

// The count is fixed at 1, so a zero character gives a string of length 1 that holds a zero byte,
// not an empty string.
ZK5_String::ZK5_String(char character) : ZK5_String(build({&character, 1})) {}

ZK5_String::ZK5_String(int16_t value) : ZK5_String(static_cast<int32_t>(value)) {}

ZK5_String::ZK5_String(uint16_t value) : ZK5_String(static_cast<uint32_t>(value)) {}

ZK5_String::ZK5_String(int32_t value) {
  char text[16];
  const int n = std::snprintf(text, sizeof text, "%" PRId32, value);
  // snprintf returns a negative number on failure and the untruncated length otherwise; the clamp
  // keeps the count within what text really holds. The longest value, -2147483648, takes 11
  // characters.
  adopt(build({text, static_cast<uint32_t>(std::clamp(n, 0, static_cast<int>(sizeof text) - 1))}));
}

ZK5_String::ZK5_String(uint32_t value) {
  char text[16];
  const int n = std::snprintf(text, sizeof text, "%" PRIu32, value);
  adopt(build({text, static_cast<uint32_t>(std::clamp(n, 0, static_cast<int>(sizeof text) - 1))}));
}

ZK5_String::ZK5_String(double value) {
  // "%f" of the largest double has 317 characters; the buffer holds them and snprintf is bounded.
  char text[400];
  int n;
  {
    // Keeps the decimal separator a point whatever locale is active, so 1.5 gives "1.500000". The
    // inner block restores the locale before the string is built.
    CLocaleScope scope;
    n = std::snprintf(text, sizeof text, "%f", value);
  }
  adopt(build({text, static_cast<uint32_t>(std::clamp(n, 0, static_cast<int>(sizeof text) - 1))}));
}

ZK5_String::~ZK5_String() {
  if (text_ != nullptr) ZK5_release(text_);
}

// ---------------------------------------------------------------------------------------------
// Assignment and concatenation

ZK5_String& ZK5_String::operator=(const ZK5_String& other) {
  // Equal pointers also cover two empty strings, whose texts are both null.
  if (this == &other || text_ == other.text_) return *this;
  if (length_ != 0 && length_ == other.length_) {
    std::memcpy(text_, other.text_, length_ + 1u);
    return *this;
  }
  // The copy is complete before this string changes; the swap then hands the old buffer to copy,
  // whose destructor releases it.
  ZK5_String copy(other);
  std::swap(text_, copy.text_);
  std::swap(length_, copy.length_);
  return *this;
}

ZK5_String& ZK5_String::operator=(ZK5_String&& other) noexcept {
  if (this == &other || text_ == other.text_) return *this;
  // In this branch the bytes are copied and other keeps its content. Callers must not count on a
  // moved-from string being empty; that holds only when the buffer is taken over below.
  if (length_ != 0 && length_ == other.length_) {
    std::memcpy(text_, other.text_, length_ + 1u);
    return *this;
  }
  char* old = text_;
  text_ = other.text_;
  length_ = other.length_;
  other.text_ = nullptr;
  other.length_ = 0;
  if (old != nullptr) ZK5_release(old);
  return *this;
}

ZK5_String& ZK5_String::operator=(const char* text) {
  assignCounted(text, zeroTerminatedLength(text), ' ');
  return *this;
}

ZK5_String& ZK5_String::assign(const char* text, uint16_t length, char pad) {
  // Length 0 asks for the zero-terminated length. A null text with a nonzero length fills the
  // string with pad.
  assignCounted(text, length == 0 ? zeroTerminatedLength(text) : length, pad);
  return *this;
}

ZK5_String& ZK5_String::assign(const char* text1, uint16_t length1, const char* text2, uint16_t length2,
                               char pad) {
  // Only the last piece's length 0 means its zero-terminated length.
  return assignPieces({text1, length1}, {text2, length2 != 0 ? length2 : zeroTerminatedLength(text2)},
                      {nullptr, 0}, pad);
}

ZK5_String& ZK5_String::assign(const char* text1, uint16_t length1, const char* text2, uint16_t length2,
                               const char* text3, uint16_t length3, char pad) {
  // Only length3 is measured when it is 0. With lengths 2, 0 and 0, the texts "ab", "cd" and "ef"
  // give "abef", since the second piece adds nothing.
  return assignPieces({text1, length1}, {text2, length2},
                      {text3, length3 != 0 ? length3 : zeroTerminatedLength(text3)}, pad);
}

ZK5_String& ZK5_String::assignPieces(Piece first, Piece second, Piece third, char pad) {
  const uint32_t total = first.count + second.count + third.count;
  // Writing in place would destroy bytes that a later piece still has to read. With "ABCD" and the
  // pieces "CD" and "AB" taken from its own buffer, the first copy would overwrite "AB" before the
  // second one reads it.
  const bool inside = aliases(first.text) || aliases(second.text) || aliases(third.text);
  if (length_ != 0 && total == length_ && !inside) {
    placePieces(text_, first, second, third, pad);
    return *this;
  }
  // Pieces inside this string's own buffer are read into the new buffer before the old one goes.
  ZK5_String result = build(first, second, third, pad);
  std::swap(text_, result.text_);
  std::swap(length_, result.length_);
  return *this;
}

ZK5_String ZK5_String::operator+(const ZK5_String& other) const {
  return build({text_, length_}, {other.text_, other.length_});
}

ZK5_String ZK5_String::operator+(const char* text) const {
  return build({text_, length_}, {text, zeroTerminatedLength(text)});
}

ZK5_String& ZK5_String::operator+=(const ZK5_String& other) {
  // The sum is a separate string before adopt touches this one, so appending a string to itself
  // works.
  if (other.length_ != 0) adopt(*this + other);
  return *this;
}

ZK5_String& ZK5_String::operator+=(const char* text) {
  // The text may point into this string, because the sum is finished before the old buffer goes.
  if (text != nullptr && *text != 0) adopt(*this + text);
  return *this;
}

// ---------------------------------------------------------------------------------------------
// Comparison

int ZK5_String::compare(Text other) const noexcept {
  const uint32_t a = length_;
  const uint32_t b = other.length;
  // Settles the empty cases first, so memcmp never gets the null text_ of an empty string; an
  // empty string sorts before any other.
  if (a == 0 || b == 0) return a == b ? 0 : (a == 0 ? -1 : 1);
  const int bytes = std::memcmp(text_, other.data, std::min(a, b));
  if (bytes != 0) return bytes < 0 ? -1 : 1;
  // The common part is equal, so the shorter one comes first: "AB" against "ABC" compares two
  // bytes and then gives -1.
  return a < b ? -1 : (a > b ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------
// Conversions out

ZK5_String::operator const char*() const noexcept { return text_ != nullptr ? text_ : kConstantEmpty; }

// All empty strings share this one fallback byte, so a write through the pointer does not change
// the string itself.
ZK5_String::operator char*() noexcept {
  if (text_ != nullptr) return text_;
  modifiableEmpty[0] = 0;
  return modifiableEmpty;
}

ZK5_String::operator int16_t() const noexcept {
  // Keeps the low 16 bits of the 32-bit reading: "70000" gives 70000 - 65536 = 4464.
  return static_cast<int16_t>(static_cast<uint16_t>(decimalValue(text_, length_)));
}

ZK5_String::operator uint16_t() const noexcept { return static_cast<uint16_t>(decimalValue(text_, length_)); }

ZK5_String::operator int32_t() const noexcept { return static_cast<int32_t>(decimalValue(text_, length_)); }

// Overflow wraps at 32 bits, so "4294967297" reads as 1, and "-1" reads as 4294967295.
ZK5_String::operator uint32_t() const noexcept { return decimalValue(text_, length_); }

ZK5_String::operator double() const {
  // An empty string has a null text_, which strtod must not be given.
  if (length_ == 0) return 0.0;
  CLocaleScope scope;
  return std::strtod(text_, nullptr);
}

char ZK5_String::hexToChar() const {
  bool digits = false;
  // No minus sign is accepted here, so "-1" has no digits and gives 0. Of a longer value only the
  // lowest byte counts: "1FF" gives 0xFF.
  const uint32_t value = length_ == 0 ? 0 : hexValue(text_, false, digits);
  const char result = static_cast<char>(static_cast<unsigned char>(value & 0xFFu));
  std::fputs("before return (char)result = ", stdout);
  std::fputc(static_cast<unsigned char>(result), stdout);
  std::fputc('\n', stdout);
  return result;
}

// Positions count from 1, and 0 is taken as 1. A position past the end lengthens the string: with
// length 3 and position 5, two pad characters are added and the pointer is to text_ + 4. The
// pointer holds only until the buffer is replaced.
char* ZK5_String::charAt(uint16_t position) {
  if (position == 0) position = 1;
  if (position > length_) adopt(build({text_, length_}, {nullptr, static_cast<uint32_t>(position - length_)}));
  return text_ + (position - 1);
}

std::ostream& operator<<(std::ostream& stream, const ZK5_String& string) {
  if (string.length_ == 0) return stream << "NullString";
  // Output ends at the first zero byte, even when the counted length goes on beyond it.
  return stream << string.text_;
}

// ---------------------------------------------------------------------------------------------
// Hexadecimal and bit forms

ZK5_String ZK5_String::toHex() const {
  // Each byte becomes two upper-case digits, high half first: "AZ" gives "415A". For an empty
  // string the buffer is null and the loop does not run.
  char* buffer = newBuffer(2u * length_);
  for (uint32_t i = 0; i < length_; ++i) {
    const auto byte = static_cast<unsigned char>(text_[i]);
    buffer[2 * i] = kHexDigits[byte >> 4];
    buffer[2 * i + 1] = kHexDigits[byte & 0x0F];
  }
  return ZK5_String(buffer, static_cast<uint16_t>(2u * length_), Adopt{});
}

ZK5_String ZK5_String::toCEscape() const {
  const ZK5_String hex = toHex();
  // The prefix stands once before all the digits, not before each byte. An empty string gives the
  // prefix alone.
  return build({"\\x", 2}, {hex.text_, hex.length_});
}

ZK5_String ZK5_String::toBits() const {
  char* buffer = newBuffer(8u * length_);
  if (buffer != nullptr) writeBits(buffer, reinterpret_cast<const unsigned char*>(text_), length_);
  return ZK5_String(buffer, static_cast<uint16_t>(8u * length_), Adopt{});
}

ZK5_String& ZK5_String::assignBits(const void* buffer, uint16_t count) {
  // A count of 0 leaves the current text as it is instead of emptying it.
  if (count == 0) return *this;
  char* bits = newBuffer(8u * count);
  // The bits go into a new buffer, so the source may be this string's own text.
  writeBits(bits, static_cast<const unsigned char*>(buffer), count);
  adopt(ZK5_String(bits, static_cast<uint16_t>(8u * count), Adopt{}));
  return *this;
}

ZK5_String& ZK5_String::formatHexWord(uint16_t value) {
  char text[8];
  // Always four digits, with leading zeros: 10 gives "000A".
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
  assignCounted(text, 4, ' ');
  return *this;
}

ZK5_String& ZK5_String::formatPointer(const void* pointer) {
  char text[10];
  ZK5_formatFar(ZK5_farFromPointer(pointer), text);
  // Guarantees a terminator within the array before the text is measured.
  text[9] = 0;
  assignCounted(text, zeroTerminatedLength(text), ' ');
  return *this;
}

void ZK5_String::parseHexWord(uint16_t& result) const {
  result = 0;
  // The limit counts every character, sign and prefix included: "0x1F" gives 31, but "0x1FF" has
  // five characters and leaves 0. A result of 0 therefore does not tell a refused text from a real
  // zero.
  if (length_ == 0 || length_ > 4) return;
  bool digits = false;
  // A minus sign is accepted and wraps: "-1" gives 0xFFFF.
  const uint32_t value = hexValue(text_, true, digits);
  if (digits) result = static_cast<uint16_t>(value);
}

// ---------------------------------------------------------------------------------------------
// Byte-wise logic

ZK5_String& ZK5_String::combine(const char* mask, uint32_t maskLength, char operation) {
  // An empty or null mask changes nothing, even for '&'.
  if (maskLength == 0 || length_ == 0) return *this;
  // Writing the text would alter mask bytes that are still to be used, so such a mask is copied
  // first. The copy has its own buffer, so the call repeats only once.
  if (aliases(mask)) {
    const ZK5_String copy(mask, static_cast<uint16_t>(maskLength));
    return combine(copy.text_, copy.length_, operation);
  }
  // A shorter mask starts again at its end: five bytes with a mask of two use mask bytes 0, 1, 0,
  // 1, 0. Mask bytes beyond the text's length are not used.
  for (uint32_t i = 0, m = 0; i < length_; ++i, m = m + 1 == maskLength ? 0 : m + 1) {
    switch (operation) {
      case '&': text_[i] = static_cast<char>(text_[i] & mask[m]); break;
      case '|': text_[i] = static_cast<char>(text_[i] | mask[m]); break;
      default: text_[i] = static_cast<char>(text_[i] ^ mask[m]); break;
    }
  }
  return *this;
}

ZK5_String& ZK5_String::operator&=(const ZK5_String& mask) { return combine(mask.text_, mask.length_, '&'); }
// A mask given as a pointer ends at its first zero byte; a mask that contains zero bytes has to
// come as a ZK5_String.
ZK5_String& ZK5_String::operator&=(const char* mask) { return combine(mask, zeroTerminatedLength(mask), '&'); }
ZK5_String& ZK5_String::operator|=(const ZK5_String& mask) { return combine(mask.text_, mask.length_, '|'); }
ZK5_String& ZK5_String::operator|=(const char* mask) { return combine(mask, zeroTerminatedLength(mask), '|'); }
ZK5_String& ZK5_String::operator^=(const ZK5_String& mask) { return combine(mask.text_, mask.length_, '^'); }
ZK5_String& ZK5_String::operator^=(const char* mask) { return combine(mask, zeroTerminatedLength(mask), '^'); }

// The change is made on a temporary copy, so neither operand is altered. Since &= returns a
// reference to that temporary, the result must be returned by value.
ZK5_String ZK5_String::operator&(const ZK5_String& mask) const { return ZK5_String(*this) &= mask; }
ZK5_String ZK5_String::operator&(const char* mask) const { return ZK5_String(*this) &= mask; }
ZK5_String ZK5_String::operator|(const ZK5_String& mask) const { return ZK5_String(*this) |= mask; }
ZK5_String ZK5_String::operator|(const char* mask) const { return ZK5_String(*this) |= mask; }
ZK5_String ZK5_String::operator^(const ZK5_String& mask) const { return ZK5_String(*this) ^= mask; }
ZK5_String ZK5_String::operator^(const char* mask) const { return ZK5_String(*this) ^= mask; }

// ---------------------------------------------------------------------------------------------
// Character classes

bool ZK5_String::allCharacters(int (*test)(int)) const {
  // An empty string belongs to no class, so each of the tests below answers false for it.
  if (length_ == 0) return false;
  for (uint32_t i = 0; i < length_; ++i) {
    // The cast passes bytes from 0x80 up as 128 to 255 and not as negative numbers.
    if (test(static_cast<unsigned char>(text_[i])) == 0) return false;
  }
  return true;
}

bool ZK5_String::isAlphanumeric() const { return allCharacters(classAlphanumeric); }
bool ZK5_String::isAlphabetic() const { return allCharacters(classAlphabetic); }
bool ZK5_String::isAscii() const { return allCharacters(classAscii); }
bool ZK5_String::isControl() const { return allCharacters(classControl); }
// Signs and blanks are not digits, so "-12" fails here although decimalValue can read it.
bool ZK5_String::isDigits() const { return allCharacters(classDigit); }
// The prefix is not allowed for: "0x1F" fails because of the x.
bool ZK5_String::isHexDigits() const { return allCharacters(classHexDigit); }
bool ZK5_String::isLowerCase() const { return allCharacters(classLower); }
bool ZK5_String::isPrintable() const { return allCharacters(classPrintable); }
bool ZK5_String::isPunctuation() const { return allCharacters(classPunctuation); }
bool ZK5_String::isUpperCase() const { return allCharacters(classUpper); }
bool ZK5_String::isWhiteSpace() const { return allCharacters(classWhiteSpace); }

// ---------------------------------------------------------------------------------------------
// Record text fields

ZK5_String ZK5_readTextField(const void* block, std::size_t offset, uint16_t width) {
  // The field is taken by its width and needs no terminator; the block must hold at least offset +
  // width bytes.
  ZK5_String field(static_cast<const char*>(block) + offset, width);
  field.strip(1);
  return field;
}

void ZK5_writeTextField(void* block, std::size_t offset, uint16_t width, const ZK5_String& text, char pad) {
  char* field = static_cast<char*>(block) + offset;
  // Exactly width bytes are written and no terminator. With width 8, "ABC" is copied as 3 bytes
  // and followed by 5 pad characters; with width 2 only "AB" is kept.
  const uint16_t copied = std::min(width, text.length());
  if (copied != 0) std::memcpy(field, static_cast<const char*>(text), copied);
  if (width > copied) std::memset(field + copied, pad, width - copied);
}
