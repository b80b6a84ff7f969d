// Modal dialogs: the nested receive loop that takes only the server's messages, its end on a
// dismissing button or an accepted close, the owner's closing of the dialog, and the ways a loop
// ends that the operator did not choose.
#include <gtest/gtest.h>

#include "ui_test_support.hpp"

namespace {

using namespace uitest;

class Modal : public UiTest {
 protected:
  ~Modal() noexcept override = default;  // members may raise as they end
  // The main window's push button 300 opens the dialog modally; when the dialog has ended its owner
  // copies the dialog's field 250 into its own field 260 and destroys (so closes) the dialog.
  void SetUp() override {
    UiTest::SetUp();
    main.onInit = [](TestWindow& w) {
      Handler handler(&w, &TestWindow::routineB, 300);
      w.addHandler(handler);
    };
    main.actionB = [this](TestWindow& w) {
      TestWindow dialog(kDialogPanel);
      dialog.modal = true;
      dialog.veto = vetoFirst;
      dialog.onInit = [this](TestWindow& d) {
        Handler handler(&d, &TestWindow::routineA, 258);
        d.addHandler(handler);
        handler.rebind(&d, &TestWindow::routineC, 259);
        d.addHandler(handler);
        d.actionA = dialogApply;
        d.actionC = [](TestWindow& self) { self.close(); };
      };
      current = &dialog;
      dialog.open();
      w.journal.push_back("dialog ended");
      dialogJournal = dialog.journal;
      ZK5_String value;
      dialog.getControlText(value, 250, 0);
      w.setControlText(value, 260, 0);
      current = nullptr;
    };
    mainReceiver();
    main.open();
  }

  TestWindow main{kMainPanel};
  TestWindow* current = nullptr;  // the dialog while it is up
  TestWindow::Action dialogApply;
  bool vetoFirst = false;
  std::vector<std::string> dialogJournal;
  static constexpr uint16_t kMain = 1033;
  static constexpr uint16_t kDialog = 1034;
};

TEST_F(Modal, DialogRunsItsNestedLoopOnTheServersMessagesAndEndsOnADismissButton) {
  Recorder recorder;
  Operator op;
  op.then([&] { press(kMain, 300); })
      .then([&] {
        ASSERT_NE(current, nullptr) << "the dialog is up";
        EXPECT_EQ(recorder.count("shown 1034 modal"), 1u);
        ZK5_envPost(250, ZK5_ENV_SUPERVISOR, nullptr, "x", 1);  // an environment message arrives
        type(kDialog, 250, "abc");
      })
      .then([&] {
        EXPECT_EQ(ZK5_envQueueLength(), 1u) << "the environment's message waits while the dialog is up";
        press(kDialog, 258);
      })
      .then([&] {
        EXPECT_EQ(current->journal.back(), "A") << "the dialog's own handlers run inside its loop";
        EXPECT_EQ(recorder.count("kind6 1034"), 1u);
        press(kDialog, 1);
      })
      .then([&] {
        EXPECT_EQ(current, nullptr) << "the loop ended and the owner went on";
        EXPECT_EQ(ZK5_envQueueLength(), 0u) << "the main loop took the waiting message";
        EXPECT_EQ(server().window(kDialog), nullptr) << "the owner closed the dialog";
        EXPECT_EQ(textOf(kMain, 260), "abc");
      });
  EXPECT_EQ(runLoop(), 0);
  EXPECT_TRUE(op.done());
  EXPECT_EQ(dialogJournal, (std::vector<std::string>{"init controls=5", "load", "A", "command 1", "closeRequested",
                                                     "afterDisplay"}));
  EXPECT_EQ(main.journal.back(), "dialog ended");
}

TEST_F(Modal, ARefusedCloseKeepsTheDialogUpUntilAnAcceptedOne) {
  vetoFirst = true;
  Recorder recorder;
  Operator op;
  op.then([&] { press(kMain, 300); })
      .then([&] { press(kDialog, 2); })  // cancel dismisses: the close is asked for and refused
      .then([&] {
        ASSERT_NE(current, nullptr) << "still up";
        EXPECT_NE(server().window(kDialog), nullptr);
        EXPECT_EQ(recorder.count("kind6 1034"), 2u) << "after the press and after the refused close";
        current->veto = false;
        requestClose(kDialog);
      })
      .then([&] {
        EXPECT_EQ(current, nullptr);
        EXPECT_EQ(server().window(kDialog), nullptr);
      });
  EXPECT_EQ(runLoop(), 0);
  EXPECT_TRUE(op.done());
}

TEST_F(Modal, ADialogThatClosesItselfEndsItsLoop) {
  Operator op;
  op.then([&] { press(kMain, 300); })
      .then([&] {
        testing::internal::CaptureStdout();
        press(kDialog, 259);
      })
      .then([&] {
        EXPECT_EQ(current, nullptr) << "no close event can come any more: the loop ended with the panel";
        EXPECT_EQ(main.journal.back(), "dialog ended");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "not ended by a failing receive";
      });
  EXPECT_EQ(runLoop(), 0);
  EXPECT_TRUE(op.done());
}

TEST_F(Modal, ARaiseInsideTheDialogLeavesBothLoopsAndTheDialogClosed) {
  dialogApply = [](TestWindow&) { excp_raise(2); };
  Operator op;
  op.then([&] { press(kMain, 300); }).then([&] { press(kDialog, 258); });
  EXPECT_EQ(runLoop(), 2);
  EXPECT_EQ(server().window(kDialog), nullptr) << "the dialog went with the unwinding";
  EXPECT_EQ(ZK5_Receiver::receiverCount(), 1) << "the nested receiver went too";
  EXPECT_EQ(main.journal.back(), "B") << "the owner never went on";
}

}  // namespace
