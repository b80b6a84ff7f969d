// Notebooks and their pages: pages made when first shown, the notebook control's tabs, validation
// over the made pages only, the menu state of the save items, and the page's remembered controls.
#include "ZK5SHINR.hpp"
#include "ZK5SHNAM.hpp"
#include "ZK5SHRNB.hpp"
#include "ZK5SHRWN.hpp"
#include "notebook_test_support.hpp"

namespace {

using namespace uitest;

// Right after open() the control has its three tabs but no page. The page is there by the time
// play runs its first step, so everything about page 252 is checked inside the steps.
TEST_F(NotebookTest, PagesAreMadeWhenFirstShownWithThePageIdAsPanelAndTheHandleAsWindowId) {
  TestNotebook notebook;
  notebook.open();
  // The same call gives 0 in the first step below, once page 252 exists and is loaded.
  EXPECT_EQ(notebook.closeRequested(), -1) << "no page yet";
  ZK5_NotebookControl* control = notebook.notebookControl();
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->tabs().count(), 3u);
  EXPECT_TRUE(notebook.pages().empty());

  // A step sets something off and the step after it looks at the result: the two turnTo calls at
  // the end of this one are checked in the next, where page 254 has been made.
  play({[&] {
          ASSERT_EQ(notebook.pages().size(), 1u);
          ZK5_PageWindow* first = notebook.pages().front();
          const zk5ui::Instance* shown = pageInstance("TSDISKPG");
          ASSERT_NE(shown, nullptr);
          EXPECT_EQ(first->panelNumber(), 252);
          EXPECT_EQ(first->windowId(), shown->windowId);
          // 201 is the highest window id for which keepsPanelOnClose() gives 1, so a larger handle
          // would make the check after it fail.
          EXPECT_LE(first->windowId(), 201);
          EXPECT_EQ(first->keepsPanelOnClose(), 1);
          EXPECT_EQ(first->notebook(), &notebook);
          EXPECT_EQ(first->inNotebook(), 1);
          // The order is part of the check: the notebook asks for the page by its id, the page is
          // then initialised, and its data is loaded last.
          EXPECT_EQ(notebook.journal, (std::vector<std::string>{"createPage 252", "init 252", "load 252"}));
          EXPECT_EQ(notebook.notReady(), 0);
          EXPECT_EQ(notebook.saveFailed(), 0);
          EXPECT_EQ(notebook.closeRequested(), 0);
          // A page shown again is not made again; another page is.
          turnTo(notebook.windowId(), 254);
          turnTo(notebook.windowId(), 252);
        },
        [&] {
          ASSERT_EQ(notebook.pages().size(), 2u);
          EXPECT_EQ(notebook.pages()[1]->pageId(), 254);
          EXPECT_EQ(notebook.alivePages, 2);
          // The two lookups take different keys: findPageByPanel is given the page's window
          // handle, pageByPanelNumber the page id, such as 254.
          EXPECT_EQ(notebook.findPageByPanel(notebook.pages()[0]->windowId()), notebook.pages()[0]);
          EXPECT_EQ(notebook.pageByPanelNumber(254), notebook.pages()[1]);
          // Page 253 was not turned to in this test, so the lookup answers null; asking for a page
          // does not make it.
          EXPECT_EQ(notebook.pageByPanelNumber(253), nullptr);
        }});
}

TEST_F(NotebookTest, PageWindowIdsUpTo201KeepTheirPanel) {
  // 201 and 202 stand on either side of the limit, so a comparison that is off by one fails in one
  // of the two rows.
  const struct {
    uint16_t id;
    uint16_t keeps;
  } cases[] = {{1, 1}, {201, 1}, {202, 0}, {1033, 0}};
  std::vector<std::string> journal;
  int alive = 0;
  for (const auto& c : cases) {
    TestPage page(nullptr, journal, alive);
    page.setWindowId(c.id);
    EXPECT_EQ(page.keepsPanelOnClose(), c.keeps) << c.id;
    // The id was set by hand and stands for no window this test opened, so the page gets 0 back
    // before it is destroyed at the end of the round.
    page.setWindowId(0);
  }
}

// The notebook is made with new because the test deletes it itself, inside the last step, and then
// compares what was recorded.
TEST_F(NotebookTest, DestroyingTheNotebookControlDeletesItsPagesAndClosesNoPageHandle) {
  Recorder recorder;
  auto* notebook = new TestNotebook;
  notebook->open();
  play({[&] { turnTo(notebook->windowId(), 253); },
        [&] {
          ASSERT_EQ(notebook->alivePages, 2);
          // Emptied here so that the comparisons below see only what the two deletions record, not
          // the opening or the turn to page 253.
          recorder.lines.clear();
          ZK5_List<ZK5_Control>& controls = notebook->controlList();
          // The list keeps its own position: first() and next() move it, and removeCurrent() takes
          // out the control it stands on and hands it over for deletion. The break follows at
          // once, so the walk does not go on in a list that has just changed.
          for (ZK5_Control* c = controls.first(); c != nullptr; c = controls.next()) {
            if (c != notebook->notebookControl()) continue;
            delete controls.removeCurrent();
            break;
          }
          EXPECT_EQ(notebook->alivePages, 0) << "the control deleted every page";
          // Deleting the control must also clear the notebook's pointer to it, because the
          // notebook lives on until the delete below and would otherwise hold a dangling pointer.
          EXPECT_EQ(notebook->notebookControl(), nullptr);
          EXPECT_TRUE(recorder.lines.empty()) << "a page's handle is never closed as a panel";
          // Read before the delete, since the expected line is put together when the notebook is
          // already gone.
          const uint16_t id = notebook->windowId();
          delete notebook;
          EXPECT_EQ(recorder.lines, (std::vector<std::string>{"closed " + std::to_string(id)}));
        }});
}

// With noPages set the notebook is still asked for page 252 but gets none, so the journal holds
// the request without the init and load that follow it elsewhere.
TEST_F(NotebookTest, ANotebookWithoutPagesHasTabsOnlyAndIsReadyAllTheSame) {
  TestNotebook notebook;
  notebook.noPages = true;
  notebook.open();
  play({[&] {
    EXPECT_EQ(notebook.notebookControl()->tabs().count(), 3u);
    EXPECT_TRUE(notebook.pages().empty());
    EXPECT_EQ(notebook.journal, (std::vector<std::string>{"createPage 252"}));
    // The page list is empty here and the answer is 0, while the first test gets -1 with an
    // equally empty list before its steps run. Readiness therefore does not depend on the number
    // of pages.
    EXPECT_EQ(notebook.closeRequested(), 0) << "else it could never close";
  }});
}

TEST_F(NotebookTest, APageEventWithoutPageHandleMakesNoPage) {
  // The server hands out handles from 1, so the event is posted as its message would arrive.
  TestNotebook notebook;
  notebook.open();
  play({[&] {
          // The event names the notebook control and page 253 as switched on, like a real turn,
          // but carries 0 where the page's handle belongs. The serial is taken from the open panel
          // so that the event refers to the instance that is really there.
          zk5ui::Event event;
          event.windowId = notebook.windowId();
          event.control = kNotebookControl;
          event.value = 253;
          event.flags = ZK5_UI_FLAG_ON;
          event.page = 0;
          event.instance = panel(notebook.windowId()).serial;
          uint8_t message[ZK5_UI_EVENT_MESSAGE_SIZE] = {};
          zk5ui::encodeEvent(event, message);
          // The post has to be asserted: if it failed, nothing would arrive and the next step
          // would find the unchanged journal it expects without having tested anything.
          ASSERT_EQ(ZK5_envPost(285, "ZK5UIR00.ZK5NODE", nullptr, message, sizeof message), 0);
        },
        [&] {
          EXPECT_EQ(notebook.journal, (std::vector<std::string>{"createPage 252", "init 252", "load 252"}))
              << "not even asked for page 253";
          EXPECT_EQ(notebook.pageByPanelNumber(253), nullptr);
          EXPECT_EQ(pendingErrors(), 0u);
        }});
}

TEST_F(NotebookTest, OnlyPageEntriesGetTabs) {
  // A notebook control over a control that lists entries of another kind (a radio group's buttons).
  TestWindow window(2014);
  window.open();
  // 252 is the id of a control on panel 2014 here, not a page id as in the other tests.
  ZK5_NotebookControl control(&window, 252);
  EXPECT_EQ(control.tabs().count(), 0u);
  std::vector<ZK5_PageWindow*> pages;
  control.collectPages(pages);
  EXPECT_TRUE(pages.empty());
}

TEST_F(NotebookTest, APageIdWithoutTabIsAnInternalErrorOfTheNotebookControl) {
  TestNotebook notebook;
  notebook.open();
  // tabFor does not answer null for an unknown id but raises an error. excp_handle runs the call
  // and gives back the code of what was raised, here 1.
  const uint16_t code = excp_handle([&] { (void)notebook.notebookControl()->tabFor(999); });
  EXPECT_EQ(code, 1);
  // Made without arguments, the return code takes up the error still pending, which is how the
  // message number and file name of the raised error are reached.
  ZK5_ReturnCode rc;
  ASSERT_EQ(rc.isOK(), 0);
  EXPECT_EQ(rc.messageNumber(), 40000);
  EXPECT_EQ(rc.fileName(), "ZK5SHCNB");
  // The error was caused on purpose, so it is removed here instead of being left pending after the
  // test.
  ZK5_ErrorManager::clear();
}

TEST_F(NotebookTest, RememberedControlsAreEnabledAgainAndForgottenOnesNever) {
  TestNotebook notebook;
  notebook.open();
  play({[&] {
    ZK5_PageWindow* page = notebook.pages().front();
    const uint16_t handle = page->windowId();
    // Remembered once by the notebook when the page was made; once more here.
    page->rememberEnabledControls();
    // Remembering adds to the list without looking for duplicates. A page with n controls has n
    // entries from its making and n more from the call above, 2n in all.
    EXPECT_EQ(page->enabledControls().count(), 2u * page->controlList().count());
    page->disableAllControls();
    // Controls are given back from the remembered list, and an entry that occurs twice does no
    // harm: the second time it enables a control that is already enabled.
    page->reenableRememberedControls();
    for (auto& c : panel(handle).controls) EXPECT_TRUE(c.enabled()) << c.id;

    // With the list emptied, going into no-lock mode and back has nothing to give back. The
    // controls disabled by the first fillAllPages() stay disabled after the second, although lock
    // mode is on again.
    page->forgetEnabledControls();
    notebook.setNoLock();
    (void)notebook.fillAllPages();
    notebook.clearNoLock();
    (void)notebook.fillAllPages();
    for (auto& c : panel(handle).controls) EXPECT_FALSE(c.enabled()) << c.id;
  }});
}

TEST_F(NotebookTest, NoLockModeDisablesEveryNewPageAndLockModeGivesTheControlsBack) {
  // The hook has to be in place before the notebook is constructed, because isNoLock() already
  // answers 1 before open().
  ZK5_windowFrameworkHooks().lockNotebooks = [] { return uint16_t{0}; };
  TestNotebook notebook;
  EXPECT_EQ(notebook.isNoLock(), 1);
  notebook.open();
  play({[&] {
    const uint16_t handle = notebook.pages().front()->windowId();
    for (auto& c : panel(handle).controls) EXPECT_FALSE(c.enabled()) << c.id;
    // Changing the mode is followed by filling the pages again, and that is when the controls come
    // back. It works because the page remembered them as enabled before no-lock mode disabled
    // them.
    notebook.clearNoLock();
    (void)notebook.fillAllPages();
    for (auto& c : panel(handle).controls) EXPECT_TRUE(c.enabled()) << c.id;
  }});
}

// ---- Validation and saving ----

TEST_F(NotebookTest, OnlyThePagesMadeAreValidatedAndSaved) {
  TestNotebook notebook;
  notebook.open();
  play({[&] {
    // Drops the entries from making page 252, so the comparison holds only what saveAllPages()
    // does. Pages 253 and 254 have tabs but were never shown and must not appear.
    notebook.journal.clear();
    (void)notebook.saveAllPages();
    EXPECT_EQ(notebook.journal, (std::vector<std::string>{"validate 252", "save 252"}));
    EXPECT_EQ(notebook.saveFailed(), 0);
  }});
}

TEST_F(NotebookTest, AnAcceptedWarningGoesOnAndAnErrorTurnsToItsPageFocusesAndShowsThePrompt) {
  Recorder recorder;
  TestNotebook notebook;
  // The validators are kept by page id. This one records an error and then turns it into a
  // warning; the window id ties it to the page it came from.
  notebook.validators[252] = [](TestPage& p) {
    ZK5_ReturnCode rc;
    rc.newError(0, ZK5_String("TEST"), 1);
    rc.setMessageNumber(4810);
    rc.setTypeWarning();
    rc.setWindowId(p.windowId());
  };
  notebook.validators[254] = [](TestPage& p) { recordValidationError(p, 4811, 7410); };
  notebook.open();
  std::vector<uint16_t> asked;
  play({[&] { turnTo(notebook.windowId(), 254); },
        [&] {
          // Page 252 is brought back to the front so that the check of currentPage below proves
          // something: if 254 were still in front, a validation that turned no page would pass
          // too.
          turnTo(notebook.windowId(), 252);
          // Each question is answered with 1, which accepts the warning and lets validation go on.
          // The panels are noted in order: 1003 for the warning of page 252, then 1001 for the
          // error of page 254.
          server().setAnswerer([&](const zk5ui::ShownMessage& m) -> std::optional<uint16_t> {
            asked.push_back(m.panel);
            return uint16_t{1};
          });
          notebook.journal.clear();
          recorder.messages.clear();
          // False comes from page 254 alone; the accepted warning of page 252 does not fail the
          // validation.
          EXPECT_FALSE(notebook.validateAllPages());
          EXPECT_EQ(asked, (std::vector<uint16_t>{1003, 1001}));
          EXPECT_EQ(notebook.journal, (std::vector<std::string>{"validate 252", "validate 254"}));
          ASSERT_EQ(recorder.messages.size(), 2u);
          // The end of the text is the prompt of control 7410, put in where the message has its
          // %1. The test after this one shows the text when there is no control to take a prompt
          // from.
          EXPECT_EQ(recorder.messages[1].text, "The name is wrong in Requests waiting.");
          EXPECT_EQ(recorder.messages[1].option, 7410) << "the failing control";
          EXPECT_EQ(panel(notebook.windowId()).control(kNotebookControl)->currentPage, 254);
          EXPECT_EQ(panel(notebook.pages()[1]->windowId()).focusControl, 7410);
          EXPECT_EQ(notebook.saveFailed(), 1);
          EXPECT_EQ(pendingErrors(), 0u);

          // A warning answered otherwise stops at once, and nothing is saved.
          server().setAnswerer([](const zk5ui::ShownMessage&) -> std::optional<uint16_t> { return uint16_t{2}; });
          notebook.journal.clear();
          (void)notebook.saveAllPages();
          // Page 254 is missing here, unlike in the run above: the answer 2 ended validation at
          // page 252, before the next page was reached.
          EXPECT_EQ(notebook.journal, (std::vector<std::string>{"validate 252"}));
          EXPECT_EQ(notebook.saveFailed(), 1);
        }});
}

TEST_F(NotebookTest, AnErrorWithoutControlOrOnNoPageFocusesNothingAndHasNoInsert) {
  Recorder recorder;
  TestNotebook notebook;
  // The validator captures this by reference, so the loop can change the failing window without
  // setting a new validator. 0 stands for the page's own handle.
  uint16_t window = 0;
  notebook.validators[252] = [&](TestPage& p) {
    ZK5_ReturnCode rc;
    rc.newError(0, ZK5_String("TEST"), 1);
    rc.setMessageNumber(4811);
    rc.setWindowId(window != 0 ? window : p.windowId());
  };
  notebook.open();
  play({[&] {
    const uint16_t handle = notebook.pages().front()->windowId();
    // The first round names the page's window but no control, the second a window, 4000, that
    // belongs to no page. Both must end the same way.
    for (uint16_t failingWindow : {handle, uint16_t{4000}}) {
      window = failingWindow;
      recorder.messages.clear();
      // Set to 0 in each round, so that a focus left from earlier is not taken for one set by this
      // validation.
      panel(handle).focusControl = 0;
      EXPECT_FALSE(notebook.validateAllPages());
      ASSERT_EQ(recorder.messages.size(), 1u);
      // With no control there is no prompt to insert, and %1 stays in the text as it is.
      EXPECT_EQ(recorder.messages[0].text, "The name is wrong in %1.") << failingWindow;
      EXPECT_EQ(recorder.messages[0].option, 0);
      EXPECT_EQ(panel(handle).focusControl, 0);
    }
  }});
}

// ---- Menu state ----

TEST_F(NotebookTest, TheMenuStateFollowsTheModeAndTheFlagsUnderTheWholePullDown) {
  TestNotebook notebook;
  notebook.open();
  play({[&] {
    // An item that is not in the menu at all counts as 0, the same as a disabled one, so a row
    // that expects 1 also proves that the item exists.
    auto state = [&](uint16_t item) {
      const zk5ui::Item* found = panel(notebook.windowId()).control(ZK5_Window::kMenuBarId)->item(item);
      return found != nullptr && found->enabled() ? 1 : 0;
    };
    // Disabled by hand and expected to be 0 in each row: menuStateHandler() must not enable an
    // item that it does not govern.
    notebook.disableControl(ZK5_Window::kMenuBarId, 6050, 0);
    // The rows run one after another on the same notebook, and nothing here takes
    // disableDiskSave() back, so the row without disk save must stay last. In it 5016 and 5017 go
    // off while 5014, 5015 and 5018 stay on.
    const struct {
      bool noLock;
      bool diskSave;
      std::map<uint16_t, int> enabled;
    } cases[] = {
        {true, true, {{5014, 0}, {5015, 0}, {5016, 0}, {5017, 0}, {5018, 0}, {5020, 1}, {6050, 0}}},
        {false, true, {{5014, 1}, {5015, 1}, {5016, 1}, {5017, 1}, {5018, 1}, {5020, 1}, {6050, 0}}},
        {false, false, {{5014, 1}, {5015, 1}, {5016, 0}, {5017, 0}, {5018, 1}, {5020, 1}, {6050, 0}}},
    };
    for (const auto& c : cases) {
      if (c.noLock) notebook.setNoLock();
      else notebook.clearNoLock();
      if (!c.diskSave) notebook.disableDiskSave();
      notebook.menuStateHandler();
      for (const auto& [item, on] : c.enabled) EXPECT_EQ(state(item), on) << item << " noLock " << c.noLock;
    }
  }});
}

TEST_F(NotebookTest, AfterDisplayWithTwoPagesTurnsNothingAndRetargetMovesOnlyToTheSameClass) {
  TestModel model;
  TestNotebook notebook(&model);
  model.addWindow(&notebook);
  notebook.open();
  TestModel same;
  play({[&] { turnTo(notebook.windowId(), 253); },
        [&] {
          // With a second page already made, afterDisplay() must leave the current page alone, so
          // 253 stays in front.
          notebook.afterDisplay();
          EXPECT_EQ(panel(notebook.windowId()).control(kNotebookControl)->currentPage, 253);

          // It differs from the test model by its className(), so retarget refuses it: the
          // notebook keeps its model and stays in that model's window list.
          class OtherModel : public ZK5_Model {
           public:
            ZK5_String className() const override { return ZK5_String("OtherModel"); }
          } other;
          (void)notebook.retarget(&other);
          EXPECT_EQ(notebook.model(), &model);
          EXPECT_EQ(model.windowCount(), 1u);

          (void)notebook.retarget(&same);
          EXPECT_EQ(notebook.model(), &same);
          // Retargeting has to reach the pages that are already made, or they would go on showing
          // and saving the old model.
          for (ZK5_PageWindow* page : notebook.pages()) EXPECT_EQ(page->model(), &same);
          EXPECT_EQ(same.windowCount(), 1u);
          EXPECT_EQ(model.windowCount(), 0u);
          // The model was declared after the notebook and is destroyed before it, so the notebook
          // is taken off it here and left without a model for its own destruction.
          same.removeWindow(&notebook);
          notebook.setModel(nullptr);
        }});
}

}  // namespace

namespace {

using namespace uitest;

// ---- Folder settings notebook ----

using TestSettingsNotebook = TestNotebookOf<ZK5_FolderSettingsNotebook>;
// Kept outside the test because countNotice is a plain function and can capture nothing. The test
// sets it to 0 first, so a repeated run counts afresh.
int notices = 0;
void countNotice(ZK5_Model*) { ++notices; }

TEST_F(NotebookTest, FolderSettingsFlipTheLockMarkAndSaveAndNotifyOnCloseUnlessClosedWithoutSaving) {
  notices = 0;
  ZK5_windowFrameworkHooks().objectAddedChecked = &countNotice;
  TestModel folder;
  auto* saving = new TestSettingsNotebook(&folder, 2106);
  auto* discarding = new TestSettingsNotebook(&folder, 2106);
  saving->open();
  discarding->open();
  auto lockChecked = [](ZK5_Window& w) {
    return panel(w.windowId()).control(ZK5_Window::kMenuBarId)->item(5081)->selected();
  };
  std::string out;
  play({[&] {
          EXPECT_TRUE(lockChecked(*saving));
          // The capture stays on over two steps, until both menu choices have been handled, which
          // is why the expected output has the same line twice.
          testing::internal::CaptureStdout();
          chooseMenu(saving->windowId(), 5081);
        },
        [&] {
          EXPECT_FALSE(lockChecked(*saving));
          EXPECT_EQ(saving->isNoLock(), 1);
          chooseMenu(saving->windowId(), 5081);
        },
        [&] {
          out = testing::internal::GetCapturedStdout();
          EXPECT_EQ(out, "Got edit menu\nGot edit menu\n");
          EXPECT_TRUE(lockChecked(*saving));
          // Both journals are emptied before either notebook closes, so what they hold later comes
          // from the closing alone.
          saving->journal.clear();
          discarding->journal.clear();
          chooseMenu(discarding->windowId(), 5020);
        },
        [&] {
          EXPECT_EQ(discarding->journal, std::vector<std::string>{}) << "close without saving saves nothing";
          EXPECT_EQ(notices, 0);
          requestClose(saving->windowId());
        },
        [&] {
          EXPECT_EQ(saving->journal, (std::vector<std::string>{"validate 252", "save 252"}));
          // One notice for two closed notebooks: it came from the one that saved, as the count was
          // still 0 after the other had closed without saving.
          EXPECT_EQ(notices, 1) << "the work area hears of the folder";
        }});
}

// ---- Device-layer page ----

class VariablePage : public ZK5_PLXMResourceWindow {
 public:
  using ZK5_PLXMResourceWindow::ZK5_PLXMResourceWindow;
};

class VariableNotebook : public ZK5_NotebookWindow {
 public:
  uint16_t panelNumber() override { return 2105; }
  // The same kind of page is made for whatever id is asked for, without a resource, since the test
  // only uses its selection controls.
  ZK5_PageWindow* createPage(uint16_t) override { return new VariablePage(nullptr); }
};

// The address of this object is the class id that PageInformation hands out, so it has to outlive
// the resources that answer with it.
ZK5_ClassIdentity pageInformationIdentity{"information shown on pages"};

// A node-information resource whose record flags the test sets itself.
class PageInformation : public ZK5_InformationResource {
 public:
  PageInformation() : ZK5_InformationResource(nullptr) {}
  uint16_t typeCode() const override { return 40; }
  ZK5_ClassId classId() const override { return &pageInformationIdentity; }
  ZK5_ResourceName* makeName() const override { return new ZK5_QELResourceName("BASELOG.ZK5NODE"); }
};

// The test notebook with an information disk page (252) and run-time page (253).
class InformationNotebook : public ZK5_NotebookWindow {
 public:
  explicit InformationNotebook(PageInformation* information) : information_(information) {}
  uint16_t panelNumber() override { return kNotebookPanel; }
  ZK5_PageWindow* createPage(uint16_t pageId) override {
    if (pageId == 252) return new ZK5_InformationResourceDiskWindow(information_);
    if (pageId == 253) return new ZK5_InformationResourceRuntimeWindow(information_);
    return nullptr;
  }

 private:
  // Not owned. The test keeps the resources in a vector declared before the notebooks, so they
  // outlive the pages that use them.
  PageInformation* information_;
};

TEST_F(NotebookTest, InformationPagesGoReadOnlyForAMissingRecordOrARefusedLockAndSaySo) {
  using Flags = ZK5_ResourceFlags;
  // Both records read, but without kLocked: in lock mode this is how a refused lock looks to the
  // page.
  constexpr uint16_t kRead = Flags::kDiskValid | Flags::kRuntimeValid;
  constexpr const char* kLocked = "The record is locked by another shell.";
  // The rows differ in why the page is read-only. A missing record or a refused lock sticks: the
  // page stays disabled after both records are there and locked. No-lock mode does not: that page
  // is enabled again once the mode is cleared and the pages are filled.
  const struct {
    const char* what;
    uint16_t page;
    bool noLock;
    uint16_t flags;
    bool enabled;
    const char* status;
    // Then, with an earlier status text shown: both records read and locked, lock mode, every page
    // filled again.
    bool enabledAfter;
    const char* statusAfter;
  } cases[] = {
      {"run-time record not read", 253, false, Flags::kDiskValid | Flags::kLocked, false, "", false, "earlier"},
      {"lock refused", 252, false, kRead, false, kLocked, false, ""},
      {"no-lock mode", 252, true, kRead, false, "", true, ""},
      {"lock held", 252, false, kRead | Flags::kLocked, true, "", true, ""},
  };
  // Indexed by page id less 252, so page 252 gives 260 and page 253 gives 8010. A row with another
  // page would read past the end.
  constexpr uint16_t kField[] = {260, 8010};  // a control of the disk page, of the run-time page
  std::vector<std::unique_ptr<PageInformation>> resources;
  std::vector<std::unique_ptr<InformationNotebook>> notebooks;
  for (const auto& c : cases) {
    resources.push_back(std::make_unique<PageInformation>());
    resources.back()->setFlags(c.flags);
    notebooks.push_back(std::make_unique<InformationNotebook>(resources.back().get()));
    // The mode is set before open(), so the page is already made under it.
    if (c.noLock) notebooks.back()->setNoLock();
    notebooks.back()->open();
  }
  auto statusOf = [&](size_t i) {
    return panel(notebooks[i]->windowId()).control(kNotebookControl)->page(cases[i].page)->statusText;
  };
  auto enabledOf = [&](size_t i) {
    ZK5_PageWindow* page = notebooks[i]->pageByPanelNumber(cases[i].page);
    // A thrown exception takes the place of an ASSERT here, because ASSERT returns without a value
    // and cannot be used in a function that returns one.
    if (page == nullptr) throw std::runtime_error("no page");
    return panel(page->windowId()).control(kField[cases[i].page - 252])->enabled();
  };
  play({[&] {
          for (size_t i = 0; i < notebooks.size(); ++i) {
            if (cases[i].page != 252) turnTo(notebooks[i]->windowId(), cases[i].page);
          }
        },
        [&] {
          for (size_t i = 0; i < notebooks.size(); ++i) {
            const auto& c = cases[i];
            SCOPED_TRACE(c.what);
            EXPECT_EQ(enabledOf(i), c.enabled);
            EXPECT_EQ(statusOf(i), c.status);
            // A known text is put in place so that the refill shows whether it clears the status
            // line, as in the last three rows, or leaves it, as in the first.
            notebooks[i]->pageByPanelNumber(c.page)->showStatusText(ZK5_String("earlier"));
            resources[i]->setFlags(kRead | Flags::kLocked);
            notebooks[i]->clearNoLock();
            (void)notebooks[i]->fillAllPages();
            EXPECT_EQ(enabledOf(i), c.enabledAfter) << "a page that went read-only stays so";
            EXPECT_EQ(statusOf(i), c.statusAfter);
          }
          // The notebooks go while the resources they point to are still there.
          notebooks.clear();
        }});
}

TEST_F(NotebookTest, TheDeviceLayerPageSelectsTheDataTypeAndDisplayFormatItems) {
  VariableNotebook notebook;
  notebook.open();
  play({[&] {
    auto* page = static_cast<VariablePage*>(notebook.pages().front());
    // Gives the id of the selected item, or 0 if none is; were several selected, the last one
    // would count.
    auto selected = [&](uint16_t control) {
      uint16_t id = 0;
      for (const auto& item : panel(page->windowId()).control(control)->items) {
        if (item.selected()) id = item.id;
      }
      return id;
    };
    // The rows share one page and build on each other. Data type 0 selects 9821 and 7 selects
    // 9828, that is 9821 plus the value; 8 has no item, so the selection made by 7 stays. Display
    // type 4 likewise leaves 9843 from 3.
    const struct {
      bool dataType;
      uint16_t value;
      uint16_t shown;  // what the control shows afterwards
    } cases[] = {
        {true, 0, 9821}, {true, 7, 9828}, {true, 8, 9828},  // 8 selects nothing: 9828 stays
        {false, 3, 9843}, {false, 4, 9843},
    };
    for (const auto& c : cases) {
      if (c.dataType) page->showDataType(c.value);
      else page->showDisplayType(c.value);
      EXPECT_EQ(selected(c.dataType ? 9800 : 9810), c.shown) << c.value;
    }
  }});
}

}  // namespace
