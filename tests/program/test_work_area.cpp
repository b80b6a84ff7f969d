// The work area in one process with the shell's window library and the demo node: its folder
// directory and folders, the node folder's list on the simulated clock, the settings that reach
// the window framework, and the root window's system-menu start as the environment sees it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../ui/ui_test_support.hpp"
#include "ZK5CLS06.h"
#include "ZK5ENVDIR.h"
#include "ZK5ENVPOST.h"
#include "ZK5ENVSTO.h"
#include "ZK5SHACB.hpp"
#include "ZK5SHCPM.hpp"
#include "ZK5SHEEV.hpp"
#include "ZK5SHFDR.hpp"
#include "ZK5SHINC.hpp"
#include "ZK5SHKFL.hpp"
#include "ZK5SHNBW.hpp"
#include "ZK5SHNDF.hpp"
#include "ZK5SHQRG.hpp"
#include "ZK5SHTFM.hpp"
#include "ZK5SHWAF.hpp"
#include "ZK5SHWAW.hpp"

namespace {

ZK5_Resource* makeApplication(ZK5_NodeEntity& node, const char* name) { return new ZK5_ApplicationResource(&node, name); }

std::vector<std::string> namesOf(ZK5_ObjectList& objects) {
  std::vector<std::string> names;
  for (ZK5_Object* object = objects.first(); object != nullptr; object = objects.next()) {
    auto* node = dynamic_cast<ZK5_NodeEntity*>(object);
    names.push_back(node != nullptr ? std::string(static_cast<const char*>(node->name())) : "?");
  }
  return names;
}

// The environment calls since the journal was cleared, receives left out; a record service is
// named with its action.
std::vector<std::string> callsMade() {
  std::vector<std::string> calls;
  for (const ZK5_EnvCall& call : ZK5_envJournal()) {
    if (call.service == "ZK5_RECEIVE") continue;
    std::string name = call.service;
    if (call.service == "ZK5_UTIL") name += " " + call.arguments.substr(0, call.arguments.find(' '));
    calls.push_back(name);
  }
  return calls;
}

class WorkArea : public uitest::UiTest {
 protected:
  // Members may raise as they end; the fixture never does.
  ~WorkArea() noexcept override {}
  void SetUp() override {
    uitest::UiTest::SetUp();
    setenv("ZK5_UI_LIBRARY", ZK5_TEST_SOURCE_DIR "/platform/ui/library", 1);
    ZK5_registerQELResourceTypes();
    ZK5_QELWorkAreaFolderWindow::setApplicationMaker(&makeApplication);
    mainReceiver();
    recorder = std::make_unique<uitest::Recorder>();
    workArea = std::make_unique<ZK5_QELWorkAreaFolder>();
  }
  void TearDown() override {
    // The windows go before the folders whose criteria their records use.
    std::vector<ZK5_WindowBase*> windows;
    for (ZK5_Model* model : std::initializer_list<ZK5_Model*>{workArea.get(), workArea->directory().nodeFolderIfMade()}) {
      if (model == nullptr) continue;
      for (ZK5_WindowBase* w = model->windowList().first(); w != nullptr; w = model->windowList().next())
        windows.push_back(w);
    }
    for (ZK5_WindowBase* window : windows) delete window;
    workArea.reset();
    while (ZK5_queuedJobCount() != 0) ZK5_runQueuedCall();
    recorder.reset();
    uitest::UiTest::TearDown();
  }

  ZK5_QELWorkAreaFolderWindow& rootWindow() {
    (void)workArea->show();
    return *static_cast<ZK5_QELWorkAreaFolderWindow*>(workArea->windowList().last());
  }

  std::unique_ptr<uitest::Recorder> recorder;
  std::unique_ptr<ZK5_QELWorkAreaFolder> workArea;
};

TEST_F(WorkArea, EachFolderIsMadeOnceAndTheListingGivesTheSameFiveInOrder) {
  ZK5_FolderDirectory& directory = workArea->directory();
  EXPECT_EQ(directory.nodeFolderIfMade(), nullptr) << "nothing is made before it is asked for";
  EXPECT_EQ(directory.nodeFolder(), directory.nodeFolder());
  EXPECT_EQ(directory.applicationFolder(), directory.applicationFolder());
  EXPECT_EQ(directory.templateManager(), ZK5_templateManager()) << "the run's one manager";
  ZK5_ObjectList first;
  ZK5_ObjectList second;
  (void)workArea->collectObjects(nullptr, first, nullptr);
  (void)workArea->collectObjects(nullptr, second, nullptr);
  const std::vector<ZK5_Object*> expected = {directory.nodeFolder(), directory.applicationFolder(),
                                             directory.dataFolder(), directory.deviceFolder(),
                                             directory.qelResourceEditorFolder()};
  std::vector<ZK5_Object*> listed;
  for (ZK5_Object* o = first.first(); o != nullptr; o = first.next()) listed.push_back(o);
  EXPECT_EQ(listed, expected);
  listed.clear();
  for (ZK5_Object* o = second.first(); o != nullptr; o = second.next()) listed.push_back(o);
  EXPECT_EQ(listed, expected);
}

// What the folders' create commands start from: each registered environment type's template on
// the demo node, read afresh, through the manager the directory points at its node.
TEST_F(WorkArea, NewResourcesOfEveryRegisteredTypeStartFromTheirTemplateOnTheShellsNode) {
  ZK5_ErrorManager::clear();
  ZK5_TemplateManager* manager = workArea->templateManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->nodeEntity(), workArea->nodeFolder()->nodeEntityFor());
  std::vector<uint16_t> started;
  for (uint16_t code = 1; code <= 15; ++code) {
    const char* templateName = ZK5_TemplateManager::templateNameOf(code);
    ZK5_ResourceType* type = ZK5_NodeEntity::typeObject(code);
    if (templateName == nullptr || type == nullptr) continue;
    std::unique_ptr<ZK5_Resource> first(manager->createFromTemplate(0, type->classId()));
    std::unique_ptr<ZK5_Resource> second(manager->createFromTemplate(0, type->classId()));
    ASSERT_NE(first, nullptr) << templateName;
    ASSERT_NE(second, nullptr) << templateName;
    EXPECT_NE(first.get(), second.get()) << templateName << ": each request a new object";
    EXPECT_EQ(first->typeCode(), code);
    EXPECT_EQ(std::string(ZK5_String(first->getName().text()).strip(1)), templateName);
    EXPECT_NE(first->flags() & (ZK5_ResourceFlags::kDiskValid | ZK5_ResourceFlags::kRuntimeValid), 0) << templateName;
    EXPECT_EQ(ZK5_ReturnCode().errorCount(), 0u) << templateName;
    started.push_back(code);
  }
  // Tables, queues and remotes have no type object yet.
  EXPECT_EQ(started, (std::vector<uint16_t>{1, 2, 3, 4, 7, 9, 11, 12, 13, 14, 15}));
}

TEST_F(WorkArea, EachKindFolderListsItsRegisteredTypesInTheTablesOrder) {
  const auto codes = [](ZK5_Folder* folder) {
    std::vector<uint16_t> found;
    ZK5_List<ZK5_ResourceType>& types = folder->resourceTypes();
    for (ZK5_ResourceType* type = types.first(); type != nullptr; type = types.next()) found.push_back(type->typeCode());
    return found;
  };
  ZK5_FolderDirectory& directory = workArea->directory();
  // Types 5, 6 and 10 have no type object yet: they are left out.
  EXPECT_EQ(codes(directory.applicationFolder()), (std::vector<uint16_t>{3}));
  EXPECT_EQ(codes(directory.dataFolder()), (std::vector<uint16_t>{14}));
  EXPECT_EQ(codes(directory.deviceFolder()), (std::vector<uint16_t>{1, 2, 7}));
  EXPECT_EQ(codes(directory.qelResourceEditorFolder()), (std::vector<uint16_t>{4, 9, 11, 12, 15, 13}));
  EXPECT_TRUE(codes(directory.nodeFolder()).empty());
}

TEST_F(WorkArea, TheNodeFolderAsksTheEnvironmentOnlyWhenItsListIsAnHourOld) {
  ZK5_NodeFolder& folder = *workArea->directory().nodeFolder();
  const auto listing = [&](ZK5_IncludeCriteria* criteria = nullptr) {
    ZK5_ObjectList objects;
    (void)folder.collectObjects(criteria, objects, nullptr);
    return namesOf(objects);
  };
  const std::vector<std::string> all = {"DEMO01", "ZK5NODEB", "ZK5NODED", "ZK5NODEE"};
  EXPECT_EQ(listing(), all) << "the first listing brings the list up to date";
  ZK5_envClearJournal();
  ZK5_clockAdvance(3600 * 1000);
  EXPECT_EQ(listing(), all);
  EXPECT_TRUE(callsMade().empty()) << "within the hour the environment is not asked";

  // A node the directory no longer names leaves the list at the next update; the shell's own stays.
  ZK5_EnvStatement forget = ZK5_envStore()->prepare("DELETE FROM zk5_directory WHERE target = 'ZK5NODEE'");
  (void)forget.step();
  zk5env::forgetDirectory();  // built again from the store, as at the store's next opening
  ZK5_clockAdvance(1000);
  EXPECT_EQ(listing(), (std::vector<std::string>{"DEMO01", "ZK5NODEB", "ZK5NODED"}));
  EXPECT_FALSE(callsMade().empty()) << "past the hour the environment is asked";

  ZK5_NodeIncludeCriteria none;
  none.setNamePattern("NOSUCH*");
  EXPECT_TRUE(listing(&none).empty());
  ZK5_NodeIncludeCriteria some;
  some.setNamePattern("ZK5NODE*");
  EXPECT_EQ(listing(&some), (std::vector<std::string>{"ZK5NODEB", "ZK5NODED"}));
}

TEST_F(WorkArea, ANotebookStartsWithoutLockOnlyWhileTheWorkAreaSaysSo) {
  struct Notebook : ZK5_NotebookWindow {
    Notebook() : ZK5_NotebookWindow(nullptr) {}
    uint16_t panelNumber() override { return 1210; }
  };
  EXPECT_EQ(Notebook().isNoLock(), 0) << "notebooks lock by default";
  workArea->setLockNotebooks(0);
  EXPECT_EQ(Notebook().isNoLock(), 1);
  workArea->setLockNotebooks(1);
  EXPECT_EQ(Notebook().isNoLock(), 0);
}

TEST_F(WorkArea, AliasPagesFollowItsAliasListSettingAndTheTransferDialogsOfferTheNodeFoldersNodes) {
  ZK5_WindowFrameworkHooks& hooks = ZK5_windowFrameworkHooks();
  ASSERT_NE(hooks.fillAliasLists, nullptr);
  EXPECT_EQ(hooks.fillAliasLists(), 1) << "on at first";
  workArea->setFillAliasLists(0);
  EXPECT_EQ(hooks.fillAliasLists(), 0);
  workArea->setFillAliasLists(1);
  ASSERT_NE(hooks.listedNodes, nullptr);
  ZK5_List<ZK5_ResourceOwner> offered;
  hooks.listedNodes(offered);
  ASSERT_NE(offered.first(), nullptr);
  EXPECT_EQ(offered.first(), workArea->directory().nodeFolder()->nodeEntityFor()) << "the shell's own first";
}

// The copy and move dialogs and the include windows offer one list: the nodes the node folder
// lists, not every node entity it keeps (a neighbour no longer reached stays kept, unlisted).
TEST_F(WorkArea, TheNodesOfferedAreTheNodesTheNodeFolderLists) {
  ZK5_NodeFolder* folder = workArea->directory().nodeFolder();
  (void)folder->updateNodeList();
  ZK5_ErrorManager::clear();
  auto* gone = new ZK5_NodeEntity(0, 0, ZK5_String("GONE"), folder);
  folder->knownNodes().toLast();
  (void)folder->knownNodes().append(gone);
  const auto names = [](ZK5_List<ZK5_ResourceOwner>& nodes) {
    std::vector<std::string> all;
    for (ZK5_ResourceOwner* node : elementsOf(nodes)) all.emplace_back(static_cast<const char*>(node->displayName()));
    return all;
  };
  ZK5_List<ZK5_ResourceOwner> listed;
  for (ZK5_NodeEntity* node : elementsOf(folder->nodeList())) {
    listed.toLast();
    (void)listed.append(node);
  }
  ZK5_List<ZK5_ResourceOwner> offered;
  ASSERT_NE(ZK5_windowFrameworkHooks().listedNodes, nullptr);
  ZK5_windowFrameworkHooks().listedNodes(offered);
  const std::vector<std::string> shown = names(offered);
  EXPECT_EQ(shown, names(listed));
  EXPECT_GE(shown.size(), 2u) << "the demo node's neighbours are listed";
  EXPECT_EQ(std::count(shown.begin(), shown.end(), "GONE"), 0);
}

// ZK5NODEB holds a PAYROLL of its own that no window has listed yet: a copy of DEMO01's PAYROLL
// there asks the same-title question first, and a cancel leaves ZK5NODEB's definition as it was.
TEST_F(WorkArea, ACopyToANodeThatHasNotListedItsApplicationsAsksBeforeItWritesOverANamesake) {
  ZK5_NodeFolder* folder = workArea->directory().nodeFolder();
  (void)folder->updateNodeList();
  ZK5_ErrorManager::clear();
  ZK5_NodeEntity* own = folder->nodeEntityFor();
  ZK5_NodeEntity* neighbour = ZK5_NodeEntity::findByName(ZK5_String("ZK5NODEB"), folder->nodeList());
  ASSERT_NE(neighbour, nullptr);
  ASSERT_EQ(neighbour->refreshStamp(3), 0u) << "its applications are not listed yet";
  const auto definition = [] {
    ZK5_EnvStatement select = ZK5_envStore()->prepare(
        "SELECT data FROM zk5_record WHERE node = 'ZK5NODEB' AND type = 3 AND location = ?1 AND key = 'PAYROLL.ZK5NODEB'");
    select.bind(1, int64_t{ZK5_LOC_DISK});
    return select.step() ? select.columnBlob(0) : std::vector<uint8_t>();
  };
  const std::vector<uint8_t> before = definition();
  ASSERT_FALSE(before.empty());
  std::string asked;
  uitest::Operator op;
  op.then([&] {
      ZK5_List<ZK5_Resource> applications;
      (void)own->applicationResources(nullptr, applications);
      ZK5_Resource* payroll = own->resourceNamed(ZK5_QELResourceName("PAYROLL.ZK5NODE"));
      ASSERT_NE(payroll, nullptr);
      (void)(new ZK5_ResourceCopyManager(nullptr, neighbour, payroll, nullptr))->copyResources();
    })
      .then([&] {
        zk5ui::Instance* dialog = uitest::server().newest("SHRSSMTI");
        ASSERT_NE(dialog, nullptr);
        asked = dialog->title;
        uitest::press(dialog->windowId, 2);
      })
      .tick();
  EXPECT_EQ(runLoop(), 0);
  EXPECT_EQ(asked, "PAYROLL.ZK5NODE");
  EXPECT_EQ(definition(), before);
  EXPECT_NE(neighbour->resourceNamed(ZK5_QELResourceName("PAYROLL.ZK5NODE")), nullptr);
  EXPECT_EQ(ZK5_ReturnCode().errorCount(), 0u);
}

TEST_F(WorkArea, RefreshOnLoadMakesEveryLoadAskForTheList) {
  ZK5_ApplicationFolder& folder = *workArea->directory().applicationFolder();
  const auto lists = [] {
    const std::vector<std::string> calls = callsMade();
    return std::count(calls.begin(), calls.end(), "ZK5_UTIL2");
  };
  const auto open = [&] {
    ZK5_envClearJournal();
    (void)folder.openFolderWindow(nullptr);
  };
  const auto close = [&] { static_cast<ZK5_Window*>(folder.windowList().last())->close(); };
  std::vector<long> asked;
  uitest::Operator op;
  op.then(open)
      .tick()
      .then([&] {
        asked.push_back(lists());
        close();
        open();  // within the hour: what the node holds
      })
      .tick()
      .then([&] {
        asked.push_back(lists());
        close();
        workArea->setRefreshOnLoad(1);
        open();
      })
      .tick()
      .then([&] {
        asked.push_back(lists());
        close();
      });
  EXPECT_EQ(runLoop(), 0);
  EXPECT_EQ(asked, (std::vector<long>{1, 0, 1}));
}

TEST_F(WorkArea, TheSystemMenuStartReadsTheResourceThenStartsItAndShowsTheReadsEvents) {
  struct Case {
    bool readFails;
    bool eventPending;  // one left by an earlier read, not this start's
  };
  // The question is answered yes.
  uitest::server().setAnswerer([](const zk5ui::ShownMessage& m) -> std::optional<uint16_t> {
    return m.number.value_or(0) == 1632 ? 1 : 0;
  });
  ZK5_QELWorkAreaFolderWindow& root = rootWindow();
  // The system-menu item that asks it says what it starts.
  const zk5ui::Instance* rootPanel = uitest::server().window(root.windowId());
  ASSERT_NE(rootPanel, nullptr);
  const zk5ui::Item* item =
      rootPanel->control(ZK5_Window::kSystemMenuId)->item(ZK5_QELWorkAreaFolderWindow::kSystemMenuStart);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text, "Start node information...");
  ZK5_NodeEntity& node = *workArea->currentNode();
  ZK5_QELResourceName name;
  (void)name.assign("ZK5IRR10.ZK5NODE");
  ZK5_Resource* started = nullptr;
  for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
    SCOPED_TRACE(testing::Message() << c.readFails << c.eventPending);
    ZK5_envClearJournal();
    recorder->messages.clear();
    recorder->lines.clear();
    if (c.readFails) ZK5_envInjectFault("ZK5_UTIL BWS_CD", 925, 0, 2);
    if (c.eventPending) ZK5_ReturnCode().newError(1628, ZK5_String("BILLING.ZK5CARD"), 4);
    root.onSystemMenuStart();
    // The node's own object: made on the node the first time (the node had not listed its
    // applications), the same one every later time.
    ZK5_Resource* held = nullptr;
    ASSERT_TRUE(node.findResource(name) && node.resourceTree().current(held));
    if (started == nullptr) started = held;
    EXPECT_EQ(held, started);
    const std::vector<std::string> calls = callsMade();
    const auto read = std::find(calls.begin(), calls.end(), "ZK5_UTIL BWS_CD");
    const auto start = std::find(calls.begin(), calls.end(), "ZK5_START_REQ");
    ASSERT_NE(read, calls.end());
    ASSERT_NE(start, calls.end());
    EXPECT_LT(read, start);
    ASSERT_EQ(recorder->messages.size(), 1u);
    EXPECT_EQ(recorder->messages.front().number.value_or(0), 1632);
    // After the question, only a failed read shows anything: its events, pending.
    const bool shown = std::any_of(recorder->lines.begin(), recorder->lines.end(),
                                   [](const std::string& line) { return line.rfind("shown ", 0) == 0; });
    EXPECT_EQ(shown, c.readFails);
    bool refused = false;
    ZK5_List<ZK5_ErrorEvent>& pending = ZK5_ErrorManager::list();
    for (ZK5_ErrorEvent* event = pending.first(); event != nullptr; event = pending.next())
      refused = refused || event->qelReturnCode() == 925;
    EXPECT_EQ(refused, c.readFails);
    ZK5_ErrorManager::clear();
  }
  ZK5_envInjectFault("ZK5_UTIL BWS_CD", 0, 0, 0);
}

}  // namespace
