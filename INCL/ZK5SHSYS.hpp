// System-menu control: the system menu of a panel (control id 0x8002). A window attaches handlers to
// chosen items; picking an item runs the first handler bound to it.
#pragma once

#include <cstdint>

#include "ZK5SHMNU.hpp"

class ZK5_SystemMenuControl : public ZK5_MenuControl {
 public:
  ZK5_SystemMenuControl(ZK5_Window* parent, uint16_t controlId);
  ~ZK5_SystemMenuControl() override;

  ZK5_String className() const override;
  void initWindow() override;
  ZK5_ReturnCode validateWindow() override;
  void controlEvent(uint16_t item) override;
};
