// Operator events through the user exits to the bound handlers: menu commands, push buttons and
// system-menu items, the kind 6 after each handled exit, raised codes, left-over errors, and the
// handler lookups of windows and controls.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "ZK5SHEEV.hpp"
#include "ZK5SHMNU.hpp"
#include "ZK5SHFLD.hpp"
#include "ui_test_support.hpp"

namespace {

using namespace uitest;

using Dispatch = UiTest;

// Binds handler A to menu command 6001, B to push button 300 and C to system-menu item 250.
void bindThree(TestWindow& w) {
  // One local object serves all three bindings and is gone when this function returns. The tests
  // still expect A, B and C to answer separately, so each addHandler call has to record the
  // binding as it stands at that moment.
  Handler handler(&w, &TestWindow::routineA, ZK5_Window::kMenuBarId);
  handler.setEvent(6001);
  w.addHandler(handler);
  handler.rebind(&w, &TestWindow::routineB, 300);
  // Set explicitly so that the 6001 of the menu binding cannot stay on the push button's binding.
  handler.setEvent(0);
  w.addHandler(handler);
  handler.rebind(&w, &TestWindow::routineC, ZK5_Window::kSystemMenuId);
  handler.setEvent(250);
  w.addHandler(handler);
}

TEST_F(Dispatch, MenuChoicePushButtonAndSystemMenuItemReachTheirHandlersEachFollowedByKindSix) {
  Recorder recorder;
  TestWindow window(kMainPanel);
  window.onInit = bindThree;
  window.open();
  const uint16_t id = window.windowId();
  struct Case {
    std::function<void()> act;
    const char* ran;
  } cases[] = {
      {[&] { chooseMenu(id, 6001); }, "A"},
      {[&] { press(id, 300); }, "B"},
      {[&] { chooseMenu(id, 250); }, "C"},
      {[&] { chooseMenu(id, 6002); }, nullptr},  // bound to nothing
      {[&] { press(id, 301); }, nullptr},
  };
  Operator op;
  // Running total, because the recorder is not cleared between cases: it goes 1, 2, 3, 4, 5. The
  // unbound command 6002 and button 301 count as well, since kind 6 follows the exit and not the
  // handler.
  size_t kinds = 0;
  for (Case& c : cases) {
    // Each case is queued as two steps, the action and then its check, so that the event is
    // dispatched between them. The steps run inside runLoop, after this loop has ended; c then
    // still refers to a live element of cases.
    op.then([&] {
      window.journal.clear();
      c.act();
    });
    op.then([&, ran = c.ran] {
      EXPECT_EQ(window.journal, ran ? std::vector<std::string>{ran} : std::vector<std::string>{});
      EXPECT_EQ(recorder.count("kind6 1033"), ++kinds) << "every handled exit ends with kind 6";
    });
  }
  EXPECT_EQ(runLoop(), 0);
  // Without this, a loop that ended early with 0 would skip the remaining checks and still pass.
  EXPECT_TRUE(op.done());
}

TEST_F(Dispatch, RaiseOneShowsThePendingEventsStopsThatEventAndTheShellGoesOn) {
  Recorder recorder;
  TestWindow window(kMainPanel);
  window.onInit = [](TestWindow& w) {
    bindThree(w);
    // Two window handlers for every control event: the first fails, so the second never runs.
    Handler first(&w, &TestWindow::routineA, 0);
    // Both handlers get this flag and control id 0, which makes them see events of all controls,
    // such as button 302, which has no handler of its own.
    first.setFlags(ZK5_Window::kControlEvent);
    w.setUserExit(first);
    first.setRoutine(&TestWindow::routineC);
    w.setUserExit(first);
  };
  // The window has no control 999, so this call fails while A is running. A is already in the
  // journal by then, and the missing C shows that the failure stopped the rest of the dispatch.
  window.actionA = [](TestWindow& w) { w.setControlTextChars("x", 999, 0); };
  window.open();
  const uint16_t id = window.windowId();
  std::string shown;
  Operator op;
  op.then([&] {
      window.journal.clear();
      // The capture spans two steps: it starts before the press and is read in the next step, once
      // the event has been dispatched.
      testing::internal::CaptureStdout();
      press(id, 302);
    })
      .then([&] {
        shown = testing::internal::GetCapturedStdout();
        EXPECT_EQ(window.journal, (std::vector<std::string>{"A"})) << "the dispatch of that event ended";
        EXPECT_EQ(recorder.count("kind6 1033"), 1u) << "kind 6 is sent all the same";
        EXPECT_EQ(pendingErrors(), 1u) << "shown, still pending";
        // The one event is shown in its notebook, its message on the codes page.
        ASSERT_NE(server().newest("1013"), nullptr);
        zk5ui::Instance* codes = server().newest("1014");
        // A failed ASSERT inside a lambda leaves only that step. The press of 300 below is then
        // skipped too, and the last step reports a wrong journal.
        ASSERT_NE(codes, nullptr);
        EXPECT_EQ(codes->control(257)->text, "The window holds no control 999.");
        // With no action A returns normally, so the next event runs its full course: button 300
        // gives B from its own binding, then A and C from the two window handlers.
        window.actionA = nullptr;
        window.journal.clear();
        press(id, 300);
      })
      .then([&] {
        EXPECT_EQ(window.journal, (std::vector<std::string>{"B", "A", "C"})) << "the shell goes on";
      });
  EXPECT_EQ(runLoop(), 0);
  EXPECT_EQ(shown, "") << "shown in a window, not printed";
}

TEST_F(Dispatch, OtherCodesTravelOutwardWithoutKindSix) {
  Recorder recorder;
  TestWindow window(kMainPanel);
  window.onInit = bindThree;
  // The raised 2 is what runLoop must return. The raise also leaves the code that would have sent
  // kind 6, hence the count of 0 below.
  window.actionB = [](TestWindow&) { excp_raise(2); };
  window.open();
  Operator op;
  op.then([&] { press(window.windowId(), 300); });
  EXPECT_EQ(runLoop(), 2) << "the raise left the exit, the server's process and the receive loop";
  EXPECT_EQ(recorder.count("kind6 1033"), 0u);
}

// A file that cannot be opened gives 0, because getline fails at once, so a log that does not
// exist yet is a valid starting point. A last line without a newline is counted too.
size_t logLines(const std::filesystem::path& file) {
  std::ifstream in(file);
  size_t n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

TEST_F(Dispatch, EveryMenuCommandFirstReportsLogsAndDropsLeftOverErrors) {
  TestWindow window(kMainPanel);
  window.onInit = bindThree;
  window.open();
  const uint16_t id = window.windowId();
  struct Case {
    uint32_t pending;
    uint16_t command;
    const char* firstLine;
  } cases[] = {
      {3, 6001, "About to remove 3 left over errors in error manager \n"},
      {1, 5002, "About to remove 1 left over errors in error manager \n"},  // a command that does nothing
      {0, 6001, ""},
  };
  Operator op;
  size_t logBefore = 0;
  for (const Case& c : cases) {
    op.then([&, c] {
      for (uint32_t i = 0; i < c.pending; ++i) {
        // rc is destroyed at the end of each pass while its event is expected to stay pending,
        // which is what makes it left over. Three passes leave three events.
        ZK5_ReturnCode rc;
        rc.newError(7, ZK5_String("TEST"), i);
      }
      // Taken after the errors are created, so that only lines written during the menu command
      // count: with 3 pending the log must grow by exactly 3.
      logBefore = logLines(dir / "zk5.log");
      testing::internal::CaptureStdout();
      chooseMenu(id, c.command);
    });
    op.then([&, c] {
      const std::string output = testing::internal::GetCapturedStdout();
      // Only the start of the output is compared, so more text may follow the first line. For 0
      // pending the expected prefix is empty and matches anything, so the check below asks for no
      // output at all.
      EXPECT_EQ(output.substr(0, std::strlen(c.firstLine)), c.firstLine) << c.pending;
      if (c.pending == 0) {
        EXPECT_EQ(output, "");
      }
      EXPECT_EQ(pendingErrors(), 0u);
      EXPECT_EQ(logLines(dir / "zk5.log"), logBefore + c.pending) << "each left-over event is logged";
    });
  }
  EXPECT_EQ(runLoop(), 0);
}

// These two counters stand outside the test so that the hooks, lambdas without captures, can reach
// them. The test sets them to 0 itself before use.
int productInformationShown = 0;
int windowListShown = 0;

TEST_F(Dispatch, TheMenuTableWinsOverHandlersBoundToItsCommands) {
  ZK5_windowFrameworkHooks().showProductInformation = [] { ++productInformationShown; };
  ZK5_windowFrameworkHooks().showWindowList = [] { ++windowListShown; };
  productInformationShown = windowListShown = 0;
  TestWindow window(kMainPanel);
  window.onInit = [](TestWindow& w) {
    Handler handler(&w, &TestWindow::routineA, ZK5_Window::kMenuBarId);
    for (uint16_t command : {5002, 5075, 5061, 2}) {
      handler.setEvent(command);
      w.addHandler(handler);
    }
  };
  window.open();
  const uint16_t id = window.windowId();
  Operator op;
  op.then([&] { chooseMenu(id, 5002); })
      .then([&] { chooseMenu(id, 5075); })
      .then([&] { chooseMenu(id, 5061); })
      .then([&] {
        // Set beforehand so that the 0 expected at the end shows the cancel command cleared the
        // word, and not that it was never set.
        window.setCloseWord();
        ZK5_MenuControl* menu = static_cast<ZK5_MenuControl*>(window.findControl(ZK5_Window::kMenuBarId));
        menu->controlEvent(2);  // the cancel command reaches the window's onCommand2
      });
  EXPECT_EQ(runLoop(), 0);
  EXPECT_EQ(productInformationShown, 1);
  EXPECT_EQ(windowListShown, 1);
  // The journal is not cleared in this test, so the entries from opening the window come first.
  // Commands 5002, 5075 and 5061 add nothing, and 2 adds only its own entry; an A would mean that
  // a bound handler had run.
  EXPECT_EQ(window.journal, (std::vector<std::string>{"init controls=10", "load", "afterDisplay", "command 2"}))
      << "no handler ran";
  EXPECT_EQ(window.closeWord(), 0);
}

// A program that never set the window list or the product information: the operator's command
// shows internal error 40000 of the module that missed the hook instead of doing nothing.
TEST_F(Dispatch, TheWindowListAndProductInformationCommandsWithoutTheirHooksShowAnInternalError) {
  struct Case {
    uint16_t command;
    const char* module;
  } cases[] = {{5061, "ZK5SHMNU"}, {5075, "ZK5SHGPH"}};
  TestWindow window(kMainPanel);
  window.open();
  const uint16_t id = window.windowId();
  Operator op;
  for (const Case& c : cases) {
    op.then([&, c] { chooseMenu(id, c.command); });
    op.then([&, c] {
      // Leaves the step when there is no event, so that the pointer below is not used on an empty
      // list.
      ASSERT_EQ(pendingErrors(), 1u) << c.command;
      ZK5_ErrorEvent* event = ZK5_ErrorManager::list().first();
      EXPECT_EQ(event->messageNumber(), 40000) << c.command;
      EXPECT_STREQ(static_cast<const char*>(event->fileName()), c.module);
      EXPECT_NE(event->lineNumber(), 0u);
      EXPECT_NE(event->windowCount(), 0u) << "shown to the operator";
      // Ends the event so that the second case starts from none and can again expect exactly 1.
      endPendingEvents();
    });
  }
  EXPECT_EQ(runLoop(), 0);
  EXPECT_TRUE(op.done());
}

TEST_F(Dispatch, PushButtonsRunTheirStandardCommandBeforeTheirHandler) {
  TestWindow dialog(kDialogPanel);  // shown without a modal loop here
  dialog.veto = true;               // so that the close events of its dismissing buttons keep it up
  dialog.onInit = [](TestWindow& w) {
    Handler handler(&w, &TestWindow::routineA, 2);
    w.addHandler(handler);
    handler.rebind(&w, &TestWindow::routineB, 258);
    w.addHandler(handler);
    handler.rebind(&w, &TestWindow::routineC, 258);
    w.addHandler(handler);  // a second binding of one button never runs
  };
  dialog.open();
  const uint16_t id = dialog.windowId();
  // The journal order is the point. Button 2 has all three stages: its standard command, then
  // handler A, then the close request, which the veto turns down so that the dialog is still there
  // for further presses.
  struct Case {
    uint16_t button;
    std::vector<std::string> ran;
  } cases[] = {
      {1, {"command 1", "closeRequested"}},       // no handler bound; a dismissing button
      {258, {"B"}},                                // no standard command
      {2, {"command 2", "A", "closeRequested"}},  // command first, then the handler
  };
  Operator op;
  for (const Case& c : cases) {
    op.then([&, button = c.button] {
      dialog.journal.clear();
      press(id, button);
    });
    op.then([&] { EXPECT_EQ(dialog.journal, c.ran) << c.button; });
  }
  EXPECT_EQ(runLoop(), 0);
}

TEST_F(Dispatch, SystemMenuRunsTheFirstHandlerForItsItem) {
  TestWindow window(kMainPanel);
  window.onInit = [](TestWindow& w) {
    Handler handler(&w, &TestWindow::routineA, ZK5_Window::kSystemMenuId);
    handler.setEvent(250);
    w.addHandler(handler);
    handler.setRoutine(&TestWindow::routineB);
    w.addHandler(handler);  // second for 250: never runs
    handler.setRoutine(&TestWindow::routineC);
    handler.setEvent(ZK5_WindowHandler::kAnyEvent);
    w.addHandler(handler);  // any item, after the one for 250
  };
  window.open();
  ZK5_Control* systemMenu = window.findControl(ZK5_Window::kSystemMenuId);
  ASSERT_NE(systemMenu, nullptr);
  struct Case {
    uint16_t item;
    const char* ran;
  } cases[] = {{250, "A"}, {251, "C"}, {9999, "C"}};
  // controlEvent is called directly, so no operator steps or receive loop are needed and the
  // journal can be read at once. Item 250 stops at A although C accepts any item; 251 and 9999
  // match only C.
  for (const Case& c : cases) {
    window.journal.clear();
    systemMenu->controlEvent(c.item);
    EXPECT_EQ(window.journal, (std::vector<std::string>{c.ran})) << c.item;
  }
}

// The control's own exit: the handler for the event value, else for (control id + 5, value), else
// for (0, value); the first found runs, nothing when none.
TEST_F(Dispatch, ControlDispatchLooksUpThreeKeysInOrder) {
  struct Binding {
    uint16_t event, item;
    void (TestWindow::*routine)();
  };
  struct Case {
    std::vector<Binding> bindings;
    uint16_t flags, value;
    std::vector<std::string> ran;
  };
  // The control is 250, so its second key is (255, value). In the first case B is registered
  // first, yet A runs because (7, 0) is looked up before (0, 7): the order of the keys decides,
  // not that of registration. In the third, (255, 7) likewise beats (0, 7).
  const std::vector<Case> cases = {
      {{{0, 7, &TestWindow::routineB}, {7, 0, &TestWindow::routineA}}, 2, 7, {"A"}},
      {{{0, 7, &TestWindow::routineB}}, 2, 7, {"B"}},
      {{{0, 7, &TestWindow::routineB}, {255, 7, &TestWindow::routineC}}, 2, 7, {"C"}},
      {{{ZK5_WindowHandler::kAnyEvent, 0, &TestWindow::routineA}}, 2, 9, {"A"}},
      {{{ZK5_WindowHandler::kAnyEvent, 0, &TestWindow::routineA}}, 4, 9, {}},  // registered for flag 2
      {{{7, 0, &TestWindow::routineA}}, 2, 8, {}},
  };
  // A fresh window for each case, so that bindings of an earlier case cannot answer.
  for (const Case& c : cases) {
    TestWindow window(kMainPanel);
    window.open();
    for (const Binding& b : c.bindings) {
      Handler handler(&window, b.routine, 250);
      handler.setEvent(b.event);
      handler.setItemKey(b.item);
      window.registerHandlerMask2(handler);
    }
    ZK5_UIEventRecord& record = ZK5_uiEventRecord();
    // The record is shared and keeps the bytes of earlier events, so it is cleared first. The
    // control id goes at offset 2, the event value at 4 and the flags at 6; dispatchEvent takes no
    // arguments and works from these.
    std::memset(record.bytes(), 0, ZK5_UIEventRecord::kSize);
    ZK5_setU16(record.bytes(), 2, 250);
    ZK5_setU16(record.bytes(), 4, c.value);
    ZK5_setU16(record.bytes(), 6, c.flags);
    window.journal.clear();
    window.findControl(250)->dispatchEvent();
    EXPECT_EQ(window.journal, c.ran);
  }
}

// The server keeps one registration per keys: it must name the events of every handler under them.
TEST_F(Dispatch, ControlRegistrationsNameTheEventsOfEveryHandlerUnderTheirKeys) {
  struct Binding {
    uint16_t event;
    void (ZK5_Window::*registerWith)(ZK5_WindowHandler&);
  };
  struct Case {
    std::vector<Binding> bindings;
    uint16_t eventKey, mask;  // the registration the server holds for control 250 under that key
  };
  constexpr uint16_t kAny = ZK5_WindowHandler::kAnyEvent;
  // The expected mask is the union of the flags under one key: 2 | 4 = 6, 2 | 8 = 10, 2 | 4 | 8 =
  // 14, and 2 | 0x200 = 0x202. The last two cases differ only in the order of registration, which
  // must not matter.
  const std::vector<Case> cases = {
      {{{0, &ZK5_Window::registerHandlerMask2}, {0, &ZK5_Window::registerHandlerMask4}}, 0, 6},
      {{{7, &ZK5_Window::registerHandlerMask2}, {7, &ZK5_Window::registerHandlerMask8}}, 7, 10},
      {{{7, &ZK5_Window::registerHandlerMask2}, {7, &ZK5_Window::registerHandlerMask4},
        {7, &ZK5_Window::registerHandlerMask8}}, 7, 14},
      // a drop registration (any event, 0x200) goes as key 0: it must not drop the own exit's
      // events, nor they its, and it stays out of the own exit's mask
      {{{0, &ZK5_Window::registerHandlerMask2}, {kAny, nullptr}}, 0, 0x202},
      {{{kAny, nullptr}, {0, &ZK5_Window::registerHandlerMask2}}, 0, 0x202},
  };
  for (size_t n = 0; n < cases.size(); ++n) {
    const Case& c = cases[n];
    TestWindow window(kMainPanel);
    window.open();
    for (const Binding& b : c.bindings) {
      Handler handler(&window, &TestWindow::routineA, 250);
      handler.setEvent(b.event);
      if (b.registerWith != nullptr) {
        (window.*b.registerWith)(handler);
      } else {
        handler.setFlags(0x200);
        window.findControl(250)->setUserExit(handler);
      }
    }
    const zk5ui::Registration* found = nullptr;
    for (const auto& r : server().registrations())
      if (r.windowId == window.windowId() && r.handlerId == 250 && r.eventKey == c.eventKey && r.itemKey == 0) found = &r;
    ASSERT_NE(found, nullptr) << "case " << n;
    EXPECT_EQ(found->mask, c.mask) << "case " << n;
    // The server's mask may contain 0x200, but the control's own exit handler must not: any value
    // with that bit is above 0x100.
    EXPECT_LE(window.findControl(250)->ownExitHandler().flags(), 0x100) << "case " << n;
  }
}

TEST_F(Dispatch, AnExitWhoseUserValueNamesNoLiveHandlerDoesNothing) {
  // On the heap so that it can be deleted before the last check.
  auto* window = new TestWindow(kMainPanel);
  window->onInit = bindThree;
  window->open();
  // Taken while the window lives, since its handler can no longer be asked for after the delete.
  const ZK5_FAR own = ZK5_farFromPointer(&window->ownExitHandler());
  // A live object that is not a handler, a made-up address, and null. Each goes in at offset 10,
  // where the exits look for their handler, and must give 0.
  const ZK5_FAR cases[] = {ZK5_farFromPointer(window), ZK5_makeFar(0x7FFF, 0x10), 0};
  ZK5_UIEventRecord& record = ZK5_uiEventRecord();
  for (ZK5_FAR bogus : cases) {
    std::memset(record.bytes(), 0, ZK5_UIEventRecord::kSize);
    ZK5_setU16(record.bytes(), 6, 1);
    ZK5_setFar(record.bytes(), 10, bogus);
    EXPECT_EQ(ZK5_UIConnection::windowExitHandler(record.bytes()), 0);
    EXPECT_EQ(ZK5_UIConnection::linkedExitHandler(record.bytes()), 0);
  }
  delete window;
  ZK5_setFar(record.bytes(), 10, own);  // the handler of a window that has gone
  EXPECT_EQ(ZK5_UIConnection::windowExitHandler(record.bytes()), 0);
}

TEST_F(Dispatch, HandlerLookupMatchesKeysAndFlagsOrTheAnyEventKey) {
  TestWindow window(kEmptyPanel);
  auto add = [&](uint16_t event, uint16_t item, uint16_t flags) {
    auto* handler = new Handler(&window, &TestWindow::routineA, 0);
    handler->setEvent(event);
    handler->setItemKey(item);
    handler->setFlags(flags);
    window.addToHandlerLists(handler);
    return handler;
  };
  ZK5_WindowHandler* keyed = add(5, 0, 2);
  ZK5_WindowHandler* any = add(ZK5_WindowHandler::kAnyEvent, 0, 1);
  // The keyed handler has flag 2 and the any-event one flag 1. So (1, 5, 0) passes over the keyed
  // one and finds the other, while (4, 5, 0) finds neither. Flags 0 accept an exact key whatever
  // its flags. The any-event handler also matches item 3, though its own item key is 0.
  struct Case {
    uint16_t flags, event, item;
    ZK5_WindowHandler* found;
  } cases[] = {
      {2, 5, 0, keyed}, {0, 5, 0, keyed}, {4, 5, 0, nullptr}, {1, 5, 0, any},
      {1, 77, 3, any},  {0, 77, 0, nullptr},  // flags 0 never meets the any-event key
  };
  for (const Case& c : cases) EXPECT_EQ(window.handlerFor(c.flags, c.event, c.item), c.found);
}

TEST_F(Dispatch, CurrentEventValueOnlyForAFlagFourEventOfThatControl) {
  TestWindow window(kEmptyPanel);
  struct Case {
    // Flags 6 contain 4 and so deliver the 42; flags 2 do not, and in the last case the event
    // belongs to control 251 while 250 is asked for.
    uint16_t flags, control, asked, value;
  } cases[] = {{4, 250, 250, 42}, {6, 250, 250, 42}, {2, 250, 250, 0}, {4, 251, 250, 0}};
  ZK5_UIEventRecord& record = ZK5_uiEventRecord();
  for (const Case& c : cases) {
    std::memset(record.bytes(), 0, ZK5_UIEventRecord::kSize);
    ZK5_setU16(record.bytes(), 2, c.control);
    ZK5_setU16(record.bytes(), 4, 42);
    ZK5_setU16(record.bytes(), 6, c.flags);
    // Starts at 99 so that an expected 0 proves the call wrote it and did not leave the variable
    // alone.
    uint16_t value = 99;
    window.currentEventValue(value, c.asked);
    EXPECT_EQ(value, c.value);
  }
}

}  // namespace
