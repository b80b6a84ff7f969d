/*
 * Check boxes and radio groups whose selected state is held by the server and not in these
 * objects. Writes go out as attribute changes, each read is a fresh query, and the value methods
 * pass through to the state methods.
 */
#include "ZK5SHCHK.hpp"

#include "ZK5SHFLD.hpp"

namespace {

// Selected attribute of the control or item as the server answers it; 0 without an answer.
uint16_t selectedState(ZK5_Control& control, uint16_t controlId, uint16_t item) {
  ZK5_PanelAction query(&control, ZK5_UI_KIND_QUERY, ZK5_UI_ACTION_ATTRIBUTES, controlId, item, 0);
  query.execute();
  return (query.replyWord(ZK5_UI_ATTR_DATA_VALUE) & ZK5_UI_ATTR_SELECTED) != 0 ? 1 : 0;
}

}  // namespace

ZK5_CheckBoxControl::ZK5_CheckBoxControl(ZK5_Window* parent, uint16_t controlId) : ZK5_Control(parent, controlId) {}
ZK5_CheckBoxControl::~ZK5_CheckBoxControl() = default;

void ZK5_CheckBoxControl::setControlValue(uint16_t value, uint16_t controlId, uint16_t item) {
  setControlState(value, controlId, item);
}

void ZK5_CheckBoxControl::setControlState(uint32_t value, uint16_t controlId, uint16_t item) {
  // The mask names just the selected bit and the last argument gives its new state. A nonzero
  // value of any size checks the box, so 2 works like 1.
  changeAttributes(controlId, item, 0, ZK5_UI_ATTR_SELECTED, value != 0 ? ZK5_UI_ATTR_SELECTED : 0);
}

void ZK5_CheckBoxControl::getControlState(uint16_t& state, uint16_t controlId, uint16_t) {
  state = selectedState(*this, controlId, 0);
}

void ZK5_CheckBoxControl::getControlValue(uint32_t& value, uint16_t controlId, uint16_t item) {
  value = 0;
  uint16_t state = 0;
  getControlState(state, controlId, item);
  value = state;
}

ZK5_RadioGroupControl::ZK5_RadioGroupControl(ZK5_Window* parent, uint16_t controlId)
    : ZK5_Control(parent, controlId) {}
ZK5_RadioGroupControl::~ZK5_RadioGroupControl() = default;

void ZK5_RadioGroupControl::setControlValue(uint16_t value, uint16_t controlId, uint16_t item) {
  setControlState(value, controlId, item);
}

void ZK5_RadioGroupControl::setControlState(uint32_t value, uint16_t controlId, uint16_t item) {
  // Zero sends nothing, so it does not clear the item; a choice is made by passing a nonzero value
  // with the item's id.
  if (value == 0) return;
  changeAttributes(controlId, item, 0, ZK5_UI_ATTR_SELECTED, ZK5_UI_ATTR_SELECTED);
}

// The result has two meanings. With an item it is that item's 0 or 1; with item 0 it is the id of
// the selected item. If item 3 is selected, asking for item 3 gives 1 and asking for item 0 gives
// 3.
void ZK5_RadioGroupControl::getControlState(uint16_t& state, uint16_t controlId, uint16_t item) {
  if (item != 0) {
    state = selectedState(*this, controlId, item);
    return;
  }
  ZK5_PanelAction query(this, ZK5_UI_KIND_QUERY, ZK5_UI_ACTION_SELECTION, controlId, 0, 0);
  query.execute();
  // The first selected item; none (or no answer) reads 0.
  state = query.replyCount() != 0 ? query.replyWord(ZK5_UI_REPLY_ENTRY_ID) : 0;
}

void ZK5_RadioGroupControl::getControlValue(uint32_t& value, uint16_t controlId, uint16_t item) {
  value = 0;
  uint16_t state = 0;
  getControlState(state, controlId, item);
  value = state;
}
