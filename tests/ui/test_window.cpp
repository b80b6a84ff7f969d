// The window base: the open sequence, one control object per panel control by type code,
// operations by control id, and the close protocol with deferred deletion.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "ZK5SHBAS.hpp"
#include "ZK5SHEEV.hpp"
#include "ZK5SHMNU.hpp"
#include "ZK5SHSYS.hpp"
#include "ZK5SHTXT.hpp"
#include "ui_test_support.hpp"

namespace {

using namespace uitest;

// The window-list manager as the framework reaches it.
std::vector<std::string>* listSink = nullptr;
// Both hook functions do nothing while the sink is null, which is the state TearDown sets before
// the base class deletes queued windows with these hooks still installed.
void listAdd(ZK5_Window* window) {
  if (listSink) listSink->push_back("addWindow " + std::to_string(window->windowId()));
}
void listRemove(ZK5_Window* window) {
  if (listSink) listSink->push_back("removeWindow " + std::to_string(window->windowId()));
}

// Installs two plain functions as the framework's window-list hooks, so every add or remove the
// framework reports ends up as text in `list`, or wherever a test points `listSink`.
class Window : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // Must follow the base SetUp, which puts the whole hook table back to its defaults and would
    // wipe these two entries.
    ZK5_windowFrameworkHooks().addWindow = &listAdd;
    ZK5_windowFrameworkHooks().removeWindow = &listRemove;
    listSink = &list;
  }
  void TearDown() override {
    listSink = nullptr;
    UiTest::TearDown();
  }
  std::vector<std::string> list;
};

// One journal collects everything so that the order itself can be compared: the window's own hooks
// write to it directly, and the sink is pointed at it so that the list hook's entry falls between
// "load" and "afterDisplay".
TEST_F(Window, OpenGetsThePanelMakesControlsThenInitLoadListDisplayAfterDisplay) {
  Recorder recorder;
  TestWindow window(kMainPanel);
  // Runs inside initWindow, after the "init" entry is written, so "registrations 1" proves the
  // exits were already registered with the server when the window initialises itself.
  window.onInit = [&](TestWindow& w) { w.journal.push_back("registrations " + std::to_string(server().registrations().size())); };
  listSink = &window.journal;
  (void)window.open();
  EXPECT_EQ(pendingErrors(), 0u) << "open answers OK";
  EXPECT_EQ(window.journal, (std::vector<std::string>{"init controls=10", "registrations 1", "load",
                                                      "addWindow 1033", "afterDisplay"}));
  EXPECT_EQ(recorder.lines, (std::vector<std::string>{"shown 1033"}));
  ASSERT_EQ(server().registrations().size(), 1u);
  EXPECT_EQ(server().registrations()[0].mask, 0x41) << "the window's exit names control and close events";
  EXPECT_EQ(server().registrations()[0].handlerId, 0);
  // The journal is a member of TestWindow and is destroyed before the base destructor reports the
  // window's removal. With the sink still on it, listRemove would write into a dead vector.
  listSink = &list;
}

TEST_F(Window, EachPanelControlGetsTheObjectOfItsTypeCodeAndUnknownCodesNone) {
  TestWindow window(kMainPanel);
  window.open();
  struct Case {
    uint16_t id;
    const char* className;  // null: no object
  } cases[] = {
      {250, "ZK5_EntryFieldControl"},  {260, "ZK5_StaticTextControl"},
      {270, "ZK5_MultEntryFieldControl"}, {280, "ZK5_StaticTextControl"}, {300, ""}, {302, ""},
      {0x8005, "ZK5_MenuControl"},     {0x8002, "ZK5_SystemMenuControl"},
      {251, nullptr},     // the entry field's caption is no control
      {0x9000, nullptr},  // a menu that is neither the menu bar nor the system menu
  };
  for (const Case& c : cases) {
    ZK5_Control* control = window.findControl(c.id);
    if (c.className == nullptr) {
      EXPECT_EQ(control, nullptr) << c.id;
      continue;
    }
    ASSERT_NE(control, nullptr) << c.id;
    EXPECT_EQ(control->className(), ZK5_String(c.className)) << c.id;
    EXPECT_EQ(control->parentWindow(), &window);
    EXPECT_EQ(control->windowId(), window.windowId()) << "a control speaks for its parent's panel";
    EXPECT_EQ(control->panelNumber(), 0);
  }
  // The class name cannot settle this one: 260 and 280 both answer ZK5_StaticTextControl, and only
  // the cast shows that 280 is the variant class.
  EXPECT_NE(dynamic_cast<ZK5_TextVariantControl*>(window.findControl(280)), nullptr);
  EXPECT_NE(dynamic_cast<ZK5_BasicControl*>(window.findControl(300)), nullptr);
  // The table above names eight ids that have an object, and the count also takes in the panel's
  // other controls. A caption or foreign menu that got an object would push it past 10.
  EXPECT_EQ(window.controlList().count(), 10u) << "one object per control of a known code";
}

// Calls the factory directly, with a parent that is never opened, so the choice of class rests on
// type and id alone. For most types the id plays no part, but 0x28 is split by it: 0x8005 gives
// the menu bar, 0x8002 the system menu and 0x8003 nothing.
TEST_F(Window, ControlFactoryTable) {
  struct Case {
    uint16_t type;
    uint16_t id;
    const char* className;  // null: none
  } cases[] = {
      {0x11, 5, "ZK5_EntryFieldControl"}, {0x1c, 5, "ZK5_StaticTextControl"}, {0x1d, 5, ""}, {0x1e, 5, ""},
      {0x25, 5, "ZK5_StaticTextControl"}, {0x2c, 5, "ZK5_MultEntryFieldControl"},
      {0x28, 0x8005, "ZK5_MenuControl"}, {0x28, 0x8002, "ZK5_SystemMenuControl"}, {0x28, 0x8003, nullptr},
      {0x00, 5, nullptr}, {0x99, 5, nullptr}, {0xFFFF, 5, nullptr},
  };
  TestWindow parent(kEmptyPanel);
  for (const Case& c : cases) {
    // The factory's result is not put on the parent's control list here, so the test owns it and
    // each pass deletes its own.
    std::unique_ptr<ZK5_Control> control(ZK5_Window::createControl(c.type, c.id, &parent));
    if (c.className == nullptr) {
      EXPECT_EQ(control, nullptr) << std::hex << c.type;
      continue;
    }
    ASSERT_NE(control, nullptr) << std::hex << c.type;
    EXPECT_EQ(control->className(), ZK5_String(c.className)) << std::hex << c.type;
    EXPECT_EQ(control->controlId(), c.id);
  }
}

// The container's class belongs to the folders: without their factory a container control gets
// no object, and that is recorded as an internal error of the module that missed it.
TEST_F(Window, AContainerWithoutTheFoldersFactoryGetsNoObjectAndRecordsAnInternalError) {
  TestWindow parent(kEmptyPanel);
  EXPECT_EQ(ZK5_Window::createControl(0x0a, 260, &parent), nullptr);
  // An assertion rather than an expectation, because the next statements dereference the first
  // event of the list.
  ASSERT_EQ(pendingErrors(), 1u);
  // Points at the event held in the manager's list, so all checks on it come before clear().
  ZK5_ErrorEvent* event = ZK5_ErrorManager::list().first();
  EXPECT_EQ(event->messageNumber(), 40000);
  EXPECT_STREQ(static_cast<const char*>(event->fileName()), "ZK5SHCCR");
  ZK5_ErrorManager::clear();
}

TEST_F(Window, PanelWithoutControlsStillRegistersTheWindowExits) {
  TestWindow window(kEmptyPanel);
  window.open();
  EXPECT_EQ(window.controlList().count(), 0u);
  ASSERT_EQ(server().registrations().size(), 1u);
  // The same mask as for the panel with ten controls: it follows from the window's bindings and
  // not from what the panel holds.
  EXPECT_EQ(server().registrations()[0].mask, 0x41);
  EXPECT_EQ(window.handlerList().count(), 2u) << "the control-event and close bindings";
}

// Splits the operations by control id into two groups. Seven treat an unknown id as an error,
// leaving one event and raising 1; insertObjectRecord and addHandler let it pass with neither.
TEST_F(Window, AControlIdTheWindowDoesNotHoldRecords1642AndRaisesOne) {
  TestWindow window(kMainPanel);
  window.open();
  // Bound to 999 like the direct calls, so that the registerHandler operations fail on the
  // handler's control and not on an argument of their own.
  Handler handler(&window, &TestWindow::routineA, 999);
  ZK5_String text("x");
  uint32_t value = 0;
  const std::vector<std::pair<const char*, std::function<void()>>> operations = {
      {"setControlTextChars", [&] { window.setControlTextChars("x", 999, 0); }},
      {"setControlText", [&] { window.setControlText(text, 999, 0); }},
      {"getControlValue", [&] { window.getControlValue(value, 999, 0); }},
      {"enableControl", [&] { window.enableControl(999, 0, 0); }},
      {"controlPromptText", [&] { window.controlPromptText(text, 999, 0); }},
      {"registerHandlerMask2", [&] { window.registerHandlerMask2(handler); }},
      {"registerHandlerMask8", [&] { window.registerHandlerMask8(handler); }},
  };
  for (const auto& [name, operation] : operations) {
    // Cleared on each pass, so that the count of 1 below belongs to this operation and not to the
    // one before it.
    ZK5_ErrorManager::clear();
    // excp_handle runs the callable and answers the code of the raise that left it, or 0 when it
    // returned normally.
    EXPECT_EQ(excp_handle(operation), 1) << name;
    // A new return code sees the events pending at that moment, so it has to be made after the
    // operation has run.
    ZK5_ReturnCode rc;
    ASSERT_EQ(rc.errorCount(), 1u) << name;
    (void)rc.isOK();
    EXPECT_EQ(rc.messageNumber(), 1642) << name;
    EXPECT_EQ(rc.fileName(), ZK5_String("ZK5SHGPH")) << name;
    EXPECT_EQ(rc.messageText(), ZK5_String("The window holds no control 999.")) << name;
  }
  // Drops the event of the last failing operation; the closing check for 0 pending errors then
  // speaks for the two tolerant calls alone.
  ZK5_ErrorManager::clear();
  EXPECT_EQ(excp_handle([&] { window.insertObjectRecord(999, nullptr); }), 0) << "a record for no control: nothing";
  EXPECT_EQ(excp_handle([&] { window.addHandler(handler); }), 0) << "a binding for no control: nothing";
  EXPECT_EQ(pendingErrors(), 0u);
}

// Duplicate ids are accepted by the list, and the lookup goes by list order: the entry field
// appended second cannot be reached through id 7.
TEST_F(Window, TwoControlsWithOneIdFindTheFirst) {
  TestWindow window(kEmptyPanel);
  auto* first = new ZK5_StaticTextControl(&window, 7);
  auto* second = new ZK5_EntryFieldControl(&window, 7);
  window.controlList().append(first);
  window.controlList().append(second);
  EXPECT_EQ(window.findControl(7), first);
  EXPECT_EQ(window.findControl(8), nullptr);
}

// Follows one close through the main loop. Each act runs only when the receive has nothing left to
// take, so the second act sees the state after the close event was fully handled, and the third
// sees it after the time-out the second one caused by posting nothing.
TEST_F(Window, CloseEventRunsCloseHandlersClosesThePanelTellsTheModelAndDeletesAtTheNextTimeOut) {
  Recorder recorder;
  TestModel model;
  TestWindow watcher(kEmptyPanel);  // an object that learns of the closing through a close handler
  // On the heap because the framework deletes it. The watcher is a separate window so that its
  // journal can still be read when this one is gone.
  auto* window = new TestWindow(kMainPanel, &model);
  model.addWindow(window);
  window->open();
  ZK5_CloseHandlerOf<TestWindow> closeHandler(&watcher, &TestWindow::routineA, 0);
  window->setCloseExit(closeHandler);
  // Kept in advance, since the window's own id is 0 once it has closed.
  const uint16_t id = window->windowId();

  Operator op;
  op.then([&] { requestClose(id); })
      .then([&] {
        EXPECT_EQ(watcher.journal, (std::vector<std::string>{"A"})) << "the close handler ran";
        EXPECT_EQ(recorder.count("closed " + std::to_string(id)), 1u) << "kind 4 closed the panel";
        EXPECT_EQ(recorder.count("kind6 " + std::to_string(id)), 0u) << "a closed window gets no kind 6";
        EXPECT_EQ(model.lastWindowClosedCount, 1);
        EXPECT_EQ(model.windowCount(), 0u);
        EXPECT_TRUE(ZK5_Window::isLive(window)) << "not deleted inside the exit that closed it";
        EXPECT_EQ(window->windowId(), 0);
        EXPECT_EQ(ZK5_queuedDeletionCount(), 1u);
      })  // posts nothing: the receive wait expires
      .then([&] { EXPECT_FALSE(ZK5_Window::isLive(window)) << "deleted at the time-out"; });
  EXPECT_EQ(runLoop(), 0);
  // Without this the test could pass with acts that never ran, as their expectations would simply
  // not have been checked.
  EXPECT_TRUE(op.done());
  // One removal only: the deletion at the time-out does not report the window a second time.
  EXPECT_EQ(list, (std::vector<std::string>{"addWindow 1033", "removeWindow 1033"}));
}

// Windows made and deleted by the thousand in mixed order (a folder's records are windows): each
// is live from its construction to its deletion and never after, through every regrowth of the set.
TEST_F(Window, LivenessFollowsThousandsOfWindowsMadeAndDeletedInMixedOrder) {
  // The owning pointers in `live` are the reference the liveness set is compared with; `gone`
  // keeps bare addresses that are compared but never dereferenced.
  std::vector<std::unique_ptr<TestWindow>> live;
  std::vector<const ZK5_Window*> gone;
  uint32_t seed = 11;
  for (int step = 0; step < 6000; ++step) {
    // A fixed seed and unsigned wrap-around give the same sequence on every run, so a failure can
    // be repeated.
    seed = seed * 1103515245u + 12345u;
    // About two steps in three create, so the set keeps growing while windows leave it. The empty
    // test is needed at once: the first step gives 13862286 for seed >> 8, a multiple of 3, and
    // would otherwise delete from nothing and divide by a size of 0.
    if (live.empty() || (seed >> 8) % 3 != 0) {
      live.push_back(std::make_unique<TestWindow>(100));
      ASSERT_TRUE(ZK5_Window::isLive(live.back().get()));
    } else {
      const size_t at = (seed >> 12) % live.size();
      // The address has to be taken before the erase, which destroys the window.
      gone.push_back(live[at].get());
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
      ASSERT_FALSE(ZK5_Window::isLive(gone.back()));
    }
  }
  for (const auto& window : live) EXPECT_TRUE(ZK5_Window::isLive(window.get()));
  // An address a later window took again is live once more; the others stay gone.
  for (const ZK5_Window* window : gone) {
    const bool reused = std::any_of(live.begin(), live.end(), [&](const auto& w) { return w.get() == window; });
    EXPECT_EQ(ZK5_Window::isLive(window), reused);
  }
  live.clear();
  // With no window left, reuse no longer excuses an address: all of them must be unknown now.
  for (const ZK5_Window* window : gone) EXPECT_FALSE(ZK5_Window::isLive(window));
  EXPECT_FALSE(ZK5_Window::isLive(nullptr));
}

// Two close requests on one window: the first meets the veto, where closeRequested answers -1, and
// the second is let through. That shows a refusal leaves nothing behind that would block a later
// close.
TEST_F(Window, CloseThatIsRefusedSendsNothingAndKeepsTheWindow) {
  Recorder recorder;
  TestWindow window(kMainPanel);
  window.open();
  window.veto = true;
  const uint16_t id = window.windowId();
  Operator op;
  op.then([&] { requestClose(id); })
      .then([&] {
        EXPECT_EQ(window.windowId(), id);
        EXPECT_NE(server().window(id), nullptr);
        EXPECT_EQ(recorder.count("kind6 " + std::to_string(id)), 1u) << "the exit ends with kind 6";
        window.veto = false;
        requestClose(id);
      })
      .then([&] { EXPECT_EQ(server().window(id), nullptr); });
  EXPECT_EQ(runLoop(), 0);
  EXPECT_EQ(window.windowId(), 0);
}

// Stands for a window whose panel must outlive its close().
class PageLikeWindow : public TestWindow {
 public:
  using TestWindow::TestWindow;
  uint16_t keepsPanelOnClose() override { return 1; }
};

// Every variant clears the window id and leaves the window list. They differ in the rest: a kept
// panel stops the closing, the model's notice and the queueing alike, while a window already
// marked closing skips only the model's notice.
TEST_F(Window, ClosingVariantsByKeptPanelAndClosingFlag) {
  struct Case {
    const char* name;
    bool keepsPanel;
    bool markedClosing;
    bool panelClosed;
    int modelTold;
    uint32_t queued;
  } cases[] = {
      {"model window", false, false, true, 1, 1},
      {"page keeps its panel", true, false, false, 0, 0},
      {"already marked closing", false, true, true, 0, 1},
  };
  for (const Case& c : cases) {
    TestModel model;
    TestWindow* window = c.keepsPanel ? new PageLikeWindow(kEmptyPanel, &model) : new TestWindow(kEmptyPanel, &model);
    model.addWindow(window);
    window->open();
    const uint16_t id = window->windowId();
    if (c.markedClosing) window->setClosing();
    // Drops the entry made by open(), so that the comparison below sees only what close() reports.
    list.clear();
    window->close();
    EXPECT_EQ(server().window(id) == nullptr, c.panelClosed) << c.name;
    EXPECT_EQ(model.lastWindowClosedCount, c.modelTold) << c.name;
    EXPECT_EQ(ZK5_queuedDeletionCount(), c.queued) << c.name;
    EXPECT_EQ(window->windowId(), 0) << c.name;
    EXPECT_EQ(list, (std::vector<std::string>{"removeWindow " + std::to_string(id)})) << c.name;
    // Takes the window off the model while both still exist, also in the cases where close() did
    // not tell the model.
    model.removeWindow(window);
    // Exactly one side deletes: the test when nothing was queued, otherwise the queue on the next
    // statement. Doing both would delete the window twice.
    if (c.queued == 0) delete window;
    ZK5_deleteQueuedObjects();
  }
}

// A close word of -1 holds back close() but not the destructor, which closes the panel regardless
// and reports the removal once.
TEST_F(Window, DestructionClosesThePanelEvenOfAWindowThatRefusedToClose) {
  TestWindow* window = new TestWindow(kMainPanel);
  window->open();
  const uint16_t id = window->windowId();
  window->setCloseWord();
  window->close();
  ASSERT_NE(server().window(id), nullptr) << "close word -1 keeps it open";
  delete window;
  EXPECT_EQ(server().window(id), nullptr);
  EXPECT_EQ(list, (std::vector<std::string>{"addWindow 1033", "removeWindow 1033"}));
}

// open() puts the window on the list even when its panel does not exist, hence the id 0 in both
// entries. The destructor therefore has to take it off without relying on an open panel.
TEST_F(Window, AWindowLeavesTheWindowListWhenDeletedWithoutClose) {
  TestWindow* window = new TestWindow(kMissingPanel);
  window->open();  // no panel: nothing to close later
  delete window;
  EXPECT_EQ(list, (std::vector<std::string>{"addWindow 0", "removeWindow 0"})) << "no dangling list entry";
}

TEST_F(Window, FocusGoesToAControlOrShowsThePanelAgain) {
  Recorder recorder;
  TestWindow window(kMainPanel);
  window.open();
  window.focusControl(250, 0);
  EXPECT_EQ(panel(window.windowId()).focusControl, 250);
  window.focusControl(0, 0);
  // The first "shown" came from open(), so the second belongs to the call with control 0.
  EXPECT_EQ(recorder.count("shown 1033"), 2u) << "control 0 displays the panel again";
  window.focusFirstControl(1);
  // 250 is still the focus set by the first call.
  EXPECT_EQ(panel(window.windowId()).focusControl, 250) << "a non-zero flag does nothing";
}

TEST_F(Window, ItemOperationsAndStateQueries) {
  TestWindow window(kMainPanel);
  window.open();
  const uint16_t id = window.windowId();
  window.disableControl(0x8005, 6001, 0);  // menu items by command id in the item argument
  EXPECT_FALSE(panel(id).control(0x8005)->item(6001)->enabled());
  // The item goes in the third argument here, whereas disableControl above took it in the second.
  window.selectControlItem(0x8005, 0, 6002);  // checked by sub-item
  EXPECT_TRUE(panel(id).control(0x8005)->item(6002)->selected());
  window.disableControl(300, 0, 0);
  EXPECT_EQ(window.isControlEnabled(300, 0, 0), 0);
  EXPECT_EQ(window.isControlEnabled(301, 0, 0), 1);
  ZK5_List<uint16_t> enabled(true);
  window.enabledControlIds(enabled);
  // Nine of the ten controls. Menu item 6001 was disabled too, but that does not count against its
  // menu 0x8005.
  EXPECT_EQ(enabled.count(), 9u) << "every control but 300";
  window.disableAllControls();
  // A new list, so the nine ids collected before cannot enter the count.
  ZK5_List<uint16_t> none(true);
  window.enabledControlIds(none);
  EXPECT_EQ(none.count(), 0u);
  window.setTitle(ZK5_String("New title"));
  EXPECT_EQ(window.title(), ZK5_String("New title"));
}

// Validation bound to a push button: the first pending event is shown over the window with its
// control focused and the control's prompt, all events go and the window stays open.
struct ShownError {
  uint16_t messageNumber = 0, controlId = 0;
  std::string prompt;
  int count = 0;
};
// Global because the hook is a plain function pointer and cannot capture; each test that uses it
// has to reset it first.
ShownError shownError;
void recordError(ZK5_Window&, uint16_t number, uint16_t controlId, const ZK5_String& prompt) {
  shownError.messageNumber = number;
  shownError.controlId = controlId;
  // Copies the characters, as the prompt is only a reference lent for the call.
  shownError.prompt = static_cast<const char*>(prompt);
  ++shownError.count;
}

// Presses the same button twice, first with a validation that fails and then with one that passes.
// The message count staying at 1 shows that the second press went straight to saving.
TEST_F(Window, ValidateAndSaveShowsTheFirstErrorOrSaves) {
  ZK5_windowFrameworkHooks().showErrorMessage = &recordError;
  shownError = ShownError();
  TestWindow window(kMainPanel);
  bool fail = true;
  // Bound during initWindow, like any window's own handlers, so the button is already live when
  // the panel is shown.
  window.onInit = [](TestWindow& w) { w.addHandlerFor(303); };
  window.onValidate = [&](TestWindow& w) {
    if (!fail) return;
    // Two events in a fixed order, so the test can tell the first from the last: 250 must be
    // reported and 260 dropped unseen.
    for (uint16_t control : {250, 260}) recordValidationError(w, 1627, control);
  };
  window.open();
  const uint16_t id = window.windowId();
  Operator op;
  op.then([&] { press(id, 303); })
      .then([&] {
        EXPECT_EQ(shownError.count, 1) << "one message, for the first event";
        EXPECT_EQ(shownError.messageNumber, 1627);
        EXPECT_EQ(shownError.controlId, 250);
        EXPECT_EQ(shownError.prompt, "Name");
        EXPECT_EQ(panel(id).focusControl, 250);
        EXPECT_EQ(pendingErrors(), 0u);
        EXPECT_EQ(window.closeWord(), -1);
        // The validation lambda reads this flag by reference, so the press queued next finds the
        // window valid.
        fail = false;
        press(id, 303);
      });
  EXPECT_EQ(runLoop(), 0);
  EXPECT_EQ(window.journal.back(), "save");
  EXPECT_EQ(shownError.count, 1);
}

}  // namespace
