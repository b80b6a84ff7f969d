// Value fields: the typed values of a device-layer variable, one field per element, and the list
// that holds one variable value's fields in element order. Windows show and read such a list in a
// multi-line field (one line per field) or a list box (one row per field, numbered on request).
#pragma once

#include <cstdint>

#include "ZK5SHLST.hpp"
#include "ZK5SHOBJ.hpp"
#include "ZK5SHSTR.hpp"

class ZK5_ValueField : public ZK5_Object {
 public:
  virtual ZK5_String textForm() const = 0;
  // Applies the field's own checks (a text field refuses a text wider than the field).
  virtual void setFromText(const ZK5_String& text) = 0;
  // The bytes the field takes in the variable's value.
  virtual uint16_t width() const = 0;
};

class ZK5_ValueFieldList : public ZK5_List<ZK5_ValueField> {
 public:
  // A list that owns its fields deletes them when it is emptied or destroyed.
  explicit ZK5_ValueFieldList(bool ownsFields = false) : ZK5_List<ZK5_ValueField>(ownsFields) {}

  // Non-zero: a list box numbers its rows from 0.
  uint16_t numbered() const { return numbered_; }
  void setNumbered(uint16_t numbered) { numbered_ = numbered; }

  // The fields' widths summed as an unsigned 16-bit number (it wraps as the record's word does);
  // 0 for an empty list.
  uint16_t totalWidth();

 private:
  uint16_t numbered_ = 0;
};
