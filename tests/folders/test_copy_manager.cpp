// The copy manager over two nodes whose resources write a journal instead of reaching the
// environment: the order of its requests, the same-title and rename dialogs it asks, what it
// copies, replaces and removes, the errors it collects, and a creation from a template that waits
// for the new notebook.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ZK5SHCPM.hpp"
#include "ZK5SHDRS.hpp"
#include "ZK5SHERW.hpp"
#include "ZK5SHKFL.hpp"
#include "ZK5SHNOD.hpp"
#include "ZK5SHPOP.hpp"
#include "ZK5SHTFM.hpp"
#include "ZK5SHTXN.hpp"
#include "folder_test_support.hpp"

namespace {

using namespace uitest;

constexpr uint16_t kOpenerPanel = 1016;
constexpr uint16_t kOpenButton = 258;

std::string text(const ZK5_String& s) {
  ZK5_String copy = s;
  return static_cast<const char*>(copy.strip(1));
}

struct Journal {
  std::vector<std::string> lines;
  std::set<std::string> failing;                      // names whose copy fails
  std::set<std::string> running;                      // names of running resources
  std::set<std::string> lockedElsewhere;              // names another shell holds locked
  std::set<std::string> staying;                      // names whose removal the environment refuses
  std::vector<std::string> locks;                     // the locks taken and given back
  std::vector<std::pair<uint16_t, uint16_t>> placed;  // each copy's processor choice and card
};

// A notebook that remembers being marked changed.
class Notebook : public TestWindow {
 public:
  explicit Notebook(ZK5_Model* model) : TestWindow(1016, model) {}
  uint16_t isChanged() override { return changed; }
  void setChanged() override { changed = 1; }
  uint16_t changed = 0;
};

// A resource whose copy, replacement and removal are journal lines; a copy is adopted by its node.
class CopyResource : public coretest::TestResource {
 public:
  CopyResource(ZK5_NodeEntity* node, const std::string& name, Journal& journal)
      : TestResource(node, name.c_str()), journal_(journal) {}
  ZK5_Resource* saveAsCopy(ZK5_Object* owner, const ZK5_String& newName, uint16_t processor, uint16_t card) override {
    auto* node = static_cast<ZK5_NodeEntity*>(owner);
    journal_.lines.push_back("copy " + where() + " to " + text(node->name()) + " as " + text(newName));
    journal_.placed.emplace_back(processor, card);
    if (journal_.failing.count(text(displayName())) != 0) {
      ZK5_ReturnCode rc;
      rc.newError(5, ZK5_String("TEST"), 1);
      return nullptr;
    }
    auto* copy = new CopyResource(node, text(newName), journal_);
    copy->withNotebook = withNotebook;
    (void)node->adoptResource(*copy);
    return copy;
  }
  ZK5_Resource* copyDefinitionFrom(ZK5_Resource* other) override {
    journal_.lines.push_back("replace " + where() + " by " + static_cast<CopyResource*>(other)->where());
    return other;
  }
  ZK5_ReturnCode remove() override {
    journal_.lines.push_back("remove " + where());
    ZK5_ReturnCode rc;
    if (journal_.staying.count(text(displayName())) != 0) rc.newError(1004, ZK5_String("TEST"), 2);
    return rc;
  }
  uint32_t isActive() const override { return journal_.running.count(text(displayName())) != 0 ? 1 : 0; }
  // Read with the lock, or without it where another shell holds it, as the environment answers.
  ZK5_ReturnCode readAndLock() override {
    journal_.locks.push_back("lock " + where());
    if (journal_.lockedElsewhere.count(text(displayName())) != 0) {
      setFlag(ZK5_ResourceFlags::kDiskValid);
      clearFlag(ZK5_ResourceFlags::kLocked);
    } else {
      setFlag(ZK5_ResourceFlags::kDiskValid | ZK5_ResourceFlags::kLocked);
    }
    return ZK5_ReturnCode();
  }
  ZK5_ReturnCode releaseLock() override {
    journal_.locks.push_back("release " + where());
    clearFlag(ZK5_ResourceFlags::kLocked);
    return ZK5_ReturnCode();
  }
  // A type with a notebook: the stand-in opens on the window list's panel.
  ZK5_WindowBase* createNotebook() override { return withNotebook ? new Notebook(this) : nullptr; }
  std::string where() const {
    return text(displayName()) + "@" + text(static_cast<ZK5_NodeEntity*>(owner())->name());
  }

  ZK5_Object* createFolderElement() override { return new ZK5_FolderElement(this); }
  // Shown in application windows when asked.
  uint16_t typeCode() const override { return application ? 3 : TestResource::typeCode(); }
  bool withNotebook = false;
  bool application = false;

 private:
  Journal& journal_;
};

// What the operator does in one same-title or rename dialog.
struct Answer {
  uint16_t panel;             // 1023 same title, 1018 rename
  const char* typed;          // null: the field as it is
  uint16_t choose;            // 0, or an item of group 251 to choose
  uint16_t button;            // the button pressed
  bool replaceEnabled = true; // item 260 offered (same title only)
};

class CopyManager : public foldertest::FolderTest {
 protected:
  ~CopyManager() noexcept override {}
  void SetUp() override {
    FolderTest::SetUp();
    ZK5_installErrorWindows();
    opener.onInit = [](TestWindow& w) {
      Handler handler(&w, &TestWindow::routineA, kOpenButton);
      w.addHandler(handler);
    };
    opener.actionA = [this](TestWindow&) {
      if (start) start();
    };
    opener.open();
  }
  void TearDown() override {
    opener.close();
    ZK5_removeErrorWindows();
    clearNodes();
    ZK5_ErrorManager::clear();
    FolderTest::TearDown();
  }
  void clearNodes() {
    for (ZK5_NodeEntity* each : {&n1, &n2}) {
      std::vector<ZK5_Resource*> held;
      each->resourceTree().forEach([&](ZK5_Resource** slot) {
        held.push_back(*slot);
        return true;
      });
      each->applicationTree().clear();
      each->communicationTree().clear();
      each->aliasNameTree().clear();
      each->resourceTree().clear();
      for (ZK5_Resource* resource : held) delete resource;
    }
  }

  CopyResource* add(ZK5_NodeEntity& on, const std::string& name) {
    auto* resource = new CopyResource(&on, name, journal);
    EXPECT_TRUE(on.adoptResource(*resource));
    return resource;
  }
  static bool holds(ZK5_NodeEntity& on, const char* name) {
    return on.findResource(ZK5_QELResourceName(name));
  }

  // Starts the manager from the opener's button and plays the answers, one dialog each.
  void play(const std::vector<Answer>& answers) {
    ZK5_Receiver loop(1000);
    Operator op(&loop);
    op.then([&] { press(opener.windowId(), kOpenButton); });
    for (const Answer& a : answers) {
      op.then([this, a] {
        const uint16_t id = newest(a.panel);
        ASSERT_NE(id, 0) << "dialog " << a.panel << " is up";
        ++dialogs;
        if (a.panel == ZK5_SameTitleSHRSSMTI::kPanel) {
          EXPECT_EQ(panel(id).control(ZK5_SameTitleSHRSSMTI::kChoice)->item(ZK5_SameTitleSHRSSMTI::kSameTitle)->enabled(),
                    a.replaceEnabled);
          if (a.choose != 0) {
            bool posted = false;
            EXPECT_EQ(server().check(panel(id), a.choose, true, posted), "");
          }
        }
        if (a.typed != nullptr) type(id, a.panel == 1018 ? 7900 : 253, a.typed);
        press(id, a.button);
      });
    }
    op.tick();
    EXPECT_EQ(excp_handle([&] { loop.run(); }), 0);
    EXPECT_TRUE(op.done());
  }
  static uint16_t newest(uint16_t panelNumber) {
    const zk5ui::Instance* found = nullptr;
    for (const zk5ui::Instance* i : server().openInstances())
      if (i->panel->number == panelNumber && (found == nullptr || i->serial > found->serial)) found = i;
    return found == nullptr ? 0 : found->windowId;
  }

  ZK5_ResourceCopyManager* manager(std::vector<CopyResource*> given, std::vector<ZK5_NodeEntity*> nodes) {
    auto* made = new ZK5_ResourceCopyManager();
    ZK5_List<ZK5_Resource> r;
    for (CopyResource* each : given) {
      r.toLast();
      (void)r.append(each);
    }
    ZK5_List<ZK5_NodeEntity> n;
    for (ZK5_NodeEntity* each : nodes) {
      n.toLast();
      (void)n.append(each);
    }
    made->addResources(r);
    made->addTargetNodes(n);
    return made;
  }

  // The rename dialog of a creation, preset with the present name, accepted with the one given.
  static void rename(const char* preset, const char* name) {
    const uint16_t id = newest(ZK5_ResourceRenameWindowSHRSRNAM::kPanel);
    ASSERT_NE(id, 0) << "the rename dialog is up";
    EXPECT_EQ(textOf(id, ZK5_ResourceRenameWindowSHRSRNAM::kNewName), preset);
    type(id, ZK5_ResourceRenameWindowSHRSRNAM::kNewName, name);
    press(id, ZK5_ResourceRenameWindowSHRSRNAM::kAccept);
  }
  // The notebook of the copy named `name` on the node is up, marked changed, and the next request
  // waits; answers its window id.
  uint16_t notebookOn(ZK5_NodeEntity& on, const char* name) {
    const uint16_t notebook = newest(1016);
    EXPECT_NE(notebook, opener.windowId()) << "a notebook opened";
    ZK5_Resource* copy = on.resourceNamed(ZK5_QELResourceName(name));
    EXPECT_NE(copy, nullptr);
    if (copy == nullptr) return 0;
    auto* shown = dynamic_cast<Notebook*>(static_cast<ZK5_Window*>(copy->windowList().first()));
    EXPECT_NE(shown, nullptr);
    if (shown == nullptr) return 0;
    EXPECT_EQ(shown->windowId(), notebook);
    EXPECT_EQ(shown->changed, 1) << "marked changed";
    EXPECT_EQ(newest(ZK5_ResourceRenameWindowSHRSRNAM::kPanel), 0) << "the next request waits";
    return notebook;
  }
  // Plays the steps, one per receive time-out, after the opener's button has started the transfer.
  void run(const std::vector<std::function<void()>>& steps) {
    ZK5_Receiver loop(1000);
    Operator op(&loop);
    op.then([&] { press(opener.windowId(), kOpenButton); });
    for (const auto& step : steps) op.then(step);
    op.tick();
    EXPECT_EQ(excp_handle([&] { loop.run(); }), 0);
    EXPECT_TRUE(op.done());
  }
  // A new window of the folder whose criteria name the nodes.
  static ZK5_FolderWindow* openOn(ZK5_Folder& folder, const std::vector<ZK5_NodeEntity*>& nodes) {
    folder.openFolderWindow(nullptr);
    auto* window = static_cast<ZK5_FolderWindow*>(folder.windowList().last());
    ZK5_NodeList list;
    for (ZK5_NodeEntity* each : nodes) {
      list.toLast();
      (void)list.append(each);
    }
    (void)window->includeCriteria()->setNodes(list);
    return window;
  }
  static void targetsOf(ZK5_ResourceCopyManager& m, const std::vector<ZK5_NodeEntity*>& nodes) {
    ZK5_List<ZK5_NodeEntity> list;
    for (ZK5_NodeEntity* each : nodes) {
      list.toLast();
      (void)list.append(each);
    }
    m.addTargetNodes(list);
  }

  Journal journal;
  ZK5_NodeEntity n1{0, 0, ZK5_String("ZK5NODEA"), nullptr};
  ZK5_NodeEntity n2{0, 0, ZK5_String("ZK5NODEB"), nullptr};
  std::unique_ptr<TestWindow> openerWindow = std::make_unique<TestWindow>(kOpenerPanel);
  TestWindow& opener = *openerWindow;
  std::function<void()> start;
  int dialogs = 0;
};

TEST_F(CopyManager, TransfersAsATable) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::string>> onNodes;  // node 1 or 2, name
    std::vector<int> sources;                          // indexes into onNodes
    std::vector<int> targets;                          // 1 or 2
    bool move;
    std::set<std::string> failing;
    std::vector<Answer> answers;
    std::vector<std::string> journal;
    size_t pendingAfter;  // events left shown in the error window (still pending)
  };
  constexpr uint16_t kSame = ZK5_SameTitleSHRSSMTI::kPanel;
  const std::vector<Case> cases = {
      {"nodes outermost, resources inner",
       {{1, "R1.ZK5NODE"}, {1, "R2.ZK5NODE"}}, {0, 1}, {2, 2}, false, {}, {},
       {"copy R1.ZK5NODE@ZK5NODEA to ZK5NODEB as R1.ZK5NODE", "copy R2.ZK5NODE@ZK5NODEA to ZK5NODEB as R2.ZK5NODE"},
       0},
      {"to its own node: a new name only",
       {{1, "PAYROLL.ZK5NODE"}}, {0}, {1}, false, {}, {{kSame, "PAY2.ZK5NODE", 0, 1, false}},
       {"copy PAYROLL.ZK5NODE@ZK5NODEA to ZK5NODEA as PAY2.ZK5NODE"}, 0},
      {"the target holds the name: a new name",
       {{1, "PAYROLL.ZK5NODE"}, {2, "PAYROLL.ZK5NODE"}}, {0}, {2}, false, {}, {{kSame, "PAYB.ZK5NODE", 252, 1}},
       {"copy PAYROLL.ZK5NODE@ZK5NODEA to ZK5NODEB as PAYB.ZK5NODE"}, 0},
      {"a node part naming the source's node names the target's: the same resource on either node",
       {{1, "R1.ZK5NODEA"}, {2, "R1.ZK5NODE"}}, {0}, {2}, false, {}, {{kSame, "R9.ZK5NODEA", 252, 1}},
       {"copy R1.ZK5NODEA@ZK5NODEA to ZK5NODEB as R9.ZK5NODE"}, 0},
      {"item 260 without a replace target replaces the target's resource of the name",
       {{1, "PAYROLL.ZK5NODE"}, {2, "PAYROLL.ZK5NODE"}}, {0}, {2}, false, {}, {{kSame, nullptr, 260, 1}},
       {"replace PAYROLL.ZK5NODE@ZK5NODEB by PAYROLL.ZK5NODE@ZK5NODEA"}, 0},
      {"a cancel ends the transfer; what was copied stays",
       {{1, "R1.ZK5NODE"}, {1, "R2.ZK5NODE"}, {1, "R3.ZK5NODE"}, {2, "R2.ZK5NODE"}}, {0, 1, 2}, {2}, true, {},
       {{kSame, nullptr, 0, 2}},
       {"copy R1.ZK5NODE@ZK5NODEA to ZK5NODEB as R1.ZK5NODE"}, 0},
      {"a move whose second copy fails removes nothing and shows the failure",
       {{1, "R1.ZK5NODE"}, {1, "R2.ZK5NODE"}, {1, "R3.ZK5NODE"}}, {0, 1, 2}, {2}, true, {"R2.ZK5NODE"}, {},
       {"copy R1.ZK5NODE@ZK5NODEA to ZK5NODEB as R1.ZK5NODE", "copy R2.ZK5NODE@ZK5NODEA to ZK5NODEB as R2.ZK5NODE",
        "copy R3.ZK5NODE@ZK5NODEA to ZK5NODEB as R3.ZK5NODE"},
       1},
      {"a full move removes every source in order after the copies",
       {{1, "R1.ZK5NODE"}, {1, "R2.ZK5NODE"}}, {0, 1}, {2, 1}, true, {},
       {{kSame, "R1B.ZK5NODE", 0, 1, false}, {kSame, "R2B.ZK5NODE", 0, 1, false}},
       {"copy R1.ZK5NODE@ZK5NODEA to ZK5NODEB as R1.ZK5NODE", "copy R2.ZK5NODE@ZK5NODEA to ZK5NODEB as R2.ZK5NODE",
        "copy R1.ZK5NODE@ZK5NODEA to ZK5NODEA as R1B.ZK5NODE", "copy R2.ZK5NODE@ZK5NODEA to ZK5NODEA as R2B.ZK5NODE",
        "remove R1.ZK5NODE@ZK5NODEA", "remove R2.ZK5NODE@ZK5NODEA"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    journal = Journal();
    journal.failing = c.failing;
    dialogs = 0;
    std::vector<CopyResource*> made;
    for (const auto& [on, name] : c.onNodes) made.push_back(add(on == 1 ? n1 : n2, name));
    std::vector<CopyResource*> sources;
    for (int i : c.sources) sources.push_back(made[i]);
    std::vector<ZK5_NodeEntity*> targets;
    for (int t : c.targets) targets.push_back(t == 1 ? &n1 : &n2);
    start = [&] {
      ZK5_ResourceCopyManager* m = manager(sources, targets);
      (void)(c.move ? m->moveResources() : m->copyResources());
    };
    play(c.answers);
    EXPECT_EQ(journal.lines, c.journal);
    EXPECT_EQ(dialogs, static_cast<int>(c.answers.size()));
    ZK5_ReturnCode rc;
    EXPECT_EQ(rc.errorCount(), c.pendingAfter);
    if (c.pendingAfter != 0) {
      (void)ZK5_ErrorManager::list().first();
      EXPECT_EQ(rc.messageNumber(), ZK5_message("moveFailed"));
    }
    ZK5_ErrorManager::clear();
    clearNodes();
  }
}

// A move's sources are checked before anything is asked or written: one that runs, has a window
// open or is locked elsewhere keeps every source where it is, and the refusal is shown at once
// (1685 and the code). The locks taken for the check are given back. A removal that the
// environment still refuses is shown in the same one error window; its copy stays.
TEST_F(CopyManager, AMoveSaysWhyItsSourceCannotLeaveBeforeAnyQuestion) {
  struct Case {
    const char* what;
    std::set<std::string> running, lockedElsewhere, staying;
    std::vector<std::string> journal;
    std::vector<uint16_t> shown;  // the codes in the error window
  };
  const std::vector<Case> cases = {
      {"a running source", {"R1.ZK5NODE"}, {}, {}, {}, {1004}},
      {"a source locked elsewhere", {}, {"R1.ZK5NODE"}, {}, {}, {946}},
      {"one of two cannot leave: neither does", {}, {"R2.ZK5NODE"}, {}, {}, {946}},
      {"a removal refused after the copies",
       {},
       {},
       {"R2.ZK5NODE"},
       {"copy R1.ZK5NODE@ZK5NODEA to ZK5NODEB as R1.ZK5NODE", "copy R2.ZK5NODE@ZK5NODEA to ZK5NODEB as R2.ZK5NODE",
        "remove R1.ZK5NODE@ZK5NODEA", "remove R2.ZK5NODE@ZK5NODEA"},
       {1004}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    journal = Journal();
    journal.running = c.running;
    journal.lockedElsewhere = c.lockedElsewhere;
    journal.staying = c.staying;
    CopyResource* r1 = add(n1, "R1.ZK5NODE");
    CopyResource* r2 = add(n1, "R2.ZK5NODE");
    // A namesake on the target: a question would come first for a move that went ahead.
    if (c.journal.empty()) (void)add(n2, "R1.ZK5NODE");
    start = [&] { (void)manager({r1, r2}, {&n2})->moveResources(); };
    play({});
    EXPECT_EQ(journal.lines, c.journal);
    std::vector<uint16_t> shown;
    std::set<uint16_t> messages;
    ZK5_List<ZK5_ErrorEvent>& pending = ZK5_ErrorManager::list();
    for (ZK5_ErrorEvent* event = pending.first(); event != nullptr; event = pending.next()) {
      shown.push_back(static_cast<uint16_t>(event->qelReturnCode()));
      messages.insert(event->messageNumber());
    }
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(messages, std::set<uint16_t>{ZK5_message("moveFailed")});
    EXPECT_NE(newest(1013), 0) << "the error window shows the refusal";
    EXPECT_EQ(newest(ZK5_SameTitleSHRSSMTI::kPanel), 0) << "nothing was asked";
    EXPECT_EQ(holds(n1, "R2.ZK5NODE"), true) << "what cannot leave stays";
    // Each source locked for the move gives its lock back unless it left.
    for (const std::string& line : journal.locks) {
      if (line.rfind("lock ", 0) != 0) continue;
      const std::string released = "release " + line.substr(5);
      const bool left = std::find(c.journal.begin(), c.journal.end(), "remove " + line.substr(5)) != c.journal.end() &&
                        c.staying.count(line.substr(5, line.find('@') - 5)) == 0;
      const bool lockHeld = c.lockedElsewhere.count(line.substr(5, line.find('@') - 5)) == 0;
      EXPECT_EQ(std::count(journal.locks.begin(), journal.locks.end(), released), lockHeld && !left ? 1 : 0)
          << line;
    }
    ZK5_removeErrorWindows();
    ZK5_installErrorWindows();
    ZK5_ErrorManager::clear();
    clearNodes();
  }
}

TEST_F(CopyManager, AReplaceOfTheSourceByItselfIsRefusedAndRemovesNothing) {
  CopyResource* r1 = add(n1, "R1.ZK5NODE");
  start = [&] { (void)(new ZK5_ResourceCopyManager(nullptr, &n1, r1, r1))->moveResources(); };
  // The replace target is the source: the dialog opens on item 260, and accepting it does nothing.
  play({{ZK5_SameTitleSHRSSMTI::kPanel, nullptr, 0, 1}});
  EXPECT_TRUE(journal.lines.empty());
  EXPECT_TRUE(holds(n1, "R1.ZK5NODE"));
  EXPECT_EQ(ZK5_ReturnCode().errorCount(), 0u);
}

// One resource dropped on the record of another of its kind: while the node holds the record's
// resource, the same-title dialog starts on item 260 and accepting replaces it, the window keeping one
// record for it; once the node no longer holds it, the copy takes its name without a dialog.
TEST_F(CopyManager, ADropOnARecordOfTheSameKindReplacesItsDefinitionOrTakesItsName) {
  struct Case {
    bool held;
    std::vector<Answer> answers;
    std::vector<std::string> journal;
    uint32_t elements;
  } cases[] = {
      {true, {{ZK5_SameTitleSHRSSMTI::kPanel, nullptr, 0, 1}}, {"replace R1.ZK5NODE@ZK5NODEA by R2.ZK5NODE@ZK5NODEA"}, 2},
      {false, {}, {"copy R2.ZK5NODE@ZK5NODEA to ZK5NODEA as R1.ZK5NODE"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held ? "held" : "deleted meanwhile");
    journal = Journal();
    // Not held: the node lost it while its record still shows it.
    std::unique_ptr<CopyResource> gone;
    CopyResource* r1 = c.held ? add(n1, "R1.ZK5NODE") : (gone = std::make_unique<CopyResource>(&n1, "R1.ZK5NODE", journal)).get();
    CopyResource* r2 = add(n1, "R2.ZK5NODE");
    r1->application = r2->application = true;
    foldertest::TestFolder applications(&n1);
    applications.openFolderWindow(nullptr);
    auto* window = static_cast<ZK5_FolderWindow*>(applications.windowList().last());
    ZK5_ResourceList shown;
    (void)shown.append(r1);
    (void)shown.append(r2);
    (void)window->objectsAdded(&shown);
    ASSERT_EQ(window->elementCount(), 2u);
    const uint16_t onto = window->elementForResource(*r1)->recordId();
    const uint16_t dragged = window->elementForResource(*r2)->recordId();

    ZK5_Receiver loop(1000);
    Operator op(&loop);
    op.then([&] {
      EXPECT_EQ(server().drop(panel(window->windowId()), 0x101, {dragged}, panel(window->windowId()), 0x101, onto, 1),
                "");
    });
    for (const Answer& a : c.answers) {
      op.then([a] {
        const uint16_t id = newest(a.panel);
        ASSERT_NE(id, 0);
        EXPECT_TRUE(panel(id).control(ZK5_SameTitleSHRSSMTI::kChoice)->item(ZK5_SameTitleSHRSSMTI::kSameTitle)->selected());
        press(id, a.button);
      });
    }
    op.tick();
    EXPECT_EQ(excp_handle([&] { loop.run(); }), 0);
    EXPECT_TRUE(op.done());
    EXPECT_EQ(newest(ZK5_SameTitleSHRSSMTI::kPanel), 0);
    EXPECT_EQ(journal.lines, c.journal);
    EXPECT_EQ(window->elementCount(), c.elements) << "a replaced resource shows once, a copy once more";
    EXPECT_EQ(window->isBusy(), 0) << "the drop was completed";
    closeWindowsOf(applications);
    clearNodes();
  }
}

// A new application: named for the node, the rename dialog first, its notebook marked changed, and
// the next node only once that notebook has closed; the template read for it is freed at the end.
TEST_F(CopyManager, ACreationFromATemplateRenamesFirstAndWaitsForEachNotebook) {
  foldertest::TestFolder applications(&n1);
  ZK5_FolderWindow* window = openOn(applications, {&n1, &n2});
  auto* made = new CopyResource(&n1, "ZKAPP.TEMPLATE", journal);
  made->withNotebook = true;

  start = [&] { (void)window->createFromTemplate(made); };
  // Preset with the template's present name: the name for the node first, then the one given.
  run({[&] { rename("ZKAPP.ZK5NODE", "NEWAPP.ZK5NODE"); },
       [&] {
         const uint16_t notebook = notebookOn(n1, "NEWAPP.ZK5NODE");
         EXPECT_EQ(journal.lines, std::vector<std::string>{"copy NEWAPP.ZK5NODE@ZK5NODEA to ZK5NODEA as NEWAPP.ZK5NODE"});
         requestClose(notebook);
       },
       [&] { rename("NEWAPP.ZK5NODE", "NEWAPP.ZK5NODE"); },
       [&] { requestClose(notebookOn(n2, "NEWAPP.ZK5NODE")); }});
  EXPECT_EQ(journal.lines, (std::vector<std::string>{"copy NEWAPP.ZK5NODE@ZK5NODEA to ZK5NODEA as NEWAPP.ZK5NODE",
                                                     "copy NEWAPP.ZK5NODE@ZK5NODEA to ZK5NODEB as NEWAPP.ZK5NODE"}));
  EXPECT_TRUE(holds(n1, "NEWAPP.ZK5NODE"));
  EXPECT_TRUE(holds(n2, "NEWAPP.ZK5NODE"));
  closeWindowsOf(applications);
}

// Without a template, or with errors pending, a creation does nothing.
TEST_F(CopyManager, ACreationWithoutATemplateOrWithPendingErrorsDoesNothing) {
  foldertest::TestFolder applications(&n1);
  applications.openFolderWindow(nullptr);
  auto* window = static_cast<ZK5_FolderWindow*>(applications.windowList().last());
  (void)window->createFromTemplate(nullptr);
  ZK5_ReturnCode rc;
  rc.newError(5, ZK5_String("TEST"), 1);
  (void)window->createFromTemplate(new CopyResource(&n1, "ZKAPP.TEMPLATE", journal));  // freed, not copied
  EXPECT_EQ(rc.errorCount(), 1u) << "the pending event stays";
  EXPECT_TRUE(journal.lines.empty());
  EXPECT_EQ(newest(ZK5_ResourceRenameWindowSHRSRNAM::kPanel), 0);
  ZK5_ErrorManager::clear();
  closeWindowsOf(applications);
}

// A device-layer template as the template manager keeps it: one object for every creation of the
// run, with a request object read from the layer.
class TemplateRequest final : public coretest::StubRequest {
 public:
  explicit TemplateRequest(uint32_t given) : value(given) {}
  ZK5_PLXMRequest* clone() const override { return new TemplateRequest(value); }
  uint32_t value;
};

ZK5_ClassIdentity sharedTemplateIdentity{"shared template"};
class SharedTemplate final : public ZK5_PLXMResource {
 public:
  SharedTemplate(const ZK5_String& name, Journal& journal) : ZK5_PLXMResource(nullptr, name), journal_(journal) {
    setName(name);
    ++live;
  }
  ~SharedTemplate() noexcept override { --live; }
  uint16_t typeCode() const override { return 13; }
  ZK5_ClassId classId() const override { return &sharedTemplateIdentity; }
  // Where the node's default data manager is, without one to ask.
  uint16_t processorType() const override { return 0; }
  uint16_t cardNumber() const override { return 0; }
  void dumpRequest(uint16_t) override {}
  ZK5_PLXMResource* newByName(ZK5_DataManager*, const ZK5_String& name) override {
    return new SharedTemplate(name, journal_);
  }
  ZK5_PLXMRequest* createRequest() override { return new TemplateRequest(0); }
  // What the copy is made of: the name and the definition it was handed.
  ZK5_Resource* saveAsCopy(ZK5_Object* owner, const ZK5_String& newName, uint16_t, uint16_t) override {
    auto* node = static_cast<ZK5_NodeEntity*>(owner);
    auto& request = static_cast<TemplateRequest&>(getDefinitionObject());
    journal_.lines.push_back("copy " + text(displayName()) + " (" + text(request.nameObject().text()) + ", " +
                             std::to_string(request.value) + ") to " + text(node->name()) + " as " + text(newName));
    auto* copy = new CopyResource(node, text(newName), journal_);
    (void)node->adoptResource(*copy);
    return copy;
  }
  static inline int live = 0;

 private:
  Journal& journal_;
};

// A device-layer template is shared: each creation renames and copies a clone of it, freed when
// the manager ends, and the template keeps its name and definition for the next creation.
TEST_F(CopyManager, ASharedDeviceLayerTemplateIsClonedBeforeItIsRenamed) {
  foldertest::TestFolder devices(&n1);
  ZK5_FolderWindow* window = openOn(devices, {&n1});
  auto shared = std::make_unique<SharedTemplate>(ZK5_String("ZK5LOG.TEMPLATE"), journal);
  shared->adoptDefinition(new TemplateRequest(9600));
  ZK5_List<ZK5_Resource>& cache = ZK5_templateManager()->templateCache();
  cache.toLast();
  (void)cache.append(shared.get());

  start = [&] { (void)window->createFromTemplate(shared.get()); };
  for (const char* name : {"LOGDEV1", "LOGDEV2"}) {
    SCOPED_TRACE(name);
    run({[&] {
      rename("ZK5LOG.ZK5NODE", name);
      EXPECT_EQ(SharedTemplate::live, 2) << "the template and its clone";
    }});
    // The clone carries a request object of its own with the template's definition.
    EXPECT_EQ(journal.lines.back(), "copy " + std::string(name) + " (ZK5LOG.TEMPLATE, 9600) to ZK5NODEA as " + name);
    EXPECT_EQ(SharedTemplate::live, 1) << "the clone went with the manager";
    EXPECT_EQ(text(shared->displayName()), "ZK5LOG.TEMPLATE");
    EXPECT_EQ(text(shared->getDefinitionObject().nameObject().text()), "ZK5LOG.TEMPLATE");
  }
  EXPECT_EQ(journal.lines.size(), 2u);
  EXPECT_EQ(ZK5_ReturnCode().errorCount(), 0u);
  (void)cache.clear();
  closeWindowsOf(devices);
}


// A manager that counts itself: each one made must end with its transfer.
class CountedManager : public ZK5_ResourceCopyManager {
 public:
  CountedManager() { ++live; }
  ~CountedManager() noexcept override { --live; }
  static inline int live = 0;
};

// While a creation waits for a notebook, the dialog that asked for it or the window whose criteria
// place the copies may close: the manager touches neither afterwards (a closed criteria window
// places the next copy as none would, on processor choice 0 and card 0), goes on, ends, and frees
// the template it was given.
TEST_F(CopyManager, ADialogOrCriteriaWindowClosedWhileTheManagerWaitsIsNotTouched) {
  const struct Case {
    const char* what;
    bool dialog;  // else the criteria window closes
    std::vector<std::pair<uint16_t, uint16_t>> placed;
  } cases[] = {
      {"the requesting dialog", true, {{1, 5}, {1, 5}}},
      {"the criteria window", false, {{1, 5}, {0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    journal = Journal();
    foldertest::TestFolder applications(&n1);
    ZK5_FolderWindow* window = openOn(applications, {&n1, &n2});
    const uint16_t windowId = window->windowId();
    ZK5_IncludeCriteria* criteria = window->includeCriteria();
    criteria->setProcessorChoice(1);
    criteria->setCardNumber(5);
    TestWindow asking(1016);
    asking.open();
    const uint16_t askingId = asking.windowId();
    start = [&] {
      auto* m = new CountedManager();
      auto* made = new CopyResource(&n1, "NEWAPP.ZK5NODE", journal);
      made->withNotebook = true;
      m->adoptTemplate(made);
      ZK5_List<ZK5_Resource> sources;
      (void)sources.append(made);
      m->addResources(sources);
      targetsOf(*m, {&n1, &n2});
      m->setRenameFirst();
      m->setCriteriaWindow(window);
      m->setDialog(&asking);
      (void)m->copyResources();
    };
    uint16_t notebook = 0;
    run({[&] { rename("NEWAPP.ZK5NODE", "NEWAPP.ZK5NODE"); },
         [&] {
           notebook = notebookOn(n1, "NEWAPP.ZK5NODE");
           EXPECT_EQ(CountedManager::live, 1) << "the manager waits";
           requestClose(c.dialog ? askingId : windowId);
         },
         [&] { requestClose(notebook); },
         [&] { rename("NEWAPP.ZK5NODE", "NEWAPP.ZK5NODE"); },
         [&] { requestClose(notebookOn(n2, "NEWAPP.ZK5NODE")); }});
    EXPECT_EQ(CountedManager::live, 0) << "the manager ended";
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"copy NEWAPP.ZK5NODE@ZK5NODEA to ZK5NODEA as NEWAPP.ZK5NODE",
                                                       "copy NEWAPP.ZK5NODE@ZK5NODEA to ZK5NODEB as NEWAPP.ZK5NODE"}));
    EXPECT_EQ(journal.placed, c.placed);
    EXPECT_EQ(server().window(askingId), nullptr) << "closed by the operator, or by the manager at the end";
    EXPECT_EQ(server().window(windowId) != nullptr, c.dialog);
    EXPECT_EQ(ZK5_ReturnCode().errorCount(), 0u);
    closeWindowsOf(applications);
    clearNodes();
  }
}

// A source that its node drops while the manager waits, in a dialog's loop or for a notebook to
// close, is neither copied nor removed nor looked at again; the other requests go on.
TEST_F(CopyManager, ASourceItsNodeDropsWhileTheManagerWaitsIsNotTouched) {
  struct Case {
    const char* what;
    bool creation;  // else a move
    std::vector<std::string> journal;
  };
  const Case cases[] = {
      {"a move, in the same-title dialog of the first",
       false,
       {"remove R2.ZK5NODE@ZK5NODEA", "copy R1.ZK5NODE@ZK5NODEA to ZK5NODEB as R1B.ZK5NODE",
        "copy R3.ZK5NODE@ZK5NODEA to ZK5NODEB as R3.ZK5NODE", "remove R1.ZK5NODE@ZK5NODEA",
        "remove R3.ZK5NODE@ZK5NODEA"}},
      {"a creation, waiting for the first notebook",
       true,
       {"copy R1.ZK5NODE@ZK5NODEA to ZK5NODEB as R1.ZK5NODE", "remove R2.ZK5NODE@ZK5NODEA"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    journal = Journal();
    CopyResource* r1 = add(n1, "R1.ZK5NODE");
    CopyResource* r2 = add(n1, "R2.ZK5NODE");
    CopyResource* r3 = add(n1, "R3.ZK5NODE");
    r1->withNotebook = r2->withNotebook = c.creation;
    if (!c.creation) (void)add(n2, "R1.ZK5NODE");
    start = [&] {
      auto* m = new CountedManager();
      ZK5_List<ZK5_Resource> sources;
      for (CopyResource* each : c.creation ? std::vector<CopyResource*>{r1, r2} : std::vector<CopyResource*>{r1, r2, r3}) {
        sources.toLast();
        (void)sources.append(each);
      }
      m->addResources(sources);
      targetsOf(*m, {&n2});
      if (c.creation) m->setRenameFirst();
      (void)(c.creation ? m->copyResources() : m->moveResources());
    };
    auto drop = [&] { EXPECT_EQ(n1.deleteResource(r2).errorCount(), 0u); };
    if (c.creation) {
      run({[&] { rename("R1.ZK5NODE", "R1.ZK5NODE"); },
           [&] {
             const uint16_t notebook = notebookOn(n2, "R1.ZK5NODE");
             drop();
             requestClose(notebook);
           }});
    } else {
      run({[&] {
        const uint16_t id = newest(ZK5_SameTitleSHRSSMTI::kPanel);
        ASSERT_NE(id, 0);
        drop();
        type(id, 253, "R1B.ZK5NODE");
        press(id, 1);
      }});
    }
    EXPECT_EQ(journal.lines, c.journal);
    EXPECT_EQ(CountedManager::live, 0);
    EXPECT_EQ(newest(ZK5_ResourceRenameWindowSHRSRNAM::kPanel), 0) << "no dialog for the source gone";
    EXPECT_EQ(newest(ZK5_SameTitleSHRSSMTI::kPanel), 0);
    EXPECT_FALSE(holds(n2, "R2.ZK5NODE"));
    EXPECT_EQ(ZK5_ReturnCode().errorCount(), 0u);
    clearNodes();
  }
}

// The application type as the template manager finds it: its template is read from the node (or
// cannot be, with `readable` off), and every application has a notebook.
class StoredApplication : public CopyResource {
 public:
  StoredApplication(ZK5_NodeEntity* node, const std::string& name, Journal& journal, bool readable)
      : CopyResource(node, name, journal), journal_(journal), readable_(readable) {
    withNotebook = true;
    application = true;
  }
  ZK5_ReturnCode readNoLock() override {
    journal_.lines.push_back("read " + text(displayName()));
    ZK5_ReturnCode rc;
    if (readable_)
      setFlag(ZK5_ResourceFlags::kDiskValid);
    else
      rc.newError(ZK5_Resource::kNotFound, ZK5_String("TEST"), 1);
    return rc;
  }

 private:
  Journal& journal_;
  bool readable_;
};

class ApplicationType final : public ZK5_ResourceType {
 public:
  uint16_t typeCode() const override { return 3; }
  ZK5_ClassId classId() const override { return &coretest::testIdentity; }
  ZK5_DiskRecordHolder* newDiskRecord() const override { return new coretest::TestDiskRecord(); }
  ZK5_RecordHolder* newRuntimeRecord() const override { return new coretest::TestRuntimeRecord(); }
  ZK5_QELResource* createFromHeader(ZK5_ResourceOwner*, ZK5_RecordHolder&) const override { return nullptr; }
  ZK5_QELResource* createByName(ZK5_ResourceOwner* owner, const ZK5_String& name) const override {
    return new StoredApplication(static_cast<ZK5_NodeEntity*>(owner), text(name), *journal, readable);
  }
  Journal* journal = nullptr;
  bool readable = true;
};

// Menu command 255 of the application folder's window, through the run's template manager and an
// application type with a notebook.
class NewApplication : public CopyManager {
 protected:
  ~NewApplication() noexcept override {}
  void SetUp() override {
    CopyManager::SetUp();
    before = ZK5_NodeEntity::typeObject(3);
    applicationType.journal = &journal;
    ZK5_NodeEntity::registerType(&applicationType);
    ZK5_templateManager()->setNodeEntity(n1.link());
    window = dynamic_cast<ZK5_ApplicationFolderWindow*>(openOn(applications, {&n1, &n2}));
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override {
    closeWindowsOf(applications);
    ZK5_templateManager()->setNodeEntity({});
    if (before != nullptr) ZK5_NodeEntity::registerType(before);
    static Journal spare;  // for a later reader of the type while it stays registered
    applicationType.journal = &spare;
    CopyManager::TearDown();
  }
  void choose255() { window->findControl(0x8005)->controlEvent(ZK5_ApplicationFolderWindow::kNewApplication); }

  static inline ApplicationType applicationType;
  ZK5_ResourceType* before = nullptr;
  ZK5_ApplicationFolder applications;
  ZK5_ApplicationFolderWindow* window = nullptr;
};

// "ZKAPP.TEMPLATE" read from the node is offered as "ZKAPP.ZK5NODE" in the rename dialog first; each
// node of the window's criteria in turn gets the application, its notebook opens marked changed,
// and the next node waits until it closes.
TEST_F(NewApplication, TheTemplateIsRenamedAndCopiedToEachNodeWaitingForEachNotebook) {
  start = [&] { choose255(); };
  run({[&] { rename("ZKAPP.ZK5NODE", "NEWAPP.ZK5NODE"); },
       [&] {
         EXPECT_EQ(journal.lines, (std::vector<std::string>{"read ZKAPP.TEMPLATE",
                                                            "copy NEWAPP.ZK5NODE@ZK5NODEA to ZK5NODEA as NEWAPP.ZK5NODE"}));
         requestClose(notebookOn(n1, "NEWAPP.ZK5NODE"));
       },
       [&] { rename("NEWAPP.ZK5NODE", "NEWAPP.ZK5NODE"); },
       [&] { requestClose(notebookOn(n2, "NEWAPP.ZK5NODE")); }});
  EXPECT_EQ(journal.lines, (std::vector<std::string>{"read ZKAPP.TEMPLATE",
                                                     "copy NEWAPP.ZK5NODE@ZK5NODEA to ZK5NODEA as NEWAPP.ZK5NODE",
                                                     "copy NEWAPP.ZK5NODE@ZK5NODEA to ZK5NODEB as NEWAPP.ZK5NODE"}));
  EXPECT_TRUE(holds(n1, "NEWAPP.ZK5NODE"));
  EXPECT_TRUE(holds(n2, "NEWAPP.ZK5NODE"));
  EXPECT_EQ(ZK5_ReturnCode().errorCount(), 0u);
}

// A template the node cannot give: the operator sees why (1694), nothing is asked or copied, and the
// window stays as it was.
TEST_F(NewApplication, WithoutATemplateNothingChanges) {
  applicationType.readable = false;
  const uint32_t shown = window->elementCount();
  choose255();
  applicationType.readable = true;
  EXPECT_EQ(journal.lines, std::vector<std::string>{"read ZKAPP.TEMPLATE"});
  EXPECT_EQ(newest(ZK5_ResourceRenameWindowSHRSRNAM::kPanel), 0);
  EXPECT_EQ(window->elementCount(), shown);
  EXPECT_FALSE(holds(n1, "ZKAPP.ZK5NODE"));
  ZK5_ReturnCode rc;
  ASSERT_EQ(rc.errorCount(), 1u);
  (void)ZK5_ErrorManager::list().first();
  EXPECT_EQ(rc.messageNumber(), ZK5_message("noTemplate"));
  EXPECT_NE(newest(ZK5_ErrorEventWindow::kPanel), 0) << "the event is shown";
  ZK5_ErrorManager::clear();
}


}  // namespace
