/*
 * Passes a menu item to the handler that handlerFor finds for a control event with that item; when
 * none is found the event is dropped without an error.
 */
#include "ZK5SHSYS.hpp"

ZK5_SystemMenuControl::ZK5_SystemMenuControl(ZK5_Window* parent, uint16_t controlId)
    : ZK5_MenuControl(parent, controlId) {
  ZK5_SystemMenuControl::initWindow();
}

ZK5_SystemMenuControl::~ZK5_SystemMenuControl() = default;

ZK5_String ZK5_SystemMenuControl::className() const { return ZK5_String("ZK5_SystemMenuControl"); }
void ZK5_SystemMenuControl::initWindow() {}
ZK5_ReturnCode ZK5_SystemMenuControl::validateWindow() { return ZK5_ReturnCode(); }

void ZK5_SystemMenuControl::controlEvent(uint16_t item) {
  if (ZK5_WindowHandler* handler = handlerFor(kControlEvent, item, 0)) handler->invoke();
}
