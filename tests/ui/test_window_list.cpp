// The window list: the manager's list of open windows, the window-list windows it refreshes, and
// the rows that bring a window to the front.
#include <gtest/gtest.h>

#include <algorithm>

#include "ZK5SHLBX.hpp"
#include "ZK5SHWLS.hpp"
#include "ui_test_support.hpp"

namespace {

using namespace uitest;

constexpr uint16_t kListControl = ZK5_WindowList::kList;

// The hidden window of the label texts, as the window list knows it.
class LabelWindow : public TestWindow {
 public:
  // Uses the same panel as ordinary test windows, so the class name is all that sets it apart for
  // the list.
  LabelWindow() : TestWindow(kEmptyPanel) {}
  ZK5_String className() const override { return ZK5_String("__myDummyWindow"); }
};

// Which window-list panels the server saw filled, in order.
class Fills : public zk5ui::Observer {
 public:
  Fills() { server().addObserver(this); }
  ~Fills() override { server().removeObserver(this); }
  // The server keeps this object's address, so a copy would be unregistered and yet remove itself
  // on destruction.
  Fills(const Fills&) = delete;
  Fills& operator=(const Fills&) = delete;
  void itemsCleared(const zk5ui::Instance& i, const zk5ui::Control&) override { note(i); }
  void itemInserted(const zk5ui::Instance& i, const zk5ui::Control&, const zk5ui::Item&) override { note(i); }
  void itemRemoved(const zk5ui::Instance& i, const zk5ui::Control&, uint16_t) override { note(i); }
  std::vector<uint16_t> windows;

 private:
  // Folds a run of changes to one window into one entry. Clearing list a and inserting two rows,
  // then doing the same for b, gives {a, b}; going back to a afterwards would add a third entry.
  void note(const zk5ui::Instance& i) {
    if (i.panel->number != ZK5_WindowList::kPanel) return;
    if (windows.empty() || windows.back() != i.windowId) windows.push_back(i.windowId);
  }
};

// Runs against the real window-list manager, with the opened windows owned by the fixture.
class WindowList : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The manager is one object for the whole run, so entries of an earlier test must go first.
    // Installing comes after the base SetUp, which resets the framework hooks.
    ZK5_WindowListManager::resetForTests();
    ZK5_WindowListManager::install();
    mainReceiver();
  }
  void TearDown() override {
    // The windows go first, while the manager they are listed with and the server holding their
    // panels are both still in place.
    windows.clear();
    ZK5_WindowListManager::resetForTests();
    UiTest::TearDown();
  }
  static ZK5_WindowListManager& manager() { return ZK5_WindowListManager::ofRun(); }
  // Opens a window (panel 2003) under a title.
  TestWindow& openTitled(const char* title) {
    windows.push_back(std::make_unique<TestWindow>(kEmptyPanel));
    // Opened before it is titled, so a list refreshed by the opening shows the panel's own title,
    // "No controls". The returned reference survives growth of the vector, which holds pointers.
    windows.back()->open();
    windows.back()->setTitle(ZK5_String(title));
    return *windows.back();
  }
  // The newest window-list window and what its list shows.
  static uint16_t newestList() {
    const zk5ui::Instance* newest = nullptr;
    // The highest serial wins, so right after showWindowList() this finds the list just opened; 0
    // means that none is open.
    for (const zk5ui::Instance* i : server().openInstances())
      if (i->panel->number == ZK5_WindowList::kPanel && (newest == nullptr || i->serial > newest->serial)) newest = i;
    return newest == nullptr ? 0 : newest->windowId;
  }
  // Reads the server's copy of the panel, and so checks what was really sent to the list control.
  static std::vector<std::string> rows(uint16_t list) {
    std::vector<std::string> texts;
    for (const auto& item : panel(list).control(kListControl)->items) texts.push_back(item.text);
    return texts;
  }
  static std::vector<std::string> selected(uint16_t list) {
    std::vector<std::string> texts;
    for (const auto& item : panel(list).control(kListControl)->items)
      if (item.selected()) texts.push_back(item.text);
    return texts;
  }

  std::vector<std::unique_ptr<TestWindow>> windows;
};

// The label window is opened between the two others and two lists are shown, so either kind
// slipping in would add a row or raise the count above 2.
TEST_F(WindowList, RowsAreTheTitlesOfTheOpenWindowsWithoutListsOrTheLabelWindow) {
  openTitled("First");
  LabelWindow labels;
  labels.open();
  openTitled("Second");
  manager().showWindowList();
  const uint16_t firstList = newestList();
  manager().showWindowList();
  const uint16_t secondList = newestList();
  ASSERT_NE(firstList, secondList) << "each call opens a further list";
  for (uint16_t list : {firstList, secondList}) {
    EXPECT_EQ(rows(list), (std::vector<std::string>{"First", "Second"})) << list;
    EXPECT_EQ(selected(list), (std::vector<std::string>{"First"})) << "the first row is selected";
  }
  EXPECT_EQ(manager().openWindows().count(), 2u);
  EXPECT_EQ(manager().windowWithId(windows[1]->windowId()), windows[1].get());
  EXPECT_EQ(manager().windowWithId(labels.windowId()), nullptr);
}

TEST_F(WindowList, OpeningAndClosingAWindowRefreshesEveryListInTheOrderTheyOpened) {
  openTitled("First");
  manager().showWindowList();
  const uint16_t a = newestList();
  manager().showWindowList();
  const uint16_t b = newestList();
  // Created after both lists have opened, so their first filling is not recorded and only
  // refreshes are.
  Fills fills;
  openTitled("Second");
  EXPECT_EQ(fills.windows, (std::vector<uint16_t>{a, b}));
  // Setting the title afterwards causes no refresh, which is why "Second" does not appear until
  // the next window closes.
  EXPECT_EQ(rows(b), (std::vector<std::string>{"First", "No controls"})) << "the title it opened with";
  fills.windows.clear();
  windows.front()->close();
  EXPECT_EQ(fills.windows, (std::vector<uint16_t>{a, b}));
  EXPECT_EQ(rows(a), (std::vector<std::string>{"Second"})) << "the title it has now";
}

// The manager neither merges duplicates nor removes them together: {Twice, Other, Twice} becomes
// {Other, Twice}, one entry per call.
TEST_F(WindowList, AWindowListedTwiceLosesItsFirstEntryAndAnUnlistedWindowChangesNothing) {
  TestWindow& twice = openTitled("Twice");
  TestWindow& other = openTitled("Other");
  manager().addWindow(&twice);
  manager().showWindowList();
  const uint16_t list = newestList();
  EXPECT_EQ(rows(list), (std::vector<std::string>{"Twice", "Other", "Twice"}));
  manager().removeWindow(&twice);
  EXPECT_EQ(rows(list), (std::vector<std::string>{"Other", "Twice"})) << "the first entry went";
  // Never opened, so nothing has put it on the list. The observer is made after it and sees the
  // effect of the one call below.
  TestWindow unlisted(kEmptyPanel);
  Fills fills;
  manager().removeWindow(&unlisted);
  EXPECT_TRUE(fills.windows.empty()) << "no refresh";
  (void)other;
}

TEST_F(WindowList, WithNothingOpenTheListHasNoRowAndNoSelection) {
  manager().showWindowList();
  const uint16_t list = newestList();
  EXPECT_TRUE(rows(list).empty());
  ZK5_ListBoxItem chosen;
  // The manager was reset for this test, so its first list window is the one just shown.
  auto* window = static_cast<ZK5_WindowList*>(ZK5_WindowListManager::ofRun().windowList().first());
  // With no row selected the item's object stays null, and that is the case showSelected() has to
  // cope with next.
  window->firstSelectedItem(chosen, kListControl);
  EXPECT_EQ(chosen.object, nullptr);
  window->showSelected();  // nothing to show, nothing happens
  EXPECT_EQ(server().window(list)->displayed, true);
}

TEST_F(WindowList, ShowBringsTheChosenWindowToTheFrontAndOpeningARowAlsoClosesTheList) {
  openTitled("First");
  TestWindow& second = openTitled("Second");
  const uint16_t secondId = second.windowId();
  manager().showWindowList();
  const uint16_t list = newestList();
  // Made after all windows are open, so the counts of "shown" start at 0 and cover only what the
  // two acts bring about.
  Recorder recorder;
  Operator op;
  const std::string shownSecond = "shown " + std::to_string(secondId);
  op.then([&] {
      bool posted = false;
      // The server takes the id of a row and not its position; position 1 is "Second", the window
      // opened second.
      const uint16_t row = panel(list).control(kListControl)->items[1].id;
      EXPECT_EQ(server().choose(panel(list), kListControl, {row}, posted), "");
      press(list, ZK5_WindowList::kShow);
    })
      .then([&] {
        EXPECT_EQ(recorder.count(shownSecond), 1u) << "the chosen window is shown again";
        EXPECT_NE(server().window(list), nullptr) << "the list stays open";
        // Looked up again, not carried over from the first act, so it fits whatever rows the list
        // holds now.
        const uint16_t row = panel(list).control(kListControl)->items[1].id;
        EXPECT_EQ(server().openItem(panel(list), kListControl, row), "");
      })
      .then([&] {
        EXPECT_EQ(recorder.count(shownSecond), 2u);
        EXPECT_EQ(server().window(list), nullptr) << "opening a row closes the list";
      });
  EXPECT_EQ(runLoop(), 0);
  EXPECT_TRUE(op.done());
}

// Goes through the menu of an ordinary window, not through the manager, and so checks that the
// command reaches it. The new list shows the main window alone and not itself.
TEST_F(WindowList, MenuCommand5061OfAnyActionBarOpensAWindowList) {
  TestWindow main(kMainPanel);
  main.open();
  Operator op;
  op.then([&] { chooseMenu(main.windowId(), 5061); }).then([&] {
    const uint16_t list = newestList();
    // Stops the act here when no list was opened, since rows() would throw for the id 0.
    ASSERT_NE(list, 0);
    EXPECT_EQ(rows(list), (std::vector<std::string>{"Framework test window"}));
  });
  EXPECT_EQ(runLoop(), 0);
  EXPECT_TRUE(op.done());
}

}  // namespace
