// Row of a multi-column list box: one text whose columns are separated by TAB characters. Rows are
// built column by column, read back and changed by column number; columns count from 0. The
// list-box item holds its row text as one of these.
#pragma once

#include <cstdint>

#include "ZK5SHSTR.hpp"

class ZK5_ListBoxRow {
 public:
  ZK5_ListBoxRow() = default;
  explicit ZK5_ListBoxRow(const ZK5_String& text) { setText(text); }
  // A null text gives an empty row.
  explicit ZK5_ListBoxRow(const char* text) { setText(ZK5_String(text)); }

  const ZK5_String& text() const { return text_; }
  // A non-empty text counts as a row of columns; an empty one as a row without any.
  void setText(const ZK5_String& text);

  // The first column becomes the row; every later one follows a TAB. An empty first column still
  // counts, so the columns after it keep their numbers.
  void appendColumn(const ZK5_String& column);
  // Empty when the column is empty or the row has fewer columns.
  ZK5_String column(uint16_t number) const;
  // A row with fewer columns is left unchanged.
  void setColumn(uint16_t number, const ZK5_String& column);
  void setColumn(uint16_t number, const char* column) { setColumn(number, ZK5_String(column)); }
  // The decimal text of the number.
  void setColumn(uint16_t number, uint32_t value) { setColumn(number, ZK5_String(value)); }
  void setColumn(uint16_t number, int32_t value) { setColumn(number, ZK5_String(value)); }
  void setColumn(uint16_t number, uint16_t value) { setColumn(number, ZK5_String(value)); }
  void setColumn(uint16_t number, int16_t value) { setColumn(number, ZK5_String(value)); }

 private:
  struct Span {
    uint16_t start;   // position of the column's first character
    uint16_t length;  // may be 0
  };
  // The column's place in the row; false when the row has fewer columns.
  bool find(uint16_t number, Span& span) const;

  ZK5_String text_;
  // True once the row holds a column, even an empty one: an empty text alone cannot tell a row
  // without columns from a row of one empty column.
  bool hasColumns_ = false;
};
