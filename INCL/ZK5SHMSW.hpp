// Message windows and label texts: every text the operator reads in a message, and many short texts
// of controls and titles, lie in the window library under a number. A message window names a message,
// fills its tags with insert texts and is shown by the server over a window, answering the button the
// operator chose; a label text is a string read by label number through a hidden window of the library.
#pragma once

#include <cstdint>

#include "ZK5SHGPH.hpp"
#include "ZK5SHLST.hpp"
#include "ZK5SHSTR.hpp"

// A message shown once over a window: created, given inserts, a window and a control, opened (which
// returns the operator's answer) and deleted. It has no model, joins no window list and owns no panel:
// the server shows the message and is done with it when the display returns.
class ZK5_MessageWindow : public ZK5_Window {
 public:
  // Message number 0 shows "No shell error message".
  ZK5_MessageWindow(uint16_t messageNumber, ZK5_Window* owner);
  ~ZK5_MessageWindow() override;

  ZK5_String className() const override;
  void addInsert(const ZK5_String& text);
  void setParentWindowId(uint32_t windowId) { parentWindowId_ = windowId; }
  void setControlId(uint16_t controlId) { controlId_ = controlId; }
  uint16_t answer() const { return answer_; }
  bool isConfirmed() const { return answer_ == 1; }
  // The message's label text with its tags filled: a tag without insert stays, an insert without tag
  // is dropped.
  ZK5_String messageText();

  // Displays the message and keeps the answer, instead of opening a panel.
  ZK5_ReturnCode open() override;
  uint16_t keepsPanelOnClose() override { return 1; }
  // The window the message is shown over: the parent window id, else the owner's (then kept).
  uint32_t ownerWindowId() override;
  uint16_t displayOption() override { return controlId_; }
  void onCommand1() override;
  void onCommand162() override;
  void onCommand2() override;
  void onCommand153() override;
  void onCommand165() override;

 private:
  uint16_t answer_ = 0;
  ZK5_List<ZK5_String> inserts_{true};
  ZK5_List<uint16_t> messageNumbers_{true};
  ZK5_Window* owner_;
  uint32_t ownerSerial_;
  uint16_t controlId_ = 0;
  uint32_t parentWindowId_ = 0;
};

// Reports an error (panel 1001); its answer is not looked at.
class ZK5_ErrorMessageWindow : public ZK5_MessageWindow {
 public:
  using ZK5_MessageWindow::ZK5_MessageWindow;
  ZK5_String className() const override;
  uint16_t panelNumber() override { return 1001; }
};

// Tells the operator something that is no failure (panel 1002); its answer is not looked at.
class ZK5_InformationMessageWindow : public ZK5_MessageWindow {
 public:
  using ZK5_MessageWindow::ZK5_MessageWindow;
  ZK5_String className() const override;
  uint16_t panelNumber() override { return 1002; }
};

// Asks the operator (panel 1003): only the answer 1 is a yes.
class ZK5_ConfirmMessageWindow : public ZK5_MessageWindow {
 public:
  using ZK5_MessageWindow::ZK5_MessageWindow;
  ZK5_String className() const override;
  uint16_t panelNumber() override { return 1003; }
};

// The hidden window of the label panel through whose control 250 label texts are read. One is made on
// the first label request and kept for the run; the window list leaves it out by its class name.
class ZK5_DummyWindow : public ZK5_Window {
 public:
  static constexpr const char* kClassName = "__myDummyWindow";
  ZK5_DummyWindow() = default;
  ZK5_String className() const override;
  uint16_t panelNumber() override;
};

// A string built from a label of the window library. A label missing from the library, or asked for
// while there is no usable library window (before a connection could be made, after the final
// disconnect), gives "Could not find label in window library - " and the number. Texts longer than
// 3131 characters are cut there.
class ZK5_LabelText : public ZK5_String {
 public:
  static constexpr uint16_t kMaxLength = 3131;
  static constexpr uint16_t kLabelControl = 250;

  explicit ZK5_LabelText(uint16_t labelNumber);
  ZK5_LabelText& load(uint16_t labelNumber);
  ZK5_LabelText& append(const ZK5_String& string);
  ZK5_LabelText& appendText(const char* text);
  ZK5_LabelText& assign(const ZK5_String& string);
  uint16_t labelNumber() const { return labelNumber_; }

  // Closes and forgets the library window, so that a later label request makes a new one.
  static void closeLibraryWindow();
  // The library window, or null while there is none.
  static ZK5_Window* libraryWindow();

 private:
  uint16_t labelNumber_ = 0;
};

// Shows the error message window over a window for a failed validation: the message, the failing
// control focused by the caller and given as display option, the control's prompt as the insert when
// it is not empty.
void ZK5_showErrorMessageWindow(ZK5_Window& over, uint16_t messageNumber, uint16_t controlId, const ZK5_String& prompt);

// Sets what the framework and the error events reach through hooks: the error message window of a
// failed validation (unless a hook is set already) and the label texts of error events.
void ZK5_installMessageWindows();
// Takes back what ZK5_installMessageWindows set.
void ZK5_removeMessageWindows();
