// National-language services: one single-byte code page (ISO 8859-1); there is no double-byte code
// page, and the services answer so.
#pragma once

#include <cstdint>

// 16-bit wide character of the multi-byte services (not the host's wchar_t).
using ZK5_WCHAR = uint16_t;

// Checks a text. length -1 means up to the zero byte; any other negative length is an empty text;
// otherwise exactly `length` bytes are looked at (zero bytes among them included).
//   function 2: answers 2 when the text is empty or blank (blanks, TAB, LF, CR, zero bytes), else 0.
//   function 4: answers 1 when the text holds a control character (below 0x20, or 0x7F), so that
//               blank-padded names and paths pass; else 0.
//   other functions: 0.
int16_t ZK5_CHECK_STRING(uint16_t function, const char* text, int16_t length);

// Resource-name check over `length` bytes: non-zero rejects the text (empty, blank, or a character
// outside A-Z, 0-9, @, # and $ before the trailing blanks).
int16_t ZK5_VAMS(const char* text, uint16_t length);

// Kind of the character at the offset: 0 single-byte (width 1), 1 first byte of a double-byte
// character (width 2). This code page has single-byte characters only.
int16_t ZK5_WHAT(const char* text, uint16_t offset, uint16_t length);
inline uint16_t ZK5_whatWidth(int16_t kind) { return kind == 1 ? 2 : 1; }

// 1 when the code page has double-byte characters, with the double-byte forms of '*' and '?' in
// the two words; 0 here, and the two words are left as they are.
int16_t ZK5_GETDBCS_CODEPOINT(ZK5_WCHAR* star, ZK5_WCHAR* question);

// Number of characters of a multi-byte text up to its zero byte, at most `maximum` (no byte beyond
// the maximum is read).
int16_t ZK5_MBCNUM(const char* text, int16_t maximum);
// Converts up to `count` characters into 16-bit wide characters (each byte its ISO 8859-1 code
// point); stops at the zero byte, whose wide zero is then stored too. Never stores more than `count`
// wide characters. Returns the number converted, the zero not counted.
int16_t ZK5_MBSTOWC(ZK5_WCHAR* wide, const char* text, int16_t count);
// First occurrence of the code point in a zero-terminated wide text (code point 0 finds the
// terminator), or null.
ZK5_WCHAR* ZK5_WCSCHR(ZK5_WCHAR* wide, ZK5_WCHAR codePoint);
// 0 when the first `count` wide characters are equal (the comparison ends at a zero that both
// texts share); else -1 or 1 by the first differing code point.
int16_t ZK5_WCSNCMP(const ZK5_WCHAR* first, const ZK5_WCHAR* second, int16_t count);

// National-language comparison of two texts over `length` bytes (unsigned byte order here, zero
// bytes compared like any other): -1, 0 or 1. The two words and the flag are passed by the callers
// as they stand.
int16_t ZK5_NCMP(const char* first, int16_t word1, const char* second, int16_t word2, uint16_t length,
                 int16_t flag);

// Fills the 46-byte country block from the time conventions of the process's locale environment
// (LC_ALL, LC_TIME, LANG), without changing the process locale. Every byte not named is 0:
//   offset 8  unsigned 16-bit date order: 0 month-day-year, 1 day-month-year, 2 year-month-day
//   offset 10 date separator character
//   offset 13 time separator character
//   offset 15 double-byte flag: 0, since this code page has no double-byte characters (callers
//             switch to double-byte character handling when it is non-zero)
// The fallback, taken field by field when the locale gives nothing usable (and what the "C" locale
// gives): month-day-year, '/', ':'. Returns 0.
int16_t ZK5_CTRY(void* block46);
inline constexpr unsigned ZK5_COUNTRY_SIZE = 46;
inline constexpr unsigned ZK5_COUNTRY_DATE_ORDER = 8;
inline constexpr unsigned ZK5_COUNTRY_DATE_SEPARATOR = 10;
inline constexpr unsigned ZK5_COUNTRY_TIME_SEPARATOR = 13;
inline constexpr unsigned ZK5_COUNTRY_DOUBLE_BYTE = 15;

// For tests: ZK5_CTRY hands out a copy of this 46-byte block instead (null: the locale's again).
void ZK5_nlsServeCountryBlock(const void* block46);
