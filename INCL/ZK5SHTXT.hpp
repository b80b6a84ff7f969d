// Text controls: static texts, entry fields, multi-line entry fields and the text variant. The text
// lives in the user-interface server; numbers are shown as unsigned decimal text and read back with
// the string's number conversion; a multi-line field exchanges a list of values, one per line.
#pragma once

#include <cstdint>

#include "ZK5SHCTL.hpp"
#include "ZK5SHVFL.hpp"

class ZK5_StaticTextControl : public ZK5_Control {
 public:
  // Given as the item of setControlValue: the value is a label number of the window library.
  static constexpr uint16_t kLabelItem = 0x82a5;
  // The hidden window that the label reader asks; its texts keep their trailing blanks.
  static constexpr uint16_t kLabelPanel = 1010;

  ZK5_StaticTextControl(ZK5_Window* parent, uint16_t controlId);
  ~ZK5_StaticTextControl() override;

  ZK5_String className() const override;
  void setControlText(ZK5_String& text, uint16_t controlId, uint16_t item) override;
  void setControlValue(uint16_t value, uint16_t controlId, uint16_t item) override;
  void setControlState(uint32_t value, uint16_t controlId, uint16_t item) override;
  void getControlText(ZK5_String& text, uint16_t controlId, uint16_t item) override;
  void getControlTextChars(char* buffer, uint16_t capacity, uint16_t controlId, uint16_t item) override;
  void getControlState(uint16_t& state, uint16_t controlId, uint16_t item) override;
  void getControlValue(uint32_t& value, uint16_t controlId, uint16_t item) override;
};

class ZK5_EntryFieldControl : public ZK5_StaticTextControl {
 public:
  ZK5_EntryFieldControl(ZK5_Window* parent, uint16_t controlId);
  ~ZK5_EntryFieldControl() override;

  ZK5_String className() const override;
};

class ZK5_MultEntryFieldControl : public ZK5_EntryFieldControl {
 public:
  ZK5_MultEntryFieldControl(ZK5_Window* parent, uint16_t controlId);
  ~ZK5_MultEntryFieldControl() override;

  ZK5_String className() const override;
  // One line per value, lines separated by CR LF.
  void showValueList(ZK5_ValueFieldList& values, uint16_t controlId, uint16_t item) override;
  // Each value from one line; lines beyond the values are ignored, values beyond the lines get "".
  void readValueList(ZK5_ValueFieldList& values, uint16_t controlId, uint16_t item) override;
};

// Behaves as static text, class name included.
class ZK5_TextVariantControl : public ZK5_StaticTextControl {
 public:
  ZK5_TextVariantControl(ZK5_Window* parent, uint16_t controlId);
  ~ZK5_TextVariantControl() override;
};
