// The dialog base: the command that ended a dialog, the accept routine that validates and either
// shows the first error over the dialog (which stays) or lets it close, the reshow window, and the
// links to windows that keep their serial.
#include <gtest/gtest.h>

#include <new>

#include "ZK5SHMDW.hpp"
#include "ui_test_support.hpp"

namespace {

using namespace uitest;

constexpr uint16_t kEmptyValue = 4802;

// The test dialog TSDLG: button 1 accepts it when field 250 holds a value; the error names
// `failingControl` (250, or 0 for an error without control).
class TestDialog : public ZK5_ModalWindow {
 public:
  using ZK5_ModalWindow::ZK5_ModalWindow;

  uint16_t panelNumber() override { return kDialogPanel; }
  void initWindow() override { installHandler(kCommandOk); }
  void saveWindow() override { journal.push_back("save"); }
  // An accept runs the save first and then this check, so a failed one leaves "save", "validate"
  // in the journal. rc is taken before the events are recorded, and the accept fails on them all
  // the same.
  ZK5_ReturnCode validateWindow() override {
    ZK5_ReturnCode rc = ZK5_ModalWindow::validateWindow();
    journal.push_back("validate");
    ZK5_String value;
    getControlText(value, 250, 0);
    if (value.length() == 0) recordValidationError(*this, kEmptyValue, failingControl);
    if (value.length() == 0 && secondError) {
      ZK5_ReturnCode second;
      second.newError(0, ZK5_String("TEST"), 2);
      second.setMessageNumber(kEmptyValue);
    }
    return rc;
  }

  uint16_t failingControl = 250;
  bool secondError = false;  // the check records a second event after the first
  std::vector<std::string> journal;
};

// The commands are called directly on a dialog that was never opened, so no button, loop or
// validation takes part: command 1 reads the controls and journals "save" without "validate".
TEST(ModalWindowCommands, EachCommandIsTheResultOnlyOneReadsTheControlsAndOnlyCancelAlwaysCloses) {
  struct Case {
    void (ZK5_Window::*command)();
    uint16_t result;
    bool saves;
    int16_t afterFailedAccept;  // closeRequested when the last accept failed
  } cases[] = {
      {&ZK5_Window::onCommand1, 1, true, -1},     {&ZK5_Window::onCommand162, 162, false, -1},
      {&ZK5_Window::onCommand2, 2, false, 0},     {&ZK5_Window::onCommand153, 153, false, -1},
      {&ZK5_Window::onCommand165, 165, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    TestDialog dialog;
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_EQ(dialog.closeRequested(), 0) << "a dialog may close until an accept fails";
    // Puts the dialog in the state a failed accept leaves, where closeRequested() answers -1.
    // Command 2 lifts it, giving 0; the other four leave it at -1.
    dialog.setCloseWord();
    (dialog.*c.command)();
    EXPECT_EQ(dialog.result(), c.result);
    EXPECT_EQ(dialog.journal, c.saves ? std::vector<std::string>{"save"} : std::vector<std::string>{});
    EXPECT_EQ(dialog.closeRequested(), c.afterFailedAccept);
  }
}

TEST(ModalWindowLinks, AReshowWindowOrHandlerTargetGoneIsNotTheWindowMadeLaterAtItsAddress) {
  // Raw storage lets two windows live one after the other at the same address. It destroys nothing
  // by itself, hence the explicit destructor calls.
  alignas(TestWindow) unsigned char storage[sizeof(TestWindow)];
  auto* first = new (storage) TestWindow(kMainPanel);
  TestDialog dialog(nullptr, first);
  Handler handler(first, &TestWindow::routineA, 300);
  EXPECT_EQ(dialog.reshowWindow(), first);
  // Shows that the handler works while its window lives; otherwise its silence further down would
  // prove nothing.
  handler.invoke();
  EXPECT_EQ(first->journal, std::vector<std::string>{"A"});
  first->~TestWindow();
  auto* second = new (storage) TestWindow(kMainPanel);
  ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
  // By address alone, second would pass for first. The links go by the window's serial too, so the
  // lookup gives null and invoke() runs nothing.
  EXPECT_EQ(dialog.reshowWindow(), nullptr);
  handler.invoke();
  EXPECT_TRUE(second->journal.empty()) << "the handler of the deleted window ran on its successor";
  second->~TestWindow();
  EXPECT_EQ(TestDialog().reshowWindow(), nullptr);
}

// The main window's button 300 opens the dialog modally; when it has ended the owner notes its
// result, its journal and the kind 6 actions its own panel got meanwhile.
class ModalWindow : public UiTest {
 protected:
  ~ModalWindow() noexcept override = default;  // members may raise as they end
  void SetUp() override {
    UiTest::SetUp();
    recorder = std::make_unique<Recorder>();
    // Both routines are set before open(), since the init routine runs during it and must find
    // onInit.
    main.onInit = [](TestWindow& w) {
      Handler handler(&w, &TestWindow::routineB, 300);
      w.addHandler(handler);
    };
    main.actionB = [this](TestWindow& w) {
      // The dialog lives in this routine and open() returns when its loop has ended, so what the
      // tests check is copied to the fixture before the dialog is destroyed. The options are read
      // at the press of 300: a test must set them before it runs its steps.
      TestDialog dialog(nullptr, reshowMain ? &w : nullptr);
      dialog.failingControl = failingControl;
      dialog.secondError = secondError;
      // Non-null just while the dialog is up, which is how the steps tell whether it still is.
      current = &dialog;
      (void)dialog.open();
      current = nullptr;
      ++ended;
      result = dialog.result();
      journal = dialog.journal;
      mainKind6 = recorder->count("kind6 " + std::to_string(w.windowId()));
    };
    mainReceiver();
    main.open();
  }
  void TearDown() override {
    recorder.reset();
    UiTest::TearDown();
  }

  // Opens the dialog and accepts it with field 250 empty; checks the failed state and runs the acts.
  void failAcceptThen(std::vector<std::function<void()>> acts) {
    Operator op;
    op.then([&] { press(main.windowId(), 300); })
        .then([&] {
          ASSERT_NE(current, nullptr);
          // The tests' acts read dialogId from the fixture when they run, so it has to be set in a
          // step before them.
          dialogId = current->windowId();
          press(dialogId, 1);
        })
        .then([&] {
          ASSERT_NE(current, nullptr) << "a failed accept keeps the dialog up";
          EXPECT_EQ(current->closeWord(), -1);
          EXPECT_EQ(pendingErrors(), 0u) << "nothing of the failure reaches the caller";
          ASSERT_EQ(recorder->messages.size(), 1u);
          const zk5ui::ShownMessage& shown = recorder->messages[0];
          EXPECT_EQ(shown.panel, 1001);
          EXPECT_EQ(shown.text, "The value must not be empty.");
          EXPECT_EQ(shown.owner, dialogId) << "shown over the dialog";
          EXPECT_EQ(shown.option, failingControl);
          if (failingControl != 0) {
            EXPECT_EQ(panel(dialogId).focusControl, failingControl);
          }
        });
    // The acts become further steps of the same run, after the failed state has been checked; the
    // dialog is still up for the first of them.
    for (auto& act : acts) op.then(act);
    EXPECT_EQ(runLoop(), 0);
    EXPECT_TRUE(op.done());
  }

  TestWindow main{kMainPanel};
  std::unique_ptr<Recorder> recorder;
  TestDialog* current = nullptr;
  uint16_t dialogId = 0;
  uint16_t failingControl = 250;
  bool secondError = false;
  bool reshowMain = false;
  int ended = 0;
  uint16_t result = 0;
  std::vector<std::string> journal;
  size_t mainKind6 = 0;
};

TEST_F(ModalWindow, CancelAfterAFailedAcceptClosesWithResultTwo) {
  failAcceptThen({[&] { press(dialogId, 2); }});
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(result, 2);
  // One "save" and one "validate", both from the failed accept: cancel neither reads the controls
  // nor checks them.
  EXPECT_EQ(journal, (std::vector<std::string>{"save", "validate"}));
}

TEST_F(ModalWindow, ACloseRequestAfterAFailedAcceptKeepsTheDialogUp) {
  // The close is asked for in one step and its effect checked in the next. Cancel then ends the
  // dialog, as it lifts the refusal that the failed accept left.
  failAcceptThen({[&] { requestClose(dialogId); },
                  [&] {
                    EXPECT_NE(current, nullptr) << "closeRequested answered -1";
                    EXPECT_EQ(ended, 0);
                    press(dialogId, 2);
                  }});
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(result, 2);
}

TEST_F(ModalWindow, APassingAcceptAfterAFailedOneClosesAndShowsTheReshowWindowAgain) {
  reshowMain = true;
  failAcceptThen({[&] {
                    EXPECT_EQ(recorder->count("kind6 " + std::to_string(main.windowId())), 0u)
                        << "a failed accept shows no reshow window";
                    // The value is typed before the second press, so this time the check records
                    // nothing. The journal then holds the pair "save", "validate" twice, once for
                    // each accept.
                    type(dialogId, 250, "x");
                    press(dialogId, 1);
                  }});
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(journal, (std::vector<std::string>{"save", "validate", "save", "validate"}));
  EXPECT_EQ(mainKind6, 1u) << "the reshow window got kind 6 when the accept passed";
}

TEST_F(ModalWindow, WithoutReshowWindowAnAcceptShowsNoOtherWindow) {
  Operator op;
  op.then([&] { press(main.windowId(), 300); }).then([&] {
    type(current->windowId(), 250, "x");
    press(current->windowId(), 1);
  });
  EXPECT_EQ(runLoop(), 0);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(result, 1);
  // A passing accept as in the test before, but with no link to main: the result is 1 again, and
  // the owner's panel gets no kind 6 action.
  EXPECT_EQ(mainKind6, 0u);
  EXPECT_TRUE(recorder->messages.empty());
}

TEST_F(ModalWindow, AnAcceptShowsTheFirstEventOfItsCheckAndLogsEveryOtherOne) {
  secondError = true;
  std::string out;
  Operator op;
  op.then([&] { press(main.windowId(), 300); })
      .then([&] {
        ASSERT_NE(current, nullptr);
        dialogId = current->windowId();
        // Left pending by something before the operator accepted: no part of the check's answer.
        ZK5_ReturnCode().newError(1628, ZK5_String("EARLIER"), 7);
        testing::internal::CaptureStdout();
        press(dialogId, 1);
      })
      .then([&] {
        out = testing::internal::GetCapturedStdout();
        ASSERT_NE(current, nullptr) << "the check failed: the dialog stays";
        EXPECT_EQ(pendingErrors(), 0u);
        ASSERT_EQ(recorder->messages.size(), 1u) << "one message over the dialog";
        EXPECT_EQ(recorder->messages[0].text, "The value must not be empty.");
        press(dialogId, 2);
      });
  EXPECT_EQ(runLoop(), 0);
  EXPECT_TRUE(op.done());
  EXPECT_NE(out.find("File: EARLIER  Line: 7"), std::string::npos) << "the event pending before the accept\n" << out;
  EXPECT_NE(out.find("File: TEST  Line: 2"), std::string::npos) << "the check's second event\n" << out;
  EXPECT_EQ(out.find("File: TEST  Line: 1"), std::string::npos) << "the event shown is not logged as well\n" << out;
}

TEST_F(ModalWindow, AnErrorWithoutControlShowsTheDialogAgainWithoutASecondLoop) {
  failingControl = 0;
  failAcceptThen({[&] {
                    // With no control to turn to, the dialog itself is shown anew, which makes two
                    // entries: the opening and this one.
                    EXPECT_EQ(recorder->count("shown " + std::to_string(dialogId) + " modal"), 2u) << "shown again";
                    press(dialogId, 2);
                  },
                  [&] { EXPECT_EQ(current, nullptr) << "one cancel ended the one loop: no second loop ran"; }});
  // open() returned once; a second nested loop would have needed a cancel of its own.
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(result, 2);
}

}  // namespace
