/*
 * Routes a control's event by its control id, not by the event argument: five ids call a command
 * method of the parent window, and the handler lookup follows even without a parent or a matching
 * id.
 */
#include "ZK5SHBAS.hpp"

ZK5_BasicControl::ZK5_BasicControl(ZK5_Window* parent, uint16_t controlId) : ZK5_Control(parent, controlId) {}

ZK5_BasicControl::~ZK5_BasicControl() = default;

void ZK5_BasicControl::controlEvent(uint16_t) {
  // The standard command buttons reach their window's command first, then the bound handler.
  if (ZK5_Window* parent = parentWindow()) {
    switch (controlId()) {
      case 1: parent->onCommand1(); break;
      case 2: parent->onCommand2(); break;
      case 162: parent->onCommand162(); break;
      case 165: parent->onCommand165(); break;
      case 153: parent->onCommand153(); break;
      default: break;
    }
  }
  if (ZK5_WindowHandler* handler = handlerFor(kControlEvent, 0, 0)) handler->invoke();
}
