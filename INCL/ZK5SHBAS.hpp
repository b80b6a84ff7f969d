// Basic control: push buttons and other plain controls. A control whose id is a standard command id
// (1, 2, 153, 162, 165) runs that command of its parent window first; then the handler bound to the
// control runs.
#pragma once

#include <cstdint>

#include "ZK5SHCTL.hpp"

class ZK5_BasicControl : public ZK5_Control {
 public:
  ZK5_BasicControl(ZK5_Window* parent, uint16_t controlId);
  ~ZK5_BasicControl() override;

  void controlEvent(uint16_t value) override;
};
