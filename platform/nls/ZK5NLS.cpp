/*
 * Checks, measures, widens and compares texts byte by byte or unit by unit, and fills a country
 * block with the date order and the separators. The block is a copy of a served one if there is
 * one; otherwise the locale's date and time formats are split into pieces, reduced to a field
 * order and one separator byte, and stored at fixed offsets. The pointer to the served block is
 * the only state kept between calls, so it must be set before the call that is to use it.
 */
#include "ZK5NLS.h"

#include <langinfo.h>
#include <locale.h>

#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// The text a service looks at: -1 up to the zero byte, other negative lengths nothing.
std::string_view checkedText(const char* text, int16_t length) {
  if (text == nullptr) return {};
  if (length == -1) return std::string_view(text);
  if (length < 0) return {};
  return std::string_view(text, static_cast<size_t>(length));
}

// A zero byte counts as blank, so a field padded with zeros up to an explicit length still passes
// as blank.
bool isBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0; }
bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }
bool isNameCharacter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '@' || c == '#' || c == '$';
}

// ---- Country block ----------------------------------------------------------------------------

constexpr size_t kDateOrderOffset = ZK5_COUNTRY_DATE_ORDER;
constexpr size_t kDateSeparatorOffset = ZK5_COUNTRY_DATE_SEPARATOR;
constexpr size_t kTimeSeparatorOffset = ZK5_COUNTRY_TIME_SEPARATOR;
constexpr size_t kDoubleByteFlagOffset = ZK5_COUNTRY_DOUBLE_BYTE;
constexpr size_t kCountryBlockSize = ZK5_COUNTRY_SIZE;

constexpr uint16_t kMonthDayYear = 0;
constexpr uint16_t kDayMonthYear = 1;
constexpr uint16_t kYearMonthDay = 2;

enum class Field { none, day, month, year, hour, minute, second };

// One piece of a date or time format: a field, a literal byte, or another conversion (weekday,
// am/pm ...) that is neither.
struct Piece {
  Field field = Field::none;
  bool literal = false;
  char byte = 0;
};

// Case matters: 'm' is the month but 'M' the minute. Month names count as months; weekday and
// am/pm conversions give none.
Field fieldOf(char conversion) {
  switch (conversion) {
    case 'd': case 'e': return Field::day;
    case 'm': case 'b': case 'B': case 'h': return Field::month;
    case 'y': case 'Y': case 'C': case 'g': case 'G': return Field::year;
    case 'H': case 'I': case 'k': case 'l': return Field::hour;
    case 'M': return Field::minute;
    case 'S': return Field::second;
    default: return Field::none;
  }
}

// The composite conversions, written out (none of them holds another).
std::string_view expansionOf(char conversion) {
  switch (conversion) {
    case 'F': return "%Y-%m-%d";
    case 'D': return "%m/%d/%y";
    case 'T': return "%H:%M:%S";
    case 'R': return "%H:%M";
    case 'r': return "%I:%M:%S %p";
    default: return {};
  }
}

// Appends to the caller's list, so the recursive call for a composite continues in place: "%D"
// adds month, '/', day, '/', year.
void splitFormat(std::string_view format, std::vector<Piece>& pieces) {
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      pieces.push_back({Field::none, true, format[i]});
      continue;
    }
    // %[flags][width][E|O]conversion
    ++i;
    while (i < format.size() && std::string_view("-_0^#").find(format[i]) != std::string_view::npos) ++i;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
    if (i < format.size() && (format[i] == 'E' || format[i] == 'O')) ++i;
    // A format that ends inside a conversion loses only that unfinished piece.
    if (i >= format.size()) break;
    const char conversion = format[i];
    if (conversion == '%') {
      pieces.push_back({Field::none, true, '%'});
    } else if (std::string_view expansion = expansionOf(conversion); !expansion.empty()) {
      splitFormat(expansion, pieces);
    } else {
      // A conversion without a field still needs its piece: it shows readFormat that the gap
      // between two fields is not purely literal.
      pieces.push_back({fieldOf(conversion), false, 0});
    }
  }
}

struct FormatFields {
  std::vector<Field> order;  // each field once, in the order of its first appearance
  char separator = 0;        // what stands before the second field; 0 when unusable
};

// A separator is usable when it is one printable ASCII byte that is neither a letter nor a digit.
bool usableSeparator(unsigned char c) {
  const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  return c >= 0x20 && c <= 0x7E && !alnum && c != '%';
}

// In "%m/%d/%Y" the month is piece 0 and the day piece 2, so piece 1 gives the separator '/'. An
// empty format gives no fields and separator 0, which makes ZK5_CTRY use its fallbacks.
FormatFields readFormat(std::string_view format) {
  std::vector<Piece> pieces;
  splitFormat(format, pieces);
  FormatFields result;
  size_t lastField = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Field field = pieces[i].field;
    if (field == Field::none) continue;
    bool seen = false;
    for (Field f : result.order) seen = seen || f == field;
    if (!seen) {
      result.order.push_back(field);
      // The separator is the literal text between the second field and the field before it.
      if (result.order.size() == 2 && i > lastField + 1) {
        bool literal = true;
        // The whole gap must be literal, but only its first byte is kept: "%d. %m. %Y" gives '.'.
        // A gap that starts with a non-ASCII byte gives no separator.
        for (size_t j = lastField + 1; j < i; ++j) literal = literal && pieces[j].literal;
        const auto first = static_cast<unsigned char>(pieces[lastField + 1].byte);
        if (literal && usableSeparator(first)) result.separator = static_cast<char>(first);
      }
    }
    // Moves on for repeated fields too, so the gap is measured from the nearest field before the
    // second one.
    lastField = i;
  }
  return result;
}

// Only day, month and year count, and all three must be present. Year, month, day gives 2; an
// order without its own value, such as year, day, month, falls back to 0.
uint16_t dateOrderOf(const std::vector<Field>& order) {
  std::vector<Field> date;
  for (Field f : order)
    if (f == Field::day || f == Field::month || f == Field::year) date.push_back(f);
  if (date.size() != 3) return kMonthDayYear;
  if (date[0] == Field::day && date[1] == Field::month) return kDayMonthYear;
  if (date[0] == Field::year && date[1] == Field::month) return kYearMonthDay;
  return kMonthDayYear;
}

// The locale of the environment's time conventions, built without touching the process locale.
class EnvironmentTimeLocale {
 public:
  // The empty name selects the locale from the environment variables. On failure newlocale returns
  // a zero handle, which the destructor and item() check for.
  EnvironmentTimeLocale() : locale_(newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0))) {}
  ~EnvironmentTimeLocale() {
    if (locale_ != static_cast<locale_t>(0)) freelocale(locale_);
  }
  // A copy would free the same locale handle a second time.
  EnvironmentTimeLocale(const EnvironmentTimeLocale&) = delete;
  EnvironmentTimeLocale& operator=(const EnvironmentTimeLocale&) = delete;

  // The view points into the locale's own data, so it must not outlive this object.
  std::string_view item(nl_item which) const {
    if (locale_ == static_cast<locale_t>(0)) return {};
    const char* text = nl_langinfo_l(which, locale_);
    return text == nullptr ? std::string_view() : std::string_view(text);
  }

 private:
  locale_t locale_;
};

}  // namespace

// Function 2 returns 2 when the text is all blank, and function 4 returns 1 when it holds a
// control character. Null or empty text therefore gives 2 and 0 respectively.
int16_t ZK5_CHECK_STRING(uint16_t function, const char* text, int16_t length) {
  const std::string_view t = checkedText(text, length);
  switch (function) {
    case 2:
      for (char c : t)
        if (!isBlank(static_cast<unsigned char>(c))) return 0;
      return 2;
    case 4:
      for (char c : t)
        if (isControl(static_cast<unsigned char>(c))) return 1;
      return 0;
    default:
      return 0;
  }
}

// Returns 0 for a valid name and 1 otherwise. Trailing blanks are padding: "ABC  " passes, while
// "A B", "abc" and an all-blank field fail.
int16_t ZK5_VAMS(const char* text, uint16_t length) {
  if (text == nullptr) return 1;
  std::string_view t(text, length);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  if (t.empty()) return 1;
  for (char c : t)
    if (!isNameCharacter(static_cast<unsigned char>(c))) return 1;
  return 0;
}

int16_t ZK5_WHAT(const char* text, uint16_t offset, uint16_t length) { return 0; }

int16_t ZK5_GETDBCS_CODEPOINT(ZK5_WCHAR* star, ZK5_WCHAR* question) { return 0; }

int16_t ZK5_MBCNUM(const char* text, int16_t maximum) {
  if (text == nullptr || maximum <= 0) return 0;
  // The search stops after maximum bytes, so the text needs no zero within that range.
  const void* zero = std::memchr(text, 0, static_cast<size_t>(maximum));
  return zero == nullptr ? maximum : static_cast<int16_t>(static_cast<const char*>(zero) - text);
}

// Each byte becomes one wide unit. The result leaves out the zero: "AB" with count 5 writes three
// units and returns 2. With count 2 it also returns 2 but writes no zero, so the caller must allow
// for that.
int16_t ZK5_MBSTOWC(ZK5_WCHAR* wide, const char* text, int16_t count) {
  if (wide == nullptr || text == nullptr || count <= 0) return 0;
  int16_t converted = 0;
  while (converted < count) {
    // Unsigned, so that bytes from 0x80 up widen to 0x80 to 0xFF without sign extension.
    const auto byte = static_cast<unsigned char>(text[converted]);
    wide[converted] = byte;
    if (byte == 0) break;
    ++converted;
  }
  return converted;
}

ZK5_WCHAR* ZK5_WCSCHR(ZK5_WCHAR* wide, ZK5_WCHAR codePoint) {
  if (wide == nullptr) return nullptr;
  for (ZK5_WCHAR* w = wide;; ++w) {
    // Tested before the end check, so a search for 0 finds the terminator. The text must have one,
    // since nothing else bounds the loop.
    if (*w == codePoint) return w;
    if (*w == 0) return nullptr;
  }
}

int16_t ZK5_WCSNCMP(const ZK5_WCHAR* first, const ZK5_WCHAR* second, int16_t count) {
  if (count <= 0) return 0;
  // A null text sorts before any other, and two nulls are equal.
  if (first == nullptr || second == nullptr) return first == second ? 0 : (first == nullptr ? -1 : 1);
  for (int16_t i = 0; i < count; ++i) {
    if (first[i] != second[i]) return first[i] < second[i] ? -1 : 1;
    // Both texts end here; units behind the zero must not affect the result.
    if (first[i] == 0) return 0;
  }
  return 0;
}

int16_t ZK5_NCMP(const char* first, int16_t word1, const char* second, int16_t word2, uint16_t length,
                 int16_t flag) {
  if (length == 0) return 0;
  if (first == nullptr || second == nullptr) return first == second ? 0 : (first == nullptr ? -1 : 1);
  // Unlike ZK5_WCSNCMP, a zero does not end the comparison, so both buffers must hold length
  // bytes.
  const int result = std::memcmp(first, second, length);  // memcmp compares unsigned bytes
  return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

namespace {
const void* servedCountryBlock = nullptr;
}  // namespace

// Keeps the pointer, not a copy: the block must stay readable for kCountryBlockSize bytes while it
// is served. Null switches back to the locale.
void ZK5_nlsServeCountryBlock(const void* block46) { servedCountryBlock = block46; }

int16_t ZK5_CTRY(void* block46) {
  if (block46 == nullptr) return 0;
  auto* block = static_cast<unsigned char*>(block46);
  if (servedCountryBlock != nullptr) {
    std::memcpy(block, servedCountryBlock, kCountryBlockSize);
    return 0;
  }
  // Fields not set below stay zero.
  std::memset(block, 0, kCountryBlockSize);

  // Field by field: what the locale gives when usable, else the fallback.
  const EnvironmentTimeLocale locale;
  const FormatFields date = readFormat(locale.item(D_FMT));
  const FormatFields time = readFormat(locale.item(T_FMT));
  const uint16_t dateOrder = dateOrderOf(date.order);
  const char dateSeparator = date.separator != 0 ? date.separator : '/';
  const char timeSeparator = time.separator != 0 ? time.separator : ':';

  // Low byte first: day, month, year is stored as 1, 0.
  block[kDateOrderOffset] = static_cast<unsigned char>(dateOrder & 0xFF);
  block[kDateOrderOffset + 1] = static_cast<unsigned char>(dateOrder >> 8);
  block[kDateSeparatorOffset] = static_cast<unsigned char>(dateSeparator);
  block[kTimeSeparatorOffset] = static_cast<unsigned char>(timeSeparator);
  block[kDoubleByteFlagOffset] = 0;
  return 0;
}
