/*
 * Tests how a model keeps track of its windows: opening through a factory method, closing, moving,
 * removing and destruction. Windows and model point at each other, so the tests check both the
 * model's list and the window's back pointer after each change. Fake windows count the calls they
 * get and report their closing to the model, which calls lastWindowClosed when an operator closes
 * the final window.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ZK5SHEXC.hpp"
#include "ZK5SHMOD.hpp"
#include "ZK5SHRTC.hpp"

namespace {

// A window that reports its closing to its model, as the window base does.
class FakeWindow : public ZK5_WindowBase {
 public:
  using ZK5_WindowBase::ZK5_WindowBase;
  ZK5_ReturnCode open() override {
    ++opened;
    return ZK5_ReturnCode();
  }
  void closeForced() override {
    ++closed;
    // A window marked as closing does not report back.
    if (isClosing() == 0 && model() != nullptr) model()->windowClosed(this);
  }
  void displayAgain() override { ++redisplayed; }
  // Unlike closeForced, this reports to the model without looking at the closing mark.
  void closeByOperator() {
    ++closed;
    if (model() != nullptr) model()->windowClosed(this);
  }
  int opened = 0, closed = 0, redisplayed = 0;
};

class CountingModel : public ZK5_Model {
 public:
  void lastWindowClosed() override { ++lastClosed; }
  int lastClosed = 0;
};

class NotebookModel : public CountingModel {
 public:
  // Keeps ownership here and hands out a plain pointer, so a test can still look at the window
  // after it has closed.
  ZK5_WindowBase* createNotebook() override {
    windows.push_back(std::make_unique<FakeWindow>(this));
    return windows.back().get();
  }
  std::vector<std::unique_ptr<FakeWindow>> windows;
};

class Model : public ::testing::Test {
 protected:
  // Recorded errors and queued deletions outlive the model under test, so both are emptied before
  // the next test starts.
  void TearDown() override { ZK5_ErrorManager::clear(); ZK5_deleteQueuedObjects(); }
};

TEST_F(Model, OpenWindowThenLastWindowClosed) {
  NotebookModel model;
  EXPECT_EQ(model.windowCount(), 0u);
  ZK5_WindowBase* shown = nullptr;
  model.openWindow(&shown);
  ASSERT_EQ(model.windows.size(), 1u);
  EXPECT_EQ(shown, model.windows[0].get());
  EXPECT_EQ(model.windows[0]->opened, 1);
  EXPECT_EQ(model.windowCount(), 1u);

  model.windows[0]->closeByOperator();
  EXPECT_EQ(model.windowCount(), 0u);
  EXPECT_EQ(model.lastClosed, 1);
  EXPECT_EQ(model.windows[0]->model(), nullptr);
  // Closing also cuts the window's link to the model and marks it as closing.
  EXPECT_EQ(model.windows[0]->isClosing(), 1);
}

TEST_F(Model, ModelWithoutNotebookRecordsInternalErrorAndRaisesOne) {
  CountingModel model;
  // The raise is caught by excp_handle, which answers 1; the return code built afterwards still
  // finds the recorded error.
  EXPECT_EQ(excp_handle([&] { model.openWindow(nullptr); }), 1);
  ZK5_ReturnCode rc;
  ASSERT_EQ(rc.errorCount(), 1u);
  EXPECT_EQ(rc.messageNumber(), 40000);
  EXPECT_STREQ(static_cast<const char*>(rc.fileName()), "ZK5SHMOD");  // the file that records it
}

TEST_F(Model, ClosedWindowNotInTheListChangesNothing) {
  CountingModel model;
  FakeWindow stranger(nullptr);
  EXPECT_EQ(model.windowClosed(&stranger), 0);
  EXPECT_EQ(model.lastClosed, 0);
}

TEST_F(Model, CloseAllWindowsClosesEachAndLeavesNoWindowPointingAtTheModel) {
  // Declared outside the block so that they outlive the model and their back pointers can be read
  // after its destruction.
  FakeWindow first(nullptr), second(nullptr);
  {
    CountingModel model;
    first.setModel(&model);
    second.setModel(&model);
    model.addWindow(&first);
    model.addWindow(&second);
    model.closeAllWindows();
    EXPECT_EQ(first.closed, 1);
    EXPECT_EQ(second.closed, 1);
    // Forced closing leaves both windows in the list and does not count as the last window
    // closing.
    EXPECT_EQ(model.windowCount(), 2u);
    EXPECT_EQ(model.lastClosed, 0);
  }
  EXPECT_EQ(first.model(), nullptr);
  EXPECT_EQ(second.model(), nullptr);
}

TEST_F(Model, DestroyedModelIsForgottenByItsWindows) {
  FakeWindow window(nullptr);
  {
    CountingModel model;
    window.setModel(&model);
    model.addWindow(&window);
  }
  EXPECT_EQ(window.model(), nullptr);
}

TEST_F(Model, MoveWindowToAnotherModel) {
  CountingModel from, to;
  FakeWindow window(&from);
  from.addWindow(&window);
  from.moveWindowTo(&window, &to);
  EXPECT_EQ(from.windowCount(), 0u);
  EXPECT_EQ(to.windowCount(), 1u);
  EXPECT_EQ(window.model(), &to);
  // Moving the only window away empties the list without calling lastWindowClosed; the later
  // closing is reported to the new model.
  EXPECT_EQ(from.lastClosed, 0);
  window.closeByOperator();
  EXPECT_EQ(to.lastClosed, 1);
}

TEST_F(Model, RemoveWindowTakesOnlyTheSameAddress) {
  CountingModel model;
  FakeWindow a(&model), b(&model);
  model.addWindow(&a);
  // Both windows have the same model, but b was never added, so the count stays at 1.
  model.removeWindow(&b);
  EXPECT_EQ(model.windowCount(), 1u);
  model.removeWindow(&a);
  EXPECT_EQ(model.windowCount(), 0u);
  EXPECT_EQ(model.lastClosed, 0);
}

}  // namespace
