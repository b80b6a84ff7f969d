// String: words, the wildcard match, the character iterator, line cutting and the name
// checks.
#include <algorithm>
#include <cstring>

#include "ZK5NLS.h"
#include "ZK5SHOBJ.hpp"
#include "ZK5SHSTR.hpp"

namespace {

constexpr const char* kModule = "ZK5SHSTW";

inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The one word scan: calls visit(begin, end) with the 0-based start and the end of each word of
// the counted text, in order, until visit answers false.
template <typename Visit>
void forEachWord(const char* text, uint32_t length, Visit&& visit) {
  for (uint32_t i = 0; i < length;) {
    while (i < length && isBlank(text[i])) ++i;
    if (i == length) return;
    const uint32_t begin = i;
    while (i < length && !isBlank(text[i])) ++i;
    if (!visit(begin, i)) return;
  }
}

// Finds word `number` (from 1) of the counted text: its 1-based start and its length.
bool findWord(const char* text, uint16_t length, uint32_t number, uint16_t& start, uint16_t& wordLength) {
  if (number == 0) return false;
  uint32_t seen = 0;
  bool found = false;
  forEachWord(text, length, [&](uint32_t begin, uint32_t end) {
    if (++seen != number) return true;
    start = static_cast<uint16_t>(begin + 1);
    wordLength = static_cast<uint16_t>(end - begin);
    found = true;
    return false;
  });
  return found;
}

// The range that deleteWords removes, 1-based start and one past its end; false: nothing.
bool deletedRange(const char* text, uint16_t length, uint16_t number, uint16_t count, uint32_t& from,
                  uint32_t& to) {
  uint16_t start = 0;
  uint16_t size = 0;
  if (!findWord(text, length, number, start, size)) return false;
  from = start;
  to = length + 1u;
  uint16_t next = 0;
  if (count != 0 && findWord(text, length, static_cast<uint32_t>(number) + count, next, size)) to = next;
  return true;
}

// State of the one character walk of the program: constant-initialised plain data.
struct CharacterWalk {
  const char* text = nullptr;
  const char* current = nullptr;
  uint32_t offset = 0;
  uint32_t length = 0;
};
CharacterWalk walk;

constexpr uint32_t kWide = 256;  // wide characters that take part in the wildcard match

}  // namespace

// ---------------------------------------------------------------------------------------------
// Word table

ZK5_WordTable::ZK5_WordTable(const ZK5_String& text) {
  const char* bytes = text;
  const uint16_t length = text.length();
  uint32_t words = 0;
  forEachWord(bytes, length, [&](uint32_t, uint32_t) { return ++words != 0; });
  if (words == 0) return;
  entries_ = static_cast<Entry*>(ZK5_allocate(words * sizeof(Entry)));
  if (entries_ == nullptr) ZK5_outOfMemory(kModule, __LINE__);
  count_ = static_cast<uint16_t>(words);
  uint32_t n = 0;
  forEachWord(bytes, length, [&](uint32_t begin, uint32_t end) {
    entries_[n++] = Entry{static_cast<uint16_t>(begin + 1), static_cast<uint16_t>(end - begin)};
    return true;
  });
}

ZK5_WordTable::~ZK5_WordTable() {
  if (entries_ != nullptr) ZK5_release(entries_);
}

const ZK5_WordTable::Entry& ZK5_WordTable::entry(uint16_t number) const noexcept {
  static constexpr Entry kNone{0, 0};
  if (number == 0 || number > count_) return kNone;
  return entries_[number - 1];
}

// ---------------------------------------------------------------------------------------------
// Word queries

uint16_t ZK5_String::wordIndex(uint16_t number) const {
  uint16_t start = 0;
  uint16_t size = 0;
  return findWord(text_, length_, number, start, size) ? start : 0;
}

uint16_t ZK5_String::wordLength(uint16_t number) const {
  uint16_t start = 0;
  uint16_t size = 0;
  return findWord(text_, length_, number, start, size) ? size : 0;
}

uint16_t ZK5_String::words() const {
  uint16_t count = 0;
  forEachWord(text_, length_, [&](uint32_t, uint32_t) { return ++count != 0; });
  return count;
}

uint16_t ZK5_String::findPhrase(const ZK5_String& phrase, uint16_t firstWord) const {
  const ZK5_WordTable mine(*this);
  const ZK5_WordTable wanted(phrase);
  if (wanted.count() == 0) return 0;
  if (firstWord == 0) firstWord = 1;
  for (uint32_t first = firstWord; first + wanted.count() - 1 <= mine.count(); ++first) {
    bool equal = true;
    for (uint16_t j = 1; equal && j <= wanted.count(); ++j) {
      const ZK5_WordTable::Entry& a = mine.entry(static_cast<uint16_t>(first + j - 1));
      const ZK5_WordTable::Entry& b = wanted.entry(j);
      equal = a.length == b.length && std::memcmp(text_ + (a.start - 1), phrase.text_ + (b.start - 1), a.length) == 0;
    }
    if (equal) return mine.entry(static_cast<uint16_t>(first)).start;
  }
  return 0;
}

ZK5_String ZK5_String::word(uint16_t number) const {
  uint16_t start = 0;
  uint16_t size = 0;
  if (!findWord(text_, length_, number == 0 ? 1 : number, start, size)) return ZK5_String();
  return build({text_ + (start - 1), size});
}

ZK5_String ZK5_String::subWord(uint16_t number, uint16_t count) const {
  if (number == 0) number = 1;
  uint16_t start = 0;
  uint16_t size = 0;
  if (!findWord(text_, length_, number, start, size)) return ZK5_String();
  uint32_t end = length_;  // last character taken
  uint16_t lastStart = 0;
  if (count != 0 && findWord(text_, length_, static_cast<uint32_t>(number) + count - 1, lastStart, size)) {
    end = lastStart + size - 1u;
  }
  return build({text_ + (start - 1), end - start + 1u});
}

// ---------------------------------------------------------------------------------------------
// Word changes

ZK5_String ZK5_String::deleteWords(uint16_t number, uint16_t count) const& {
  uint32_t from = 0;
  uint32_t to = 0;
  if (!deletedRange(text_, length_, number, count, from, to)) return *this;
  return build({text_, from - 1}, {text_ + (to - 1), length_ + 1u - to});
}

ZK5_String& ZK5_String::deleteWords(uint16_t number, uint16_t count) & {
  uint32_t from = 0;
  uint32_t to = 0;
  if (deletedRange(text_, length_, number, count, from, to)) {
    adopt(build({text_, from - 1}, {text_ + (to - 1), length_ + 1u - to}));
  }
  return *this;
}

ZK5_String ZK5_String::deleteWords(uint16_t number, uint16_t count) && {
  deleteWords(number, count);
  return std::move(*this);
}

ZK5_String ZK5_String::space(uint16_t n) const& {
  // First walk: the words' total length and their number; second walk: one buffer, filled.
  uint32_t count = 0;
  uint32_t total = 0;
  forEachWord(text_, length_, [&](uint32_t begin, uint32_t end) {
    ++count;
    total += end - begin;
    return true;
  });
  if (count == 0) return ZK5_String();
  total += (count - 1) * n;
  char* buffer = newBuffer(total);
  char* out = buffer;
  uint32_t placed = 0;
  forEachWord(text_, length_, [&](uint32_t begin, uint32_t end) {
    if (placed++ != 0) {
      std::memset(out, ' ', n);
      out += n;
    }
    std::memcpy(out, text_ + begin, end - begin);
    out += end - begin;
    return true;
  });
  return ZK5_String(buffer, static_cast<uint16_t>(total), Adopt{});
}

ZK5_String& ZK5_String::space(uint16_t n) & {
  if (length_ != 0) adopt(std::as_const(*this).space(n));
  return *this;
}

ZK5_String ZK5_String::space(uint16_t n) && {
  space(n);
  return std::move(*this);
}

ZK5_String ZK5_String::cutToken(const ZK5_String& delimiter) {
  if (length_ == 0) return ZK5_String();
  // a row that begins with a zero byte is handed back whole and emptied, so that a loop that
  // cuts until the row is empty ends.
  const uint16_t found = text_[0] == 0 ? 0 : indexOf(delimiter, 1);
  if (found == 0) {
    ZK5_String whole(std::move(*this));
    return whole;
  }
  const uint32_t cut = static_cast<uint32_t>(found - 1) + delimiter.length_;
  ZK5_String token = build({text_, static_cast<uint32_t>(found - 1)});
  adopt(build({text_ + cut, length_ - cut}));
  return token;
}

// ---------------------------------------------------------------------------------------------
// Wildcard match: this string is the pattern, the argument the candidate text.

bool ZK5_String::matchesPattern(const ZK5_String& text) const {
  ZK5_String pattern(*this);
  pattern.strip(1);
  if (pattern.length_ == 0) return true;
  ZK5_String candidate(text);
  candidate.strip(1);

  // 256 wide characters and a terminator, so that the walk and the comparison never read
  // beyond the buffers, whatever the lengths of the texts.
  ZK5_WCHAR widePattern[kWide + 1] = {};
  const int16_t patternCount = std::clamp<int16_t>(ZK5_MBCNUM(pattern, kWide), 0, kWide);
  ZK5_MBSTOWC(widePattern, pattern, patternCount);
  widePattern[kWide] = 0;

  ZK5_WCHAR star = 0;
  ZK5_WCHAR question = 0;
  if (ZK5_GETDBCS_CODEPOINT(&star, &question) == 1) {
    if (ZK5_WCHAR* first = ZK5_WCSCHR(widePattern, star); first != nullptr) *first = '*';
    for (uint32_t i = 0; i < kWide; ++i) {
      if (widePattern[i] == question) widePattern[i] = '?';
    }
  }

  const uint32_t candidateLength = candidate.length_;
  bool marked[kWide] = {};
  uint32_t questions = 0;
  uint32_t idx = 0;
  for (;;) {
    while (widePattern[idx] != '*' && widePattern[idx] != '?' && candidateLength >= idx) {
      // From the terminator on, the pattern is all zero: the walk would only run on to the end of
      // the candidate.
      if (idx == kWide) {
        idx = candidateLength + 1;
        break;
      }
      ++idx;
    }
    const ZK5_WCHAR at = idx <= kWide ? widePattern[idx] : 0;
    if (idx > candidateLength && questions == 0) return pattern == candidate;
    if (at == '?') {
      marked[idx] = true;
      ++questions;
      ++idx;
      continue;
    }
    if (idx == 0 && at == '*') return true;
    ZK5_WCHAR wideCandidate[kWide + 1] = {};
    const int16_t candidateCount = std::clamp<int16_t>(ZK5_MBCNUM(candidate, kWide), 0, kWide);
    ZK5_MBSTOWC(wideCandidate, candidate, candidateCount);
    wideCandidate[kWide] = 0;
    for (uint32_t i = 0; i < kWide; ++i) {
      if (marked[i]) wideCandidate[i] = '?';
    }
    const auto compared = static_cast<int16_t>(std::min<uint32_t>(idx, kWide + 1));
    return ZK5_WCSNCMP(widePattern, wideCandidate, compared) == 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Character iterator

const char* ZK5_String::nextCharacter(uint16_t& width, ZK5_String& character, bool doubleByte,
                                      bool restart) const {
  if (restart) {
    walk.text = static_cast<const char*>(*this);
    walk.current = walk.text;
    walk.offset = 0;
    walk.length = length_;
  }
  // past the terminating zero byte (or before any restart) nothing more is read.
  if (walk.text == nullptr || walk.offset > walk.length) {
    width = 0;
    character = ZK5_String();
    return nullptr;
  }
  uint32_t wanted = 1;
  if (doubleByte) {
    wanted = ZK5_whatWidth(ZK5_WHAT(walk.text, static_cast<uint16_t>(walk.offset), static_cast<uint16_t>(walk.length)));
  }
  // The bytes left, the terminating zero byte included.
  const uint32_t taken = std::min(wanted, walk.length + 1 - walk.offset);
  width = static_cast<uint16_t>(taken);
  character = ZK5_String(walk.current, static_cast<uint16_t>(taken));
  walk.offset += taken;
  walk.current += taken;
  return walk.offset > walk.length ? nullptr : walk.current;
}

// ---------------------------------------------------------------------------------------------
// Name checks

bool ZK5_String::failsNameCheck() const { return length_ != 0 && ZK5_CHECK_STRING(4, text_, -1) != 0; }

bool ZK5_String::failsVAMSCheck() const { return length_ != 0 && ZK5_VAMS(text_, length_) != 0; }
