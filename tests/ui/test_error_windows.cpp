// The error windows: the list of pending events and the notebook of one event.
#include <fstream>
#include <functional>

#include "ZK5SHEEV.hpp"
#include "ZK5SHERW.hpp"
#include "notebook_test_support.hpp"

namespace {

using namespace uitest;

// The connection, once made, sets the error events' hooks to these windows.
class ErrorWindows : public NotebookTest {
 protected:
  void SetUp() override {
    NotebookTest::SetUp();
    (void)ZK5_UIConnection::obtain("ZK5SHWIN.ZK5NODE");
  }

  // Shows the only pending event in its notebook, turns to its origin page and hands both pages
  // to the check.
  void checkPagesOfTheOnlyEvent(const std::function<void(const zk5ui::Instance& origin, const zk5ui::Instance& codes)>& check) {
    (void)ZK5_ReturnCode().show();
    // With exactly one event pending, show() brings up that event's notebook instead of the list.
    // The id is copied because the steps below work by id and not by instance.
    const zk5ui::Instance* book = server().newest("SHEREVNB");
    ASSERT_NE(book, nullptr);
    const uint16_t id = book->windowId;
    // The turn is a step of its own: the pages are looked up in the next one, once the window has
    // acted on it.
    play({[&] { turnTo(id, 252); },
          [&] {
            const zk5ui::Instance* origin = server().newest("SHERORIG");
            const zk5ui::Instance* codes = server().newest("SHERCODE");
            ASSERT_NE(origin, nullptr);
            ASSERT_NE(codes, nullptr);
            check(*origin, *codes);
          }});
  }
};

// The event stays pending after rc is gone, so several calls pile up several events. Code 5 is
// what the codes page shows later. No insert is added, so a %1 in the message text stays as it is.
void recordEvent(uint16_t message, char type, const char* origin) {
  ZK5_ReturnCode rc;
  rc.newError(5, ZK5_String("TEST"), 1);
  rc.setMessageNumber(message);
  rc.setTypeLetter(type);
  rc.setOriginText1(ZK5_String(origin));
}

// The rows' ids in list order, so ids[0] belongs to the event recorded first; rows are chosen by
// these ids and not by position.
std::vector<uint16_t> rowIds(const zk5ui::Instance& list) {
  std::vector<uint16_t> ids;
  for (const auto& item : list.control(250)->items) ids.push_back(item.id);
  return ids;
}

TEST_F(ErrorWindows, RowsInManagerOrderOpenTheirNotebooksAndDiscardingLogsAndEmpties) {
  recordEvent(4800, 'E', "first");
  recordEvent(4802, 'I', "second");
  recordEvent(4811, 'W', "third");
  ZK5_ReturnCode rc;
  (void)rc.show();
  ASSERT_NE(ZK5_errorListWindow, nullptr);
  auto* list = static_cast<ZK5_ErrorListWindow*>(ZK5_errorListWindow);
  const uint16_t listId = list->windowId();
  const std::vector<uint16_t> ids = rowIds(panel(listId));
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(panel(listId).title, "Pending errors");
  EXPECT_NE(panel(listId).control(250)->items[0].text.find("Greetings from %1."), std::string::npos);
  EXPECT_NE(panel(listId).control(250)->items[2].text.find("The name is wrong in %1."), std::string::npos);
  (void)rc.show();
  EXPECT_EQ(ZK5_errorListWindow, list) << "one list at a time";

  play({[&] {
          bool posted = false;
          EXPECT_EQ(server().choose(panel(listId), 250, {ids[0], ids[2]}, posted), "");
          press(listId, 260);
        },
        [&] {
          // Both event notebooks have panel number 1013, so they are counted over the open
          // instances. The last of them belongs to the row opened last, ids[2].
          std::vector<const zk5ui::Instance*> notebooks;
          for (const zk5ui::Instance* i : server().openInstances()) {
            if (i->panel->number == 1013) notebooks.push_back(i);
          }
          EXPECT_EQ(notebooks.size(), 2u);
          // The third event ('W') on its origin page, not logged yet.
          turnTo(notebooks.back()->windowId, 252);
        },
        [&] {
          const zk5ui::Instance* origin = server().newest("SHERORIG");
          ASSERT_NE(origin, nullptr);
          EXPECT_EQ(origin->control(250)->text, "third");
          // Item 273 is the mark for type 'W' and 274 the one for 'E'; 276 stands for logged and
          // 277 for not logged.
          EXPECT_TRUE(origin->control(271)->item(273)->selected());
          EXPECT_TRUE(origin->control(275)->item(277)->selected());
          // The capture runs from before the press into the next step, since the discarding and
          // its log output happen in between.
          testing::internal::CaptureStdout();
          press(listId, 261);
        },
        [&] {
          const std::string out = testing::internal::GetCapturedStdout();
          EXPECT_EQ(pendingErrors(), 0u);
          EXPECT_EQ(ZK5_errorListWindow, nullptr);
          EXPECT_NE(out.find("EEV: Logging error event"), std::string::npos) << "discarded events are logged";
        }});
}

TEST_F(ErrorWindows, ALoggedWarningShowsItsKindAndLoggedMarks) {
  recordEvent(4811, 'W', "logged");
  ZK5_ReturnCode rc;
  (void)rc.isOK();
  // rc did not record the event, yet it reaches it as the current one. Setting the flag is enough
  // for the page to mark 276 instead of 277.
  rc.currentEvent()->setLogged(1);
  checkPagesOfTheOnlyEvent([](const zk5ui::Instance& origin, const zk5ui::Instance& codes) {
    EXPECT_TRUE(origin.control(271)->item(273)->selected());
    EXPECT_TRUE(origin.control(275)->item(276)->selected());
    EXPECT_EQ(codes.control(257)->text, "The name is wrong in %1.");
    EXPECT_EQ(codes.control(264)->text, "5");
  });
}

TEST_F(ErrorWindows, TheOriginPageShowsTheOriginAndTheModuleAndLineThatRecordedTheEvent) {
  ZK5_ReturnCode rc;
  rc.newError(5, ZK5_String("ZK5SHCPM"), 70217);
  rc.setMessageNumber(4800);
  rc.setTypeLetter('E');
  rc.setOriginText1(ZK5_String("DEMO01"));
  checkPagesOfTheOnlyEvent([](const zk5ui::Instance& origin, const zk5ui::Instance&) {
    EXPECT_EQ(origin.control(250)->text, "DEMO01");
    EXPECT_EQ(origin.control(257)->text, "ZK5SHCPM");
    EXPECT_EQ(origin.control(264)->text, "70217");
    EXPECT_TRUE(origin.control(271)->item(274)->selected());
  });
}

TEST_F(ErrorWindows, TheNotebookOfTheOnlyEventTakesItOffFirstAndClosesOnTheSecondRequest) {
  recordEvent(4800, 'E', "only");
  ZK5_ReturnCode rc;
  (void)rc.show();
  const zk5ui::Instance* book = server().newest("SHEREVNB");
  ASSERT_NE(book, nullptr);
  const uint16_t id = book->windowId;
  ZK5_ErrorEvent* event = ZK5_ErrorManager::list().first();
  ASSERT_NE(event, nullptr);
  // closeRequested() answers -1 to stay and 0 to close, and asking does not itself close the
  // window. So it can be asked with the event away, back and gone before requestClose() ends the
  // notebook.
  play({[&] {
          auto* window = dynamic_cast<ZK5_ErrorEventWindow*>(event->windowList().first());
          ASSERT_NE(window, nullptr);
          // Shown again: the same notebook comes forward.
          (void)event->show();
          EXPECT_EQ(event->windowCount(), 1u);
          // Another event pending alone: not this notebook's, it stays.
          ZK5_List<ZK5_ErrorEvent> held;
          // Moving the notebook's event to held keeps it from the clear() below, which then drops
          // just the event "other".
          ZK5_ErrorManager::takeEvents(held);
          recordEvent(4802, 'E', "other");
          EXPECT_EQ(window->closeRequested(), 0);
          EXPECT_EQ(pendingErrors(), 1u);
          ZK5_ErrorManager::clear();
          ZK5_ErrorManager::adoptEvents(held);
          // The notebook's event is pending again: this request takes it off and answers -1. The
          // next one finds nothing to take and answers 0.
          EXPECT_EQ(window->closeRequested(), -1);
          EXPECT_EQ(pendingErrors(), 0u);
          EXPECT_EQ(window->closeRequested(), 0);
          requestClose(id);
        },
        [&] { EXPECT_EQ(server().window(id), nullptr); }});
}

TEST_F(ErrorWindows, TheCodesPageShowsTheHelpProgramsTextsFetchedAfreshOnEveryLoad) {
  // A stand-in help program that numbers its runs and pads its line with blanks.
  const std::filesystem::path help = dir / "help";
  // Each run is a process of its own, so the count lives in the file "runs": the first run finds
  // none, starts from 0 and prints run 1. The unnamed stream closes at the end of the statement,
  // so the script is complete before it is started.
  std::ofstream(help) << "#!/bin/sh\nn=$(cat '" << (dir / "runs").string()
                      << "' 2>/dev/null || echo 0)\nn=$((n+1))\necho $n > '" << (dir / "runs").string()
                      << "'\nprintf 'help %s run %s   ' \"$*\" $n\n";
  std::filesystem::permissions(help, std::filesystem::perms::owner_all);
  // Must be set before show(), because the first load of the codes page already runs the program.
  setenv("ZK5_HELP", help.c_str(), 1);
  ZK5_ReturnCode rc;
  rc.newError(946, ZK5_String("TEST"), 1);
  rc.setOSReturnCode(2);
  (void)rc.show();
  play({[&] {
    const zk5ui::Instance* codes = server().newest("SHERCODE");
    ASSERT_NE(codes, nullptr);
    EXPECT_EQ(codes->control(264)->text, "946");
    // One load runs the program twice, first for code 946 and then for the system's code 2, hence
    // runs 1 and 2. The padding is cut off.
    EXPECT_EQ(codes->control(271)->text, "help ZKR 946 run 1");
    EXPECT_EQ(codes->control(278)->text, "2");
    EXPECT_EQ(codes->control(285)->text, "help 2 run 2");
    auto* book = dynamic_cast<ZK5_NotebookWindow*>(ZK5_ErrorManager::list().first()->windowList().first());
    ASSERT_NE(book, nullptr);
    // A second load of the same page moves the count to 3 and 4; texts kept from the first load
    // would still say 1 and 2.
    book->pages().front()->loadWindow();
    EXPECT_EQ(codes->control(271)->text, "help ZKR 946 run 3");
    EXPECT_EQ(codes->control(285)->text, "help 2 run 4");
  }});
  // Reached even when an ASSERT in the step fails, as that leaves just the lambda; later tests in
  // this process do not find the variable.
  unsetenv("ZK5_HELP");
}

TEST_F(ErrorWindows, AnUnknownPageOfTheEventNotebookIsReportedAndMakesNothing) {
  recordEvent(4800, 'E', "x");
  ZK5_ErrorEventWindow window(ZK5_ErrorManager::list().first());
  testing::internal::CaptureStdout();
  EXPECT_EQ(window.createPage(253), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERW: EENBW -- bad news, dude.\n");
  // The window lives to the end of the test while clear() drops its event, so the link to the
  // event is cut first.
  window.setModel(nullptr);
  ZK5_ErrorManager::clear();
}

}  // namespace
