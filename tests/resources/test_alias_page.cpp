// The alias page of a resource notebook on the demo node: what it asks of the node, when it reloads,
// and what an add leaves behind when the node refuses the new alias.
#include "../core/test_list_support.hpp"
#include "../ui/ui_test_support.hpp"
#include "ZK5SHABB.hpp"
#include "ZK5SHANB.hpp"
#include "ZK5SHERW.hpp"
#include "ZK5SHNOD.hpp"
#include "ZK5SHQNB.hpp"
#include "ZK5SHQRG.hpp"
#include "ZK5SHTFM.hpp"

namespace {

using namespace uitest;

// The panel numbers also serve to find the windows again: newest() and ListChanges compare open
// windows with them.
constexpr uint16_t kNotebookPanel = 2210;
constexpr uint16_t kPagePanel = 2211;

class Page : public ZK5_BAAliasBuildingBlock {
 public:
  using ZK5_BAAliasBuildingBlock::ZK5_BAAliasBuildingBlock;
  uint16_t panelNumber() override { return kPagePanel; }
};

class Notebook : public ZK5_QELResourceNotebook {
 public:
  using ZK5_QELResourceNotebook::ZK5_QELResourceNotebook;
  uint16_t panelNumber() override { return kNotebookPanel; }
  // Page id 252 is the alias page, built on the notebook's own resource; other ids get no page.
  ZK5_PageWindow* createPage(uint16_t pageId) override { return pageId == 252 ? new Page(resource()) : nullptr; }
};

// Every change the server makes to the page's alias list.
class ListChanges : public zk5ui::Observer {
 public:
  // The server keeps the address of this object, so it is added and removed with the object's life
  // and cannot be copied.
  ListChanges() { server().addObserver(this); }
  ~ListChanges() override { server().removeObserver(this); }
  ListChanges(const ListChanges&) = delete;
  ListChanges& operator=(const ListChanges&) = delete;
  void itemInserted(const zk5ui::Instance& i, const zk5ui::Control& c, const zk5ui::Item&) override { note(i, c); }
  void itemRemoved(const zk5ui::Instance& i, const zk5ui::Control& c, uint16_t) override { note(i, c); }
  // Clearing counts as a change, so a reload is noticed even when it puts the same entries back.
  void itemsCleared(const zk5ui::Instance& i, const zk5ui::Control& c) override { note(i, c); }
  size_t count = 0;

 private:
  void note(const zk5ui::Instance& i, const zk5ui::Control& c) {
    // Other lists and windows change as well; without this test their items would be counted as a
    // reload of the page.
    if (i.panel->number == kPagePanel && c.id == ZK5_BAAliasBuildingBlock::kAliases) ++count;
  }
};

class AliasPage : public UiTest {
 protected:
  ~AliasPage() noexcept override {}  // the node entity's end may raise; the fixture's never does
  void SetUp() override {
    UiTest::SetUp();
    ZK5_registerQELResourceTypes();
    ZK5_installErrorWindows();
    mainReceiver();
    // The types are registered before the node is made and read, so that the refresh finds the
    // real classes.
    node = std::make_unique<ZK5_NodeEntity>(0, 0, ZK5_String("DEMO01"), nullptr);
    // The applications only: the alias names are read when the page first asks for them.
    read(3);
    ZK5_templateManager()->setNodeEntity(node->link());
    ZK5_ErrorManager::clear();
    // The notebook opens from a button, inside a user exit, as the operator would open it.
    opener.onInit = [](TestWindow& w) {
      ZK5_WindowHandlerOf<TestWindow> handler(&w, &TestWindow::routineA, 258);
      w.addHandler(handler);
    };
    // Pressing control 258 runs this through routineA. The notebook is added to the resource's
    // windows before it opens.
    opener.actionA = [this](TestWindow&) {
      auto* notebook = new Notebook(payroll());
      payroll()->addWindow(notebook);
      (void)notebook->open();
    };
    opener.open();
  }
  // The order matters: the window goes while the node still exists, the template manager lets go
  // of its link before the node ends, and the node's resources are deleted ahead of the node
  // itself.
  void TearDown() override {
    openerWindow.reset();
    ZK5_removeErrorWindows();
    ZK5_templateManager()->setNodeEntity(ZK5_WeakLink<ZK5_NodeEntity>());
    listtest::deleteResourcesOf(*node);
    node.reset();
    UiTest::TearDown();
  }

  // Null when the application has not been read or is of another class; read(3) in SetUp puts it
  // in the node.
  ZK5_QELResource* payroll() {
    return dynamic_cast<ZK5_QELResource*>(node->resourceNamed(ZK5_QELResourceName("PAYROLL.ZK5NODE")));
  }
  void openNotebook() { press(opener.windowId(), 258); }
  // The node's resources of the type, of the shell's own classes.
  void read(uint16_t typeCode) {
    // The refresh has no requester to wait for it, so the queued jobs are run here until none is
    // left. On return the resources are in the node, and the events of the reading are cleared.
    ZK5_ResourceTypeList types;
    (void)types.append(ZK5_NodeEntity::typeObject(typeCode));
    (void)node->refresh(ZK5_RequesterLink(), 1, {}, types);
    while (ZK5_queuedJobCount() != 0) ZK5_runQueuedCall();
    ZK5_ErrorManager::clear();
  }
  void readAliases() { read(9); }
  static uint16_t newest(uint16_t panelNumber) {
    // Several windows may share a panel number; the highest serial is the one opened last. Returns
    // 0 when none is open.
    const zk5ui::Instance* found = nullptr;
    for (const zk5ui::Instance* i : server().openInstances())
      if (i->panel->number == panelNumber && (found == nullptr || i->serial > found->serial)) found = i;
    return found == nullptr ? 0 : found->windowId;
  }
  static std::vector<std::string> aliases() {
    // Reads the control on the screen and not the node, so a page has to be open when this is
    // called.
    std::vector<std::string> texts;
    for (const zk5ui::Item& item : panel(newest(kPagePanel)).control(ZK5_BAAliasBuildingBlock::kAliases)->items)
      texts.push_back(item.text);
    return texts;
  }
  static size_t listRequests() {
    // Counts since the journal was last cleared, so a test clears it just before the step it
    // measures.
    size_t n = 0;
    for (const ZK5_EnvCall& call : ZK5_envJournal()) n += call.service == "ZK5_UTIL2" ? 1 : 0;
    return n;
  }
  void closeNotebook() {
    if (uint16_t id = newest(kNotebookPanel)) requestClose(id);
  }

  std::unique_ptr<ZK5_NodeEntity> node;
  // Held by pointer: a window's end may raise, a fixture's may not.
  std::unique_ptr<TestWindow> openerWindow = std::make_unique<TestWindow>(1016);
  // Bound to the object of the pointer above, so it must be declared after it, and it may not be
  // used once TearDown has reset that pointer.
  TestWindow& opener = *openerWindow;
};

TEST_F(AliasPage, WithTheAliasListsOffTheNodeIsNotAskedAndTheAliasControlsAreDisabled) {
  // The order of the cases counts: the node is shared, and the setting 1 makes it read its alias
  // names. Run first, it would leave the tree filled and fail the check for an empty one under 0.
  struct Case {
    uint16_t setting;
    size_t requests;
    bool enabled;
  } cases[] = {{0, 0, false}, {1, 1, true}};
  // Static, so that the hook's lambda can read it without a capture.
  static uint16_t setting = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    setting = c.setting;
    ZK5_windowFrameworkHooks().fillAliasLists = [] { return setting; };
    ZK5_envClearJournal();
    ZK5_Receiver loop(1000);
    Operator op(&loop);
    op.then([&] { openNotebook(); })
        .then([&] {
          EXPECT_EQ(listRequests(), c.requests) << "the alias names are read only for a list";
          if (c.setting == 0) {
            EXPECT_TRUE(aliases().empty());
            EXPECT_TRUE(node->aliasNameTree().isEmpty()) << "the node has not read its alias names";
          }
          for (uint16_t id : {7000, 7010, 153, 162})
            EXPECT_EQ(panel(newest(kPagePanel)).control(id)->enabled(), c.enabled) << id;
          closeNotebook();
        })
        .tick();
    EXPECT_EQ(excp_handle([&] { loop.run(); }), 0);
    // The expectations sit inside the steps; if the loop ended early they would be skipped without
    // a word, so the test also asks that the steps were done.
    EXPECT_TRUE(op.done());
  }
}

TEST_F(AliasPage, AnAddThatIsCancelledOrRefusedByTheNodeLeavesTheListAndTheNodeAsTheyWere) {
  // Reading the alias names beforehand means that opening the page finds them in the node.
  readAliases();
  ListChanges changes;
  size_t before = 0;
  std::vector<std::string> shown;
  ZK5_Receiver loop(1000);
  Operator op(&loop);
  op.then([&] { openNotebook(); })
      .then([&] {
        // Taken after the page has filled its list, so that the first load is not counted against
        // the cancelled add.
        before = changes.count;
        press(newest(kPagePanel), 162);
      })
      .then([&] { press(newest(1017), 2); })
      .then([&] {
        EXPECT_EQ(changes.count, before) << "a cancelled add does not reload";
        // Set only after the cancelled add, so that the write of the second add is the one to meet
        // it.
        ZK5_envInjectFault("ZK5_UTIL WRITE", ZK5_ENV_RC_WRONG_STATE, 0, 1);
        press(newest(kPagePanel), 162);
      })
      .then([&] {
        type(newest(1017), 7910, "PAYALIAS");
        press(newest(1017), 162);
      })
      .then([&] {
        // Noted while the window is still open, since it is closed right below and gone by the
        // time the test compares.
        for (const zk5ui::Instance* i : server().openInstances())
          if (i->panel->number == 1015) shown = {"list"};
        for (const zk5ui::Instance* i : server().openInstances())
          if (i->panel->number == 1015) requestClose(i->windowId);
      })
      .then([&] {
        EXPECT_EQ(aliases(), (std::vector<std::string>{"PAY.ZK5NODE"}));
        closeNotebook();
      })
      .tick();
  EXPECT_EQ(excp_handle([&] { loop.run(); }), 0);
  EXPECT_TRUE(op.done());
  EXPECT_EQ(shown, std::vector<std::string>{"list"}) << "the refused write's events are shown";
  EXPECT_EQ(node->resourceNamed(ZK5_AliasName("PAYALIAS")), nullptr) << "nor kept (nor lost: the sanitizers see)";
}

TEST_F(AliasPage, ListsOnlyTheNodesAliasesOfTheResourceAndAnAddWritesTheStoredDefinitionAndTheHeader) {
  readAliases();
  // An alias of the same target on another node is that node's.
  ZK5_NodeEntity other(0, 0, ZK5_String("ZK5NODED"), nullptr);
  // Adopted by the other node and deleted through it at the end of the test. Its target is the
  // same PAYROLL.ZK5NODE, so a page that matched on the target alone would list it too.
  auto* elsewhere = new ZK5_AliasNameResource(&other, "PAYOTHER.ZK5NODED");
  elsewhere->setTargetName(ZK5_String("PAYROLL.ZK5NODE"));
  ASSERT_TRUE(other.adoptResource(*elsewhere));
  std::vector<std::string> first, after;
  ZK5_Receiver loop(1000);
  Operator op(&loop);
  op.then([&] { openNotebook(); })
      .then([&] {
        first = aliases();
        // From here the journal holds the calls of the add and not those of opening the page.
        ZK5_envClearJournal();
        press(newest(kPagePanel), 162);
      })
      .then([&] {
        type(newest(1017), 7910, "PAYALIAS");
        press(newest(1017), 162);
      })
      .then([&] {
        after = aliases();
        closeNotebook();
      })
      .tick();
  EXPECT_EQ(excp_handle([&] { loop.run(); }), 0);
  EXPECT_TRUE(op.done());
  EXPECT_EQ(first, (std::vector<std::string>{"PAY.ZK5NODE"})) << "not ORD (another target), not PAYOTHER (another node)";
  EXPECT_EQ(after, (std::vector<std::string>{"PAY.ZK5NODE", "PAYALIAS"}));
  bool disk = false, header = false;
  for (const ZK5_EnvCall& call : ZK5_envJournal()) {
    // Failed calls are passed over, so only writes that went through for the new name count.
    if (call.rc != 0 || call.arguments.find("key=PAYALIAS") == std::string::npos) continue;
    // The blank after the 9 is needed: without it the text would also match type=90.
    disk = disk || (call.arguments.find("ADD_CD DISK type=9 ") != std::string::npos);
    header = header || (call.arguments.find("ADD_CD MEMORY type=90 ") != std::string::npos);
  }
  EXPECT_TRUE(disk) << "the stored definition";
  EXPECT_TRUE(header) << "the header record";
  auto* added = dynamic_cast<ZK5_AliasNameResource*>(node->resourceNamed(ZK5_AliasName("PAYALIAS")));
  ASSERT_NE(added, nullptr);
  // The target is kept padded to its field: the 15 characters of PAYROLL.ZK5NODE and two blanks
  // make 17.
  EXPECT_EQ(added->targetName(), ZK5_String("PAYROLL.ZK5NODE  ")) << "standing for the resource";
  // The second node is a local of this test, so its resources have to go before it ends with the
  // scope.
  listtest::deleteResourcesOf(other);
}

}  // namespace
