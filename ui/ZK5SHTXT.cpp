/*
 * Moves text and numbers between the program and the text controls of a panel. Setting goes
 * through setControlText, which numbers reach after conversion to text; reading sends a query
 * action and takes the text from its reply. The multi-line field builds on both, joining a list of
 * values into lines and cutting the lines apart again in the same order.
 */
#include "ZK5SHTXT.hpp"

#include <algorithm>
#include <cstring>

#include "ZK5SHFLD.hpp"

namespace {

// Lines of a multi-line entry field.
constexpr const char* kLineEnd = "\r\n";

}  // namespace

ZK5_StaticTextControl::ZK5_StaticTextControl(ZK5_Window* parent, uint16_t controlId)
    : ZK5_Control(parent, controlId) {}

ZK5_StaticTextControl::~ZK5_StaticTextControl() = default;

ZK5_String ZK5_StaticTextControl::className() const { return ZK5_String("ZK5_StaticTextControl"); }

void ZK5_StaticTextControl::setControlText(ZK5_String& text, uint16_t controlId, uint16_t item) {
  // Strips the caller's own string, which is changed by the call.
  text.strip(1);
  // The blocks form a chain: action block to parameters, parameters to data, data to the
  // characters. Connection and window stay zero here, which makes panelAction fill them in.
  unsigned char block[ZK5_UI_ACTION_BLOCK_SIZE] = {};
  unsigned char parameters[ZK5_UI_PARAMETERS_SIZE] = {};
  unsigned char data[6] = {};
  ZK5_setU16(block, ZK5_UI_ACTION_KIND, ZK5_UI_KIND_SET);
  ZK5_setPointer(block, ZK5_UI_ACTION_PARAMETERS, parameters);
  ZK5_setU16(parameters, ZK5_UI_PARAM_CONTROL, controlId);
  ZK5_setU16(parameters, ZK5_UI_PARAM_ITEM, item);
  ZK5_setU16(parameters, ZK5_UI_PARAM_ACTION, ZK5_UI_ACTION_TEXT);
  ZK5_setU16(parameters, ZK5_UI_PARAM_COUNT, 1);
  ZK5_setPointer(parameters, ZK5_UI_PARAM_DATA, data);
  ZK5_setPointer(data, 2, static_cast<const char*>(text));
  (void)uiConnection()->panelAction(*this, block);
}

void ZK5_StaticTextControl::setControlValue(uint16_t value, uint16_t controlId, uint16_t item) {
  // For kLabelItem the number names a label; for other items the number itself is shown as digits.
  if (item != kLabelItem) {
    ZK5_String text(value);
    setControlText(text, controlId, item);
    return;
  }
  // The server fills the control with the text of label `value`.
  ZK5_PanelAction action(this, ZK5_UI_KIND_SET, ZK5_UI_ACTION_TEXT, controlId, 0, 0);
  action.setDataWord(ZK5_UI_TEXT_DATA_LABEL, value);
  action.execute();
}

void ZK5_StaticTextControl::setControlState(uint32_t value, uint16_t controlId, uint16_t item) {
  ZK5_String text(value);
  setControlText(text, controlId, item);
}

void ZK5_StaticTextControl::getControlText(ZK5_String& text, uint16_t controlId, uint16_t) {
  ZK5_PanelAction query(this, ZK5_UI_KIND_QUERY, ZK5_UI_ACTION_TEXT, controlId, 0, 0);
  query.execute();
  // A missing reply gives an empty text, so the caller's old content is replaced in either case.
  // The item argument plays no part in the query.
  text = query.replyText();
  text.strip(1);
}

void ZK5_StaticTextControl::getControlTextChars(char* buffer, uint16_t capacity, uint16_t controlId, uint16_t) {
  // Without room for at least the closing zero there is nothing to write.
  if (buffer == nullptr || capacity == 0) return;
  buffer[0] = '\0';
  ZK5_PanelAction query(this, ZK5_UI_KIND_QUERY, ZK5_UI_ACTION_TEXT, controlId, 0, 0);
  query.execute();
  // The label window's texts keep their trailing blanks.
  ZK5_Window* parent = parentWindow();
  copyTextChars(buffer, capacity, query.replyText(), parent != nullptr && parent->panelNumber() == kLabelPanel);
}

void ZK5_StaticTextControl::getControlState(uint16_t& state, uint16_t controlId, uint16_t item) {
  stateOfText(state, controlId, item);
}

void ZK5_StaticTextControl::getControlValue(uint32_t& value, uint16_t controlId, uint16_t item) {
  valueOfText(value, controlId, item);
}

ZK5_EntryFieldControl::ZK5_EntryFieldControl(ZK5_Window* parent, uint16_t controlId)
    : ZK5_StaticTextControl(parent, controlId) {}
ZK5_EntryFieldControl::~ZK5_EntryFieldControl() = default;
ZK5_String ZK5_EntryFieldControl::className() const { return ZK5_String("ZK5_EntryFieldControl"); }

ZK5_MultEntryFieldControl::ZK5_MultEntryFieldControl(ZK5_Window* parent, uint16_t controlId)
    : ZK5_EntryFieldControl(parent, controlId) {}
ZK5_MultEntryFieldControl::~ZK5_MultEntryFieldControl() = default;
ZK5_String ZK5_MultEntryFieldControl::className() const { return ZK5_String("ZK5_MultEntryFieldControl"); }

void ZK5_MultEntryFieldControl::showValueList(ZK5_ValueFieldList& values, uint16_t controlId, uint16_t item) {
  ZK5_String text;
  // Values A and B become "A\r\nB\r\n", and the strip in setControlText takes off the final line
  // end.
  for (ZK5_ValueField* field = values.first(); field != nullptr; field = values.next()) {
    text += field->textForm();
    text += kLineEnd;
  }
  // The last line end goes with the trailing blanks.
  setControlText(text, controlId, item);
}

void ZK5_MultEntryFieldControl::readValueList(ZK5_ValueFieldList& values, uint16_t controlId, uint16_t item) {
  ZK5_String text;
  getControlText(text, controlId, item);
  const ZK5_String separator(kLineEnd);
  // Fields are matched to lines by position alone, so the list must have the order it had in
  // showValueList. Lines beyond the last field are not read.
  for (ZK5_ValueField* field = values.first(); field != nullptr; field = values.next()) {
    const ZK5_String line = text.cutToken(separator);
    field->setFromText(line);
  }
}

ZK5_TextVariantControl::ZK5_TextVariantControl(ZK5_Window* parent, uint16_t controlId)
    : ZK5_StaticTextControl(parent, controlId) {}
ZK5_TextVariantControl::~ZK5_TextVariantControl() = default;
