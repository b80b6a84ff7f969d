// Menu control: the action bar of a panel (control id 0x8005). A chosen item reaches it as a control
// event whose value is the command id: a fixed table sends the shell's common commands to the parent
// window, its container or the work area; every other command goes to the handler bound to it.
#pragma once

#include <cstdint>

#include "ZK5SHCTL.hpp"

class ZK5_MenuControl : public ZK5_Control {
 public:
  ZK5_MenuControl(ZK5_Window* parent, uint16_t controlId);
  ~ZK5_MenuControl() override;

  ZK5_String className() const override;
  void initWindow() override;
  ZK5_ReturnCode validateWindow() override;
  void controlEvent(uint16_t command) override;
  // Menu items are addressed by the sub-item word: the command id given as the item moves there.
  void enable(uint16_t controlId, uint16_t item, uint16_t subItem) override;
  void disable(uint16_t controlId, uint16_t item, uint16_t subItem) override;

 protected:
  // Before every command: error events left pending by earlier work are reported, logged and dropped.
  static void removeLeftOverErrors();
};
