// The small dialogs against resources of the demo node: the name checks of save as, same title and
// alias add, the location and find dialogs, and what every failed check shows. The dialogs run on
// the shell's own window library; a window of it (the window list's panel) opens them with its
// button 258.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include "../core/test_list_support.hpp"
#include "ZK5SHMSW.hpp"
#include "ZK5SHPOP.hpp"
#include "ui_test_support.hpp"

namespace {

using namespace uitest;

// The demo node by its own name; its resources' names carry the node text ZK5NODE.
constexpr const char* kDemoNode = "DEMO01";
constexpr uint16_t kOpenerPanel = 1016;
constexpr uint16_t kOpenButton = 258;

// The messages shown: panel, library message, the window they were shown over, the field named.
class Messages : public zk5ui::Observer {
 public:
  struct Shown {
    uint16_t panel;
    uint16_t number;
    uint32_t over;
    uint16_t control;
  };
  Messages() { server().addObserver(this); }
  ~Messages() override { server().removeObserver(this); }
  Messages(const Messages&) = delete;
  Messages& operator=(const Messages&) = delete;
  void messageShown(const zk5ui::ShownMessage& m, uint16_t) override {
    shown.push_back({m.panel, m.number.value_or(0), m.owner, m.option});
  }
  std::vector<Shown> shown;
};

class Dialogs : public UiTest {
 protected:
  // The node entity's destructor may raise; the fixture's never does.
  ~Dialogs() noexcept override {}
  void SetUp() override {
    UiTest::SetUp();
    setenv("ZK5_UI_LIBRARY", ZK5_TEST_SOURCE_DIR "/platform/ui/library", 1);
    mainReceiver();
    // The demo node's applications and alias names, through the node entity.
    listtest::Types types{3, 9};
    node = std::make_unique<ZK5_NodeEntity>(0, 0, ZK5_String(kDemoNode), nullptr);
    (void)node->refresh(ZK5_RequesterLink(), 1, {}, types);
    // The refresh job of the list reads run-time states of other processors: not the dialogs'.
    while (ZK5_queuedJobCount() != 0) ZK5_runQueuedCall();
    ZK5_ErrorManager::clear();
    opener.onInit = [](TestWindow& w) {
      Handler handler(&w, &TestWindow::routineA, kOpenButton);
      w.addHandler(handler);
    };
    opener.actionA = [this](TestWindow&) {
      if (dialog) dialog();
    };
    opener.open();
  }
  void TearDown() override {
    if (node) {
      std::vector<ZK5_Resource*> held;
      node->resourceTree().forEach([&](ZK5_Resource** slot) {
        held.push_back(*slot);
        return true;
      });
      node->applicationTree().clear();
      node->communicationTree().clear();
      node->aliasNameTree().clear();
      node->resourceTree().clear();
      for (ZK5_Resource* resource : held) delete resource;
      node.reset();
    }
    UiTest::TearDown();
  }

  ZK5_Resource* resource(const char* name) {
    ZK5_Resource* found = nullptr;
    if (node->findResource(ZK5_QELResourceName(name))) (void)node->resourceTree().current(found);
    return found;
  }
  // The newest open instance of the panel (0 when none).
  static uint16_t newest(uint16_t panelNumber) {
    const zk5ui::Instance* found = nullptr;
    for (const zk5ui::Instance* i : server().openInstances())
      if (i->panel->number == panelNumber && (found == nullptr || i->serial > found->serial)) found = i;
    return found == nullptr ? 0 : found->windowId;
  }

  // One try at a dialog's field: what is entered, the button pressed, and what must follow: the
  // message over the dialog with the field focused and the dialog open (0: the dialog closes).
  struct Try {
    const char* entered;  // null: the field as it is
    uint16_t button;
    uint16_t message;
  };
  // Opens the dialog through the opener and plays the tries; `field` is the field they concern.
  void play(uint16_t panelNumber, uint16_t field, const std::vector<Try>& tries,
            std::function<void(uint16_t dialogId)> beforeTries = nullptr) {
    Messages messages;
    ZK5_Receiver loop(1000);  // the main receiver lives on for the later cases
    Operator op(&loop);
    auto dialogId = std::make_shared<uint16_t>(0);
    op.then([&] { press(opener.windowId(), kOpenButton); });
    op.then([=, &messages] {
      *dialogId = newest(panelNumber);
      ASSERT_NE(*dialogId, 0) << "the dialog is up";
      if (beforeTries) beforeTries(*dialogId);
      messages.shown.clear();
    });
    for (size_t i = 0; i < tries.size(); ++i) {
      const Try t = tries[i];
      op.then([=] {
        if (t.entered != nullptr) type(*dialogId, field, t.entered);
        press(*dialogId, t.button);
      });
      op.then([=, &messages] {
        SCOPED_TRACE(std::string("'") + (t.entered ? t.entered : "<as preset>") + "' button " + std::to_string(t.button));
        if (t.message == 0) {
          EXPECT_TRUE(messages.shown.empty()) << "no message";
          EXPECT_EQ(server().window(*dialogId), nullptr) << "the dialog closed";
          return;
        }
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].panel, 1001);
        EXPECT_EQ(messages.shown[0].number, t.message);
        EXPECT_EQ(messages.shown[0].over, *dialogId) << "shown over the dialog";
        EXPECT_EQ(messages.shown[0].control, field);
        ASSERT_NE(server().window(*dialogId), nullptr) << "the dialog stays open";
        EXPECT_EQ(panel(*dialogId).focusControl, field) << "with the field focused";
        messages.shown.clear();
      });
    }
    EXPECT_EQ(excp_handle([&] { loop.run(); }), 0);
    EXPECT_TRUE(op.done());
    EXPECT_EQ(pendingErrors(), 0u) << "nothing of a failed check reaches the caller";
    for (ZK5_ReturnCode rc; rc.errorCount() != 0; ZK5_ErrorManager::clear()) {
      (void)rc.isOK();
      ADD_FAILURE() << "pending: " << static_cast<const char*>(rc.fileName()) << " " << rc.lineNumber() << " "
                    << rc.messageNumber();
    }
  }

  std::unique_ptr<ZK5_NodeEntity> node;
  // Held by pointer: a window's end may raise, a fixture's may not.
  std::unique_ptr<TestWindow> openerWindow = std::make_unique<TestWindow>(kOpenerPanel);
  TestWindow& opener = *openerWindow;
  std::function<void()> dialog;
};

TEST_F(Dialogs, SaveAsRefusesMalformedOverlongAndTakenNamesAndAcceptsAFreeOne) {
  ZK5_Resource* payroll = resource("PAYROLL.ZK5NODE");
  ASSERT_NE(payroll, nullptr) << "the demo node's application";
  uint16_t result = 0;
  std::string entered, preset;
  dialog = [&] {
    ZK5_SaveAsWindow saveAs(nullptr, &opener);
    saveAs.setResource(payroll);
    (void)saveAs.open();
    result = saveAs.result();
    entered = static_cast<const char*>(saveAs.enteredName());
  };
  play(ZK5_SaveAsWindow::kPanel, ZK5_SaveAsWindow::kName,
       {
           {nullptr, 165, 1763},                 // the present name: the resource is on its node
           {"ABC", 165, 1634},                   // no dot
           {"ABCDEFGHI.NODE", 165, 1634},        // the first dot at position 10
           {"ABCDEFGH.NODE1234567", 165, 1634},  // 20 characters do not fit the name
           {"ZK5IRR10.ZK5NODE", 165, 1763},  // another resource of the node
           {"ZK5IRR10.DEMO01", 165, 1763},   // the same, typed with the node's own name
           {"A.NODE", 165, 0},
       },
       [&](uint16_t id) { preset = textOf(id, ZK5_SaveAsWindow::kName); });
  EXPECT_EQ(preset, "PAYROLL.ZK5NODE") << "preset with the present name";
  EXPECT_EQ(result, 165);
  EXPECT_EQ(entered, "A.NODE");

  play(ZK5_SaveAsWindow::kPanel, ZK5_SaveAsWindow::kName, {{"ABC", 2, 0}});
  EXPECT_EQ(result, 2) << "button 2 ends the dialog unchecked";
}

TEST_F(Dialogs, SaveAsWithoutResourceTakesAnyText) {
  uint16_t result = 0;
  dialog = [&] {
    ZK5_SaveAsWindow saveAs(nullptr, &opener);
    (void)saveAs.open();
    result = saveAs.result();
  };
  play(ZK5_SaveAsWindow::kPanel, ZK5_SaveAsWindow::kName, {{"ABC", 165, 0}},
       [](uint16_t id) { EXPECT_EQ(textOf(id, ZK5_SaveAsWindow::kName), ""); });
  EXPECT_EQ(result, 165);
}

TEST_F(Dialogs, SameTitleOnTheResourcesOwnNodeOffersOnlyANewTitle) {
  ZK5_Resource* payroll = resource("PAYROLL.ZK5NODE");
  ASSERT_NE(payroll, nullptr);
  uint16_t result = 0;
  bool kept = true;
  std::string name;
  dialog = [&] {
    ZK5_SameTitleSHRSSMTI sameTitle(nullptr, node.get(), payroll, nullptr);
    (void)sameTitle.open();
    result = sameTitle.result();
    kept = sameTitle.choice();
    name = static_cast<const char*>(sameTitle.newName());
  };
  play(ZK5_SameTitleSHRSSMTI::kPanel, ZK5_SameTitleSHRSSMTI::kNewName,
       {
           {nullptr, 1, 1763},  // the preset name is the resource's own
           {"ABC", 1, 1634},
           {"PAYROLL2.ZK5NODEXX", 1, 1634},
           {"PAYROLL2.ZK5NODE", 1, 0},
       },
       [](uint16_t id) {
         EXPECT_EQ(textOf(id, ZK5_SameTitleSHRSSMTI::kNewName), "PAYROLL.ZK5NODE");
         EXPECT_EQ(panel(id).title, "PAYROLL.ZK5NODE");
         EXPECT_FALSE(panel(id).control(ZK5_SameTitleSHRSSMTI::kChoice)->item(ZK5_SameTitleSHRSSMTI::kSameTitle)->enabled())
             << "a copy on its own node cannot keep its title";
         EXPECT_EQ(panel(id).focusControl, ZK5_SameTitleSHRSSMTI::kNewName);
       });
  EXPECT_EQ(result, 1);
  EXPECT_FALSE(kept);
  EXPECT_EQ(name, "PAYROLL2.ZK5NODE");
}

TEST_F(Dialogs, SameTitleWithAnExistingResourceStartsWithTheSameTitleAndTheChoiceSwitchesTheNewName) {
  ZK5_Resource* payroll = resource("PAYROLL.ZK5NODE");
  ZK5_Resource* orders = resource("ZK5IRR10.ZK5NODE");
  ASSERT_NE(orders, nullptr);
  ZK5_NodeEntity target(0, 0, ZK5_String("ZK5NODEB"), nullptr);
  uint16_t result = 0;
  bool kept = false;
  uint16_t id = 0;
  auto enabled = [&] { return panel(id).control(ZK5_SameTitleSHRSSMTI::kNewName)->enabled(); };
  auto choose = [&](uint16_t item) {
    bool posted = false;
    EXPECT_EQ(server().check(panel(id), item, true, posted), "");
  };
  dialog = [&] {
    ZK5_SameTitleSHRSSMTI sameTitle(nullptr, &target, payroll, orders);
    (void)sameTitle.open();
    result = sameTitle.result();
    kept = sameTitle.choice();
  };
  ZK5_Receiver loop(1000);
  Operator op(&loop);
  op.then([&] { press(opener.windowId(), kOpenButton); })
      .then([&] {
        id = newest(ZK5_SameTitleSHRSSMTI::kPanel);
        ASSERT_NE(id, 0);
        EXPECT_TRUE(panel(id).control(ZK5_SameTitleSHRSSMTI::kChoice)->item(ZK5_SameTitleSHRSSMTI::kSameTitle)->selected());
        EXPECT_FALSE(enabled()) << "the dialog's own choice of 260 disabled the new name";
        choose(ZK5_SameTitleSHRSSMTI::kNewTitle);
      })
      .then([&] {
        EXPECT_TRUE(enabled());
        choose(ZK5_SameTitleSHRSSMTI::kSameTitle);
      })
      .then([&] {
        EXPECT_FALSE(enabled());
        press(id, 1);  // the kept title is not checked
      })
      .then([&] { EXPECT_EQ(server().window(id), nullptr); });
  EXPECT_EQ(excp_handle([&] { loop.run(); }), 0);
  EXPECT_TRUE(op.done());
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(kept);
}

TEST_F(Dialogs, AliasAddRefusesBlankOverlongAndTakenNames) {
  uint16_t result = 0;
  std::string alias;
  bool withNode = true;
  dialog = [&] {
    ZK5_AliasAddWindowSHRSALIS aliasAdd(nullptr, &opener);
    aliasAdd.setTitleText(ZK5_String("Alias of PAYROLL"));
    if (withNode) aliasAdd.setNode(node.get());
    (void)aliasAdd.open();
    result = aliasAdd.result();
    alias = static_cast<const char*>(aliasAdd.aliasText());
  };
  play(ZK5_AliasAddWindowSHRSALIS::kPanel, ZK5_AliasAddWindowSHRSALIS::kAlias,
       {
           {"    ", 162, 1627},
           {"PAY.ZK5NODE", 162, 1763},         // an alias name of the node
           {"PAYROLL.ZK5NODE", 162, 1763},     // any resource of the node
           {"PAY.DEMO01", 162, 1763},          // the alias name typed with the node's own name
           {"NEWALIAS.ZK5NODE12", 162, 1634},  // 18 characters
           {"NEWALIAS.ZK5NODE", 162, 0},
       },
       [](uint16_t id) { EXPECT_EQ(panel(id).title, "Alias of PAYROLL"); });
  EXPECT_EQ(result, 162);
  EXPECT_EQ(alias, "NEWALIAS.ZK5NODE");

  withNode = false;
  play(ZK5_AliasAddWindowSHRSALIS::kPanel, ZK5_AliasAddWindowSHRSALIS::kAlias,
       {{"  ", 162, 1627}, {"PAY.ZK5NODE", 162, 0}});
  EXPECT_EQ(result, 162) << "without a node only the blank check runs";

  play(ZK5_AliasAddWindowSHRSALIS::kPanel, ZK5_AliasAddWindowSHRSALIS::kAlias, {{"  ", 2, 0}});
  EXPECT_EQ(result, 2);
}

TEST_F(Dialogs, TheLocationDialogIsTitledByItsLabel) {
  struct Case {
    uint16_t label;
    const char* title;
  } cases[] = {
      {1045, "Location of the table"},
      {1046, "Location of the queue"},
      {1047, "Location of the table or queue index"},
      {4711, "Could not find label in window library - 4711"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    uint16_t result = 0;
    std::string location;
    dialog = [&] {
      ZK5_TQLocationPopupSHFWLCPU popup(nullptr);
      popup.setTitleLabel(c.label);
      (void)popup.open();
      result = popup.result();
      location = static_cast<const char*>(popup.location());
    };
    play(ZK5_TQLocationPopupSHFWLCPU::kPanel, ZK5_TQLocationPopupSHFWLCPU::kLocation, {{"/data/tables", 1, 0}},
         [&](uint16_t id) { EXPECT_EQ(panel(id).title, c.title); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(location, "/data/tables");
  }
}

TEST_F(Dialogs, FindAsksForTheSearchOnlyThroughItsButton) {
  struct Case {
    const char* how;
    uint16_t choice;
  } cases[] = {{"find", 257}, {"cancel", 0}, {"close", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    uint16_t choice = 99;
    std::string pattern;
    dialog = [&] {
      ZK5_FolderWindowFindElementSHRSFIND find(nullptr, &opener);
      (void)find.open();
      choice = find.findChoice();
      pattern = static_cast<const char*>(find.pattern());
    };
    ZK5_Receiver loop(1000);  // the main receiver lives on for the later cases
    Operator op(&loop);
    uint16_t id = 0;
    op.then([&] { press(opener.windowId(), kOpenButton); })
        .then([&] {
          id = newest(ZK5_FolderWindowFindElementSHRSFIND::kPanel);
          ASSERT_NE(id, 0);
          type(id, ZK5_FolderWindowFindElementSHRSFIND::kPattern, "PAY*");
          if (c.choice == 257) press(id, 257);
          else if (std::string(c.how) == "cancel") press(id, 2);
          else requestClose(id);
        })
        .then([&] { EXPECT_EQ(server().window(id), nullptr); });
    EXPECT_EQ(excp_handle([&] { loop.run(); }), 0);
    EXPECT_EQ(choice, c.choice);
    if (c.choice == 257) {
      EXPECT_EQ(pattern, "PAY*");
    }
  }
}

}  // namespace
