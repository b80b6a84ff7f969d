// The types in folder windows: windows of the four resource folders open on the demo node, the
// node's list announces its resources, and each window's container holds a record per resource
// the folder takes, with the type's number, icon and the columns of the folder's panel.
#include <map>
#include <memory>

#include "../ui/ui_test_support.hpp"
#include "ZK5SHCNR.hpp"
#include "ZK5SHFLW.hpp"
#include "ZK5SHFOL.hpp"
#include "ZK5SHINC.hpp"
#include "ZK5SHWLS.hpp"
#include "resource_test_support.hpp"

namespace {

using Columns = std::vector<std::string>;

// Returns the two numbers given to the constructor, so one class serves every folder case. The
// kind has a second use: shown() passes folderKind() as the id of the container control on the
// window's panel, so it must match the panel's control number too.
class KindWindow : public ZK5_FolderWindow {
 public:
  KindWindow(ZK5_Folder* folder, uint16_t panel, uint16_t kind) : ZK5_FolderWindow(folder), panel_(panel), kind_(kind) {}
  uint16_t panelNumber() override { return panel_; }
  uint16_t folderKind() override { return kind_; }

 private:
  uint16_t panel_;
  uint16_t kind_;
};

// A folder of one kind on the fixture's node: its panel, its container and its criteria.
class KindFolder : public ZK5_Folder {
 public:
  using Criteria = ZK5_IncludeCriteria* (*)();
  // The node is borrowed and must outlive the folder. Criteria is a plain function pointer, so a
  // lambda passed here may capture nothing.
  KindFolder(ZK5_ResourceOwner* node, uint16_t panel, uint16_t kind, Criteria criteria)
      : node_(node), panel_(panel), kind_(kind), criteria_(criteria) {}
  ZK5_FolderWindow* createFolderWindow() override { return new KindWindow(this, panel_, kind_); }
  ZK5_IncludeCriteria* createIncludeCriteria() override {
    ZK5_IncludeCriteria* criteria = criteria_();
    ZK5_NodeList nodes;
    (void)nodes.append(node_);
    (void)criteria->setNodes(nodes);
    return criteria;
  }

 private:
  ZK5_ResourceOwner* node_;
  uint16_t panel_;
  uint16_t kind_;
  Criteria criteria_;
};

class DemoFolders : public qeltest::TypesTest {
 protected:
  ~DemoFolders() noexcept override = default;  // members may raise as they end
  std::string description() const override { return qeltest::demoDescription(); }
  const char* localNodeName() const override { return "DEMO01"; }

  // After the base fixture, the UI is brought to a known start. The connection, the hooks and the
  // window list manager are shared by the whole process, so state left by an earlier test would
  // otherwise be seen here. install() follows the resets so that they cannot wipe what it sets up.
  void SetUp() override {
    qeltest::TypesTest::SetUp();
    setenv("ZK5_UI_LIBRARY", ZK5_TEST_SOURCE_DIR "/platform/ui/library", 1);
    zk5ui::stopFrontEnds();
    uitest::server().reset();
    ZK5_UIConnection::resetForTests();
    ZK5_windowFrameworkHooks() = ZK5_WindowFrameworkHooks();
    ZK5_WindowListManager::resetForTests();
    ZK5_WindowListManager::install();
    ZK5_setCurrentNodeSource(nullptr);
  }

  // The order matters: windows are closed, the deletion queue is emptied, and only then are the
  // folders destroyed, because each window was built with a pointer to its folder. The UI resets
  // come after that.
  void TearDown() override {
    for (auto& folder : folders) {
      // The windows are gathered before the first one is closed. first() and next() keep their
      // position inside the list, so closing during the walk could change the list under that
      // position.
      std::vector<ZK5_WindowBase*> open;
      for (ZK5_WindowBase* w = folder->windowList().first(); w != nullptr; w = folder->windowList().next())
        open.push_back(w);
      for (ZK5_WindowBase* w : open) static_cast<ZK5_Window*>(w)->close();
    }
    ZK5_deleteQueuedObjects();
    folders.clear();
    ZK5_WindowListManager::resetForTests();
    ZK5_UIConnection::resetForTests();
    ZK5_windowFrameworkHooks() = ZK5_WindowFrameworkHooks();
    zk5ui::stopFrontEnds();
    uitest::server().reset();
    unsetenv("ZK5_UI_LIBRARY");
    qeltest::TypesTest::TearDown();
  }

  // Creates a folder, keeps it in folders until TearDown() and returns its window. Each call makes
  // a folder of its own, so the last window in that folder's list is the new one; it must be
  // listed by the time openFolderWindow() returns.
  ZK5_FolderWindow& open(uint16_t panel, uint16_t kind, KindFolder::Criteria criteria) {
    folders.push_back(std::make_unique<KindFolder>(node.get(), panel, kind, criteria));
    folders.back()->openFolderWindow(nullptr);
    return *static_cast<ZK5_FolderWindow*>(folders.back()->windowList().last());
  }

  // The window's records as title -> {type number, columns}.
  static std::map<std::string, std::pair<uint16_t, Columns>> shown(ZK5_FolderWindow& window) {
    // Keyed by title, so the order in which the container holds its items plays no part in the
    // comparison.
    std::map<std::string, std::pair<uint16_t, Columns>> records;
    for (const zk5ui::Item& item : uitest::panel(window.windowId()).control(window.folderKind())->items)
      records[item.text] = {item.recordType, item.columns};
    return records;
  }

  std::vector<std::unique_ptr<KindFolder>> folders;
};

// A record as the container shows it: the type number as column 9200, then title, node and the
// panel's further columns.
struct Shown {
  const char* title;
  uint16_t typeNumber;
  Columns columns;  // after 9200, 9210 and 9220
};

// One listing of the node feeds all the windows, so each must pick out its own types: a record
// that strays into another folder fails that folder's case.
TEST_F(DemoFolders, EachFolderShowsItsTypesRecordsWithThePanelsColumns) {
  struct FolderCase {
    const char* folder;
    uint16_t panel;
    uint16_t kind;
    // The lambdas in the table cast to the base pointer because a function returning a derived
    // pointer does not convert to this pointer type.
    KindFolder::Criteria criteria;
    std::vector<Shown> records;
  };
  // A record carries its own type number, not the folder's panel number. The devices folder on
  // panel 1006, for example, mixes 1008, 1009 and 1010, while the applications folder has 1004 for
  // both.
  const std::vector<FolderCase> cases = {
      // 9230 state, 9240 and 9250 the program texts, 9260 and 9270 the two numbers.
      {"applications",
       1004,
       0x101,
       [] { return static_cast<ZK5_IncludeCriteria*>(new ZK5_ApplicationIncludeCriteria()); },
       {{"ORDERS.ZK5COPR", 1004, {"Stopped", "ORD", "/opt/zk5/bin/orders", "1006", "1106"}},
        {"PAYROLL.ZK5NODE", 1004, {"Active", "PAY", "/opt/zk5/bin/payroll", "1005", "1105"}},
        {"ZK5DMR00.ZK5NODE", 1004, {"Active", "DMR", "/opt/zk5/bin/zk5dmr", "30000", "30000"}},
        {"ZK5IRR10.ZK5NODE", 1004, {"Inactive", "IRR", "/opt/zk5/bin/zk5irr10", "30000", "30000"}},
        {"ZKAPP.TEMPLATE", 1004, {"Inactive", "NEW", "/opt/zk5/bin/new", "30000", "30000"}}}},
      // 9230 state, 9280 the database's own text.
      {"data",
       1005,
       0x103,
       [] { return static_cast<ZK5_IncludeCriteria*>(new ZK5_DataIncludeCriteria()); },
       {{"PAYDB.ZK5NODE", 1007, {"Active", "PAYDB"}},
        {"STOCKDB.ZK5NODE", 1007, {"Inactive", "STOCKDB"}},
        {"ZKDATAB.TEMPLATE", 1007, {"Inactive", "NEWDB"}}}},
      {"devices",
       1006,
       0x118,
       [] { return static_cast<ZK5_IncludeCriteria*>(new ZK5_DeviceIncludeCriteria()); },
       {{"LINE01.ZK5NODE", 1010, {"Active"}},
        {"LINE02.ZK5CARD", 1010, {"Stopped"}},
        {"LPT1.ZK5NODE", 1008, {"Active"}},
        {"LPT2.ZK5NODE", 1008, {"Inactive"}},
        {"TERM01.ZK5NODE", 1009, {"Active"}},
        {"TERM02.ZK5NODE", 1009, {"Inactive"}},
        {"ZKDEVICE.TEMPLATE", 1009, {"Inactive"}},
        {"ZKLINE.TEMPLATE", 1010, {"Inactive"}},
        {"ZKPRINT.TEMPLATE", 1008, {"Inactive"}}}},
      {"resource editor",
       1008,
       0x107,
       [] { return static_cast<ZK5_IncludeCriteria*>(new ZK5_QELResourceEditorIncludeCriteria()); },
       {{"ACCB.ZK5NODE", 1022, {"Active"}},
        {"ACCC.ZK5NODE", 1022, {"Inactive"}},
        {"CLERK.ZK5NODE", 1026, {"Active"}},
        {"FINANCE.ZK5NODE", 1023, {"Active"}},
        {"MANAGER.ZK5NODE", 1026, {"Inactive"}},
        {"ORD.ZK5NODE", 1020, {"Inactive"}},
        {"PAY.ZK5NODE", 1020, {"Inactive"}},
        {"PAYMSG.ZK5NODE", 1024, {"Active"}},
        {"SALES.ZK5NODE", 1023, {"Inactive"}},
        {"ZK5NODEB.ZK5NODE", 1021, {"Active"}},
        {"ZK5NODEC.ZK5NODE", 1021, {"Stopped"}},
        {"ZKALIAS.TEMPLATE", 1020, {"Inactive"}},
        {"ZKCOMM.TEMPLATE", 1021, {"Inactive"}},
        {"ZKCOMMAC.TEMPLATE", 1022, {"Inactive"}},
        {"ZKGROUP.TEMPLATE", 1023, {"Inactive"}},
        {"ZKMSG.TEMPLATE", 1024, {"Inactive"}},
        {"ZKUI.TEMPLATE", 1026, {"Inactive"}}}},
  };
  // The windows are open before the node is read: the list's announcements fill them.
  std::vector<ZK5_FolderWindow*> windows;
  for (const FolderCase& c : cases) windows.push_back(&open(c.panel, c.kind, c.criteria));
  listNode();
  ASSERT_TRUE(coretest::pendingEvents().empty()) << qeltest::eventText();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::map<std::string, std::pair<uint16_t, Columns>> expected;
    for (const Shown& record : cases[i].records) {
      // For ORDERS.ZK5COPR this gives 1004, ORDERS.ZK5COPR and DEMO01, then Stopped, ORD, the
      // program path, 1006 and 1106. The node column is DEMO01 even where the title ends in
      // another name, such as ZK5COPR or ZK5CARD.
      Columns columns = {std::to_string(record.typeNumber), record.title, "DEMO01"};
      columns.insert(columns.end(), record.columns.begin(), record.columns.end());
      expected[record.title] = {record.typeNumber, columns};
    }
    // Whole maps are compared, so a missing record or an extra one fails as well as a wrong
    // column.
    EXPECT_EQ(shown(*windows[i]), expected) << cases[i].folder;
  }

  // Each record's element is the resource's own, and knows the resource it shows.
  ZK5_FolderWindow& applications = *windows[0];
  ZK5_Resource* payroll = resource("PAYROLL.ZK5NODE");
  ASSERT_NE(payroll, nullptr);
  auto* element = dynamic_cast<ZK5_ApplicationResourceFolderElement*>(applications.elementForResource(*payroll));
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(&element->qelResource(), payroll);
  // The lookup in the opposite direction: the record id taken from the element must lead back to
  // the same object.
  EXPECT_EQ(applications.elementOfRecord(element->recordId()), element);
}

}  // namespace
