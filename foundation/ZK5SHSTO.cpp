// String: the positional text operations (substring, search, abbreviation, justification,
// change, copies, remove, insert, overlay, case, reversal, strip, translation).
//
// Pattern of the three forms: the constant form builds the result with one allocation where the
// length changes; the changing form adopts that result (into its own buffer when the length is
// kept), or works in its own buffer where the length never changes; the temporary's form is the
// changing form followed by a move.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "ZK5NLS.h"
#include "ZK5SHSTR.hpp"

namespace {

// The blank sets: the constant strip and the words use TAB, LF, CR and blank; the changing strip
// adds the zero byte so that zero-padded record fields strip clean.
inline bool isBlank(unsigned char c, bool withZero) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || (withZero && c == 0);
}

// Membership table of a set text (zero bytes of a counted set included).
struct ByteSet {
  explicit ByteSet(const ZK5_String::Text& set) {
    for (uint32_t i = 0; i < set.length; ++i) member[static_cast<unsigned char>(set.data[i])] = true;
  }
  bool contains(char c) const { return member[static_cast<unsigned char>(c)]; }
  bool member[256] = {};
};

// The kept range of a strip, 1-based and inclusive; false when the text is blank.
bool keptRange(const char* text, uint16_t length, uint16_t option, bool withZero, uint16_t& first,
               uint16_t& last) {
  uint32_t from = 0;
  if (option != 1) {
    while (from < length && isBlank(static_cast<unsigned char>(text[from]), withZero)) ++from;
    if (from == length) return false;
  }
  uint32_t to = length;  // one past the last kept byte
  if (option != 0) {
    while (to > from && isBlank(static_cast<unsigned char>(text[to - 1]), withZero)) --to;
    if (to == from) return false;
  }
  first = static_cast<uint16_t>(from + 1);
  last = static_cast<uint16_t>(to);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Search and tests

ZK5_String ZK5_String::subString(uint16_t start, uint16_t length, char pad) const {
  if (start == 0) start = 1;
  const uint32_t available = start <= length_ ? length_ - start + 1u : 0u;
  const char* from = available != 0 ? text_ + (start - 1) : nullptr;
  if (length == 0) return build({from, available});
  const uint32_t taken = std::min<uint32_t>(available, length);
  return build({from, taken}, {nullptr, length - taken}, {nullptr, 0}, pad);
}

uint16_t ZK5_String::indexOf(Text text, uint16_t start) const {
  if (start == 0) start = 1;
  if (text.length == 0 || text.length > length_ || start > length_) return 0;
  const std::string_view haystack(text_, length_);
  const std::size_t found = haystack.find(std::string_view(text.data, text.length), start - 1u);
  return found == std::string_view::npos ? 0 : static_cast<uint16_t>(found + 1);
}

uint16_t ZK5_String::lastIndexOf(Text text, uint16_t lowest) const {
  if (lowest == 0) lowest = 1;
  if (text.length == 0 || text.length > length_) return 0;
  const std::string_view haystack(text_, length_);
  const std::size_t found = haystack.rfind(std::string_view(text.data, text.length), length_ - text.length);
  if (found == std::string_view::npos || found + 1 < lowest) return 0;
  return static_cast<uint16_t>(found + 1);
}

uint16_t ZK5_String::indexOfAnyOf(Text set, uint16_t start) const {
  if (start == 0) start = 1;
  if (start > length_ || set.length == 0) return 0;
  const ByteSet members(set);
  for (uint32_t i = start - 1u; i < length_; ++i) {
    if (members.contains(text_[i])) return static_cast<uint16_t>(i + 1);
  }
  return 0;
}

uint16_t ZK5_String::indexOfNoneOf(Text set, uint16_t start) const {
  if (start == 0) start = 1;
  if (start > length_) return 0;
  if (set.length == 0) return start;
  const ByteSet members(set);
  for (uint32_t i = start - 1u; i < length_; ++i) {
    if (!members.contains(text_[i])) return static_cast<uint16_t>(i + 1);
  }
  return 0;
}

bool ZK5_String::isAbbreviationOf(Text text, uint16_t minimum) const {
  const uint32_t needed = minimum != 0 ? minimum : length_;
  const uint32_t shorter = std::min<uint32_t>(length_, text.length);
  uint32_t equal = 0;
  while (equal < shorter && text_[equal] == text.data[equal]) ++equal;
  return equal >= needed;
}

// ---------------------------------------------------------------------------------------------
// Justification

ZK5_String ZK5_String::center(uint16_t width, char pad) const& {
  if (width == length_) return *this;
  if (width > length_) {
    const uint32_t before = (width - length_) / 2u;
    return build({nullptr, before}, {text_, length_}, {nullptr, width - length_ - before}, pad);
  }
  const uint32_t dropped = (length_ - width) / 2u;
  return build({text_ + dropped, width});
}

ZK5_String& ZK5_String::center(uint16_t width, char pad) & {
  if (width != length_) adopt(std::as_const(*this).center(width, pad));
  return *this;
}

ZK5_String ZK5_String::center(uint16_t width, char pad) && {
  center(width, pad);
  return std::move(*this);
}

ZK5_String ZK5_String::leftJustify(uint16_t width, char pad) const& {
  if (width == length_) return *this;
  if (width < length_) return build({text_, width});
  return build({text_, length_}, {nullptr, static_cast<uint32_t>(width - length_)}, {nullptr, 0}, pad);
}

ZK5_String& ZK5_String::leftJustify(uint16_t width, char pad) & {
  if (width != length_) adopt(std::as_const(*this).leftJustify(width, pad));
  return *this;
}

ZK5_String ZK5_String::leftJustify(uint16_t width, char pad) && {
  leftJustify(width, pad);
  return std::move(*this);
}

ZK5_String ZK5_String::rightJustify(uint16_t width, char pad) const& {
  if (width == length_) return *this;
  if (width < length_) return build({text_ + (length_ - width), width});
  return build({nullptr, static_cast<uint32_t>(width - length_)}, {text_, length_}, {nullptr, 0}, pad);
}

ZK5_String& ZK5_String::rightJustify(uint16_t width, char pad) & {
  if (width != length_) adopt(std::as_const(*this).rightJustify(width, pad));
  return *this;
}

ZK5_String ZK5_String::rightJustify(uint16_t width, char pad) && {
  rightJustify(width, pad);
  return std::move(*this);
}

// ---------------------------------------------------------------------------------------------
// Change

ZK5_String ZK5_String::change(Text oldText, Text newText, uint16_t start, uint16_t count) const& {
  if (oldText.length == 0 || length_ == 0) return *this;
  if (start == 0) start = 1;
  const uint32_t limit = count != 0 ? count : length_;
  // First walk: the number of occurrences (they do not overlap).
  uint32_t found = 0;
  for (uint32_t p = indexOf(oldText, start); p != 0 && found < limit;
       p = p + oldText.length <= length_ ? indexOf(oldText, static_cast<uint16_t>(p + oldText.length)) : 0) {
    ++found;
  }
  if (found == 0) return *this;
  if (oldText.length == newText.length) {
    ZK5_String result(*this);
    result.change(oldText, newText, start, count);
    return result;
  }
  // Second walk: one buffer of the final length, filled piece by piece.
  const int64_t total = static_cast<int64_t>(length_) +
                        static_cast<int64_t>(found) * (static_cast<int64_t>(newText.length) - oldText.length);
  if (total == 0) return ZK5_String();
  char* buffer = newBuffer(static_cast<uint32_t>(std::min<int64_t>(total, kMaxLength + 1)));
  char* out = buffer;
  uint32_t copiedTo = 0;  // bytes of this string already placed
  uint32_t p = indexOf(oldText, start);
  for (uint32_t k = 0; k < found; ++k) {
    std::memcpy(out, text_ + copiedTo, p - 1 - copiedTo);
    out += p - 1 - copiedTo;
    std::memcpy(out, newText.data, newText.length);
    out += newText.length;
    copiedTo = p - 1 + oldText.length;
    if (k + 1 < found) p = indexOf(oldText, static_cast<uint16_t>(copiedTo + 1));
  }
  std::memcpy(out, text_ + copiedTo, length_ - copiedTo);
  return ZK5_String(buffer, static_cast<uint16_t>(total), Adopt{});
}

ZK5_String& ZK5_String::change(Text oldText, Text newText, uint16_t start, uint16_t count) & {
  if (oldText.length == 0 || length_ == 0) return *this;
  if (oldText.length != newText.length) {
    adopt(std::as_const(*this).change(oldText, newText, start, count));
    return *this;
  }
  // Same length: the new text is copied over each occurrence in this buffer. Texts that lie inside
  // this buffer are copied first, since the copying changes them.
  if (aliases(oldText.data) || aliases(newText.data)) {
    const ZK5_String oldCopy(oldText.data, static_cast<uint16_t>(oldText.length));
    const ZK5_String newCopy(newText.data, static_cast<uint16_t>(newText.length));
    return change(oldCopy, newCopy, start, count);
  }
  if (start == 0) start = 1;
  const uint32_t limit = count != 0 ? count : length_;
  uint32_t done = 0;
  for (uint32_t p = indexOf(oldText, start); p != 0 && done < limit;
       p = p + oldText.length <= length_ ? indexOf(oldText, static_cast<uint16_t>(p + oldText.length)) : 0) {
    std::memcpy(text_ + (p - 1), newText.data, newText.length);
    ++done;
  }
  return *this;
}

ZK5_String ZK5_String::change(Text oldText, Text newText, uint16_t start, uint16_t count) && {
  change(oldText, newText, start, count);
  return std::move(*this);
}

// ---------------------------------------------------------------------------------------------
// Copies, remove, insert, overlay

ZK5_String ZK5_String::copies(uint16_t n) const& {
  if (n == 1 || length_ == 0) return *this;
  if (n == 0) return ZK5_String();
  const uint32_t total = static_cast<uint32_t>(length_) * n;
  char* buffer = newBuffer(total);
  std::memcpy(buffer, text_, length_);
  // Doubling block copies: about log2(n) of them.
  for (uint32_t filled = length_; filled < total;) {
    const uint32_t chunk = std::min(filled, total - filled);
    std::memcpy(buffer + filled, buffer, chunk);
    filled += chunk;
  }
  return ZK5_String(buffer, static_cast<uint16_t>(total), Adopt{});
}

ZK5_String& ZK5_String::copies(uint16_t n) & {
  if (n != 1 && length_ != 0) adopt(std::as_const(*this).copies(n));
  return *this;
}

ZK5_String ZK5_String::copies(uint16_t n) && {
  copies(n);
  return std::move(*this);
}

ZK5_String ZK5_String::remove(uint16_t start, uint16_t count) const& {
  if (start == 0) start = 1;
  if (length_ == 0 || start > length_) return *this;
  const uint32_t before = start - 1u;
  if (count == 0 || before + count >= length_) return build({text_, before});
  return build({text_, before}, {text_ + before + count, length_ - before - count});
}

ZK5_String& ZK5_String::remove(uint16_t start, uint16_t count) & {
  if (length_ != 0 && (start == 0 ? 1 : start) <= length_) adopt(std::as_const(*this).remove(start, count));
  return *this;
}

ZK5_String ZK5_String::remove(uint16_t start, uint16_t count) && {
  remove(start, count);
  return std::move(*this);
}

ZK5_String ZK5_String::insert(Text text, uint16_t after, char pad) const& {
  if (text.length == 0 && after <= length_) return *this;
  if (after >= length_) {
    return build({text_, length_}, {nullptr, static_cast<uint32_t>(after - length_)}, {text.data, text.length},
                 pad);
  }
  return build({text_, after}, {text.data, text.length}, {text_ + after, static_cast<uint32_t>(length_ - after)});
}

ZK5_String& ZK5_String::insert(Text text, uint16_t after, char pad) & {
  if (text.length != 0 || after > length_) adopt(std::as_const(*this).insert(text, after, pad));
  return *this;
}

ZK5_String ZK5_String::insert(Text text, uint16_t after, char pad) && {
  insert(text, after, pad);
  return std::move(*this);
}

ZK5_String ZK5_String::overlay(Text text, uint16_t position, char pad) const& {
  if (position == 0) position = 1;
  const uint32_t before = position - 1u;
  if (before + text.length <= length_) {
    ZK5_String result(*this);
    result.overlay(text, position, pad);
    return result;
  }
  if (before > length_) return build({text_, length_}, {nullptr, before - length_}, {text.data, text.length}, pad);
  return build({text_, before}, {text.data, text.length});
}

ZK5_String& ZK5_String::overlay(Text text, uint16_t position, char pad) & {
  if (position == 0) position = 1;
  const uint32_t before = position - 1u;
  if (before + text.length <= length_) {
    // The length is kept: written over this buffer (memmove: the text may lie inside it).
    if (text.length != 0) std::memmove(text_ + before, text.data, text.length);
    return *this;
  }
  adopt(std::as_const(*this).overlay(text, position, pad));
  return *this;
}

ZK5_String ZK5_String::overlay(Text text, uint16_t position, char pad) && {
  overlay(text, position, pad);
  return std::move(*this);
}

// ---------------------------------------------------------------------------------------------
// Case and reversal: the length never changes, so the changing forms work in place.

ZK5_String& ZK5_String::toLowerCase() & {
  for (uint32_t i = 0; i < length_; ++i) {
    if (text_[i] >= 'A' && text_[i] <= 'Z') text_[i] = static_cast<char>(text_[i] - 'A' + 'a');
  }
  return *this;
}

ZK5_String ZK5_String::toLowerCase() && {
  toLowerCase();
  return std::move(*this);
}

ZK5_String ZK5_String::toLowerCase() const& {
  ZK5_String result(*this);
  result.toLowerCase();
  return result;
}

ZK5_String& ZK5_String::toUpperCase() & {
  for (uint32_t i = 0; i < length_; ++i) {
    if (text_[i] >= 'a' && text_[i] <= 'z') text_[i] = static_cast<char>(text_[i] - 'a' + 'A');
  }
  return *this;
}

ZK5_String ZK5_String::toUpperCase() && {
  toUpperCase();
  return std::move(*this);
}

ZK5_String ZK5_String::toUpperCase() const& {
  ZK5_String result(*this);
  result.toUpperCase();
  return result;
}

ZK5_String& ZK5_String::reverse() & {
  if (length_ != 0) std::reverse(text_, text_ + length_);
  return *this;
}

ZK5_String ZK5_String::reverse() && {
  reverse();
  return std::move(*this);
}

ZK5_String ZK5_String::reverse() const& {
  ZK5_String result(*this);
  result.reverse();
  return result;
}

// ---------------------------------------------------------------------------------------------
// Strip

ZK5_String& ZK5_String::strip(uint16_t option) & {
  if (length_ == 0) return *this;
  // the service reads up to the first zero byte, so it is asked only about a text without an
  // embedded zero byte; otherwise "  \0AB" would be judged blank. The walk below judges the
  // counted bytes in every case.
  if (std::memchr(text_, 0, length_) == nullptr && ZK5_CHECK_STRING(2, text_, -1) == 2) {
    adopt(ZK5_String());
    return *this;
  }
  uint16_t first = 0;
  uint16_t last = 0;
  if (!keptRange(text_, length_, option, true, first, last)) {
    adopt(ZK5_String());
  } else if (first != 1 || last != length_) {
    adopt(build({text_ + (first - 1), static_cast<uint32_t>(last - first + 1)}));
  }
  return *this;
}

ZK5_String ZK5_String::strip(uint16_t option) && {
  strip(option);
  return std::move(*this);
}

ZK5_String ZK5_String::strip(uint16_t option) const& {
  uint16_t first = 0;
  uint16_t last = 0;
  if (length_ == 0 || !keptRange(text_, length_, option, false, first, last)) return ZK5_String();
  if (first == 1 && last == length_) return *this;
  return build({text_ + (first - 1), static_cast<uint32_t>(last - first + 1)});
}

// ---------------------------------------------------------------------------------------------
// Translate

ZK5_String& ZK5_String::translate(Text from, Text to, char pad) & {
  if (length_ == 0 || from.length == 0) return *this;
  // The table is complete before the first byte changes, so either text may be this string itself;
  // the first occurrence in the from text decides, and each byte is translated once.
  bool present[256] = {};
  char target[256];
  for (uint32_t i = 0; i < from.length; ++i) {
    const auto c = static_cast<unsigned char>(from.data[i]);
    if (present[c]) continue;
    present[c] = true;
    target[c] = i < to.length ? to.data[i] : pad;
  }
  for (uint32_t i = 0; i < length_; ++i) {
    const auto c = static_cast<unsigned char>(text_[i]);
    if (present[c]) text_[i] = target[c];
  }
  return *this;
}

ZK5_String ZK5_String::translate(Text from, Text to, char pad) && {
  translate(from, to, pad);
  return std::move(*this);
}

ZK5_String ZK5_String::translate(Text from, Text to, char pad) const& {
  ZK5_String result(*this);
  result.translate(from, to, pad);
  return result;
}
