// The folder menu of a folder window: item states over the selection, the open commands, find,
// start, stop and halt of the selected records, and the dialogs' seam of delete, copy and move.
#include <cstdio>
#include <fstream>
#include <map>
#include <set>

#include "ZK5SHERW.hpp"
#include "ZK5SHFCM.hpp"
#include "ZK5SHNOD.hpp"
#include "ZK5SHPOP.hpp"
#include "folder_test_support.hpp"

namespace {

using namespace foldertest;
using uitest::panel;
using uitest::server;

// The window's menu bar, used as a control id. The tests send a command straight to this control
// with controlEvent, which does not depend on the item being enabled, and read item states back
// through it.
constexpr uint16_t kMenu = ZK5_Window::kMenuBarId;

// Records the open operation that reached it; one chosen resource raises as it opens.
class OpenedResource : public KindResource {
 public:
  // The log is kept by reference, so it must be declared before the resources that write to it and
  // outlive them.
  OpenedResource(ZK5_ResourceOwner* node, const char* name, std::vector<std::string>& log)
      : KindResource(node, name), log_(log) {}
  // The open of a record's window asks for its notebook; none is made (1690 is said instead).
  ZK5_WindowBase* createNotebook() override {
    opened("createNotebook");
    return nullptr;
  }
  void openFolderWindow(ZK5_NodeList*) override { opened("openFolderWindow"); }
  void openFolderWindow2(ZK5_NodeList*) override { opened("openFolderWindow2"); }
  // The code to raise on the next open, 0 for none. It stays set until a test changes it.
  uint16_t raises = 0;

 private:
  // The entry is logged before the raise, so a resource that raises still counts as reached. With
  // the second of three raising, the log holds FIRST and SECOND but not THIRD.
  void opened(const char* how) {
    log_.push_back(std::string(how) + " " + static_cast<const char*>(getName().text().strip(1)));
    if (raises == 0) return;
    // An error event is put in the list before the raise, so a test can tell that the event is
    // still pending after the raise itself has been absorbed.
    ZK5_ReturnCode().newError(9, ZK5_String("TEST"), 1);
    excp_raise(raises);
  }
  std::vector<std::string>& log_;
};

// Fixture for commands on one folder window. A test opens a window through openWith or
// openWorkAreaKind, selects records by id, then sends a command to the menu control. The helpers
// window, id and select all follow shown_ and container_, so the same calls serve both window
// kinds.
class Commands : public FolderTest {
 protected:
  ~Commands() noexcept override = default;
  // Without shown_ this is the newest window in the list of the fixture's own folder, where
  // openWith puts it. openWorkAreaKind sets shown_ because its window belongs to another folder.
  ZK5_FolderWindow& window() {
    return shown_ != nullptr ? *shown_ : *static_cast<ZK5_FolderWindow*>(folder.windowList().last());
  }
  uint16_t id() { return window().windowId(); }
  // Record ids follow the order of insertion and start at 300 in these tests: of three resources
  // passed to openWith, the third is 302. An empty vector clears the choice.
  void select(const std::vector<uint16_t>& records) {
    bool posted = false;
    EXPECT_EQ(server().choose(panel(id()), container_, records, posted), "");
  }
  // A window of the work-area kind (container 0x102), whose records may be resources and folders.
  ZK5_FolderWindow& openWorkAreaKind(TestFolder& workArea, const std::vector<KindResource*>& shown) {
    // The caller must have built workArea with kind 0x102, since TestFolder defaults to 0x101.
    // container_ changes along with shown_, otherwise select would address a container this window
    // does not have.
    workArea.openFolderWindow(nullptr);
    shown_ = static_cast<ZK5_FolderWindow*>(workArea.windowList().last());
    container_ = 0x102;
    ZK5_ResourceList list;
    for (KindResource* r : shown) (void)list.append(r);
    (void)shown_->objectsAdded(&list);
    return *shown_;
  }
  // A window of the work-area kind showing the resources and, after them, a folder as a record.
  ZK5_FolderElement& openWithFolderRecord(TestFolder& workArea, const std::vector<KindResource*>& shown,
                                          TestFolder& other) {
    openWorkAreaKind(workArea, shown);
    // A folder window made for the other folder serves as the record and is not itself opened. It
    // is appended to the elements and then inserted into the container; tests take its id from
    // recordId() rather than assuming the next number.
    auto* record = new TestFolderWindow(&other, 1004, 0x101);
    window().appendElement(record);
    (void)window().containerControl()->insertRecord(record);
    return *record;
  }
  ZK5_FolderWindow* shown_ = nullptr;
  uint16_t container_ = 0x101;
  // The enabled items among the pull-down's entries, nested ones included.
  std::set<uint16_t> enabledItems(const std::vector<uint16_t>& ids) {
    // The result is a set, so a test compares which items are enabled and not the order in which
    // they were asked for.
    std::set<uint16_t> on;
    for (uint16_t item : ids)
      if (window().isControlEnabled(kMenu, item, 0) != 0) on.insert(item);
    return on;
  }
  // Runs the acts in a loop of their own, each when the events of the one before are handled.
  void play(std::initializer_list<std::function<void()>> acts) {
    // The acts run inside loop.run() and not when they are queued, so whatever they capture by
    // reference must live until play returns. The check on 0 fails the test if a raise escapes
    // from the loop.
    ZK5_Receiver loop(1000);
    uitest::Operator op(&loop);
    for (const auto& act : acts) op.then(act);
    EXPECT_EQ(excp_handle([&] { loop.run(); }), 0);
  }
};

// ---- Menu states ----------------------------------------------------------------------------------

// How often each menu item's attributes were set.
class MenuLog : public zk5ui::Observer {
 public:
  // The log registers itself with the server and deregisters when it ends. Copying is deleted
  // because a copy would deregister without having registered.
  MenuLog() { server().addObserver(this); }
  ~MenuLog() override { server().removeObserver(this); }
  MenuLog(const MenuLog&) = delete;
  MenuLog& operator=(const MenuLog&) = delete;
  // The new attributes are ignored, so setting an item to the state it already has counts too.
  // That is what lets a test detect an item handled twice.
  void attributesSet(const zk5ui::Instance&, uint16_t control, uint16_t element, uint16_t, uint16_t) override {
    if (control == kMenu) ++sets[element];
  }
  std::map<uint16_t, int> sets;
};

// Opens the pull-down for four selections and compares the enabled items. Nothing selected enables
// none; a resource with a folder leaves 5091 and 5094; two resources add 6101 to 6106; a folder
// alone gives 5091 to 5094. Items 6100, 7000 and 7001 end disabled in all four cases.
TEST_F(Commands, TheSelectionDecidesTheItemsOfThePullDownAndItsNestedOnes) {
  KindResource& a = add("A.TESTNODE");
  KindResource& b = add("B.TESTNODE");
  TestFolder workArea(&node, 1009, 0x102), other(&node);
  ZK5_FolderElement* record = &openWithFolderRecord(workArea, {&a, &b}, other);
  // A nested pull-down, and one that holds itself: each is listed once.
  zk5ui::Item* pullDown = panel(id()).control(kMenu)->item(ZK5_FolderWindow::kSelectedMenu);
  ASSERT_NE(pullDown, nullptr);
  auto menuItem = [](uint16_t itemId, uint16_t type) {
    zk5ui::Item item;
    item.id = itemId;
    item.type = type;
    item.text = "More";
    return item;
  };
  // The child is added before nested goes into the pull-down, because push_back stores a copy and
  // a later change to nested would not reach the menu.
  zk5ui::Item nested = menuItem(7000, ZK5_UI_ENTRY_SUBMENU);
  nested.children.push_back(menuItem(7001, ZK5_UI_ENTRY_MENU_ITEM));
  pullDown->children.push_back(nested);
  // This entry carries the id of the pull-down it sits in. Code that walks submenus by id would go
  // round without end unless it remembers which ids it has already listed.
  pullDown->children.push_back(menuItem(ZK5_FolderWindow::kSelectedMenu, ZK5_UI_ENTRY_SUBMENU));
  const std::vector<uint16_t> all{5091, 5092, 5093, 5094, 6100, 6101, 6102, 6103, 6104, 6105, 6106, 7000, 7001};

  const struct {
    std::vector<uint16_t> records;
    std::set<uint16_t> enabled;
  } cases[] = {
      {{}, {}},
      {{300, record->recordId()}, {5091, 5094}},
      {{300, 301}, {5091, 5094, 6101, 6102, 6103, 6104, 6105, 6106}},
      {{record->recordId()}, {5091, 5092, 5093, 5094}},
  };
  MenuLog log;
  for (const auto& c : cases) {
    play({[&] {
      select(c.records);
      // The items start enabled, so one found disabled afterwards was disabled by opening the
      // pull-down. The pull-down's own id needs this as well, because the entry with the same id
      // was disabled in the case before.
      window().enableControl(kMenu, ZK5_FolderWindow::kSelectedMenu, 0);  // its own entry disabled it
      for (uint16_t item : all) window().enableControl(kMenu, item, 0);
      // The calls that enable the items set attributes too, so the counts are cleared after them
      // and cover the opening alone.
      log.sets.clear();
      EXPECT_EQ(server().openPullDown(panel(id()), ZK5_FolderWindow::kSelectedMenu), "");
    }});
    EXPECT_EQ(enabledItems(all), c.enabled) << c.records.size() << " selected";
    std::map<uint16_t, int> once{{ZK5_FolderWindow::kSelectedMenu, 1}};
    for (uint16_t item : all) once[item] = 1;
    EXPECT_EQ(log.sets, once) << "each entry is listed and set once";
  }
  // This window belongs to a local folder, which TearDown does not look at. It has to be closed
  // and the queued objects deleted while workArea and other still exist.
  window().close();
  ZK5_deleteQueuedObjects();
}

// ---- Open commands --------------------------------------------------------------------------------

TEST_F(Commands, OpenCommandsReachEachSelectedObjectAndARaiseOneStopsQuietly) {
  // Each row gives a command, the code the second record raises, and what should follow. Code 1
  // ends the command with 0 to the caller, while code 2 is passed on as 2. Either way the third
  // record is not opened, so opened is 2.
  const struct {
    uint16_t command;
    uint16_t raise;  // of the second record
    const char* operation;
    uint16_t outward;  // the code the command passes on
    size_t opened;
  } cases[] = {
      {5092, 0, "openFolderWindow", 0, 3},  {5093, 0, "openFolderWindow2", 0, 3},
      {5094, 0, "createNotebook", 0, 3},    {6100, 0, "createNotebook", 0, 3},
      {5094, 1, "createNotebook", 0, 2},    {5092, 2, "openFolderWindow", 2, 2},
  };
  std::vector<std::string> log;
  OpenedResource first(&node, "FIRST.TESTNODE", log), second(&node, "SECOND.TESTNODE", log),
      third(&node, "THIRD.TESTNODE", log);
  openWith({&first, &second, &third});
  for (const auto& c : cases) {
    log.clear();
    ZK5_ErrorManager::clear();
    // Assigned in every case, so a row with 0 also removes the raise left by an earlier row.
    second.raises = c.raise;
    select({300, 301, 302});
    const uint16_t code = excp_handle([&] { window().findControl(kMenu)->controlEvent(c.command); });
    EXPECT_EQ(code, c.outward) << c.command;
    std::vector<std::string> expected;
    for (const char* name : {"FIRST.TESTNODE", "SECOND.TESTNODE", "THIRD.TESTNODE"})
      if (expected.size() < c.opened) expected.push_back(std::string(c.operation) + " " + name);
    EXPECT_EQ(log, expected) << c.command << " raise " << c.raise;
    EXPECT_EQ(ZK5_ErrorManager::list().count(), c.raise != 0 ? 1u : 0u) << "the raise's event stays pending";
  }
  ZK5_ErrorManager::clear();
}

// A resource with a notebook (a stand-in on the window list's panel) or without one.
class NotebookResource : public KindResource {
 public:
  using KindResource::KindResource;
  // The window is created with this resource as its model, which is why windowCount() on the
  // resource rises to 1 when a notebook opens.
  ZK5_WindowBase* createNotebook() override { return withNotebook ? new uitest::TestWindow(1016, this) : nullptr; }
  bool withNotebook = false;
};

// Both ways of opening, a double click and command 5094, must behave alike. The title is set with
// a trailing blank, and the expected message shows it trimmed: "PAYROLL " becomes "PAYROLL has no
// notebook to open yet."
TEST_F(Commands, ARecordOpensItsNotebookOrSaysWithItsTitleThatItHasNone) {
  const struct {
    bool doubleClick;  // else command 5094
    bool notebook;
  } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
  ZK5_QELWorkAreaFolder workArea;  // its open action 2: a double click opens the record's window
  NotebookResource payroll(&node, "PAYROLL.TESTNODE");
  payroll.title = "PAYROLL ";
  openWith({&payroll});
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.doubleClick ? "double click" : "5094") + (c.notebook ? ", a notebook" : ", none"));
    payroll.withNotebook = c.notebook;
    uitest::Recorder recorder;
    select({300});
    if (c.doubleClick)
      window().containerControl()->controlEvent(300);
    else
      window().findControl(kMenu)->controlEvent(5094);
    EXPECT_EQ(payroll.windowCount(), c.notebook ? 1u : 0u) << "a notebook is listed with its object";
    EXPECT_EQ(ZK5_ErrorManager::list().count(), 0u) << "no internal error for a type without notebook";
    if (c.notebook) {
      EXPECT_TRUE(recorder.messages.empty());
    } else {
      ASSERT_EQ(recorder.messages.size(), 1u);
      EXPECT_EQ(recorder.messages[0].panel, 1002) << "an information, not an error";
      EXPECT_EQ(recorder.messages[0].number, 1690);
      EXPECT_EQ(recorder.messages[0].text, "PAYROLL has no notebook to open yet.");
      EXPECT_EQ(recorder.messages[0].owner, window().windowId());
    }
    // Closes the notebook, which is listed with the resource and not with the folder, so the next
    // case starts from a count of 0.
    closeWindowsOf(payroll);
  }
}

// Delete sits in pull-down 5030, apart from the items of the selection's pull-down. A selection of
// 301 and the folder record leaves it disabled, so one record without a resource is enough to rule
// it out.
TEST_F(Commands, DeleteSelectedIsEnabledOnlyWhileEveryChosenRecordShowsAResource) {
  KindResource& a = add("A.TESTNODE");
  KindResource& b = add("B.TESTNODE");
  TestFolder workArea(&node, 1009, 0x102), other(&node);
  ZK5_FolderElement* record = &openWithFolderRecord(workArea, {&a, &b}, other);
  const struct {
    std::vector<uint16_t> records;
    bool enabled;
  } cases[] = {
      {{}, false}, {{300}, true}, {{300, 301}, true}, {{record->recordId()}, false}, {{301, record->recordId()}, false},
  };
  for (const auto& c : cases) {
    play({[&] {
      select(c.records);
      // The opposite first, so that only the pull-down's event can have set it.
      if (c.enabled)
        window().disableControl(kMenu, 5037, 0);
      else
        window().enableControl(kMenu, 5037, 0);
      EXPECT_EQ(server().openPullDown(panel(id()), 5030), "");
    }});
    EXPECT_EQ(window().isControlEnabled(kMenu, 5037, 0) != 0, c.enabled) << c.records.size() << " selected";
  }
  window().close();
  ZK5_deleteQueuedObjects();
}

// ---- Find -----------------------------------------------------------------------------------------

TEST_F(Commands, FindPutsTheCursorOnTheFirstMatchInListOrderOrSaysNothingMatches) {
  // The patterns cover first match, exact name, no match, empty pattern and cancel. "PA*" fits
  // both 301 and 302 and must give 301. With button 2 the same pattern moves no cursor and shows
  // no message.
  const struct {
    const char* pattern;
    uint16_t button;
    uint16_t cursor;          // the record that gets it, 0 for none
    const char* message;      // the question shown, "" for none
  } cases[] = {
      {"PA*", 257, 301, ""},
      {"OR*", 257, 300, ""},
      {"PAYMENT", 257, 302, ""},
      {"XY*", 257, 0, "No object matches XY*."},
      {"", 257, 0, "No object matches ."},
      {"PA*", 2, 0, ""},
  };
  KindResource& orders = add("ORDERS.TESTNODE");
  KindResource& payroll = add("PAYROLL.TESTNODE");
  KindResource& payment = add("PAYMENT.TESTNODE");
  // Titles end in blanks, tabs or line ends on purpose. "PAYMENT" without a star must still find
  // "PAYMENT\r\n", so trailing white space may not count in the match.
  orders.title = "ORDERS \t";
  payroll.title = "PAYROLL";
  payment.title = "PAYMENT\r\n";
  openWith({&orders, &payroll, &payment});
  for (const auto& c : cases) {
    uitest::Recorder recorder;
    // The focus is reset so that a cursor left by the case before cannot pass for a result of this
    // one.
    panel(id()).focusControl = 0;
    panel(id()).focusItem = 0;
    // Two acts are needed: the first chooses the menu item, and the second runs once those events
    // are handled and the find dialog exists to be typed into.
    play({[&] { uitest::chooseMenu(id(), 5040); },
          [&] {
            zk5ui::Instance* find = server().newest("SHRSFIND");
            ASSERT_NE(find, nullptr);
            uitest::type(find->windowId, ZK5_FolderWindowFindElementSHRSFIND::kPattern, c.pattern);
            uitest::press(find->windowId, c.button);
          }});
    EXPECT_EQ(panel(id()).focusItem, c.cursor) << c.pattern;
    EXPECT_EQ(panel(id()).focusControl, c.cursor != 0 ? 0x101 : 0) << c.pattern;
    std::vector<std::string> shown;
    for (const auto& message : recorder.messages) shown.push_back(message.text);
    EXPECT_EQ(shown, std::string(c.message).empty() ? std::vector<std::string>{}
                                                     : std::vector<std::string>{c.message})
        << c.pattern;
    for (const auto& message : recorder.messages) EXPECT_EQ(message.panel, 1003);
  }
}

// ---- Start, stop, halt ----------------------------------------------------------------------------

// Three resources on the store: the first two fail by the fault given, the third takes the command.
class Lifecycle : public Commands {
 protected:
  ~Lifecycle() noexcept override = default;
  // The file name contains the process id, so test processes running at the same time do not share
  // a file. The file is written and closed, and ZK5_SEED set, before the base set-up runs, so that
  // anything it starts can already find the seed.
  void SetUp() override {
    seed_ = std::filesystem::temp_directory_path() / ("zk5fcm" + std::to_string(::getpid()) + ".node");
    std::ofstream(seed_) << "node TESTNODE\nresource 13 ALPHA\ndisk\nheader\nresource 13 BETA\ndisk\nheader\n"
                            "resource 13 GAMMA\ndisk\nheader\n";
    setenv("ZK5_SEED", seed_.c_str(), 1);
    Commands::SetUp();
  }
  // The reverse of SetUp: the base is torn down while the variable and the file are still there.
  void TearDown() override {
    Commands::TearDown();
    unsetenv("ZK5_SEED");
    std::filesystem::remove(seed_);
  }
  std::filesystem::path seed_;
};

// Each command goes to three records, of which two fail. Start appears twice because stop has
// ended the first one; halt then meets a started resource and can change gamma's state word.
TEST_F(Lifecycle, TwoFailuresShowInOneErrorWindowEachNamed1689) {
  const struct {
    uint16_t command;
    const char* service;
  } cases[] = {{6101, "ZK5_START_REQ"}, {6105, "ZK5_STOP_REQ"}, {6101, "ZK5_START_REQ"}, {6106, "ZK5_HALT_RES"}};
  KindResource& alpha = add("ALPHA.TESTNODE");
  KindResource& beta = add("BETA.TESTNODE");
  KindResource& gamma = add("GAMMA.TESTNODE");
  openWith({&alpha, &beta, &gamma});
  for (const auto& c : cases) {
    ZK5_ErrorManager::clear();
    select({300, 301, 302});
    // The fault is injected just before the command, so it is spent on the requests of ALPHA and
    // BETA, the first two in selection order, and GAMMA's request goes through.
    ZK5_envInjectFault(c.service, 1005, 9, 2);
    const uint32_t before = gamma.stateWord();
    window().findControl(kMenu)->controlEvent(c.command);
    EXPECT_NE(gamma.stateWord(), before) << c.service << ": the third took the command";
    ASSERT_EQ(ZK5_ErrorManager::list().count(), 2u) << c.service;
    std::vector<std::string> texts;
    for (ZK5_ErrorEvent* event = ZK5_ErrorManager::list().first(); event != nullptr;
         event = ZK5_ErrorManager::list().next()) {
      EXPECT_EQ(event->messageNumber(), 1689);
      texts.push_back(static_cast<const char*>(event->messageText()));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Starting, stopping or halting ALPHA.TESTNODE failed.",
                                                "Starting, stopping or halting BETA.TESTNODE failed."}))
        << c.service;
    // Counts the open windows on the error list's panel: two failures must share one window and
    // not open one each.
    size_t lists = 0;
    for (const zk5ui::Instance* instance : server().openInstances())
      lists += instance->panel->number == ZK5_ErrorListWindow::kPanel;
    EXPECT_EQ(lists, 1u) << "one error window";
    ASSERT_NE(ZK5_errorListWindow, nullptr);
    auto* errors = static_cast<ZK5_Window*>(ZK5_errorListWindow);
    EXPECT_EQ(panel(errors->windowId()).control(ZK5_ErrorListWindow::kList)->items.size(), 2u);
    // The error window is closed and deleted within the loop, so that the next case finds one
    // window of its own rather than this one.
    errors->close();
    ZK5_deleteQueuedObjects();
  }
  ZK5_ErrorManager::clear();
}

// The pull-down would not offer start for a resource mixed with a folder, so the command is sent
// directly to the menu control to reach the element that has no resource behind it.
TEST_F(Commands, AnElementOfNoResourceEndsStartWithTheInternalError) {
  KindResource& a = add("A.TESTNODE");
  TestFolder workArea(&node, 1009, 0x102), other(&node);
  ZK5_FolderElement* record = &openWithFolderRecord(workArea, {&a}, other);
  select({300, record->recordId()});
  testing::internal::CaptureStdout();
  // Code 1: the user exit that runs the command shows the event, and the shell goes on.
  EXPECT_EQ(excp_handle([&] { window().findControl(kMenu)->controlEvent(6101); }), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("ClassName is 'ZK5_FolderWindow'\nName is 'Applications'\n"), std::string::npos) << out;
  // The first record's start has failed on the test node before: the internal error comes last.
  ASSERT_EQ(ZK5_ErrorManager::list().count(), 2u) << "left pending for the exit to show";
  const ZK5_ErrorEvent* event = ZK5_ErrorManager::list().last();
  EXPECT_EQ(event->messageNumber(), 40000);
  EXPECT_EQ(event->fileName(), ZK5_String("ZK5SHFLE"));
  // The expected number is the line that the event reports for ZK5SHFLE, so it has to change
  // together with the number reported there.
  EXPECT_EQ(event->lineNumber(), 150u);
  ZK5_ErrorManager::clear();
  window().close();
  ZK5_deleteQueuedObjects();
}

// ---- Delete, copy, move ---------------------------------------------------------------------------

// The newest window that joined the window list.
ZK5_Window* joined = nullptr;
// The hook that was installed before noteJoined took its place, or null if there was none.
// noteJoined forwards to it so that the window list keeps learning of new windows during the test.
void (*listedBefore)(ZK5_Window*) = nullptr;
void noteJoined(ZK5_Window* window) {
  joined = window;
  if (listedBefore != nullptr) listedBefore(window);
}

// The resources a dialog offers, by name.
std::vector<std::string> offered(const ZK5_ResourceReferences& objects) {
  // Keeps the dialog's order, so a comparison with the expected names also checks that the
  // selection order survived.
  std::vector<std::string> names;
  for (size_t i = 0; i < objects.size(); ++i) names.push_back(static_cast<const char*>(objects[i].nameText().strip(1)));
  return names;
}

// With nothing selected, delete opens no dialog, while copy and move open theirs with an empty
// list. Selecting 300 and 302 for delete must offer A and C and leave out B.
TEST_F(Commands, DeleteCopyAndMoveOpenTheirDialogOnTheSelectedResourcesInOrder) {
  const struct {
    uint16_t command;
    std::vector<uint16_t> records;
    uint16_t panel;  // 0: no dialog
    std::vector<std::string> names;
  } cases[] = {
      {5037, {300, 302}, 1019, {"A.TESTNODE", "C.TESTNODE"}},
      {6102, {301}, 1020, {"B.TESTNODE"}},
      {6103, {300, 301}, 1021, {"A.TESTNODE", "B.TESTNODE"}},
      {5037, {}, 0, {}},
      {6102, {}, 1020, {}},
      {6103, {}, 1021, {}},
  };
  KindResource& a = add("A.TESTNODE");
  KindResource& b = add("B.TESTNODE");
  KindResource& c3 = add("C.TESTNODE");
  openWith({&a, &b, &c3});
  // The old hook is saved before it is replaced. In the other order noteJoined would be saved as
  // its own predecessor and call itself without end.
  listedBefore = ZK5_windowFrameworkHooks().addWindow;
  ZK5_windowFrameworkHooks().addWindow = &noteJoined;
  for (const auto& c : cases) {
    select(c.records);
    const size_t before = server().openInstances().size();
    window().findControl(kMenu)->controlEvent(c.command);
    if (c.panel == 0) {
      EXPECT_EQ(server().openInstances().size(), before) << c.command;
      continue;
    }
    zk5ui::Instance* shown = server().newest(std::to_string(c.panel));
    ASSERT_NE(shown, nullptr) << c.command;
    // Copy and move dialogs join the folder's window list and are found as its last window. The
    // delete dialog does not, so the cast fails and the window is taken from joined, which the
    // hook filled in.
    ZK5_WindowBase* last = folder.windowList().last();
    std::vector<std::string> names;
    uint16_t dialogId = 0;
    if (auto* transfer = dynamic_cast<ZK5_ResourceTransferWindow*>(last)) {
      EXPECT_EQ(transfer->isMove(), c.command == 6103);
      names = offered(transfer->objects());
      dialogId = transfer->windowId();
    } else {
      auto* remove = dynamic_cast<ZK5_ResourceDeleteWindowSHRSDELE*>(joined);
      ASSERT_NE(remove, nullptr) << c.command;
      EXPECT_EQ(remove->model(), &folder);
      EXPECT_FALSE(folder.findWindow(remove)) << "the delete dialog stays out of the folder's list";
      names = offered(remove->objects());
      dialogId = remove->windowId();
    }
    EXPECT_EQ(shown->windowId, dialogId);
    EXPECT_EQ(names, c.names) << c.command;
    // Closed, the dialog goes at the next time-out (the leak check sees one that stays).
    uitest::requestClose(dialogId);
    // The empty act just gives the loop a run, in which the requested close is carried out and the
    // dialog disappears from the server.
    play({[] {}});
    EXPECT_EQ(server().window(dialogId), nullptr);
  }
  // Puts the earlier hook back, so that windows opened by later tests no longer pass through
  // noteJoined.
  ZK5_windowFrameworkHooks().addWindow = listedBefore;
}

}  // namespace
