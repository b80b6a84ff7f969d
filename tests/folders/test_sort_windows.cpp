// Sort criteria and sort windows: the choices of new criteria, apply and what the next window
// shows, the kinds' own buttons, several windows on one criteria, the folders that have none, and
// what each kind folder makes: its sort criteria and its settings notebook's include page.
#include <functional>
#include <memory>

#include "ZK5SHKFL.hpp"
#include "ZK5SHNBW.hpp"
#include "ZK5SHNDF.hpp"
#include "ZK5SHSOR.hpp"
#include "folder_test_support.hpp"

namespace {

using namespace foldertest;

// Fixture for the sort tests. Criteria made through keep live until TearDown, and the windows they
// open are read and driven through the test panel by window id, so a test sees what an operator
// would see.
class SortWindows : public FolderTest {
 public:
  ~SortWindows() noexcept override = default;

 protected:
  // The order matters: closing walks each criteria's window list, so the criteria must still
  // exist. The queued deletions then run before made.clear() frees the criteria, and the base
  // fixture goes last.
  void TearDown() override {
    for (auto& criteria : made) closeWindowsOf(*criteria);
    ZK5_deleteQueuedObjects();
    made.clear();
    FolderTest::TearDown();
  }
  // Takes ownership, so a criteria object is freed even when an assertion ends the test early. The
  // reference stays valid until TearDown, because growing the vector moves the pointers and not
  // the objects.
  ZK5_SortCriteria& keep(ZK5_SortCriteria* criteria) {
    made.emplace_back(criteria);
    return *criteria;
  }
  // Relies on a newly shown window being listed last. That is how two calls on one criteria object
  // give two different windows.
  ZK5_SortWindow& show(ZK5_SortCriteria& criteria) {
    EXPECT_EQ(criteria.show().isOK(), 60);
    return *static_cast<ZK5_SortWindow*>(criteria.windowList().last());
  }
  // Ids of the set buttons in the order of the control's items. The result is a list, so a test
  // can tell no button set from one and from several.
  static std::vector<uint16_t> selected(ZK5_SortWindow& window, uint16_t group) {
    std::vector<uint16_t> ids;
    for (const zk5ui::Item& item : uitest::panel(window.windowId()).control(group)->items)
      if (item.selected()) ids.push_back(item.id);
    return ids;
  }
  static std::vector<uint16_t> buttons(ZK5_SortWindow& window, uint16_t group) {
    std::vector<uint16_t> ids;
    for (const zk5ui::Item& item : uitest::panel(window.windowId()).control(group)->items) ids.push_back(item.id);
    return ids;
  }
  // The server answers a choice with an error text, and an empty text means it was accepted.
  // Whether a message was posted is of no interest here.
  static void choose(ZK5_SortWindow& window, uint16_t group, uint16_t button) {
    bool posted = false;
    EXPECT_EQ(uitest::server().choose(uitest::panel(window.windowId()), group, {button}, posted), "");
  }
  // Chooses the buttons and applies with menu command 165, as the operator would.
  static void apply(ZK5_SortWindow& window, const std::vector<std::pair<uint16_t, uint16_t>>& choices) {
    // The buttons must be set before the menu command, because applying closes the window. An
    // empty list applies the window just as it opened.
    for (auto [group, button] : choices) choose(window, group, button);
    uitest::chooseMenu(window.windowId(), 165);
  }

  std::vector<std::unique_ptr<ZK5_SortCriteria>> made;
};

// One row per kind. The list own holds the buttons of group 250 in panel order; its last entry
// serves as the choice to apply, which for a kind with a single button is 251 itself.
struct Kind {
  const char* name;
  std::function<ZK5_SortCriteria*()> make;
  uint16_t panel;
  const char* className;
  std::vector<uint16_t> own;
};

const std::vector<Kind>& kinds() {
  // Static, so the rows outlive each call and a test may keep pointers to them.
  static const std::vector<Kind> all = {
      {"application", [] { return new ZK5_ApplicationSortCriteria; }, 1042, "ZK5_ApplicationSortWindowFSAPSO01",
       {251, 252, 253, 254}},
      {"data", [] { return new ZK5_DataSortCriteria; }, 1047, "ZK5_DataSortWindowFSDASO01", {251}},
      {"device", [] { return new ZK5_DeviceSortCriteria; }, 1052, "ZK5_DeviceSortWindowFSDVSO01", {251}},
      {"resource editor", [] { return new ZK5_QELResourceEditorSortCriteria; }, 1057,
       "ZK5_QELResourceEditorSortWindowFSRESO01", {251, 252}},
      {"node", [] { return new ZK5_NodeSortCriteria; }, 1062, "ZK5_NodeSortWindowFSNOSO01", {251}},
  };
  return all;
}

TEST_F(SortWindows, NewCriteriaOfEveryKindShow8700And251) {
  for (const Kind& kind : kinds()) {
    SCOPED_TRACE(kind.name);
    // The constructors write lines to standard output. Capturing them here keeps them out of the
    // test log.
    testing::internal::CaptureStdout();
    ZK5_SortCriteria& criteria = keep(kind.make());
    (void)testing::internal::GetCapturedStdout();
    EXPECT_EQ(criteria.sortKey(), 8700);
    EXPECT_EQ(criteria.ownChoice(), 251);
    ZK5_SortWindow& window = show(criteria);
    EXPECT_EQ(window.panelNumber(), kind.panel);
    EXPECT_EQ(window.className(), ZK5_String(kind.className));
    EXPECT_EQ(buttons(window, 250), kind.own);
    EXPECT_EQ(selected(window, 8730), std::vector<uint16_t>{8700});
    EXPECT_EQ(selected(window, 250), std::vector<uint16_t>{251});
  }
}

TEST_F(SortWindows, AppliedChoicesAreStoredAndTheNextWindowOpensOnThem) {
  // The id is copied while the window is open, because apply closes the window. After the loop has
  // run, the window pointer must not be used and the id is what remains to ask the server with.
  struct Shown {
    const Kind* kind;
    ZK5_SortCriteria* criteria;
    ZK5_SortWindow* window;
    uint16_t id;
  };
  std::vector<Shown> all;
  testing::internal::CaptureStdout();
  for (const Kind& kind : kinds()) {
    ZK5_SortCriteria& criteria = keep(kind.make());
    ZK5_SortWindow& window = show(criteria);
    all.push_back({&kind, &criteria, &window, window.windowId()});
  }
  (void)testing::internal::GetCapturedStdout();
  // The main loop runs once per test: every window is applied in it.
  uitest::Operator op;
  op.then([&] {
    // The key moves from 8700 to 8710 for every kind. The own choice changes only where there is a
    // second button: to 254 for application and 252 for the resource editor.
    for (const Shown& s : all) apply(*s.window, {{8730, 8710}, {250, s.kind->own.back()}});
  });
  EXPECT_EQ(runLoop(), 0);
  for (const Shown& s : all) {
    SCOPED_TRACE(s.kind->name);
    EXPECT_EQ(uitest::server().window(s.id), nullptr) << "apply closes the window";
    EXPECT_EQ(s.criteria->sortKey(), 8710);
    EXPECT_EQ(s.criteria->ownChoice(), s.kind->own.back());
    EXPECT_EQ(s.criteria->windowList().count(), 0u);
    // A second window on the same criteria shows that the choices were stored there and did not
    // merely live in the closed window.
    ZK5_SortWindow& next = show(*s.criteria);
    EXPECT_EQ(selected(next, 8730), std::vector<uint16_t>{8710});
    EXPECT_EQ(selected(next, 250), std::vector<uint16_t>{s.kind->own.back()});
  }
}

TEST_F(SortWindows, NoSetButtonKeepsTheChoiceAndClosingWithoutApplyKeepsBoth) {
  testing::internal::CaptureStdout();
  ZK5_SortCriteria& nodes = keep(new ZK5_NodeSortCriteria);
  ZK5_SortCriteria& application = keep(new ZK5_ApplicationSortCriteria);
  (void)testing::internal::GetCapturedStdout();
  // A choice the window does not offer stays when 251 is not set.
  nodes.setOwnChoice(4711);
  ZK5_SortWindow& window = show(nodes);
  // No button of the node window has the id 4711, so the group opens with nothing set.
  EXPECT_TRUE(selected(window, 250).empty());
  ZK5_SortWindow& other = show(application);
  const uint16_t id = other.windowId();
  uitest::Operator op;
  // The first window is applied untouched: the own choice has no set button to read and stays
  // 4711. The second gets new choices but is closed without command 165, so its criteria must keep
  // 251 and 8700.
  op.then([&] {
    apply(window, {});
    choose(other, 250, 254);
    choose(other, 8730, 8710);
    uitest::requestClose(id);
  });
  EXPECT_EQ(runLoop(), 0);
  EXPECT_EQ(nodes.ownChoice(), 4711);
  EXPECT_EQ(nodes.sortKey(), 8700);
  EXPECT_EQ(uitest::server().window(id), nullptr);
  EXPECT_EQ(application.ownChoice(), 251);
  EXPECT_EQ(application.sortKey(), 8700);
}

TEST_F(SortWindows, ShowingTwiceListsTwoWindows) {
  testing::internal::CaptureStdout();
  ZK5_SortCriteria& criteria = keep(new ZK5_DataSortCriteria);
  (void)testing::internal::GetCapturedStdout();
  ZK5_SortWindow& first = show(criteria);
  ZK5_SortWindow& second = show(criteria);
  EXPECT_NE(&first, &second);
  EXPECT_NE(first.windowId(), second.windowId());
  EXPECT_EQ(criteria.windowList().count(), 2u);
  EXPECT_TRUE(criteria.findWindow(&first));
  EXPECT_TRUE(criteria.findWindow(&second));
}

TEST_F(SortWindows, ConstructorsWriteTheirLinesTheBaseFirst) {
  testing::internal::CaptureStdout();
  keep(new ZK5_QELResourceEditorSortCriteria);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "ZK5_SortCriteria (constructor)\nZK5_QELResourceEditorSortCriteria (constructor)\n");
  // The capture is started anew, since reading the captured text ends it. The device criteria adds
  // no line of its own to the base's.
  testing::internal::CaptureStdout();
  keep(new ZK5_DeviceSortCriteria);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ZK5_SortCriteria (constructor)\n");
}

TEST_F(SortWindows, AFolderMakesItsCriteriaOnceAndOneWithoutKindHasNone) {
  // Counts the calls of createSortCriteria, to show that sortCriteria makes the object at the
  // first request and hands out the same one afterwards.
  class SortedFolder : public TestFolder {
   public:
    using TestFolder::TestFolder;
    ZK5_SortCriteria* createSortCriteria() override {
      ++made;
      return new ZK5_ApplicationSortCriteria;
    }
    int made = 0;
  };
  testing::internal::CaptureStdout();
  SortedFolder sorted(&node);
  ZK5_SortCriteria* criteria = sorted.sortCriteria();
  (void)testing::internal::GetCapturedStdout();
  ASSERT_NE(criteria, nullptr);
  EXPECT_EQ(sorted.sortCriteria(), criteria);
  EXPECT_EQ(sorted.made, 1);
  EXPECT_EQ(folder.sortCriteria(), nullptr) << "a folder of no kind (the work area) offers no sort";
}

}  // namespace

// Each kind folder: its settings notebook's page 252 is its include window, and its sort criteria
// make its sort window.
TEST_F(SortWindows, EachKindFolderGivesItsIncludePageAndItsSortCriteria) {
  struct Case {
    std::function<ZK5_Folder*()> make;
    const char* includeWindow;
    const char* sortWindow;
  };
  const std::vector<Case> cases = {
      {[] { return new ZK5_ApplicationFolder; }, "ZK5_ApplicationIncludeWindowFSAPIN01",
       "ZK5_ApplicationSortWindowFSAPSO01"},
      {[] { return new ZK5_DataFolder; }, "ZK5_DataIncludeWindowFSDAIN01", "ZK5_DataSortWindowFSDASO01"},
      {[] { return new ZK5_DeviceFolder; }, "ZK5_DeviceIncludeWindowFSDVIN01", "ZK5_DeviceSortWindowFSDVSO01"},
      {[] { return new ZK5_QELResourceEditorFolder; }, "ZK5_QELResourceEditorIncludeWindowFSREIN01",
       "ZK5_QELResourceEditorSortWindowFSRESO01"},
      {[] { return new ZK5_NodeFolder; }, "ZK5_NodeIncludeWindowFSNOIN01", "ZK5_NodeSortWindowFSNOSO01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.includeWindow);
    // Locals are destroyed in reverse order: the page goes before its notebook, and both before
    // the folder whose criteria the page uses as its model.
    std::unique_ptr<ZK5_Folder> kindFolder(c.make());
    std::unique_ptr<ZK5_WindowBase> notebook(kindFolder->createNotebook());
    auto* settings = dynamic_cast<ZK5_NotebookWindow*>(notebook.get());
    ASSERT_NE(settings, nullptr);
    std::unique_ptr<ZK5_PageWindow> page(settings->createPage(252));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->className(), ZK5_String(c.includeWindow));
    // Compares addresses: a page working on a copy with equal contents would fail here.
    EXPECT_EQ(page->model(), kindFolder->folderCriteria()) << "the folder's own criteria";
    EXPECT_EQ(settings->createPage(253), nullptr);
    testing::internal::CaptureStdout();
    ZK5_SortCriteria* criteria = kindFolder->sortCriteria();
    (void)testing::internal::GetCapturedStdout();
    ASSERT_NE(criteria, nullptr);
    // The window is made without being shown, so the test owns it and frees it at the end of the
    // round, before the folder goes.
    std::unique_ptr<ZK5_SortWindow> window(criteria->createSortWindow());
    EXPECT_EQ(window->className(), ZK5_String(c.sortWindow));
  }
}
