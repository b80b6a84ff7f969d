#include "ZK5SHMDW.hpp"

#include "ZK5SHMSW.hpp"
#include "ZK5SHRTC.hpp"
#include "ZK5SHWHD.hpp"

void ZK5_endingCommand(ZK5_Window& window, uint16_t command, uint16_t& result) {
  if (command == ZK5_ModalWindow::kCommandCancel) window.ZK5_Window::onCommand2();
  result = command;
  if (command == ZK5_ModalWindow::kCommandOk) window.saveWindow();
}

ZK5_ModalWindow::ZK5_ModalWindow(ZK5_Model* parent, ZK5_Window* reshowWindow)
    : ZK5_Window(parent), reshowWindow_(reshowWindow), reshowSerial_(ZK5_windowSerial(reshowWindow)) {}

ZK5_ModalWindow::~ZK5_ModalWindow() = default;

ZK5_String ZK5_ModalWindow::className() const { return ZK5_String("ZK5_ModalWindow"); }

int16_t ZK5_ModalWindow::closeRequested() {
  if (result_ == kCommandCancel) clearCloseWord();
  else if (closeWord() != 0) setCloseWord();
  return closeWord();
}

void ZK5_ModalWindow::onCommand1() { ZK5_endingCommand(*this, kCommandOk, result_); }
void ZK5_ModalWindow::onCommand162() { ZK5_endingCommand(*this, kCommand162, result_); }
void ZK5_ModalWindow::onCommand2() { ZK5_endingCommand(*this, kCommandCancel, result_); }
void ZK5_ModalWindow::onCommand153() { ZK5_endingCommand(*this, kCommand153, result_); }
void ZK5_ModalWindow::onCommand165() { ZK5_endingCommand(*this, kCommand165, result_); }

ZK5_ReturnCode ZK5_ModalWindow::validateWindow() { return ZK5_Window::validateWindow(); }

ZK5_Window* ZK5_ModalWindow::reshowWindow() const {
  return ZK5_isLiveWindow(reshowWindow_, reshowSerial_) ? reshowWindow_ : nullptr;
}

void ZK5_ModalWindow::installHandler(uint16_t id) {
  ZK5_WindowHandlerOf<ZK5_ModalWindow> handler(this, &ZK5_ModalWindow::dispatch, id);
  addHandler(handler);
}

void ZK5_ModalWindow::dispatch() {
  // What was pending before the accept is no part of the check's answer; it goes to the log.
  ZK5_ErrorManager::logAndClear();
  (void)validateWindow();
  ZK5_ReturnCode rc;
  if (rc.errorCount() == 0) {
    if (ZK5_Window* reshow = reshowWindow()) reshow->windowAction6();
    clearCloseWord();
    return;
  }
  (void)rc.isOK();  // the first pending event becomes current
  const uint16_t failing = rc.controlId();
  const uint16_t messageNumber = rc.messageNumber();
  // The first is shown over the dialog; the others the check recorded go to the log.
  rc.removeCurrent();
  ZK5_ErrorManager::logAndClear();
  // Control 0 shows the dialog again, inside the loop it runs already.
  focusControl(failing, 0);
  ZK5_showErrorMessageWindow(*this, messageNumber, failing, ZK5_String());
  setCloseWord();
}
