// Include windows: what each kind loads from its criteria and saves back, the name pattern's
// validation, command 165 of a window shown alone, and the window as page 252 of a notebook.
#include <fstream>
#include <functional>
#include <memory>

#include "../ui/notebook_test_support.hpp"
#include "ZK5SHINW.hpp"
#include "ZK5SHNBW.hpp"
#include "folder_test_support.hpp"

namespace {

using namespace foldertest;
using Window = ZK5_IncludeWindow;

// What the listed-nodes hook reports. It is at file level because the hook is a plain function
// that gets no fixture. The pointers are not owned; the nodes belong to the fixture.
std::vector<ZK5_ResourceOwner*> knownNodes;

// Going to the end before each append keeps the vector's order. The tests rely on it: the first
// known node is the fallback selection, and chosen nodes are saved in list order.
void listKnownNodes(ZK5_List<ZK5_ResourceOwner>& nodes) {
  for (ZK5_ResourceOwner* node : knownNodes) {
    nodes.toLast();
    (void)nodes.append(node);
  }
}

// Read by the source lambda in SetUp, which has no captures. Criteria built by make() therefore
// start with this node in their list.
ZK5_ResourceOwner* currentNode = nullptr;

// The items the server was asked to remove from the processor list.
class Removals : public zk5ui::Observer {
 public:
  // Listens from construction to destruction. It has to exist before the window is shown, because
  // the removal happens during the load.
  Removals() { uitest::server().addObserver(this); }
  ~Removals() override { uitest::server().removeObserver(this); }
  // The server holds this object's address. A copy would not be registered itself, yet its
  // destructor would try to remove it.
  Removals(const Removals&) = delete;
  Removals& operator=(const Removals&) = delete;
  void itemRemoved(const zk5ui::Instance&, const zk5ui::Control& control, uint16_t itemId) override {
    if (control.id == ZK5_IncludeWindow::kProcessors) ids.push_back(itemId);
  }
  std::vector<uint16_t> ids;
};

// Opens include windows on criteria owned by the fixture and reads or works their controls through
// the test server. The helpers are public because the case lambdas call them through an
// IncludeWindows reference, which C++ does not allow for protected members from a derived test
// class.
class IncludeWindows : public FolderTest {
 public:
  ~IncludeWindows() noexcept override = default;

 protected:
  void SetUp() override {
    FolderTest::SetUp();
    currentNode = &node;
    ZK5_setCurrentNodeSource([]() -> ZK5_ResourceOwner* { return currentNode; });
    knownNodes = {&node, &second};
    ZK5_windowFrameworkHooks().listedNodes = &listKnownNodes;
  }
  // The order matters: windows close while their criteria still live, queued objects are deleted
  // next, and the criteria go last. The hook is cleared as well, since it is shared by the whole
  // process and would otherwise stay set after the fixture ends.
  void TearDown() override {
    for (auto& criteria : made) closeWindowsOf(*criteria);
    ZK5_deleteQueuedObjects();
    made.clear();
    ZK5_windowFrameworkHooks().listedNodes = nullptr;
    knownNodes.clear();
    FolderTest::TearDown();
  }


 public:
  // The fixture keeps ownership. The reference stays valid when the vector grows, because only the
  // unique_ptrs move and not the criteria they point to.
  template <class Criteria>
  Criteria& make() {
    made.push_back(std::make_unique<Criteria>());
    return static_cast<Criteria&>(*made.back());
  }
  // Shows the criteria's include window alone.
  Window& show(ZK5_IncludeCriteria& criteria) {
    // Success is the value 60 here and not 1, so tests that want the exact answer compare with 60.
    // The window just opened is the last in the criteria's list.
    EXPECT_EQ(criteria.show().isOK(), 60);
    return *static_cast<Window*>(criteria.windowList().last());
  }
  zk5ui::Instance& shown(Window& window) { return uitest::panel(window.windowId()); }
  // Throws for a missing control so that the test fails with its id in the message. Tests that
  // expect a control to be absent ask shown(window).control(id) instead, which answers null.
  zk5ui::Control& control(Window& window, uint16_t id) {
    zk5ui::Control* c = shown(window).control(id);
    if (c == nullptr) throw std::runtime_error("no control " + std::to_string(id));
    return *c;
  }
  // The ids of the selected items, in list order.
  std::vector<uint16_t> selected(Window& window, uint16_t id) {
    std::vector<uint16_t> ids;
    for (const zk5ui::Item& item : control(window, id).items)
      if (item.selected()) ids.push_back(item.id);
    return ids;
  }
  std::vector<std::string> selectedTexts(Window& window, uint16_t id) {
    std::vector<std::string> texts;
    for (const zk5ui::Item& item : control(window, id).items)
      if (item.selected()) texts.push_back(item.text);
    return texts;
  }
  // Answers the first item with exactly this text, or 0 when there is none.
  uint16_t itemWithText(Window& window, uint16_t id, const std::string& text) {
    for (const zk5ui::Item& item : control(window, id).items)
      if (item.text == text) return item.id;
    return 0;
  }
  // The server answers an empty text when it accepts the choice, so a refusal shows up in the test
  // output with its own wording. The given items replace the selection: an empty vector leaves
  // nothing selected.
  void choose(Window& window, uint16_t id, const std::vector<uint16_t>& items) {
    bool posted = false;
    EXPECT_EQ(uitest::server().choose(shown(window), id, items, posted), "");
  }
  void check(Window& window, uint16_t id, bool on) {
    bool posted = false;
    EXPECT_EQ(uitest::server().check(shown(window), id, on, posted), "");
  }
  // Reads nodeList() and not nodes(), so an empty list is seen as empty and is not hidden by the
  // current node. The walk moves the list's cursor.
  static std::vector<ZK5_ResourceOwner*> nodesOf(ZK5_IncludeCriteria& criteria) {
    std::vector<ZK5_ResourceOwner*> nodes;
    ZK5_List<ZK5_ResourceOwner>& list = criteria.nodeList();
    for (ZK5_ResourceOwner* n = list.first(); n != nullptr; n = list.next()) nodes.push_back(n);
    return nodes;
  }

  TestNode second{"SECOND"};
  std::vector<std::unique_ptr<ZK5_IncludeCriteria>> made;
};

// ---- Load and save round trips --------------------------------------------------------------------

TEST_F(IncludeWindows, TheApplicationWindowLoadsAndSavesEachSharedControl) {
  // Lives as long as the table and is never put among the known nodes, so the window cannot offer
  // it.
  TestNode unknown{"ELSEWHERE"};
  // The steps run in this order: given prepares the criteria, loaded checks the controls of the
  // open window, act plays the user, and saved checks the criteria after saveWindow. A step with
  // nothing to do is none or an empty lambda.
  struct Case {
    const char* what;
    std::function<void(ZK5_IncludeCriteria&)> given;
    std::function<void(IncludeWindows&, Window&)> loaded;
    std::function<void(IncludeWindows&, Window&)> act;
    std::function<void(ZK5_IncludeCriteria&)> saved;
  };
  auto none = [](IncludeWindows&, Window&) {};
  // A card's item is 8040 plus ten times its number: card 12 gives 8160 and card 15 gives 8190.
  // Card 16 would need 8200, past the last item, so nothing is selected. In the scope list 8630
  // stands for system names, 8640 for other names and 8650 for both. With neither flag set the
  // window still selects 8640, so saving without an edit turns other names on.
  const std::vector<Case> cases = {
      {"card 12 selects 8160",
       [](ZK5_IncludeCriteria& c) { c.setProcessorChoice(1), c.setCardNumber(12); },
       [](IncludeWindows& t, Window& w) {
         EXPECT_EQ(t.selected(w, Window::kProcessors), std::vector<uint16_t>{8160});
         EXPECT_EQ(t.control(w, Window::kProcessors).text, "Card 12");
       },
       none,
       [](ZK5_IncludeCriteria& c) { EXPECT_EQ(c.processorChoice(), 1); EXPECT_EQ(c.cardNumber(), 12); }},
      {"the node's processor selects 8020",
       [](ZK5_IncludeCriteria& c) { c.setCardNumber(3); },
       [](IncludeWindows& t, Window& w) { EXPECT_EQ(t.selected(w, Window::kProcessors), std::vector<uint16_t>{8020}); },
       none,
       [](ZK5_IncludeCriteria& c) { EXPECT_EQ(c.processorChoice(), 0); EXPECT_EQ(c.cardNumber(), 3); }},
      {"8190 shown saves card 15",
       [](ZK5_IncludeCriteria&) {},
       none,
       [](IncludeWindows& t, Window& w) { t.choose(w, Window::kProcessors, {8190}); },
       [](ZK5_IncludeCriteria& c) { EXPECT_EQ(c.processorChoice(), 1); EXPECT_EQ(c.cardNumber(), 15); }},
      {"nothing shown saves choice 0 and keeps the card",
       [](ZK5_IncludeCriteria& c) { c.setProcessorChoice(1), c.setCardNumber(7); },
       none,
       [](IncludeWindows&, Window& w) { uitest::type(w.windowId(), Window::kProcessors, ""); },
       [](ZK5_IncludeCriteria& c) { EXPECT_EQ(c.processorChoice(), 0); EXPECT_EQ(c.cardNumber(), 7); }},
      {"a card past 15 selects nothing",
       [](ZK5_IncludeCriteria& c) { c.setProcessorChoice(1), c.setCardNumber(16); },
       [](IncludeWindows& t, Window& w) { EXPECT_TRUE(t.selected(w, Window::kProcessors).empty()); },
       none,
       [](ZK5_IncludeCriteria& c) { EXPECT_EQ(c.processorChoice(), 0); EXPECT_EQ(c.cardNumber(), 16); }},
      {"no name flag loads as 8640 and saves other names only",
       [](ZK5_IncludeCriteria& c) { c.setIncludeSystemNames(0), c.setIncludeOtherNames(0); },
       [](IncludeWindows& t, Window& w) { EXPECT_EQ(t.selected(w, Window::kScope), std::vector<uint16_t>{8640}); },
       none,
       [](ZK5_IncludeCriteria& c) { EXPECT_EQ(c.includeSystemNames(), 0); EXPECT_EQ(c.includeOtherNames(), 1); }},
      {"system names alone load as 8630 and stay",
       [](ZK5_IncludeCriteria& c) { c.setIncludeOtherNames(0); },
       [](IncludeWindows& t, Window& w) { EXPECT_EQ(t.selected(w, Window::kScope), std::vector<uint16_t>{8630}); },
       none,
       [](ZK5_IncludeCriteria& c) { EXPECT_EQ(c.includeSystemNames(), 1); EXPECT_EQ(c.includeOtherNames(), 0); }},
      {"8650 chosen saves both names",
       [](ZK5_IncludeCriteria& c) { c.setIncludeOtherNames(0); },
       none,
       [](IncludeWindows& t, Window& w) { t.choose(w, Window::kScope, {8650}); },
       [](ZK5_IncludeCriteria& c) { EXPECT_EQ(c.includeSystemNames(), 1); EXPECT_EQ(c.includeOtherNames(), 1); }},
      {"an unknown node selects the first known one, which is saved",
       [&unknown](ZK5_IncludeCriteria& c) {
         // The criteria name a node the list does not contain. The window selects TESTNODE
         // instead, and the save then writes that selection, so opening and saving alone replaces
         // the node.
         ZK5_List<ZK5_ResourceOwner> nodes;
         (void)nodes.append(&unknown);
         (void)c.setNodes(nodes);
       },
       [](IncludeWindows& t, Window& w) {
         EXPECT_EQ(t.selectedTexts(w, Window::kNodes), std::vector<std::string>{"TESTNODE"});
       },
       none,
       [this](ZK5_IncludeCriteria& c) { EXPECT_EQ(nodesOf(c), std::vector<ZK5_ResourceOwner*>{&node}); }},
      {"two nodes chosen are saved in list order",
       [](ZK5_IncludeCriteria&) {},
       none,
       [](IncludeWindows& t, Window& w) {
         // SECOND is given first on purpose. The saved order, TESTNODE then SECOND, must come from
         // the list and not from the order of choosing.
         t.choose(w, Window::kNodes, {t.itemWithText(w, Window::kNodes, "SECOND"), t.itemWithText(w, Window::kNodes, "TESTNODE")});
       },
       [this](ZK5_IncludeCriteria& c) { EXPECT_EQ(nodesOf(c), (std::vector<ZK5_ResourceOwner*>{&node, &second})); }},
      {"no node chosen empties the node list",
       [](ZK5_IncludeCriteria&) {},
       none,
       [](IncludeWindows& t, Window& w) { t.choose(w, Window::kNodes, {}); },
       [](ZK5_IncludeCriteria& c) { EXPECT_TRUE(nodesOf(c).empty()); }},
      {"the pattern is shown and a typed one saved",
       [](ZK5_IncludeCriteria& c) { c.setNamePattern(ZK5_String("PA*")); },
       [](IncludeWindows& t, Window& w) { EXPECT_EQ(t.control(w, Window::kPattern).text, "PA*"); },
       [](IncludeWindows&, Window& w) { uitest::type(w.windowId(), Window::kPattern, "OR?ERS  "); },
       [](ZK5_IncludeCriteria& c) { EXPECT_EQ(c.namePattern(), ZK5_String("OR?ERS")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto& criteria = make<ZK5_ApplicationIncludeCriteria>();
    c.given(criteria);
    Removals removals;
    Window& window = show(criteria);
    // The whole vector is compared, so a further removal, or the same item removed twice, fails
    // here too.
    EXPECT_EQ(removals.ids, std::vector<uint16_t>{Window::kRemovedItem}) << "the load removes 8030 alone";
    EXPECT_EQ(window.panelNumber(), 1039);
    EXPECT_EQ(shown(window).panel->id, "FSAPIN02");
    // 8030 goes at every load; the node's processor and the sixteen cards stay.
    EXPECT_EQ(control(window, Window::kProcessors).item(Window::kRemovedItem), nullptr);
    // One item for the node's processor and sixteen for cards 0 to 15 make 17.
    EXPECT_EQ(control(window, Window::kProcessors).items.size(), 17u);
    c.loaded(*this, window);
    c.act(*this, window);
    window.saveWindow();
    // Rows that end with choice 0 still keep the card number: 7 after the field was emptied, and
    // 16, for which there is no item. The card is written only when a card item is shown.
    c.saved(criteria);
    // Loading again into the same window must cope with item 8030 already being gone.
    window.loadWindow();
    EXPECT_EQ(control(window, Window::kProcessors).items.size(), 17u) << "a second load removes nothing else";
  }
}

TEST_F(IncludeWindows, NoKnownNodeShows1646AndTheLoadGoesOn) {
  // Cleared after SetUp, so the hook is still installed but lists nothing.
  knownNodes.clear();
  auto& criteria = make<ZK5_ApplicationIncludeCriteria>();
  criteria.setCardNumber(4);
  criteria.setProcessorChoice(1);
  (void)criteria.show();
  auto& window = *static_cast<Window*>(criteria.windowList().last());
  // A return code built without arguments takes up the errors that are pending, so it must be read
  // before the list is cleared below.
  ZK5_ReturnCode rc;
  ASSERT_EQ(rc.isOK(), 0);
  EXPECT_EQ(rc.messageNumber(), 1646);
  EXPECT_EQ(rc.fileName(), ZK5_String("ZK5SHINW"));
  EXPECT_EQ(rc.osReturnCode(), 0);
  ZK5_ErrorManager::clear();
  // Card 4 is item 8080. Its selection proves that the error about the nodes did not stop the load
  // before the processor list.
  EXPECT_EQ(selected(window, Window::kProcessors), std::vector<uint16_t>{8080}) << "loading went on";
  window.saveWindow();
  // The criteria had the current node when they were made; saving from an empty list takes it
  // away.
  EXPECT_TRUE(nodesOf(criteria).empty()) << "an empty list saves no node";
}

TEST_F(IncludeWindows, TheDataWindowKeepsProcessorAndCardAndShowsItsThreeBoxes) {
  auto& criteria = make<ZK5_DataIncludeCriteria>();
  // Set to values other than the defaults. This panel has no processor list, and if the save
  // treated the missing control like an empty field, the choice would come back as 0.
  criteria.setProcessorChoice(1);
  criteria.setCardNumber(5);
  criteria.includeTables = 0;
  Window& window = show(criteria);
  EXPECT_EQ(shown(window).control(Window::kProcessors), nullptr) << "panel 1044 has no processor list";
  EXPECT_EQ(control(window, 251).attributes & ZK5_UI_ATTR_SELECTED, ZK5_UI_ATTR_SELECTED);
  EXPECT_EQ(control(window, 252).attributes & ZK5_UI_ATTR_SELECTED, 0);
  EXPECT_EQ(control(window, 253).attributes & ZK5_UI_ATTR_SELECTED, ZK5_UI_ATTR_SELECTED);
  // Boxes 251, 252 and 253 are databases, tables and queues. One box is switched off, one on and
  // one left alone, so a mix-up between them would show in the saved flags.
  check(window, 251, false);
  check(window, 252, true);
  window.saveWindow();
  EXPECT_EQ(criteria.processorChoice(), 1);
  EXPECT_EQ(criteria.cardNumber(), 5);
  EXPECT_EQ(criteria.includeDatabases, 0);
  EXPECT_EQ(criteria.includeTables, 1);
  EXPECT_EQ(criteria.includeQueues, 1);
}

TEST_F(IncludeWindows, EachDeviceBoxShowsAndSavesItsOwnFlag) {
  struct Case {
    uint16_t box;
    // A pointer to member lets one loop body set and read the flag that belongs to each box.
    uint16_t ZK5_DeviceIncludeCriteria::*flag;
  };
  for (const Case& c : {Case{251, &ZK5_DeviceIncludeCriteria::includePrinters},
                        Case{252, &ZK5_DeviceIncludeCriteria::includePLXMResources},
                        Case{253, &ZK5_DeviceIncludeCriteria::includeDevices},
                        Case{254, &ZK5_DeviceIncludeCriteria::includeLines}}) {
    SCOPED_TRACE(c.box);
    auto& criteria = make<ZK5_DeviceIncludeCriteria>();
    criteria.*c.flag = 0;
    Window& window = show(criteria);
    // Just the box whose flag was cleared may be off; the other three show their default of 1.
    // This catches a box loaded from another box's flag.
    for (uint16_t box = 251; box <= 254; ++box)
      EXPECT_EQ((control(window, box).attributes & ZK5_UI_ATTR_SELECTED) != 0, box != c.box) << box;
    check(window, c.box, true);
    window.saveWindow();
    EXPECT_EQ(criteria.*c.flag, 1);
    check(window, c.box, false);
    // The same window saves twice, so both directions are tested: the first save sets the flag,
    // the second clears it again.
    window.saveWindow();
    EXPECT_EQ(criteria.*c.flag, 0);
    // With the tested flag back at 0, a sum of 3 means that the other three are still 1.
    EXPECT_EQ(criteria.includePrinters + criteria.includePLXMResources + criteria.includeDevices + criteria.includeLines, 3);
  }
}

TEST_F(IncludeWindows, TheNodeWindowEditsThePatternOnly) {
  auto& criteria = make<ZK5_NodeIncludeCriteria>();
  // Scope, choice and card are moved off their defaults first. The panel shows none of them, so a
  // save that touched them would be noticed below.
  criteria.setIncludeOtherNames(0);
  criteria.setProcessorChoice(1);
  criteria.setCardNumber(9);
  Window& window = show(criteria);
  EXPECT_EQ(window.panelNumber(), 1060);
  for (uint16_t id : {Window::kNodes, Window::kScope, Window::kProcessors})
    EXPECT_EQ(shown(window).control(id), nullptr) << id;
  EXPECT_EQ(control(window, Window::kPattern).text, "*");
  uitest::type(window.windowId(), Window::kPattern, "ZK5*");
  window.saveWindow();
  EXPECT_EQ(criteria.namePattern(), ZK5_String("ZK5*"));
  EXPECT_EQ(nodesOf(criteria), std::vector<ZK5_ResourceOwner*>{&node});
  EXPECT_EQ(criteria.includeSystemNames(), 1);
  EXPECT_EQ(criteria.includeOtherNames(), 0);
  EXPECT_EQ(criteria.processorChoice(), 1);
  EXPECT_EQ(criteria.cardNumber(), 9);
}

TEST_F(IncludeWindows, ResourceEditorBox255UncheckedRefusesMessagesAndKeepsTheOtherSix) {
  auto& criteria = make<ZK5_QELResourceEditorIncludeCriteria>();
  Window& window = show(criteria);
  for (uint16_t box = 251; box <= 257; ++box)
    EXPECT_EQ(control(window, box).attributes & ZK5_UI_ATTR_SELECTED, ZK5_UI_ATTR_SELECTED) << box;
  // Box 255 belongs to messages, resource type 4. After the save, the six other types must still
  // be accepted and type 4 alone refused.
  check(window, 255, false);
  window.saveWindow();
  EXPECT_EQ(criteria.includeMessages, 0);
  for (uint16_t type : {9, 11, 12, 13, 10, 15}) EXPECT_TRUE(criteria.matches(add("RES.TESTNODE", type))) << type;
  EXPECT_FALSE(criteria.matches(add("MSG.TESTNODE", 4)));

  // Every flag 0 loads as seven unchecked boxes, and nothing of the folder is accepted.
  auto& none = make<ZK5_QELResourceEditorIncludeCriteria>();
  // With the flags at 0 before the window opens, an unedited save must leave them at 0, and the
  // seven types accepted above or switched by a box are now refused.
  none.includeAliasNames = none.includeCommunications = none.includeCommunicationAccesses = none.includeGroups = 0;
  none.includeMessages = none.includeRemotes = none.includeUserInterfaces = 0;
  Window& empty = show(none);
  for (uint16_t box = 251; box <= 257; ++box) EXPECT_EQ(control(empty, box).attributes & ZK5_UI_ATTR_SELECTED, 0) << box;
  empty.saveWindow();
  for (uint16_t type : {9, 11, 12, 13, 4, 10, 15}) EXPECT_FALSE(none.matches(add("RES.TESTNODE", type))) << type;
}

// ---- Validation -----------------------------------------------------------------------------------

TEST_F(IncludeWindows, AnEmptyPatternPassesAndOneTheNameCheckRefusesGives1627OnThePattern) {
  auto& criteria = make<ZK5_ApplicationIncludeCriteria>();
  Window& window = show(criteria);
  // Blanks and an empty field are valid patterns. The empty one comes last because it is what the
  // save after the loop stores.
  for (const char* good : {"PA*", "OR?ERS", "   ", ""}) {
    uitest::type(window.windowId(), Window::kPattern, good);
    EXPECT_EQ(window.validateWindow().isOK(), 60) << '"' << good << '"';
  }
  window.saveWindow();
  EXPECT_EQ(criteria.namePattern(), ZK5_String(""));
  EXPECT_TRUE(criteria.matches(add("ANYTHING.TESTNODE"))) << "an empty pattern accepts every name";

  // The control character makes the name check fail. The error carries the window and the control,
  // so a caller can lead the user back to the pattern field.
  uitest::type(window.windowId(), Window::kPattern, "PA\x01*");
  ZK5_ReturnCode rc = window.validateWindow();
  ASSERT_EQ(rc.isOK(), 0);
  EXPECT_EQ(rc.errorCount(), 1u);
  EXPECT_EQ(rc.messageNumber(), 1627);
  EXPECT_EQ(rc.windowId(), window.windowId());
  EXPECT_EQ(rc.controlId(), Window::kPattern);
  EXPECT_EQ(rc.fileName(), ZK5_String("ZK5SHINW"));
  // The field now holds the refused text, but the criteria still have the empty pattern saved
  // earlier.
  EXPECT_EQ(criteria.namePattern(), ZK5_String("")) << "validation saves nothing";
  ZK5_ErrorManager::clear();
}

// ---- Alone and as a page --------------------------------------------------------------------------

TEST_F(IncludeWindows, Command165SavesTellsTheFolderWindowAndCloses) {
  ZK5_FolderWindow& folderWindow = openWith({});
  // The folder window works on its own clone of the folder's criteria. The include window edits
  // that clone, which is why the folder's own node list must be unchanged at the end.
  ZK5_IncludeCriteria* clone = folderWindow.includeCriteria();
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(uitest::panel(folderWindow.windowId()).title, "Applications - TESTNODE");
  Window& window = show(*clone);
  // Kept because the window closes inside the loop; after that only the id may be used to ask the
  // server about it.
  const uint16_t id = window.windowId();
  uitest::Operator op;
  op.then([&] {
    choose(window, Window::kNodes, {itemWithText(window, Window::kNodes, "SECOND")});
    // validateWindow would refuse this pattern with 1627. Command 165 stores it as typed, so
    // finding it in the clone shows that the command saves without validating.
    uitest::type(id, Window::kPattern, "\x01");  // no validation on this path
    uitest::chooseMenu(id, 165);
  });
  EXPECT_EQ(runLoop(), 0);
  EXPECT_EQ(nodesOf(*clone), std::vector<ZK5_ResourceOwner*>{&second});
  EXPECT_EQ(clone->namePattern(), ZK5_String("\x01"));
  EXPECT_EQ(uitest::panel(folderWindow.windowId()).title, "Applications - SECOND") << "the folder window was reloaded";
  EXPECT_EQ(uitest::server().window(id), nullptr) << "the include window closed";
  EXPECT_EQ(clone->windowList().count(), 0u);
  EXPECT_EQ(nodesOf(*folder.folderCriteria()), std::vector<ZK5_ResourceOwner*>{&node}) << "the folder's own stay";
}

TEST_F(IncludeWindows, AWindowWhoseCriteriaWentSavesNothingAndStillCloses) {
  auto& criteria = make<ZK5_ApplicationIncludeCriteria>();
  Window& window = show(criteria);
  const uint16_t id = window.windowId();
  // The window must let go of its criteria when they end, or command 165 would save through a
  // dangling pointer. With the pointer null it skips the save and just closes. TearDown then has
  // no criteria left whose windows it could close.
  made.clear();  // the criteria end while their window is open
  EXPECT_EQ(window.criteria(), nullptr);
  uitest::Operator op;
  op.then([&] { uitest::chooseMenu(id, 165); });
  EXPECT_EQ(runLoop(), 0);
  EXPECT_EQ(uitest::server().window(id), nullptr);
}

// A settings notebook whose page 252 is its folder's include window.
class SettingsNotebook : public ZK5_NotebookWindow {
 public:
  explicit SettingsNotebook(ZK5_Folder* folder) : ZK5_NotebookWindow(folder), folder_(folder) {}
  // Must be the number of the panel that the IncludePage fixture writes into its library.
  uint16_t panelNumber() override { return 2950; }
  ZK5_PageWindow* createPage(uint16_t pageId) override { return ZK5_createIncludePage(*folder_, pageId); }

 private:
  // Not owned. The folder has to outlive the notebook, since pages are created from it.
  ZK5_Folder* folder_;
};

class IncludePage : public IncludeWindows {
 protected:
  // The base set-up runs first because the directory comes from it. The product's panels are
  // copied next to an added panel 2950, so the notebook and the include panel are found in one
  // library. The variable has to be set before the notebook opens.
  void SetUp() override {
    IncludeWindows::SetUp();
    const std::filesystem::path library = dir / "library";
    std::filesystem::create_directory(library);
    for (const auto& file : std::filesystem::directory_iterator(ZK5_TEST_SOURCE_DIR "/platform/ui/library"))
      if (file.path().extension() == ".zui") std::filesystem::copy_file(file.path(), library / file.path().filename());
    std::ofstream(library / "settings.zui") << "panel 2950 TSFOSET \"Settings\"\n"
                                               "  notebook 250\n"
                                               "    page 252 FSAPIN01 \"Include\"\n"
                                               "end\n";
    // The last argument replaces a library path that may already be set.
    setenv("ZK5_UI_LIBRARY", library.c_str(), 1);
  }
};

TEST_F(IncludePage, Page252IsTheIncludeWindowOnTheFolderCriteriaOnPanel1038) {
  SettingsNotebook notebook(&folder);
  EXPECT_EQ(ZK5_createIncludePage(folder, 253), nullptr) << "the include window is page 252 only";
  notebook.open();
  uitest::Operator op;
  op.then([&] {
    ASSERT_EQ(notebook.pages().size(), 1u);
    auto* page = dynamic_cast<Window*>(notebook.pages().front());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->className(), ZK5_String("ZK5_ApplicationIncludeWindowFSAPIN01"));
    EXPECT_EQ(page->panelNumber(), 1038);
    // As a page, the window edits the folder's own criteria and not a clone, unlike the include
    // window opened from a folder window.
    EXPECT_EQ(page->criteria(), folder.folderCriteria());
    EXPECT_EQ(uitest::textOf(page->windowId(), Window::kPattern), "*");
  });
  op.then([&] {
    Window* page = static_cast<Window*>(notebook.pages().front());
    uitest::type(page->windowId(), Window::kPattern, "PAY*");
    // Here validation is a step of its own before the save. The pattern reaches the folder's
    // criteria at the save, while the notebook is still open.
    EXPECT_TRUE(notebook.validateAllPages());
    (void)notebook.saveAllPages();
    EXPECT_EQ(folder.folderCriteria()->namePattern(), ZK5_String("PAY*"));
    notebook.close();
  });
  EXPECT_EQ(runLoop(), 0);
}

}  // namespace
