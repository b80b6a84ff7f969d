// Modal window: the base of every dialog. Opening it shows its panel modally and returns when the
// dialog has ended; meanwhile it records the command that ended it, checks its fields when the
// operator accepts it and decides whether it may close. The caller usually keeps the dialog on its
// own stack, opens it, then reads the result and, for an accepted dialog, the values entered.
#pragma once

#include <cstdint>

#include "ZK5SHGPH.hpp"

// Sets `result` to the command's id and runs what the command does on a dialog or message window:
// command 1 reads the controls back (saveWindow), command 2 first lets the window close.
void ZK5_endingCommand(ZK5_Window& window, uint16_t command, uint16_t& result);

class ZK5_ModalWindow : public ZK5_Window {
 public:
  // The commands that end a dialog.
  static constexpr uint16_t kCommandOk = 1;
  static constexpr uint16_t kCommandCancel = 2;
  static constexpr uint16_t kCommand153 = 153;
  static constexpr uint16_t kCommand162 = 162;
  static constexpr uint16_t kCommand165 = 165;

  // `parent` is the model that owns the dialog; `reshowWindow`, when set, gets the window action of
  // kind 6 on every accepted accept.
  explicit ZK5_ModalWindow(ZK5_Model* parent = nullptr, ZK5_Window* reshowWindow = nullptr);
  ~ZK5_ModalWindow() override;

  ZK5_String className() const override;
  uint16_t isModal() override { return 1; }
  // Command 2 always lets the dialog close; otherwise it closes only when the last accept passed.
  int16_t closeRequested() override;
  uint16_t panelNumber() override { return 0; }
  void onCommand1() override;
  void onCommand162() override;
  void onCommand2() override;
  void onCommand153() override;
  void onCommand165() override;
  ZK5_ReturnCode validateWindow() override;

  // Binds the accept routine to the push button or command of that id.
  void installHandler(uint16_t id);
  // The accept routine: logs what was pending before it, then validates; the check's first error is
  // shown over the dialog with its control focused, its others are logged, and the dialog stays
  // open; else the reshow window is shown again and the dialog may close.
  void dispatch();

  // The command that ended the dialog (1, 2, 153, 162 or 165); 0 until one came.
  uint16_t result() const { return result_; }
  // The reshow window while it is still the window it was (null when none, or gone).
  ZK5_Window* reshowWindow() const;

 private:
  uint16_t result_ = 0;
  ZK5_Window* reshowWindow_;
  uint32_t reshowSerial_;
};
