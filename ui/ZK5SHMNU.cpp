/*
 * Turns menu commands into calls on the parent window, its container control or a framework hook.
 * controlEvent first clears errors left from earlier work, then tries a fixed table of command
 * numbers, and only a command outside that table reaches a bound handler. Commands that need the
 * parent do nothing when there is none.
 */
#include "ZK5SHMNU.hpp"

#include <cinttypes>
#include <cstdio>

ZK5_MenuControl::ZK5_MenuControl(ZK5_Window* parent, uint16_t controlId) : ZK5_Control(parent, controlId) {
  // Virtual calls made in a constructor do not reach a derived class, and the qualified name makes
  // that plain.
  ZK5_MenuControl::initWindow();
}

ZK5_MenuControl::~ZK5_MenuControl() = default;

ZK5_String ZK5_MenuControl::className() const { return ZK5_String("ZK5_MenuControl"); }
void ZK5_MenuControl::initWindow() {}
ZK5_ReturnCode ZK5_MenuControl::validateWindow() { return ZK5_ReturnCode(); }

void ZK5_MenuControl::enable(uint16_t controlId, uint16_t item, uint16_t) { ZK5_Control::enable(controlId, 0, item); }
void ZK5_MenuControl::disable(uint16_t controlId, uint16_t item, uint16_t) { ZK5_Control::disable(controlId, 0, item); }

// Pending errors are logged and dropped before a command runs; otherwise a later check of the
// error count could blame them on the new command.
void ZK5_MenuControl::removeLeftOverErrors() {
  ZK5_ReturnCode rc;
  const uint32_t count = rc.errorCount();
  if (count == 0) return;
  std::printf("About to remove %" PRIu32 " left over errors in error manager \n", count);
  std::fflush(stdout);
  ZK5_ErrorManager::logAndClear();
}

void ZK5_MenuControl::controlEvent(uint16_t command) {
  removeLeftOverErrors();
  ZK5_Window* parent = parentWindow();
  switch (command) {
    // The shell's common commands: the table wins over any handler bound to them.
    case 5002: case 5095: case 5050: case 5060:
    case 5070: case 5071: case 5072: case 5073: case 5074:
      return;
    case 5003:
      if (parent != nullptr) parent->onCommand5003(nullptr);
      return;
    case 5004:
      if (parent != nullptr) parent->onCommand5004(nullptr);
      return;
    case 5005:
      if (parent != nullptr) parent->onCommand5005();
      return;
    case 5092:
      if (parent != nullptr) parent->onCommand5092(nullptr);
      return;
    case 5093:
      if (parent != nullptr) parent->onCommand5093(nullptr);
      return;
    case 5094:
    case 6100:
      if (parent != nullptr) parent->onCommand5094();
      return;
    case 5051:
    case 5052: {
      ZK5_Control* container = parent != nullptr ? parent->containerControl() : nullptr;
      if (container == nullptr) return;
      container->selectView1();
      // 5051 stops after the first view call, while 5052 makes both, in this order.
      if (command == 5052) container->selectView8();
      return;
    }
    case 5061: {
      auto* show = ZK5_windowFrameworkHooks().showWindowList;
      // The call below needs a hook, so a missing one is raised as an internal error.
      if (show == nullptr) ZK5_raiseInternalError("ZK5SHMNU", __LINE__, 1);
      show();
      return;
    }
    case 5075:
      ZK5_Window::showProductInformation();
      return;
    case 1:
      // In a ZK5_ModalWindow this and the four cases below store their number as the dialog's
      // result.
      if (parent != nullptr) parent->onCommand1();
      return;
    case 2:
      if (parent != nullptr) parent->onCommand2();
      return;
    case 153:
      if (parent != nullptr) parent->onCommand153();
      return;
    case 165:
      if (parent != nullptr) parent->onCommand165();
      return;
    case 162:
      if (parent != nullptr) parent->onCommand162();
      return;
    default:
      break;
  }
  // Unlike the list box, the menu looks for a handler under the command's own number only, with no
  // try at 0.
  if (ZK5_WindowHandler* handler = handlerFor(kControlEvent, command, 0)) handler->invoke();
}
