/*
 * Checks the character services on single-byte text and the country block that is filled from the
 * locale. Most tests walk a table of cases and place each text in a heap block of exact size, so
 * that reading too far is noticed. The country tests set locale variables for a scope, let the
 * service fill a block and compare the fields taken from it. Those variables belong to the whole
 * process, so these tests must not run at the same time in several threads.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <locale.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../zk5_test_locale.hpp"
#include "ZK5NLS.h"


extern char** environ;

namespace {

// A text in a heap block of exactly its bytes (plus the zero byte only when asked), so that the
// sanitizer catches a service that reads past the length it was given.
class ExactText {
 public:
  ExactText(std::string_view bytes, bool zeroTerminated)
      : size_(bytes.size() + (zeroTerminated ? 1 : 0)), data_(new char[size_ == 0 ? 1 : size_]) {
    std::memcpy(data_.get(), bytes.data(), bytes.size());
    if (zeroTerminated) data_[bytes.size()] = '\0';
  }
  const char* get() const { return data_.get(); }

 private:
  // Must stay declared before `data_`: members are initialised in order of declaration, and the
  // allocation uses the size.
  size_t size_;
  std::unique_ptr<char[]> data_;
};

// Function 2 asks whether a text is blank and function 4 whether it holds control characters. The
// same zero bytes count as blank for the first and as control characters for the second.
TEST(NlsCheckString, BlankAndControlCharacterChecks) {
  struct Case {
    uint16_t function;
    std::string_view text;
    int16_t length;  // -1: zero-terminated
    bool expectRejected;  // function 2: answer 2 (blank); function 4: non-zero
  };
  const Case cases[] = {
      {2, "", -1, true},
      {2, " \t\r\n  ", -1, true},
      {2, " a ", -1, false},
      {2, "\xA0", -1, false},              // a no-break space is a character, not a blank
      {2, "  X", 2, true},                 // only the first two bytes count
      {2, "XY", 0, true},
      {2, std::string_view("  \0\0", 4), 4, true},  // zero-filled tail of a field
      {4, "C:\\DATA\\FILE.DEF", -1, false},
      {4, "PAYROLL          ", -1, false},
      {4, "/home/op/zk5 node.db", -1, false},
      {4, "M\xDCLLER \xC9T\xC9", -1, false},   // ISO 8859-1 letters pass
      {4, "", -1, false},
      {4, "A\tB", -1, true},
      {4, "AB\n", -1, true},
      {4, "A\x1B[0m", -1, true},
      {4, "DEL\x7F", -1, true},
      {4, "ABC\x01", 3, false},            // the control character lies beyond the length
      {4, std::string_view("AB\0C", 4), 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "function " << c.function << " text \"" << c.text
                                      << "\" length " << c.length);
    // Only a length of -1 gets a zero byte. With a given length the block ends at the text, so a
    // search for the end would run out of it.
    const ExactText text(c.text, c.length == -1);
    const int16_t answer = ZK5_CHECK_STRING(c.function, text.get(), c.length);
    // Function 2 has one exact answer for a blank text; for function 4 only zero or non-zero
    // matters.
    if (c.function == 2)
      EXPECT_EQ(answer, c.expectRejected ? 2 : 0);
    else
      EXPECT_EQ(answer != 0, c.expectRejected);
  }
}

// The texts would be rejected by functions 4 and 2, so an answer of 0 shows that other function
// numbers check nothing.
TEST(NlsCheckString, OtherFunctionsAndBadLengthsAnswerZero) {
  EXPECT_EQ(ZK5_CHECK_STRING(3, "\x01", -1), 0);
  EXPECT_EQ(ZK5_CHECK_STRING(0, "", -1), 0);
  // A negative length other than -1 looks at nothing: an empty text, blank and free of controls.
  EXPECT_EQ(ZK5_CHECK_STRING(2, "X", -2), 2);
  EXPECT_EQ(ZK5_CHECK_STRING(4, "\x01", -5), 0);
}

TEST(NlsVams, ResourceNames) {
  struct Case {
    std::string_view text;
    uint16_t length;
    bool accepted;
  };
  // Accepted are capital letters, digits and the characters @, # and $, with blanks only at the
  // end. A name of blanks alone is refused, as nothing is left once the padding is gone.
  const Case cases[] = {
      {"PAYROLL", 7, true},
      {"P@Y#9$", 6, true},
      {"0123", 4, true},
      {"PAYROLL   ", 10, true},    // trailing blanks are padding
      {"PAYROLLx", 7, true},       // the byte beyond the length is not looked at
      {"", 0, false},
      {"    ", 4, false},
      {"payroll", 7, false},
      {" PAYROLL", 8, false},
      {"PAY ROLL", 8, false},
      {"PAY.ROLL", 8, false},
      {"PAY_ROLL", 8, false},
      {"PAYR\xD6LL", 7, false},
      {std::string_view("PAY\0", 4), 4, false},
      {"PAYROLL\t", 8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "\"" << c.text << "\" length " << c.length);
    // The text is cut to the length first: "PAYROLLx" with 7 becomes a block of seven bytes, and a
    // look at the eighth leaves the block.
    const ExactText text(c.text.substr(0, c.length), false);
    EXPECT_EQ(ZK5_VAMS(text.get(), c.length) == 0, c.accepted);
  }
}

TEST(NlsSingleByte, EveryCharacterIsSingleByteAndThereAreNoDoubleByteWildcards) {
  // Bytes from 0x80 on can be lead bytes in double-byte code pages. Here they must be classed like
  // the letter A, each with a width of 1.
  const char text[] = "A\x81\xE9\xFF";
  for (uint16_t offset = 0; offset < 4; ++offset) {
    EXPECT_EQ(ZK5_WHAT(text, offset, 4), 0);
    EXPECT_EQ(ZK5_whatWidth(ZK5_WHAT(text, offset, 4)), 1);
  }
  // Two different marks show that an answer of 0 leaves both output variables as they were.
  ZK5_WCHAR star = 0x1234;
  ZK5_WCHAR question = 0x5678;
  EXPECT_EQ(ZK5_GETDBCS_CODEPOINT(&star, &question), 0);
  EXPECT_EQ(star, 0x1234);
  EXPECT_EQ(question, 0x5678);
}

TEST(NlsWide, CharacterCount) {
  EXPECT_EQ(ZK5_MBCNUM("ABC", 256), 3);
  EXPECT_EQ(ZK5_MBCNUM("", 256), 0);
  EXPECT_EQ(ZK5_MBCNUM("ABC", 0), 0);
  // Longer than the maximum on purpose: 300 characters are counted as 256.
  const std::string longText(300, 'X');
  EXPECT_EQ(ZK5_MBCNUM(longText.c_str(), 256), 256);
  // A text without a zero byte within the maximum: nothing past the maximum is read.
  const ExactText unterminated("ABCDE", false);
  EXPECT_EQ(ZK5_MBCNUM(unterminated.get(), 5), 5);
}

// The terminating zero is stored only when the count has room for it. "AB" with 5 converts two
// characters, stores a zero as the third and leaves the last two alone; "ABC" with 2 stores two
// characters and no zero.
TEST(NlsWide, ConversionStoresNoMoreThanTheCount) {
  // No single byte converts to this value, as the highest gives 0xFF, so a place that still holds
  // it was not written.
  constexpr ZK5_WCHAR kUntouched = 0xFFFF;
  struct Case {
    std::string_view text;  // zero-terminated
    int16_t count;
    int16_t converted;
    std::vector<ZK5_WCHAR> wide;  // the first five wide characters afterwards
  };
  const Case cases[] = {
      {"A\xE9Z", 3, 3, {0x41, 0xE9, 0x5A, kUntouched, kUntouched}},
      {"ABC", 2, 2, {0x41, 0x42, kUntouched, kUntouched, kUntouched}},
      {"AB", 5, 2, {0x41, 0x42, 0, kUntouched, kUntouched}},
      {"\xFF", 1, 1, {0xFF, kUntouched, kUntouched, kUntouched, kUntouched}},
      {"ABC", 0, 0, {kUntouched, kUntouched, kUntouched, kUntouched, kUntouched}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "\"" << c.text << "\" count " << c.count);
    std::array<ZK5_WCHAR, 5> wide;
    wide.fill(kUntouched);
    const ExactText text(c.text, true);
    EXPECT_EQ(ZK5_MBSTOWC(wide.data(), text.get(), c.count), c.converted);
    EXPECT_EQ(std::vector<ZK5_WCHAR>(wide.begin(), wide.end()), c.wide);
  }
}

TEST(NlsWide, SearchAndComparison) {
  ZK5_WCHAR text[] = {'A', '*', 0xE9, '*', 0};
  EXPECT_EQ(ZK5_WCSCHR(text, '*'), &text[1]);
  EXPECT_EQ(ZK5_WCSCHR(text, 0xE9), &text[2]);
  EXPECT_EQ(ZK5_WCSCHR(text, '?'), nullptr);
  // The terminating zero can itself be searched for and is found at its own place, not reported as
  // missing.
  EXPECT_EQ(ZK5_WCSCHR(text, 0), &text[4]);

  struct Case {
    std::vector<ZK5_WCHAR> first;
    std::vector<ZK5_WCHAR> second;
    int16_t count;
    int expected;  // sign
  };
  // The order of 0x8000 and 0x7FFF would turn round if the values were compared as signed 16-bit
  // numbers. The row with X and Y behind the zeros shows that comparison stops at a common end,
  // even when the count goes on.
  const Case cases[] = {
      {{'A', 'B', 'C', 0}, {'A', 'B', 'D', 0}, 2, 0},   // differ only beyond the count
      {{'A', 'B', 'C', 0}, {'A', 'B', 'D', 0}, 3, -1},
      {{'A', 'B', 'D', 0}, {'A', 'B', 'C', 0}, 3, 1},
      {{0xE9, 0}, {'Z', 0}, 1, 1},                       // code points compare unsigned
      {{0x8000, 0}, {0x7FFF, 0}, 1, 1},
      {{'A', 0, 'X'}, {'A', 0, 'Y'}, 3, 0},              // both texts end within the count
      {{'A', 0}, {'A', 'B', 0}, 2, -1},
      {{'X', 0}, {'Y', 0}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "count " << c.count << " first[0] " << c.first[0]);
    const int16_t answer = ZK5_WCSNCMP(c.first.data(), c.second.data(), c.count);
    // Reduces the answer to -1, 0 or 1, because only its sign is expected and not its size.
    EXPECT_EQ((answer > 0) - (answer < 0), c.expected);
  }
}

TEST(NlsCompare, UnsignedByteOrderOverTheLength) {
  struct Case {
    std::string_view first;
    std::string_view second;
    uint16_t length;
    int expected;  // sign
  };
  // Unlike the wide comparison, this one does not stop at a zero byte: "AB", zero, "C" sorts
  // before the same bytes with "D". A length of 0 makes any two texts equal.
  const Case cases[] = {
      {"PAYROLL ", "PAYROLL ", 8, 0},
      {"ABC", "ABD", 3, -1},
      {"ABD", "ABC", 3, 1},
      {"ABCX", "ABCY", 3, 0},
      {"A       ", "AB      ", 8, -1},                 // blank sorts before letters
      {"\xE9", "Z", 1, 1},                               // bytes from 0x80 on sort after ASCII
      {"\x80", "\x7F", 1, 1},
      {"\xFF", "\xFE", 1, 1},
      {std::string_view("AB\0C", 4), std::string_view("AB\0D", 4), 4, -1},  // zero bytes compared
      {"X", "Y", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "\"" << c.first << "\" vs \"" << c.second << "\"");
    // Both texts lose what lies beyond the length, so "ABCX" and "ABCY" with 3 are equal blocks of
    // three bytes.
    const ExactText first(c.first.substr(0, c.length), false);
    const ExactText second(c.second.substr(0, c.length), false);
    const int16_t answer = ZK5_NCMP(first.get(), 0, second.get(), 0, c.length, 1);
    EXPECT_EQ((answer > 0) - (answer < 0), c.expected);
  }
}

// ---- Country block --------------------------------------------------------------------------

// Sets an environment variable for the scope and restores it afterwards.
class ScopedVariable {
 public:
  // The old value is copied before the change, since the pointer from getenv need not stay valid
  // after setenv. A value of nullopt removes the variable for the scope.
  ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
  }
  ~ScopedVariable() {
    // A variable that was not set before is removed again, not left as an empty string, which is a
    // different state to code that reads it.
    if (old_) setenv(name_.c_str(), old_->c_str(), 1);
    else unsetenv(name_.c_str());
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

struct Country {
  uint16_t dateOrder;
  char dateSeparator;
  char timeSeparator;
  bool operator==(const Country&) const = default;
};

// Lets a failed comparison print the fields in readable form.
std::ostream& operator<<(std::ostream& out, const Country& c) {
  return out << "order " << c.dateOrder << " date '" << c.dateSeparator << "' time '"
             << c.timeSeparator << "'";
}

// Calls the service and checks the bytes that no field names.
Country countryOfEnvironment() {
  std::array<unsigned char, 46> block;
  // Filled with a non-zero value first, so that the zero check below finds bytes the service did
  // not write.
  block.fill(0xAA);
  EXPECT_EQ(ZK5_CTRY(block.data()), 0);
  for (size_t i = 0; i < block.size(); ++i) {
    // Bytes 8 and 9 hold the date order, 10 the date separator and 13 the time separator; every
    // other byte must be zero.
    if (i == 8 || i == 9 || i == 10 || i == 13) continue;
    EXPECT_EQ(block[i], 0) << "byte " << i;  // byte 15 included: no double-byte characters
  }
  // The date order is stored low byte first: 1 in byte 8 and 0 in byte 9 give 1.
  return {static_cast<uint16_t>(block[8] | (block[9] << 8)), static_cast<char>(block[10]),
          static_cast<char>(block[13])};
}

constexpr Country kFallback{0, '/', ':'};

TEST(NlsCountry, FallbackUnderTheCLocaleAndAnUnknownOne) {
  const ScopedVariable timeVariable("LC_TIME", std::nullopt);
  for (const char* name : {"C", "POSIX", "xx_NOWHERE.UTF-8"}) {
    SCOPED_TRACE(name);
    // LC_ALL takes precedence over the other locale variables, so it alone decides here. The scope
    // ends with each pass, and the old value is back before the next name is set.
    const ScopedVariable all("LC_ALL", std::string(name));
    EXPECT_EQ(countryOfEnvironment(), kFallback);
  }
  ZK5_CTRY(nullptr);  // no block: nothing to fill, no fault
}

TEST(NlsCountry, LeavesTheProcessLocaleAlone) {
  // A null name only asks for the current locale. The answer is kept as a string because a later
  // setlocale call may overwrite the library's storage.
  const std::string before = setlocale(LC_TIME, nullptr);
  const ScopedVariable all("LC_ALL", std::string("xx_NOWHERE.UTF-8"));
  (void)countryOfEnvironment();
  EXPECT_EQ(setlocale(LC_TIME, nullptr), before);
}

// Tries to load the locale without making it current. An empty name stands for the locale chosen
// by the environment variables.
bool localeAvailable(const std::string& name) {
  locale_t l = newlocale(LC_TIME_MASK, name.c_str(), static_cast<locale_t>(0));
  if (l == static_cast<locale_t>(0)) return false;
  freelocale(l);
  return true;
}

using zk5test::compileLocale;
using zk5test::LocPathLeaksIgnored;
using zk5test::TemporaryDirectory;

TEST(NlsCountry, TakesDateOrderAndSeparatorsFromTheLocale) {
  struct Case {
    const char* source;  // locale source name
    Country expected;
  };
  // The date order is 0 for month first, 1 for day first and 2 for year first, as en_US, de_DE and
  // sv_SE write their dates. fi_FI is the row whose time separator is not a colon.
  const Case cases[] = {
      {"de_DE", {1, '.', ':'}},
      {"sv_SE", {2, '-', ':'}},
      {"fi_FI", {1, '.', '.'}},
      {"en_US", {0, '/', ':'}},
  };
  const ScopedVariable timeVariable("LC_TIME", std::nullopt);
  // Must outlive the loop, because compiled locales are loaded from it in each pass.
  TemporaryDirectory compiled;
  int tried = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    std::optional<std::string> name;
    std::optional<std::string> locPath;
    // Systems spell the same locale differently, so the first spelling that loads is used.
    for (const char* suffix : {".UTF-8", ".utf8", ".ISO-8859-1", ""}) {
      if (localeAvailable(c.source + std::string(suffix))) {
        name = c.source + std::string(suffix);
        break;
      }
    }
    // Compiling is the second choice, for a locale that is not installed under any of the names.
    // `locPath` is set only in this case, so it also tells later steps where the locale came from.
    if (!name && !compiled.path().empty() && compileLocale(c.source, compiled.path() / c.source)) {
      name = c.source;
      locPath = compiled.path().string();
    }
    if (!name) continue;
    const ScopedVariable pathVariable("LOCPATH", locPath);
    const ScopedVariable all("LC_ALL", name);
    const LocPathLeaksIgnored ignored(locPath.has_value());
    // Asks again through the environment just set. A locale that does not load this way is passed
    // over, as the service could not use it and the fallback would look like a wrong answer.
    if (!localeAvailable("")) continue;
    ++tried;
    EXPECT_EQ(countryOfEnvironment(), c.expected);
  }
  // When no case could be tried the test is reported as skipped, so that it does not pass without
  // having compared anything.
  if (tried == 0) GTEST_SKIP() << "no locale other than C is installed or can be compiled";
}

}  // namespace
