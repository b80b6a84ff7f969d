// Check box and radio group: two-state controls whose state is the selected attribute in the
// server. Pages give and take it as a number through the value operations: a check box is 0 or 1;
// a radio group selects an item and answers, for item 0, the id of its selected item.
#pragma once

#include <cstdint>

#include "ZK5SHCTL.hpp"

class ZK5_CheckBoxControl : public ZK5_Control {
 public:
  ZK5_CheckBoxControl(ZK5_Window* parent, uint16_t controlId);
  ~ZK5_CheckBoxControl() override;

  // Any value other than 0 checks the box.
  void setControlValue(uint16_t value, uint16_t controlId, uint16_t item) override;
  void setControlState(uint32_t value, uint16_t controlId, uint16_t item) override;
  // 1 when checked, else 0 (also without an answer); the item is not asked.
  void getControlState(uint16_t& state, uint16_t controlId, uint16_t item) override;
  void getControlValue(uint32_t& value, uint16_t controlId, uint16_t item) override;
};

class ZK5_RadioGroupControl : public ZK5_Control {
 public:
  ZK5_RadioGroupControl(ZK5_Window* parent, uint16_t controlId);
  ~ZK5_RadioGroupControl() override;

  // A value other than 0 selects the item; 0 sends nothing (an item is deselected by choosing
  // another).
  void setControlValue(uint16_t value, uint16_t controlId, uint16_t item) override;
  void setControlState(uint32_t value, uint16_t controlId, uint16_t item) override;
  // Item 0: the id of the selected item (0 when none); another item: 1 when it is selected, else 0.
  void getControlState(uint16_t& state, uint16_t controlId, uint16_t item) override;
  void getControlValue(uint32_t& value, uint16_t controlId, uint16_t item) override;
};
