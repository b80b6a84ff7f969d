// The small dialogs against resources of the demo node: the name checks of save as, same title,
// alias add and rename, the location and find dialogs, and what every failed check shows; the
// modeless delete, copy and move dialogs over the resources they were given. The dialogs run on
// the shell's own window library; a window of it (the window list's panel) opens them with its
// button 258.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include "../core/test_list_support.hpp"
#include "ZK5SHDRS.hpp"
#include "ZK5SHEEV.hpp"
#include "ZK5SHERW.hpp"
#include "ZK5SHMSW.hpp"
#include "ZK5SHNOD.hpp"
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

// A device (or, of the other identity, a connection) of the node, held by its default data
// manager as the device layer's resources are.
ZK5_ClassIdentity heldDeviceIdentity{"held device"};
ZK5_ClassIdentity heldConnectionIdentity{"held connection"};
class HeldDevice final : public ZK5_PLXMResource {
 public:
  HeldDevice(ZK5_DataManager* context, const ZK5_String& name, ZK5_ClassId kind = &heldDeviceIdentity)
      : ZK5_PLXMResource(context, name), kind_(kind) {
    setName(name);
  }
  uint16_t typeCode() const override { return kind_ == &heldDeviceIdentity ? 13 : 12; }
  ZK5_ClassId classId() const override { return kind_; }
  void dumpRequest(uint16_t) override {}
  ZK5_PLXMResource* newByName(ZK5_DataManager* context, const ZK5_String& name) override {
    return new HeldDevice(context, name, kind_);
  }
  ZK5_PLXMRequest* createRequest() override { return nullptr; }  // never read here

 private:
  ZK5_ClassId kind_;
};

class HeldDevices final : public ZK5_DataManager {
 public:
  // Any resource of the node stands for the data manager's own: only its owner and place are asked.
  static inline ZK5_Resource* standIn = nullptr;
  static ZK5_DataManager* make(ZK5_NodeEntity&, const ZK5_String&) { return new HeldDevices; }
  ~HeldDevices() override {
    delete device;
    delete connection;
  }
  ZK5_Resource& dataManagerResource() override { return *standIn; }
  ZK5_RequestConnection* requestConnection() override { return nullptr; }
  void addResource(ZK5_Resource&) override {}
  void removeResource(ZK5_Resource&) override {}
  ZK5_Resource* findDevice(const ZK5_String& name) override {
    return device != nullptr && device->getName().text() == name ? device : nullptr;
  }
  // A name is taken among the held resources of the asking one's kind.
  ZK5_Resource* findNamesake(const ZK5_Resource& like, const ZK5_String& name) override {
    for (HeldDevice* held : {device, connection}) {
      if (held != nullptr && held->classId() == like.classId() && held->getName().text() == name) return held;
    }
    return nullptr;
  }
  ZK5_ReturnCode refresh(ZK5_ResourceCriteria*, ZK5_List<ZK5_Resource>&) override { return ZK5_ReturnCode(); }
  ZK5_ReturnCode refreshAll(ZK5_ResourceCriteria*, ZK5_List<ZK5_Resource>&) override { return ZK5_ReturnCode(); }
  ZK5_ReturnCode refreshState() override { return ZK5_ReturnCode(); }
  HeldDevice* device = nullptr;
  HeldDevice* connection = nullptr;
};

// The node's default data manager holds the device LOGDEV1 and the connection LINK1.
class HeldDeviceDialogs : public Dialogs {
 protected:
  void SetUp() override {
    Dialogs::SetUp();
    HeldDevices::standIn = resource("PAYROLL.ZK5NODE");
    ASSERT_NE(HeldDevices::standIn, nullptr);
    ZK5_NodeEntity::registerDataManagerMaker(&HeldDevices::make);
    dataManager = static_cast<HeldDevices*>(node->dataManagerFor(0, 0));
    ASSERT_NE(dataManager, nullptr);
    dataManager->device = new HeldDevice(dataManager, ZK5_String("LOGDEV1"));
    dataManager->connection = new HeldDevice(dataManager, ZK5_String("LINK1"), &heldConnectionIdentity);
  }
  void TearDown() override {
    ZK5_NodeEntity::registerDataManagerMaker(nullptr);
    Dialogs::TearDown();
  }
  HeldDevices* dataManager = nullptr;
};

// A device-layer name has no form to keep: any text passes, only the names its node's data
// managers hold are taken, its own among them.
TEST_F(HeldDeviceDialogs, SaveAsOfADeviceTakesAnyNameButOneTheNodeHolds) {
  ASSERT_EQ(dataManager->device->owner(), node.get());
  uint16_t result = 0;
  dialog = [&] {
    ZK5_SaveAsWindow saveAs(nullptr, &opener);
    saveAs.setResource(dataManager->device);
    (void)saveAs.open();
    result = saveAs.result();
  };
  play(ZK5_SaveAsWindow::kPanel, ZK5_SaveAsWindow::kName, {{nullptr, 165, 1763}, {"LOGDEV2", 165, 0}},
       [](uint16_t id) { EXPECT_EQ(textOf(id, ZK5_SaveAsWindow::kName), "LOGDEV1"); });
  EXPECT_EQ(result, 165);
  // Texts an environment name refuses, and an environment resource's name: none is a device's.
  for (const char* name : {"ABC", "ABCDEFGHI.NODE", "ABCDEFGH.NODE1234567", "PAYROLL.ZK5NODE", "logdev1"}) {
    SCOPED_TRACE(name);
    result = 0;
    play(ZK5_SaveAsWindow::kPanel, ZK5_SaveAsWindow::kName, {{name, 165, 0}});
    EXPECT_EQ(result, 165);
  }
}

// The dialog asks the node's data managers by the resource's kind: a connection's present name is
// taken, a device's name is no connection's, and the other way round.
TEST_F(HeldDeviceDialogs, SaveAsOfADeviceLayerResourceIsTakenByANameOfItsOwnKind) {
  struct Case {
    HeldDevice* resource;
    std::vector<Try> tries;
  };
  const Case cases[] = {
      {dataManager->connection, {{nullptr, 165, 1763}, {"LOGDEV1", 165, 0}}},
      {dataManager->device, {{"LINK1", 165, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<const char*>(c.resource->getName().text()));
    uint16_t result = 0;
    dialog = [&] {
      ZK5_SaveAsWindow saveAs(nullptr, &opener);
      saveAs.setResource(c.resource);
      (void)saveAs.open();
      result = saveAs.result();
    };
    play(ZK5_SaveAsWindow::kPanel, ZK5_SaveAsWindow::kName, c.tries);
    EXPECT_EQ(result, 165);
  }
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

TEST_F(Dialogs, RenameRefusesTakenMalformedAndOverlongNamesAndKeepsTheRejectedText) {
  ZK5_Resource* payroll = resource("PAYROLL.ZK5NODE");
  ASSERT_NE(payroll, nullptr);
  ZK5_NodeEntity other(0, 0, ZK5_String("ZK5NODEB"), nullptr);
  struct Case {
    const char* how;
    ZK5_Model* model;
    ZK5_NodeEntity* target;
    std::vector<Try> tries;
  } cases[] = {
      {"the resource's own node by default", payroll, nullptr,
       {{nullptr, 7920, 1763}, {"ZK5IRR10.ZK5NODE", 7920, 1763}, {"ABC", 7920, 1634},
        {"PAYROLL2.ZK5NODEXX", 7920, 1634}, {"PAYROLL2.ZK5NODE", 7920, 0}}},
      {"a target node of its own", payroll, &other, {{"ZK5IRR10.ZK5NODE", 7920, 0}}},
      {"no model: nothing is checked", nullptr, nullptr, {{"ABC", 7920, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    uint16_t result = 0;
    std::string rejected, accepted;
    dialog = [&] {
      ZK5_ResourceRenameWindowSHRSRNAM rename(c.model, c.target);
      rename.setCurrentName(ZK5_String("PAYROLL.ZK5NODE"));
      rename.setNewName(ZK5_String("PAYROLL.ZK5NODE"));
      (void)rename.open();
      result = rename.result();
      accepted = static_cast<const char*>(rename.newName());
    };
    play(ZK5_ResourceRenameWindowSHRSRNAM::kPanel, ZK5_ResourceRenameWindowSHRSRNAM::kNewName, c.tries,
         [](uint16_t id) {
           EXPECT_EQ(panel(id).title, "PAYROLL.ZK5NODE") << "titled with the present name";
           EXPECT_EQ(textOf(id, ZK5_ResourceRenameWindowSHRSRNAM::kNewName), "PAYROLL.ZK5NODE");
         });
    EXPECT_EQ(result, 0) << "7920 accepts without a result word: only a cancel sets one";
    EXPECT_EQ(accepted, c.tries.back().entered);
  }

  // A failed check leaves the rejected text in newName; button 2 ends with result 2.
  uint16_t result = 0;
  std::string held;
  dialog = [&] {
    ZK5_ResourceRenameWindowSHRSRNAM rename(payroll, nullptr);
    rename.setNewName(ZK5_String("PAYROLL.ZK5NODE"));
    (void)rename.open();
    result = rename.result();
    held = static_cast<const char*>(rename.newName());
  };
  play(ZK5_ResourceRenameWindowSHRSRNAM::kPanel, ZK5_ResourceRenameWindowSHRSRNAM::kNewName,
       {{"ABC", 7920, 1634}, {nullptr, 2, 0}});
  EXPECT_EQ(result, 2);
  EXPECT_EQ(held, "ABC");
}

// Names that fit the dialogs' own form rule but that the environment would refuse to store: each
// dialog refuses every one with 1634 before it closes, and takes a good name after them.
TEST_F(Dialogs, EveryNameDialogRefusesTheNamesTheEnvironmentRefuses) {
  ZK5_Resource* payroll = resource("PAYROLL.ZK5NODE");
  ASSERT_NE(payroll, nullptr);
  const char* const refused[] = {
      "A.B.C.ZK5NODE",     // a node part with dots
      "PAYNEW.",           // an empty node part
      "PAY\x01.ZK5NODE",   // a control byte
      "\x7FPAY.ZK5NODE",   // the delete character
      "PAY\tX.ZK5NODE",    // a tab
      "PAY\nX.ZK5NODE",    // a line end
      "*.ZK5NODE",         // the folders' wildcards
      "PAY?.ZK5NODE",
  };
  struct Dialog {
    const char* what;
    uint16_t panel;
    uint16_t field;
    uint16_t accept;
    std::function<void()> open;
  };
  const Dialog dialogs[] = {
      {"save as", ZK5_SaveAsWindow::kPanel, ZK5_SaveAsWindow::kName, 165,
       [&] {
         ZK5_SaveAsWindow saveAs(nullptr, &opener);
         saveAs.setResource(payroll);
         (void)saveAs.open();
       }},
      {"same title", ZK5_SameTitleSHRSSMTI::kPanel, ZK5_SameTitleSHRSSMTI::kNewName, 1,
       [&] {
         ZK5_SameTitleSHRSSMTI sameTitle(nullptr, node.get(), payroll, nullptr);
         (void)sameTitle.open();
       }},
      {"rename", ZK5_ResourceRenameWindowSHRSRNAM::kPanel, ZK5_ResourceRenameWindowSHRSRNAM::kNewName, 7920,
       [&] {
         ZK5_ResourceRenameWindowSHRSRNAM rename(payroll, nullptr);
         rename.setNewName(ZK5_String("PAYROLL.ZK5NODE"));
         (void)rename.open();
       }},
  };
  for (const Dialog& d : dialogs) {
    SCOPED_TRACE(d.what);
    std::vector<Try> tries;
    for (const char* name : refused) tries.push_back({name, d.accept, 1634});
    tries.push_back({"PAYNEW.ZK5NODE", d.accept, 0});
    dialog = d.open;
    play(d.panel, d.field, tries);
  }
}

// The modeless dialogs: opened by the opener's button, worked by the operator in the loop.
class ResourceDialogs : public Dialogs {
 protected:
  ~ResourceDialogs() noexcept override {}
  void SetUp() override {
    Dialogs::SetUp();
    ZK5_installErrorWindows();
  }
  void TearDown() override {
    ZK5_removeErrorWindows();
    ZK5_windowFrameworkHooks().listedNodes = nullptr;
    ZK5_windowFrameworkHooks().transferResources = nullptr;
    ZK5_envClearFaults();
    Dialogs::TearDown();
  }

  // The id of the row of the list whose first column is the text (0 when none).
  static uint16_t rowId(uint16_t windowId, uint16_t control, const std::string& first) {
    for (const zk5ui::Item& item : panel(windowId).control(control)->items)
      if (item.text.substr(0, item.text.find('\t')) == first) return item.id;
    return 0;
  }
  static std::vector<std::string> rows(uint16_t windowId, uint16_t control, bool selectedOnly = false) {
    std::vector<std::string> texts;
    for (const zk5ui::Item& item : panel(windowId).control(control)->items)
      if (!selectedOnly || item.selected()) texts.push_back(item.text);
    return texts;
  }
  static void choose(uint16_t windowId, uint16_t control, const std::vector<std::string>& firsts) {
    std::vector<uint16_t> ids;
    for (const std::string& first : firsts) ids.push_back(rowId(windowId, control, first));
    bool posted = false;
    EXPECT_EQ(server().choose(panel(windowId), control, ids, posted), "");
  }
  // The resources of the kinds the fixture lists, as the store holds them now.
  static bool stored(const char* name) {
    listtest::Types types{3, 9};
    ZK5_NodeEntity fresh(0, 0, ZK5_String(kDemoNode), nullptr);
    (void)fresh.refresh(ZK5_RequesterLink(), 1, {}, types);
    while (ZK5_queuedJobCount() != 0) ZK5_runQueuedCall();
    const bool found = fresh.findResource(ZK5_QELResourceName(name));
    listtest::deleteResourcesOf(fresh);
    return found;
  }
  // Opens a delete dialog on the named resources with the opener's button; its window id.
  std::function<void()> deleteDialogOn(std::vector<std::string> names, uint16_t& id) {
    return [this, names, &id] {
      dialog = [this, names] {
        ZK5_List<ZK5_Resource> offered;
        for (const std::string& name : names) {
          offered.toLast();
          (void)offered.append(resource(name.c_str()));
        }
        auto* window = new ZK5_ResourceDeleteWindowSHRSDELE(nullptr);
        window->setClosing();
        window->setPrompt(ZK5_String("Delete from DEMO01"));
        window->setResources(offered);
        (void)window->open();
      };
      press(opener.windowId(), kOpenButton);
      id = 0;
    };
  }
  // What the opener's button opens: a copy or move dialog on the named resources.
  std::function<void()> transferDialogOn(bool move, std::vector<std::string> names) {
    return [this, move, names] {
      ZK5_List<ZK5_Resource> offered;
      for (const std::string& name : names) {
        offered.toLast();
        (void)offered.append(resource(name.c_str()));
      }
      ZK5_ResourceTransferWindow* window = nullptr;
      if (move) window = new ZK5_ResourceMoveWindowSHRSMOVE(nullptr);
      else window = new ZK5_ResourceCopyWindowSHRSCOPY(nullptr);
      window->setClosing();
      window->addObjects(offered);
      (void)window->open();
    };
  }
  // The messages the error windows show: the rows of the error list, or the one event's message;
  // windows opened after the serial only.
  static std::vector<std::string> errorRows(uint32_t after = 0) {
    std::vector<std::string> texts;
    for (const zk5ui::Instance* i : server().openInstances()) {
      if (i->serial <= after) continue;
      if (i->panel->number == 1015) {
        for (const zk5ui::Item& item : i->control(250)->items) texts.push_back(item.text.substr(item.text.rfind('\t') + 1));
      } else if (i->panel->number == 1014) {
        texts.push_back(i->control(257)->text);
      }
    }
    return texts;
  }
  // Closes every error window.
  static void closeErrorWindows() {
    for (const zk5ui::Instance* i : server().openInstances())
      if ((i->panel->number == 1013 || i->panel->number == 1015) && i->windowId != 0) requestClose(i->windowId);
  }
  static bool errorListOpen() {
    for (const zk5ui::Instance* i : server().openInstances())
      if (i->panel->number >= 1012 && i->panel->number <= 1015) return true;
    return false;
  }
};

TEST_F(ResourceDialogs, DeleteListsItsResourcesChosenAndDeletesOnlyWhatIsChosenOn153) {
  uint16_t id = 0;
  ZK5_Receiver loop(1000);
  Operator op(&loop);
  op.then(deleteDialogOn({"PAY.ZK5NODE", "ORD.ZK5NODE"}, id))
      .then([&] {
        id = newest(ZK5_ResourceDeleteWindowSHRSDELE::kPanel);
        ASSERT_NE(id, 0);
        EXPECT_EQ(textOf(id, ZK5_ResourceDeleteWindowSHRSDELE::kPrompt), "Delete from DEMO01");
        EXPECT_EQ(rows(id, 8810, true), (std::vector<std::string>{"PAY.ZK5NODE\tDEMO01", "ORD.ZK5NODE\tDEMO01"}))
            << "name and node, every row chosen";
        EXPECT_FALSE(panel(id).control(8830)->checked());
        choose(id, 8810, {});
        press(id, 153);
      })
      .then([&] {
        EXPECT_EQ(server().window(id), nullptr) << "153 closes the dialog";
        EXPECT_FALSE(errorListOpen()) << "nothing chosen: nothing to report";
        EXPECT_NE(resource("PAY.ZK5NODE"), nullptr);
        EXPECT_NE(resource("ORD.ZK5NODE"), nullptr);
      })
      .then(deleteDialogOn({"PAY.ZK5NODE", "ORD.ZK5NODE"}, id))
      .then([&] {
        id = newest(ZK5_ResourceDeleteWindowSHRSDELE::kPanel);
        choose(id, 8810, {"ORD.ZK5NODE"});
        press(id, 153);
      })
      .then([&] {
        EXPECT_EQ(resource("ORD.ZK5NODE"), nullptr) << "the chosen one left the node";
        EXPECT_NE(resource("PAY.ZK5NODE"), nullptr);
        EXPECT_FALSE(errorListOpen());
      })
      .then(deleteDialogOn({"PAY.ZK5NODE"}, id))
      .then([&] {
        id = newest(ZK5_ResourceDeleteWindowSHRSDELE::kPanel);
        press(id, 2);
      })
      .then([&] { EXPECT_EQ(server().window(id), nullptr) << "2 closes without deleting"; })
      .tick();
  EXPECT_EQ(excp_handle([&] { loop.run(); }), 0);
  EXPECT_TRUE(op.done());
  EXPECT_FALSE(stored("ORD.ZK5NODE"));
  EXPECT_TRUE(stored("PAY.ZK5NODE"));
}

TEST_F(ResourceDialogs, AResourceInUseIsDeletedOnlyWhenAskedAndAHaltFindingItHaltedIsNoError) {
  struct Case {
    const char* how;
    const char* name;  // a running application
    bool deleteActive;
    uint16_t haltAnswer;  // 0: the halt succeeds
    bool deleted;
  } cases[] = {
      {"8830 off: left alone, silently", "PAYROLL.ZK5NODE", false, 0, false},
      {"8830 on, the halt fails", "PAYROLL.ZK5NODE", true, ZK5_ENV_RC_WRONG_STATE, false},
      // Stopped meanwhile: the shell still shows it running.
      {"8830 on, the halt answers 171", "ZK5IRR10.ZK5NODE", true, 171, true},
      {"8830 on: halted, then deleted", "ZK5DMR00.ZK5NODE", true, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    ASSERT_NE(resource(c.name), nullptr);
    if (c.haltAnswer == 171) static_cast<ZK5_QELResource*>(resource(c.name))->setStateBit(0, true);
    ASSERT_NE(resource(c.name)->isInUse(), 0);
    if (c.haltAnswer != 0) ZK5_envInjectFault("ZK5_HALT_RES", c.haltAnswer, 0, 1);
    ZK5_envClearJournal();
    uint16_t id = 0;
    uint32_t dialogSerial = 0;
    std::vector<std::string> errors;
    ZK5_Receiver loop(1000);
    Operator op(&loop);
    op.then(deleteDialogOn({c.name}, id))
        .then([&] {
          id = newest(ZK5_ResourceDeleteWindowSHRSDELE::kPanel);
          dialogSerial = panel(id).serial;
          bool posted = false;
          if (c.deleteActive) {
            EXPECT_EQ(server().check(panel(id), 8830, true, posted), "");
          }
          press(id, 153);
        })
        .then([&] {
          errors = errorRows(dialogSerial);
          closeErrorWindows();
        })
        .tick();
    EXPECT_EQ(excp_handle([&] { loop.run(); }), 0);
    bool haltSent = false;
    for (const ZK5_EnvCall& call : ZK5_envJournal()) haltSent = haltSent || call.service == "ZK5_HALT_RES";
    EXPECT_EQ(haltSent, c.deleteActive);
    EXPECT_EQ(resource(c.name) == nullptr, c.deleted);
    EXPECT_EQ(stored(c.name), !c.deleted);
    if (c.haltAnswer == ZK5_ENV_RC_WRONG_STATE) {
      EXPECT_EQ(errors, (std::vector<std::string>{"Halting or deleting " + std::string(c.name) + " failed."}));
    } else {
      EXPECT_TRUE(errors.empty()) << errors.front();
    }
    ZK5_ErrorManager::clear();
  }
}

TEST_F(ResourceDialogs, FailingDeletionsShowOneErrorListWithEveryNameAndAResourceGoneMeanwhileIsPassedBy) {
  uint16_t first = 0, second = 0;
  std::vector<std::string> errors;
  ZK5_Receiver loop(1000);
  Operator op(&loop);
  op.then(deleteDialogOn({"PAY.ZK5NODE", "ORD.ZK5NODE", "ZK5IRR10.ZK5NODE"}, first))
      .then([&] { first = newest(ZK5_ResourceDeleteWindowSHRSDELE::kPanel); })
      .then(deleteDialogOn({"ZK5IRR10.ZK5NODE"}, second))
      .then([&] {
        second = newest(ZK5_ResourceDeleteWindowSHRSDELE::kPanel);
        ASSERT_NE(first, second);
        press(second, 153);
      })
      .then([&] {
        EXPECT_EQ(resource("ZK5IRR10.ZK5NODE"), nullptr) << "deleted from the second dialog";
        EXPECT_FALSE(errorListOpen());
        // Both stored definitions refuse to go; the resource deleted meanwhile is not asked for.
        ZK5_envInjectFault("ZK5_UTIL DEL_CD DISK", ZK5_ENV_RC_WRONG_STATE, 0, 2);
        ZK5_envClearJournal();
        press(first, 153);
      })
      .then([&] {
        errors = errorRows();
        closeErrorWindows();
      })
      .tick();
  EXPECT_EQ(excp_handle([&] { loop.run(); }), 0);
  EXPECT_TRUE(op.done());
  EXPECT_EQ(errors, (std::vector<std::string>{"Halting or deleting PAY.ZK5NODE failed.",
                                              "Halting or deleting ORD.ZK5NODE failed."}));
  size_t refused = 0;
  for (const ZK5_EnvCall& call : ZK5_envJournal()) {
    if (call.arguments.find("DEL_CD DISK") != std::string::npos) refused += call.rc == ZK5_ENV_RC_WRONG_STATE ? 1 : 0;
    EXPECT_EQ(call.arguments.find("ZK5IRR10"), std::string::npos) << "the resource gone is not asked for";
  }
  EXPECT_EQ(refused, 2u);
  EXPECT_TRUE(stored("PAY.ZK5NODE"));
  EXPECT_TRUE(stored("ORD.ZK5NODE"));
  EXPECT_FALSE(stored("ZK5IRR10.ZK5NODE"));
  ZK5_ErrorManager::clear();
}

// The known nodes the copy and move dialogs offer, and what the copy manager was handed.
struct Transfer {
  std::vector<std::string> resources, nodes;
  bool move;
};
std::vector<Transfer>& transfers() {
  static std::vector<Transfer> all;
  return all;
}
// The nodes the node folder lists, as the framework's hook hands them out.
std::vector<ZK5_ResourceOwner*> listedNodes;
void listNodes(ZK5_List<ZK5_ResourceOwner>& nodes) {
  for (ZK5_ResourceOwner* node : listedNodes) {
    nodes.toLast();
    (void)nodes.append(node);
  }
}

TEST_F(ResourceDialogs, CopyAndMoveOfferEveryResourceAndHandTheChosenNodesToTheCopyManagerOnEveryPress) {
  ZK5_NodeEntity other(0, 0, ZK5_String("ZK5NODEB"), nullptr);
  listedNodes = {node.get(), &other};
  ZK5_windowFrameworkHooks().listedNodes = &listNodes;
  ZK5_windowFrameworkHooks().transferResources = [](ZK5_Model*, ZK5_List<ZK5_Resource>& resources,
                                                    ZK5_List<ZK5_NodeEntity>& nodes, ZK5_Window&, bool move) {
    Transfer t{{}, {}, move};
    for (ZK5_Resource* r : elementsOf(resources)) t.resources.push_back(static_cast<const char*>(r->displayName().strip(1)));
    for (ZK5_NodeEntity* n : elementsOf(nodes)) t.nodes.push_back(static_cast<const char*>(n->name()));
    transfers().push_back(t);
  };
  for (bool move : {false, true}) {
    SCOPED_TRACE(move ? "move" : "copy");
    transfers().clear();
    const uint16_t panelNumber = move ? ZK5_ResourceMoveWindowSHRSMOVE::kPanel : ZK5_ResourceCopyWindowSHRSCOPY::kPanel;
    uint16_t id = 0;
    dialog = transferDialogOn(move, {"PAYROLL.ZK5NODE", "PAY.ZK5NODE"});
    ZK5_Receiver loop(1000);
    Operator op(&loop);
    op.then([&] { press(opener.windowId(), kOpenButton); })
        .then([&] {
          id = newest(panelNumber);
          ASSERT_NE(id, 0);
          EXPECT_EQ(rows(id, 250, true), (std::vector<std::string>{"PAYROLL.ZK5NODE", "PAY.ZK5NODE"}))
              << "every object, all selected";
          EXPECT_EQ(rows(id, 8600), (std::vector<std::string>{"DEMO01", "ZK5NODEB"}));
          EXPECT_TRUE(rows(id, 8600, true).empty()) << "no node chosen";
          bool posted = false;
          EXPECT_NE(server().choose(panel(id), 250, {}, posted), "") << "the objects are not the operator's to choose";
          press(id, 258);
        })
        .then([&] {
          choose(id, 8600, {"DEMO01", "ZK5NODEB"});
          press(id, 258);
        })
        .then([&] {
          choose(id, 8600, {"ZK5NODEB"});
          press(id, 258);
        })
        .then([&] {
          ASSERT_NE(server().window(id), nullptr) << "the dialog stays open";
          press(id, 2);
        })
        .tick();
    EXPECT_EQ(excp_handle([&] { loop.run(); }), 0);
    EXPECT_TRUE(op.done());
    const std::vector<std::string> both{"PAYROLL.ZK5NODE", "PAY.ZK5NODE"};
    ASSERT_EQ(transfers().size(), 3u);
    EXPECT_EQ(transfers()[0].resources, both);
    EXPECT_TRUE(transfers()[0].nodes.empty()) << "no node chosen: an empty node list";
    EXPECT_EQ(transfers()[1].nodes, (std::vector<std::string>{"DEMO01", "ZK5NODEB"}));
    EXPECT_EQ(transfers()[2].nodes, (std::vector<std::string>{"ZK5NODEB"}));
    for (const Transfer& t : transfers()) EXPECT_EQ(t.move, move);
  }
  listedNodes.clear();
}

// A program that never set the copy manager: button 258 shows internal error 40000 of the dialog's
// module instead of transferring nothing without a word, and the dialog stays open.
TEST_F(ResourceDialogs, WithoutACopyManagerButton258ShowsAnInternalError) {
  uint16_t id = 0;
  uint32_t dialogSerial = 0;
  std::vector<std::string> errors;
  std::string module;
  uint16_t message = 0;
  dialog = transferDialogOn(false, {"PAYROLL.ZK5NODE"});
  ZK5_Receiver loop(1000);
  Operator op(&loop);
  op.then([&] { press(opener.windowId(), kOpenButton); })
      .then([&] {
        id = newest(ZK5_ResourceCopyWindowSHRSCOPY::kPanel);
        dialogSerial = panel(id).serial;
        EXPECT_TRUE(rows(id, 8600).empty()) << "no known nodes without the node folder";
        press(id, 258);
      })
      .then([&] {
        EXPECT_NE(server().window(id), nullptr) << "the dialog stays open";
        errors = errorRows(dialogSerial);
        ASSERT_EQ(pendingErrors(), 1u);
        ZK5_ErrorEvent* event = ZK5_ErrorManager::list().first();
        module = static_cast<const char*>(event->fileName());
        message = event->messageNumber();
        closeErrorWindows();
        press(id, 2);
      })
      .tick();
  EXPECT_EQ(excp_handle([&] { loop.run(); }), 0);
  EXPECT_TRUE(op.done());
  EXPECT_EQ(errors, (std::vector<std::string>{"Internal error of the shell."}));
  EXPECT_EQ(module, "ZK5SHPOP");
  EXPECT_EQ(message, 40000);
  ZK5_ErrorManager::clear();
}

}  // namespace
