/*
 * Keeps a row as one text whose columns are separated by tabs and numbered from 0. find turns a
 * column number into a 1-based span, which column reads and setColumn replaces. hasColumns_ tells
 * a row without columns from one whose first column is empty.
 */
#include "ZK5SHROW.hpp"

namespace {

// Built on first use and never destroyed, like every module static.
const ZK5_String& separator() {
  static const ZK5_String* const tab = new ZK5_String('\t');
  return *tab;
}

}  // namespace

void ZK5_ListBoxRow::setText(const ZK5_String& text) {
  text_ = text;
  hasColumns_ = text_.length() != 0;
}

void ZK5_ListBoxRow::appendColumn(const ZK5_String& column) {
  if (!hasColumns_) {
    text_ = column;
    hasColumns_ = true;
    return;
  }
  text_ += separator();
  text_ += column;
}

bool ZK5_ListBoxRow::find(uint16_t number, Span& span) const {
  uint16_t start = 1;
  for (uint16_t n = 0; n < number; ++n) {
    const uint16_t tab = text_.indexOf(separator(), start);
    if (tab == 0) return false;
    start = static_cast<uint16_t>(tab + 1);
  }
  const uint16_t next = text_.indexOf(separator(), start);
  span.start = start;
  // For A, tab, BC and number 1, start is 3 and no tab follows, so the length is 4 + 1 - 3 = 2.
  span.length = static_cast<uint16_t>(next != 0 ? next - start : text_.length() + 1 - start);
  return true;
}

ZK5_String ZK5_ListBoxRow::column(uint16_t number) const {
  Span span{};
  if (!find(number, span) || span.length == 0) return ZK5_String();
  return text_.subString(span.start, span.length, ' ');
}

void ZK5_ListBoxRow::setColumn(uint16_t number, const ZK5_String& column) {
  Span span{};
  if (!find(number, span)) return;
  // remove takes a count of 0 as "up to the end", so an empty column must skip it or the later
  // columns would go too.
  if (span.length != 0) text_.remove(span.start, span.length);
  text_.insert(column, static_cast<uint16_t>(span.start - 1), ' ');
  hasColumns_ = true;
}
