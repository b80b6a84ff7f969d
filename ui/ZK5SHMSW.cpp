#include "ZK5SHMSW.hpp"

#include <cstring>
#include <vector>

#include "ZK5SHEEV.hpp"
#include "ZK5SHEXC.hpp"
#include "ZK5SHMDW.hpp"
#include "ZK5SHTXT.hpp"
#include "ZK5SHUIC.hpp"

namespace {

constexpr char kNoMessage[] = "No shell error message";
constexpr const char* kMissingLabel = "Could not find label in window library - ";

// The library window: made on the first label request, kept until closeLibraryWindow.
ZK5_DummyWindow* theLibraryWindow = nullptr;

// Appends a new element to an owning list; a full list is out of memory.
template <typename T>
void appendOwned(ZK5_List<T>& list, T* element) {
  list.toLast();
  if (list.append(element) != ZK5_ListBase::kDone) {
    delete element;
    excp_raise(4);
  }
}

// Labels are read only through a library window with its panel, and not once the connection has
// ended: after the final disconnect the server has no panel left to ask. Before the first connection
// the library window makes it.
bool connectionNotEnded() {
  const ZK5_UIConnection* connection = ZK5_UIConnection::global();
  return connection == nullptr || connection->isConnected() != 0;
}

bool libraryWindowUsable() {
  return theLibraryWindow != nullptr && theLibraryWindow->windowId() != 0 && connectionNotEnded() &&
         theLibraryWindow->findControl(ZK5_LabelText::kLabelControl) != nullptr;
}

bool errorEventLabel(uint16_t number, ZK5_String& text) {
  text = ZK5_LabelText(number);
  return true;
}

}  // namespace

// ---- Message windows ----------------------------------------------------------------------------

ZK5_MessageWindow::ZK5_MessageWindow(uint16_t messageNumber, ZK5_Window* owner)
    : ZK5_Window(nullptr), owner_(owner), ownerSerial_(ZK5_windowSerial(owner)) {
  if (messageNumber != 0) appendOwned(messageNumbers_, new uint16_t(messageNumber));
}

ZK5_MessageWindow::~ZK5_MessageWindow() {
  // Here, not in the window base's destructor, where the window no longer answers that it keeps
  // its panel: the server has no panel of this id to close.
  if (windowId() != 0) closeForced();
}

ZK5_String ZK5_MessageWindow::className() const { return ZK5_String("ZK5_MessageWindow"); }
ZK5_String ZK5_ErrorMessageWindow::className() const { return ZK5_String("ZK5_ErrorMessageWindow"); }
ZK5_String ZK5_InformationMessageWindow::className() const { return ZK5_String("ZK5_InformationMessageWindow"); }
ZK5_String ZK5_ConfirmMessageWindow::className() const { return ZK5_String("ZK5_ConfirmMessageWindow"); }

void ZK5_MessageWindow::addInsert(const ZK5_String& text) { appendOwned(inserts_, new ZK5_String(text)); }

ZK5_String ZK5_MessageWindow::messageText() {
  ZK5_LabelText text(0);
  const uint16_t* first = messageNumbers_.first();
  if (first == nullptr || *first == 0) return text;
  text.load(*first);
  if (inserts_.isEmpty()) return text;
  std::vector<ZK5_String> values;
  for (ZK5_String* insert = inserts_.first(); insert != nullptr; insert = inserts_.next()) values.push_back(*insert);
  return ZK5_putInserts(text, values, ZK5_UntaggedInsert::dropped);
}

ZK5_ReturnCode ZK5_MessageWindow::open() {
  ZK5_UIConnection* connection = uiConnection();
  answer_ = connection->displayMessage(*this, messageText());
  return ZK5_ReturnCode();
}

uint32_t ZK5_MessageWindow::ownerWindowId() {
  if (parentWindowId_ == 0 && ZK5_isLiveWindow(owner_, ownerSerial_)) parentWindowId_ = owner_->windowId();
  return parentWindowId_;
}

void ZK5_MessageWindow::onCommand1() { ZK5_endingCommand(*this, ZK5_ModalWindow::kCommandOk, answer_); }
void ZK5_MessageWindow::onCommand162() { ZK5_endingCommand(*this, ZK5_ModalWindow::kCommand162, answer_); }
void ZK5_MessageWindow::onCommand2() { ZK5_endingCommand(*this, ZK5_ModalWindow::kCommandCancel, answer_); }
void ZK5_MessageWindow::onCommand153() { ZK5_endingCommand(*this, ZK5_ModalWindow::kCommand153, answer_); }
void ZK5_MessageWindow::onCommand165() { ZK5_endingCommand(*this, ZK5_ModalWindow::kCommand165, answer_); }

void ZK5_showErrorMessageWindow(ZK5_Window& over, uint16_t messageNumber, uint16_t controlId,
                                const ZK5_String& prompt) {
  ZK5_ErrorMessageWindow message(messageNumber, &over);
  message.setParentWindowId(over.windowId());
  message.setControlId(controlId);
  if (prompt.length() != 0) message.addInsert(prompt);
  (void)message.open();
}

// ---- Label texts --------------------------------------------------------------------------------

ZK5_String ZK5_DummyWindow::className() const { return ZK5_String(kClassName); }
uint16_t ZK5_DummyWindow::panelNumber() { return ZK5_StaticTextControl::kLabelPanel; }

ZK5_LabelText::ZK5_LabelText(uint16_t labelNumber) { load(labelNumber); }

ZK5_LabelText& ZK5_LabelText::load(uint16_t labelNumber) {
  // A connection that has ended makes no library window: it would have no panel.
  if (theLibraryWindow == nullptr && connectionNotEnded()) {
    // Known before it opens, so a label asked for while it opens finds it and does not recurse.
    theLibraryWindow = new ZK5_DummyWindow();
    (void)theLibraryWindow->open();
    theLibraryWindow->windowAction9();
  }
  char buffer[kMaxLength + 1] = {};
  if (libraryWindowUsable()) {
    if (labelNumber != 0) {
      theLibraryWindow->setControlValue(labelNumber, kLabelControl, ZK5_StaticTextControl::kLabelItem);
      theLibraryWindow->getControlTextChars(buffer, sizeof buffer, kLabelControl, 0);
    } else {
      static_assert(sizeof kNoMessage <= sizeof buffer);
      std::memcpy(buffer, kNoMessage, sizeof kNoMessage);
    }
  }
  labelNumber_ = labelNumber;
  if (buffer[0] == '\0') ZK5_String::operator=(ZK5_String(kMissingLabel) + ZK5_String(labelNumber));
  else ZK5_String::operator=(buffer);
  return *this;
}

ZK5_LabelText& ZK5_LabelText::append(const ZK5_String& string) {
  *this += string;
  return *this;
}

ZK5_LabelText& ZK5_LabelText::appendText(const char* text) {
  *this += text;
  return *this;
}

ZK5_LabelText& ZK5_LabelText::assign(const ZK5_String& string) {
  ZK5_String::operator=(string);
  return *this;
}

void ZK5_LabelText::closeLibraryWindow() {
  ZK5_DummyWindow* window = theLibraryWindow;
  theLibraryWindow = nullptr;
  delete window;  // closes its panel while the connection stands
}

ZK5_Window* ZK5_LabelText::libraryWindow() { return theLibraryWindow; }

// ---- Hooks --------------------------------------------------------------------------------------

void ZK5_installMessageWindows() {
  ZK5_WindowFrameworkHooks& hooks = ZK5_windowFrameworkHooks();
  if (hooks.showErrorMessage == nullptr) hooks.showErrorMessage = &ZK5_showErrorMessageWindow;
  ZK5_errorEventHooks().labelText = &errorEventLabel;
}

void ZK5_removeMessageWindows() {
  ZK5_WindowFrameworkHooks& hooks = ZK5_windowFrameworkHooks();
  if (hooks.showErrorMessage == &ZK5_showErrorMessageWindow) hooks.showErrorMessage = nullptr;
  if (ZK5_errorEventHooks().labelText == &errorEventLabel) ZK5_errorEventHooks().labelText = nullptr;
  ZK5_LabelText::closeLibraryWindow();
}
