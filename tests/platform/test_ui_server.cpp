// The services of the user-interface server, driven through the shell's byte blocks: connection,
// panels and their controls, replies, user exits and their routing, modal panels, message windows,
// notebook pages and the events the server queues.
#include <algorithm>
#include <stdexcept>

#include "test_ui_support.h"

namespace {

using namespace zk5ui;
using uitest::calls;
using uitest::FakeShell;
using uitest::reaction;
using uitest::Row;
using uitest::le16;
using uitest::setLe32;

// Fixture of these tests. GoogleTest builds a new fixture object for each test, so the shell's
// connection block is fresh every time and no test inherits another's windows through it.
class UiServer : public uitest::UiTest {
 protected:
  // The base set-up runs before the connect, because the tests need both its state and an accepted
  // connection. A fatal failure here keeps GoogleTest from running the test body, so a test can
  // rely on being connected.
  void SetUp() override {
    UiTest::SetUp();
    ASSERT_EQ(shell.connect(), 0);
  }
  FakeShell shell;
};

// Window ids are picked by the caller and tied to a panel number by getPanel. The same id may
// therefore stand for panel 1020 in one test and 1042 in another.
constexpr uint16_t kWorkArea = 1033;
constexpr uint16_t kDialog = 1034;

// Takes one connection through its life: a second block is refused while the first holds the
// server, the holder's disconnect takes its windows and exits along, and then the refused block
// gets in.
TEST_F(UiServer, ConnectionIdentifiesEveryRequestAndDisconnectClosesEverything) {
  ASSERT_EQ(shell.getPanel(kWorkArea, 1009), 0);
  ASSERT_EQ(shell.registerExit(kWorkArea, 0, 0, 0, 0x41, 1), 0);
  EXPECT_EQ(shell.context.cnretcd(), 0);

  // Built after the shell has a window and an exit, so that the refusals below have something they
  // could have damaged.
  FakeShell stranger;  // another connection block
  EXPECT_EQ(stranger.connect(), ZK5_UI_RC_NOT_CONNECTED);
  EXPECT_EQ(stranger.getPanel(kDialog, 1020), ZK5_UI_RC_NOT_CONNECTED);
  EXPECT_EQ(stranger.context.cnretcd(), ZK5_UI_RC_NOT_CONNECTED) << "the answer is left in the rds too";
  EXPECT_EQ(stranger.windowAction(kWorkArea, ZK5_UI_KIND_CLOSE), ZK5_UI_RC_NOT_CONNECTED);
  EXPECT_NE(server().window(kWorkArea), nullptr) << "a stranger closes nothing";
  EXPECT_EQ(shell.connect(), 0) << "connecting again with the same block is harmless";

  // One window and one registration exist at this point. The disconnect must clear both without a
  // separate close, or the next connection would find them.
  ASSERT_EQ(shell.disconnect(), 0);
  EXPECT_EQ(server().window(kWorkArea), nullptr);
  EXPECT_TRUE(server().registrations().empty());
  EXPECT_EQ(shell.getPanel(kDialog, 1020), ZK5_UI_RC_NOT_CONNECTED);
  // The first disconnect ended the connection, so the same block is now answered like a
  // stranger's.
  EXPECT_EQ(shell.disconnect(), ZK5_UI_RC_NOT_CONNECTED);
  EXPECT_EQ(stranger.connect(), 0) << "after a disconnect another connection may start";
}

// Pins the order and the kinds of the entries, then the codes of getPanel and setText when the
// window, panel or control is wrong.
TEST_F(UiServer, GetPanelListsTheControlsInLibraryOrder) {
  ASSERT_EQ(shell.getPanel(kDialog, 1020), 0);
  // Pairs of control kind and id. Id 252 is missing between 251 and 253 although it answers a text
  // query below: it is the caption of field 251, not an entry of its own.
  const std::vector<std::pair<uint16_t, uint16_t>> expected = {
      {0x17, 250}, {0x11, 251}, {0x01, 253}, {0x14, 254}, {0x04, 260},
      {0x1d, 1},   {0x1d, 2},   {0x1d, 3},   {0x1d, 4}};
  EXPECT_EQ(shell.queryEntries(kDialog, 0), expected) << "a caption is no control";
  EXPECT_EQ(shell.queryText(kDialog, 252), "Name") << "a field's caption is the text of its id + 1";
  EXPECT_EQ(shell.queryText(kDialog, 0), "Resources") << "control 0 is the title";

  // Panel 1009 can be opened elsewhere, so the refusal comes from the window id, which already
  // holds panel 1020.
  EXPECT_EQ(shell.getPanel(kDialog, 1009), ZK5_UI_RC_WINDOW_IN_USE);
  // Window 1035 is free and the panel number is unknown. The setText on 1035 below then shows that
  // the failure did not reserve the id.
  EXPECT_EQ(shell.getPanel(1035, 4711), ZK5_UI_RC_NO_PANEL);
  EXPECT_EQ(shell.getPanel(0, 1009), ZK5_UI_RC_NO_WINDOW);
  EXPECT_EQ(shell.setText(1035, 250, 0, 0, "x"), ZK5_UI_RC_NO_WINDOW) << "a failed get-panel left no panel";
  EXPECT_EQ(shell.setText(kDialog, 999, 0, 0, "x"), ZK5_UI_RC_NO_CONTROL);
  // Each query hands out an allocated reply. Comparing with the count taken before the test
  // catches a reply that stayed allocated on a good or a refused path.
  EXPECT_EQ(ZK5_envAllocatedCount(), allocatedBefore) << "every reply was given back";
}

// The shell reads a field's prompt as the text of the id one above. A caption takes no id, so a
// text query of an id that no control holds answers the caption of the field one below, and only
// that: an id held by a control answers the control, and nothing else reads a caption.
TEST_F(UiServer, ATextQueryOfAnIdNoControlHoldsAnswersTheCaptionOfTheFieldOneBelow) {
  // Replaces the library before the panel is opened. The ids are laid out for the rule: 251 is a
  // button inside group 250, 261 is free above a captioned field, 271 is held by a static above a
  // captioned field, and 281 follows a field without caption.
  server().setLibrary(uitest::library(R"(
panel 1042 TSSORT "Sort"
  radio 250 "" caption "Sort by"
    item 251 "Name"
    item 252 "Type"
  entry 260 "" caption "Pattern"
  entry 270 "" caption "Owner"
  static 271 "Shown"
  entry 280 ""
end
)"));
  ASSERT_EQ(shell.getPanel(kDialog, 1042), 0);
  // One query per row. Control, item and action vary separately, because the caption is given just
  // for item 0 with the text action; change either one and the same id 261 is no control.
  struct Case {
    const char* name;
    uint16_t control, item, action, rc;
    const char* text;
  } cases[] = {
      {"the id of the group's first button", 251, 0, ZK5_UI_ACTION_TEXT, 0, "Sort by"},
      {"a free id", 261, 0, ZK5_UI_ACTION_TEXT, 0, "Pattern"},
      {"an id a control holds", 271, 0, ZK5_UI_ACTION_TEXT, 0, "Shown"},
      {"above a field without caption", 281, 0, ZK5_UI_ACTION_TEXT, ZK5_UI_RC_NO_CONTROL, ""},
      {"two above a captioned field", 262, 0, ZK5_UI_ACTION_TEXT, ZK5_UI_RC_NO_CONTROL, ""},
      {"an item of the id", 261, 1, ZK5_UI_ACTION_TEXT, ZK5_UI_RC_NO_CONTROL, ""},
      {"its status", 261, 0, ZK5_UI_ACTION_STATUS, ZK5_UI_RC_NO_CONTROL, ""},
      {"its attributes", 261, 0, ZK5_UI_ACTION_ATTRIBUTES, ZK5_UI_RC_NO_CONTROL, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned char> reply;
    uint16_t count = 0;
    // A refused query may leave the text of the row before. Clearing it first makes the empty
    // expectation of the refused rows mean that this query delivered nothing.
    shell.lastText.clear();
    EXPECT_EQ(shell.query(kDialog, c.control, c.item, 0, c.action, reply, count, 6), c.rc);
    EXPECT_EQ(shell.lastText, c.text);
  }
  // Reading and writing differ here: 261 answers a text query with the caption of 260, but a set
  // must not reach that caption, as the query after it confirms.
  EXPECT_EQ(shell.setText(kDialog, 261, 0, 0, "x"), ZK5_UI_RC_NO_CONTROL) << "a caption is no control to set";
  EXPECT_EQ(shell.queryText(kDialog, 261), "Pattern");

  // The button on the id one above the group is the operator's to check.
  ASSERT_EQ(shell.display(kDialog), 0);
  Instance& sort = *server().window(kDialog);
  // The operator's lookup resolves 251 to the button inside group 250, while the shell's text
  // query of 251 reads the group's caption. Both meanings of the id must hold side by side.
  EXPECT_EQ(server().element(sort, 251).item, sort.control(250)->item(251));
  bool posted = false;
  // An empty string means the act was accepted; a refusal is returned as its text. The flag tells
  // separately whether an event was queued.
  EXPECT_EQ(server().check(sort, 251, true, posted), "");
  EXPECT_TRUE(posted);
  EXPECT_TRUE(sort.control(250)->item(251)->selected());
  EXPECT_EQ(shell.queryText(kDialog, 251), "Sort by") << "checking it changed no caption";
  EXPECT_EQ(ZK5_envAllocatedCount(), allocatedBefore) << "every reply was given back";
}

// Writes through each form of address and reads back through the same one, then looks into the
// server's own controls to prove that the text landed in the right place and not just somewhere
// symmetrical.
TEST_F(UiServer, SetsAndQueriesTextsTitlesStatusAndAttributes) {
  ASSERT_EQ(shell.getPanel(kDialog, 1020), 0);
  ASSERT_EQ(shell.getPanel(kWorkArea, 1009), 0);
  // Texts: the window title, a control, a row of the list (sub-item), a drop-down row (its list
  // is addressed as id + 5), a menu item, a label loaded by number.
  struct TextCase {
    const char* name;
    uint16_t window, control, item, sub, label;
    const char* text;
    const char* expected;
  } texts[] = {
      {"title", kDialog, 0, 0, 0, 0, "New title", "New title"},
      {"entry field", kDialog, 251, 0, 0, 0, "PAYROLL  ", "PAYROLL  "},
      {"list row", kDialog, 250, 0, 1101, 0, "LEDGER2", "LEDGER2"},
      {"drop-down row", kDialog, 260, 265, 1201, 0, "THREE", "THREE"},
      {"drop-down entry part", kDialog, 260, 264, 0, 0, "TW", "TW"},
      {"drop-down as a whole", kDialog, 260, 265, 0, 0, "ONE", "ONE"},
      {"menu item", kWorkArea, 0x8005, 0, 5092, 0, "Open now", "Open now"},
      {"label by number", kDialog, 251, 0, 0, 1650, nullptr, "No stored definition"},
      {"unknown label", kDialog, 251, 0, 0, 4711, nullptr, ""},
  };
  // The rows run in order on one panel and build on each other. Field 251, for instance, goes from
  // PAYROLL to the text of label 1650 and ends empty, because an unknown label is accepted with 0
  // and loads an empty text.
  for (const auto& c : texts) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shell.setText(c.window, c.control, c.item, c.sub, c.text, c.label), 0);
    EXPECT_EQ(shell.queryText(c.window, c.control, c.item, c.sub), c.expected);
  }
  EXPECT_EQ(server().window(kDialog)->control(250)->item(1101)->text, "LEDGER2");
  EXPECT_EQ(server().window(kDialog)->control(250)->text, "") << "the row's text is not the list's";
  // With sub-item 0 both 264 (260 + 4) and 265 (260 + 5) reach the control's own text. The row
  // that wrote TW through 264 was followed by one that wrote ONE through 265, so 264 now reads
  // ONE.
  EXPECT_EQ(shell.queryText(kDialog, 260, 264, 0), "ONE") << "the entry part is the control's own text";
  EXPECT_EQ(server().window(kDialog)->control(260)->item(1201)->text, "THREE") << "the entry part is no row";

  // The status is kept apart from the text and has its own action; the list had no text of its own
  // just above and still gains none from this.
  EXPECT_EQ(shell.setText(kDialog, 250, 0, 0, "Reading", 0, ZK5_UI_ACTION_STATUS), 0);
  EXPECT_EQ(shell.queryText(kDialog, 250, 0, 0, ZK5_UI_ACTION_STATUS), "Reading");

  // Attributes: only the masked bits change; the menu item by sub-item, the radio button by item.
  struct AttributeCase {
    const char* name;
    uint16_t window, control, item, sub, mask, value, expected;
  } attributes[] = {
      {"disable a field", kDialog, 251, 0, 0, 4, 0, 0},
      {"enable it again", kDialog, 251, 0, 0, 4, 4, 4},
      {"check a check box", kDialog, 253, 0, 0, 0x20, 0x20, 0x24},
      {"focus a field", kDialog, 251, 0, 0, 8, 8, 0x0c},
      {"disable a menu item", kWorkArea, 0x8005, 0, 5092, 4, 0, 0},
      {"check a menu item", kWorkArea, 0x8005, 0, 5094, 0x20, 0x20, 0x24},
      {"select a radio button", kDialog, 254, 256, 0, 0x20, 0x20, 0x24},
      {"mask without change", kDialog, 253, 0, 0, 0, 0xFF, 0x24},
  };
  // The new value is the old one outside the mask and the given one inside it. Focusing a field
  // holding 4 with mask 8 and value 8 gives 0x0c; mask 0 with value 0xFF leaves the check box at
  // 0x24. The order of the rows matters, since later ones start from what earlier ones left.
  for (const auto& c : attributes) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shell.setAttributes(c.window, c.control, c.item, c.sub, c.mask, c.value), 0);
    EXPECT_EQ(shell.queryAttributes(c.window, c.control, c.item, c.sub), c.expected);
  }
  // Button 255 goes back to 4, just the enabled bit, without being addressed: selecting 256 takes
  // the selected bit from the other button of the group.
  EXPECT_EQ(shell.queryAttributes(kDialog, 254, 255), 4) << "the other radio button lost the selection";
  EXPECT_EQ(shell.setAttributes(kWorkArea, 0x8005, 0, 4711, 4, 0), ZK5_UI_RC_NO_CONTROL);
  EXPECT_EQ(ZK5_envAllocatedCount(), allocatedBefore);
}

// Covers the two ways to change a list, by entries and by an empty entry list, and then the record
// blocks of a container, which follow the same idea but carry columns.
TEST_F(UiServer, RowsAndRecordsChangeAndAreListed) {
  ASSERT_EQ(shell.getPanel(kDialog, 1020), 0);
  // In an entry the first number is the operation: 1 inserts the row or replaces one with the same
  // id, 2 deletes it. Starting from 1100 and 1101, this appends 1102, drops 1100 and rewrites 1101
  // where it stands, which leaves 1101 before 1102.
  ASSERT_EQ(shell.changeRows(kDialog, 250, 0, 0, {{1, 1102, "BILLING"}, {2, 1100, ""}, {1, 1101, "LEDGER3"}}), 0);
  const std::vector<std::pair<uint16_t, uint16_t>> rows = {{24, 1101}, {24, 1102}};
  EXPECT_EQ(shell.queryEntries(kDialog, 250), rows) << "inserted, deleted and replaced in place";
  EXPECT_EQ(shell.queryText(kDialog, 250, 0, 1101), "LEDGER3");

  // No entries: the sub-item names the row that goes, 0 empties the list.
  EXPECT_EQ(shell.changeRows(kDialog, 250, 0, 1102, {}), 0);
  // The same call again finds no row 1102. A missing row is reported, unlike the removal form of a
  // container record, which is accepted for an unknown id.
  EXPECT_EQ(shell.changeRows(kDialog, 250, 0, 1102, {}), ZK5_UI_RC_NO_CONTROL);
  EXPECT_EQ(shell.queryEntries(kDialog, 250).size(), 1u);
  EXPECT_EQ(shell.changeRows(kDialog, 250, 0, 0, {}), 0);
  EXPECT_TRUE(shell.queryEntries(kDialog, 250).empty());
  // Control 251 exists, so the answer is about the action and not about a missing control.
  EXPECT_EQ(shell.changeRows(kDialog, 251, 0, 0, {{1, 1, "x"}}), ZK5_UI_RC_BAD_ACTION) << "an entry field has no rows";

  ASSERT_EQ(shell.getPanel(kWorkArea, 1009), 0);
  ASSERT_EQ(shell.records(kWorkArea, 0x101, {{300, "PAYROLL.ZK5NODE", {"NODE1", "running"}}, {301, "LEDGER", {}}}), 0);
  // The pointer is used again after the records change below, so the control has to stay where it
  // is while its items are rebuilt and removed.
  const Control* container = server().window(kWorkArea)->control(0x101);
  ASSERT_EQ(container->items.size(), 2u);
  EXPECT_EQ(container->items[0].text, "PAYROLL.ZK5NODE");
  // The server's columns start with a number the caller did not list here, so two given texts make
  // three columns.
  EXPECT_EQ(container->items[0].columns, (std::vector<std::string>{"7", "NODE1", "running"}));
  // A record built again keeps its place and selection; the removal form takes it away.
  ASSERT_EQ(shell.setAttributes(kWorkArea, 0x101, 300, 0, 0x20, 0x20), 0);
  ASSERT_EQ(shell.records(kWorkArea, 0x101, {{300, "PAYROLL.NODE2", {}}}), 0);
  EXPECT_EQ(container->items[0].text, "PAYROLL.NODE2");
  const std::vector<std::pair<uint16_t, uint16_t>> selected = {{26, 300}};
  EXPECT_EQ(shell.queryEntries(kWorkArea, 0x101, 0, 0, ZK5_UI_ACTION_SELECTION), selected);
  // A null title marks the removal form. Record 301 must remain, which shows that the removal goes
  // by id.
  ASSERT_EQ(shell.records(kWorkArea, 0x101, {{300, nullptr, {}}}), 0);
  EXPECT_EQ(shell.queryEntries(kWorkArea, 0x101), (std::vector<std::pair<uint16_t, uint16_t>>{{26, 301}}));
  EXPECT_EQ(ZK5_envAllocatedCount(), allocatedBefore);
}

// Container records against a plain list of (id, title, columns, selected) under random inserts,
// rebuilds, removals (both forms, and of every record), selections: the order of arrival and every
// record's state hold, also for records that take the place of those a remove-all took away.
TEST_F(UiServer, ContainerRecordsKeepTheirOrderAndAreFoundByIdUnderRandomChanges) {
  ASSERT_EQ(shell.getPanel(kWorkArea, 1009), 0);
  struct Expected {
    uint16_t id;
    std::string title;
    std::vector<std::string> columns;
    bool selected;
  };
  std::vector<Expected> model;
  // Finds the model's record by a linear search and gives end() when the id is absent, which the
  // cases below turn into the expected return code.
  auto at = [&](uint16_t id) {
    return std::find_if(model.begin(), model.end(), [&](const Expected& e) { return e.id == id; });
  };
  // The fixed seed makes each run repeat the same steps, so a failing step number can be reached
  // again.
  uint32_t seed = 12345;
  // A linear congruential generator that relies on unsigned wrap-around at 32 bits. It returns the
  // upper half because the low bits of such a generator repeat quickly. The first draw turns 12345
  // into 3554416254, whose upper half 54236 gives 36 for a bound of 40, so step 0 works on id 336.
  auto next = [&](uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % bound;
  };
  for (int step = 0; step < 600; ++step) {
    SCOPED_TRACE(step);
    // Just 40 different ids, 300 to 339, over 600 steps: rebuilds of a known record and removals
    // of an unknown one both come up often.
    const auto id = static_cast<uint16_t>(300 + next(40));
    // The title carries the step number, so a record that kept an older title after a rebuild is
    // noticed.
    const std::string title = "R" + std::to_string(step);
    std::vector<std::string> columns;
    for (uint32_t c = next(4); c > 0; --c) columns.push_back("column " + std::to_string(c) + " of step " + title);
    // About one step in fifteen empties the container and then still goes through the switch, so
    // an insert can follow at once on a container that has just lost its records.
    if (next(15) == 0) {  // every record removed
      ASSERT_EQ(shell.changeRows(kWorkArea, 0x101, 0, 0, {}), 0);
      model.clear();
    }
    switch (next(5)) {
      case 0:
      case 1:  // insert, or build again in place keeping the selection
        ASSERT_EQ(shell.records(kWorkArea, 0x101, {{id, title.c_str(), columns}}), 0);
        // The model keeps the position and the selected flag on a rebuild, and a new record goes
        // to the end unselected. That is the behaviour demanded of the server.
        if (auto e = at(id); e != model.end()) {
          e->title = title;
          e->columns = columns;
        } else {
          model.push_back({id, title, columns, false});
        }
        break;
      case 2:  // the removal form of a record, known or not
        // Success is expected whether or not the id exists; the model just erases when it finds
        // something.
        ASSERT_EQ(shell.records(kWorkArea, 0x101, {{id, nullptr, {}}}), 0);
        if (auto e = at(id); e != model.end()) model.erase(e);
        break;
      case 3: {  // one record taken away by the row action
        const auto e = at(id);
        // The expected code is taken from the model before its record is erased. Erasing first
        // would leave the iterator invalid and the expectation wrong.
        EXPECT_EQ(shell.changeRows(kWorkArea, 0x101, 0, id, {}), e != model.end() ? 0 : ZK5_UI_RC_NO_CONTROL);
        if (e != model.end()) model.erase(e);
        break;
      }
      default: {  // selection by id
        const bool on = next(2) == 0;
        const auto e = at(id);
        // An unknown id must be refused without creating a record; the size comparison after the
        // switch would show one that slipped in.
        EXPECT_EQ(shell.setAttributes(kWorkArea, 0x101, id, 0, 0x20, on ? 0x20 : 0),
                  e != model.end() ? 0 : ZK5_UI_RC_NO_CONTROL);
        if (e != model.end()) e->selected = on;
      }
    }
    const Control* container = server().window(kWorkArea)->control(0x101);
    // A fatal check, because the loop indexes both sides by the model's size and a shorter
    // container would be read past its end.
    ASSERT_EQ(container->items.size(), model.size());
    for (size_t i = 0; i < model.size(); ++i) {
      EXPECT_EQ(container->items[i].id, model[i].id) << "position " << i;
      EXPECT_EQ(container->items[i].text, model[i].title);
      std::vector<std::string> shown = {"7"};  // the numeric first column
      shown.insert(shown.end(), model[i].columns.begin(), model[i].columns.end());
      EXPECT_EQ(container->items[i].columns, shown);
      EXPECT_EQ(container->items[i].selected(), model[i].selected);
      // The lookup by id must return the very element at this position. After an erase the later
      // records move up, so a lookup that remembered old positions would give a neighbour or
      // nothing.
      EXPECT_EQ(container->item(model[i].id), &container->items[i]);
    }
    // Ends the test at the first step that differs. From then on the two sides would drift apart
    // and bury the cause under later failures.
    if (HasFailure()) return;
  }
  // Once more without the random steps: after a remove-all the old id must no longer be found, and
  // a new record under that same id must be found with its new text.
  EXPECT_EQ(shell.changeRows(kWorkArea, 0x101, 0, 0, {}), 0);
  EXPECT_EQ(server().window(kWorkArea)->control(0x101)->item(300), nullptr);
  ASSERT_EQ(shell.records(kWorkArea, 0x101, {{300, "AGAIN", {}}}), 0);
  EXPECT_EQ(server().window(kWorkArea)->control(0x101)->item(300)->text, "AGAIN");
}

// Queries go one level at a time: item 0 gives the top entries, an item's id gives its direct
// children. Command 5094 therefore appears under 5090 and not under 5001.
TEST_F(UiServer, MenuEntriesListTheTreeUnderAnItem) {
  ASSERT_EQ(shell.getPanel(kWorkArea, 1009), 0);
  using Entries = std::vector<std::pair<uint16_t, uint16_t>>;
  // Kind 0x28 marks an item with entries below it, as 5001 here and 5090 in the next query, and
  // 0x29 one listed as a plain command.
  EXPECT_EQ(shell.queryEntries(kWorkArea, 0x8005), (Entries{{0x28, 5001}, {0x29, 5075}}));
  EXPECT_EQ(shell.queryEntries(kWorkArea, 0x8005, 5001), (Entries{{0x29, 5092}, {0x29, 5093}, {0x28, 5090}}));
  EXPECT_EQ(shell.queryEntries(kWorkArea, 0x8005, 5090), (Entries{{0x29, 5094}}));
  EXPECT_EQ(shell.queryAttributes(kWorkArea, 0x8005, 0, 5093), 0) << "disabled in the library";
}

// ---- User exits and events ----------------------------------------------------------------------

TEST_F(UiServer, EachEventCallsTheOneRegistrationOfItsWindowOrControl) {
  ASSERT_EQ(shell.getPanel(kWorkArea, 1009), 0);
  ASSERT_EQ(shell.display(kWorkArea), 0);
  Instance& window = *server().window(kWorkArea);
  // The window's own exit, registered twice (as every window opens), and two exits of the menu
  // control under different event keys: all four masks name the flags they want.
  ASSERT_EQ(shell.registerExit(kWorkArea, 0, 0, 0, 0x01, 100), 0);
  // Same window, control, item and sub-item as the call before, so it replaces that registration's
  // mask and user value. Five accepted calls thus leave four registrations.
  ASSERT_EQ(shell.registerExit(kWorkArea, 0, 0, 0, 0x41, 101), 0);
  // The two menu registrations differ in the item, 5001 and 5090, which is enough to keep them
  // apart although control and user value are equal.
  ASSERT_EQ(shell.registerExit(kWorkArea, 0x8005, 5001, 0, 0x02, 200), 0);
  ASSERT_EQ(shell.registerExit(kWorkArea, 0x8005, 5090, 0, 0x02, 200), 0);
  ASSERT_EQ(shell.registerExit(kWorkArea, 0x101, 0, 0, 0x200, 300), 0);
  EXPECT_EQ(server().registrations().size(), 4u) << "the second window registration replaced the first";
  EXPECT_EQ(shell.registerExit(4711, 0, 0, 0, 1, 1), ZK5_UI_RC_NO_WINDOW);

  // Acts of the operator: a menu command (pull-downs, then the command), a button, a close.
  bool posted = false;
  // Opening the way to 5094 passes pull-downs 5001 and 5090 and queues an event for each. With the
  // command, the button and the close that makes the five events pumped below.
  ASSERT_EQ(server().openMenuPath(window, 5094, posted), "");
  EXPECT_TRUE(posted);
  ASSERT_EQ(server().chooseMenu(window, 5094), "");
  ASSERT_EQ(server().press(window, 258), "");
  ASSERT_EQ(server().requestClose(window), "");
  EXPECT_EQ(shell.pumpAll(), 5);

  // The pull-downs carry flag 2 and go to the menu's exits. Command 5094 comes from the same
  // control with flag 1, which their mask 2 does not want, so it falls to the window's exit 101,
  // shown by handler 0. The container's exit is not called, as no event carries 0x200.
  struct Expected {
    uint16_t control, value, flags, handler;
    uint32_t user;
  } expected[] = {
      {0x8005, 5001, 2, 0x8005, 200}, {0x8005, 5090, 2, 0x8005, 200}, {0x8005, 5094, 1, 0, 101},
      {258, 258, 1, 0, 101},          {0, 0, 0x40, 0, 101},
  };
  ASSERT_EQ(calls().size(), std::size(expected));
  for (size_t i = 0; i < calls().size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(calls()[i].window, kWorkArea);
    EXPECT_EQ(calls()[i].control, expected[i].control);
    EXPECT_EQ(calls()[i].value, expected[i].value);
    EXPECT_EQ(calls()[i].flags, expected[i].flags);
    EXPECT_EQ(calls()[i].handler, expected[i].handler);
    EXPECT_EQ(calls()[i].user, expected[i].user);
  }
  // The byte just behind the record still holds its filler value, so filling the record did not
  // run over its size.
  EXPECT_EQ(uitest::eventRecord[ZK5_UI_EVENT_RECORD_SIZE], 0xEE) << "nothing written past the record";

  // A flag no registration wants calls nothing.
  calls().clear();
  ASSERT_EQ(shell.records(kWorkArea, 0x101, {{300, "A", {}}}), 0);
  // With mask 0x40 the press's flag 1 matches nothing, since 0x40 and 1 share no bit. The event is
  // still taken from the queue and counted, but no exit runs.
  ASSERT_EQ(shell.registerExit(kWorkArea, 0, 0, 0, 0x40, 102), 0);  // the window drops flag 1
  ASSERT_EQ(server().press(window, 258), "");
  EXPECT_EQ(shell.pumpAll(), 1);
  EXPECT_TRUE(calls().empty());
}

// The close after OK is queued when the press is handled, not when it is made, so an exit that
// raises can prevent it.
TEST_F(UiServer, ADismissingButtonIsFollowedByACloseOnceItsPressIsHandled) {
  ASSERT_EQ(shell.getPanel(kDialog, 1020), 0);
  ASSERT_EQ(shell.display(kDialog), 0);
  ASSERT_EQ(shell.registerExit(kDialog, 0, 0, 0, 0x41, 7), 0);
  Instance& dialog = *server().window(kDialog);

  ASSERT_EQ(server().press(dialog, 3), "");  // Apply: no close
  ASSERT_EQ(server().press(dialog, 1), "");  // OK: dismisses
  // Two presses were queued, yet three events are pumped: handling the press of button 1 adds the
  // close behind it.
  EXPECT_EQ(shell.pumpAll(), 3);
  ASSERT_EQ(calls().size(), 3u);
  EXPECT_EQ(calls()[0].control, 3);
  EXPECT_EQ(calls()[1].control, 1);
  EXPECT_EQ(calls()[2].flags, ZK5_UI_FLAG_CLOSE);

  // The operator cannot press what is disabled, missing or not a button.
  EXPECT_NE(server().press(dialog, 4).find("is disabled"), std::string::npos);
  EXPECT_NE(server().press(dialog, 999).find("no control 999"), std::string::npos);
  EXPECT_NE(server().press(dialog, 251).find("is not a button"), std::string::npos);

  // A press whose exit raises: the exception passes, nothing is left half done, no close follows.
  calls().clear();
  // The reaction runs inside the exit. It raises just for button 2, a dismissing one, because
  // there a close would otherwise follow.
  reaction() = [](const uitest::Call& c, unsigned char*) {
    if (c.control == 2) throw std::runtime_error("raised in the exit");
  };
  ASSERT_EQ(server().press(dialog, 2), "");
  EXPECT_THROW(shell.pump(), std::runtime_error);
  EXPECT_EQ(ZK5_envQueueLength(), 0u) << "no close event after a raise";
  // The raise must not cost the window its exit. The later press of button 3 proves that it can
  // still be called, which also shows that no marker of a running exit stayed set.
  EXPECT_EQ(server().registrations().size(), 1u);
  reaction() = nullptr;
  ASSERT_EQ(server().press(dialog, 3), "");
  EXPECT_EQ(shell.pumpAll(), 1);
  // The raising call was recorded before it threw, so it counts as the first of the two.
  EXPECT_EQ(calls().size(), 2u) << "the exit is called again after the raise";
}

// Checks the modal rule on both sides: events queued earlier for another window are dropped when
// pumped, and new acts on that window are refused before anything is queued.
TEST_F(UiServer, WhileAModalPanelIsUpOnlyItsEventsAreTaken) {
  ASSERT_EQ(shell.getPanel(kWorkArea, 1009), 0);
  ASSERT_EQ(shell.display(kWorkArea), 0);
  ASSERT_EQ(shell.registerExit(kWorkArea, 0, 0, 0, 0x41, 1), 0);
  Instance& workArea = *server().window(kWorkArea);
  ASSERT_EQ(server().press(workArea, 258), "");  // queued before the dialog comes up

  ASSERT_EQ(shell.getPanel(kDialog, 1020), 0);
  ASSERT_EQ(shell.registerExit(kDialog, 0, 0, 0, 0x41, 2), 0);
  // The code is not 0, yet the panel is up and modal, as the next check shows. A caller must read
  // it as still showing and not as a failure.
  EXPECT_EQ(shell.display(kDialog, true), ZK5_UI_RC_DISPLAY_WAIT) << "a dialog outlasts the display's wait";
  EXPECT_EQ(server().modalPanel(), server().window(kDialog));
  // The modal link replaces the dialog's own exit; it clears its user value on the close.
  ASSERT_EQ(shell.registerExit(kDialog, 0, 0, 0, 0x41, 3), 0);
  reaction() = [](const uitest::Call& c, unsigned char* record) {
    // Writing 0 into the record's user value is how an exit gives itself up: the server looks at
    // the field after the call and removes the registration.
    if (c.user == 3 && (c.flags & ZK5_UI_FLAG_CLOSE)) setLe32(record, ZK5_UI_EVENT_USER_VALUE, 0);
  };
  Instance& dialog = *server().window(kDialog);
  EXPECT_NE(server().press(workArea, 258).find("behind the modal panel SHRSALIS"), std::string::npos);
  ASSERT_EQ(server().press(dialog, 3), "");
  ASSERT_EQ(server().requestClose(dialog), "");
  // Three events are taken but two exits called: the work area's press, queued before the dialog
  // came up, is consumed without a call.
  EXPECT_EQ(shell.pumpAll(), 3);
  ASSERT_EQ(calls().size(), 2u) << "the work area's event is dropped";
  EXPECT_EQ(calls()[0].user, 3u);
  EXPECT_EQ(calls()[1].flags, ZK5_UI_FLAG_CLOSE);

  // The link is gone: the dialog's events reach nothing until its owner closes it.
  calls().clear();
  ASSERT_EQ(server().press(dialog, 3), "");
  EXPECT_EQ(shell.pumpAll(), 1);
  EXPECT_TRUE(calls().empty());
  // Giving up the exit did not end the modal state. The close of the window does, and after it the
  // work area takes presses again.
  ASSERT_EQ(shell.windowAction(kDialog, ZK5_UI_KIND_CLOSE), 0);
  EXPECT_EQ(server().modalPanel(), nullptr);
  ASSERT_EQ(server().press(workArea, 258), "");
  EXPECT_EQ(shell.pumpAll(), 1);
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].window, kWorkArea);
}

// The event record is one buffer, and an event handled inside an exit is written over the outer
// one. The server therefore has to put the outer record back when the inner event is done.
TEST_F(UiServer, AnExitThatRunsANestedLoopFindsItsOwnRecordAfterwards) {
  // The work area's exit shows a dialog and runs its nested loop; the dialog's link clears its
  // user value on the close. When the work area's exit returns, it must not look as if it had
  // cleared its own: its registration stays, and the record shows its event again.
  ASSERT_EQ(shell.getPanel(kWorkArea, 1009), 0);
  ASSERT_EQ(shell.display(kWorkArea), 0);
  ASSERT_EQ(shell.registerExit(kWorkArea, 0, 0, 0, 0x41, 1), 0);
  ASSERT_EQ(shell.getPanel(kDialog, 1020), 0);
  ASSERT_EQ(shell.registerExit(kDialog, 0, 0, 0, 0x41, 3), 0);

  std::vector<uint32_t> seenAfterNested;
  reaction() = [&](const uitest::Call& c, unsigned char* record) {
    if (c.user == 1 && c.control == 258) {
      EXPECT_EQ(shell.display(kDialog, true), ZK5_UI_RC_DISPLAY_WAIT);
      EXPECT_EQ(server().requestClose(*server().window(kDialog)), "");
      // Takes exactly the close queued one line earlier. The inner exit sets the user value to 0
      // in the buffer that the outer exit is still using.
      EXPECT_TRUE(shell.pump());  // the nested loop takes the dialog's close
      // Read while the outer exit is still running, directly after the inner event, so the record
      // must be restored by then and not just at the end. It has to show control 258 and user
      // value 1 again.
      seenAfterNested = {le16(record, ZK5_UI_EVENT_CONTROL), uitest::le32(record, ZK5_UI_EVENT_USER_VALUE)};
    } else if (c.user == 3 && (c.flags & ZK5_UI_FLAG_CLOSE)) {
      setLe32(record, ZK5_UI_EVENT_USER_VALUE, 0);
    }
  };
  ASSERT_EQ(server().press(*server().window(kWorkArea), 258), "");
  // The inner pump took the dialog's close itself, so the outer loop counts one event although two
  // exits were called.
  EXPECT_EQ(shell.pumpAll(), 1);
  EXPECT_EQ(calls().size(), 2u);
  EXPECT_EQ(seenAfterNested, (std::vector<uint32_t>{258, 1}));
  // If the 0 written by the inner exit were still in the record when the outer one returned, the
  // server would take it as the work area giving up its exit and remove this registration too.
  ASSERT_EQ(server().registrations().size(), 1u) << "only the dialog's link went";
  EXPECT_EQ(server().registrations()[0].windowId, kWorkArea);
}

// A queued event belongs to the opened panel it was made on, not to the window id alone.
TEST_F(UiServer, EventsOfAClosedPanelAreDropped) {
  ASSERT_EQ(shell.getPanel(kDialog, 1020), 0);
  ASSERT_EQ(shell.display(kDialog), 0);
  ASSERT_EQ(shell.registerExit(kDialog, 0, 0, 0, 0x41, 1), 0);
  // Left in the queue while the window is closed. Button 1 dismisses, so a delivery would also
  // bring a close; the single event pumped below shows that neither happens.
  ASSERT_EQ(server().press(*server().window(kDialog), 1), "");
  ASSERT_EQ(shell.windowAction(kDialog, ZK5_UI_KIND_CLOSE), 0);
  EXPECT_TRUE(server().registrations().empty()) << "a window's exits go with its close";
  // The same window id opened again (tests may do it) does not receive the old event.
  ASSERT_EQ(shell.getPanel(kDialog, 1020), 0);
  // The new window gets an exit that wants the old event's flag. Without it an empty call list
  // would prove nothing.
  ASSERT_EQ(shell.registerExit(kDialog, 0, 0, 0, 0x41, 1), 0);
  EXPECT_EQ(shell.pumpAll(), 1);
  EXPECT_TRUE(calls().empty());
}

// The process service must judge a block by what was delivered to it, since the message number
// alone does not make a message an event of the server.
TEST_F(UiServer, ProcessRefusesMessagesThatAreNotItsEvents) {
  // The message number and the receiver are right and the content is not, so the refusal has to
  // come from looking at the bytes.
  envtest::post(ZK5_MSG_UI_EVENT, ZK5_ENV_UI_SERVER, std::string(32, 'x'));
  envtest::Receiver receiver(0xEFFF, ZK5_ENV_UI_SERVER);
  ASSERT_EQ(receiver.receive(shell.context), 0);
  uint32_t far = ZK5_farFromPointer(receiver.block);
  EXPECT_EQ(ZK5_UI_PROCESS(shell.rds(), &far), ZK5_UI_RC_NOT_AN_EVENT);
  // A far pointer of zero gets its own code, distinct from a readable block with the wrong
  // content.
  uint32_t none = 0;
  EXPECT_EQ(ZK5_UI_PROCESS(shell.rds(), &none), ZK5_UI_RC_BAD_BLOCK);

  // A whole event, then a short message into the same buffer: the earlier event's bytes still lie
  // behind it, but only what was delivered counts.
  ASSERT_EQ(shell.getPanel(kDialog, 1020), 0);
  ASSERT_EQ(shell.display(kDialog), 0);
  ASSERT_EQ(shell.registerExit(kDialog, 0, 0, 0, 0x41, 1), 0);
  ASSERT_EQ(server().press(*server().window(kDialog), 3), "");
  ASSERT_EQ(receiver.receive(shell.context), 0);
  // The receiver uses one block throughout, so the far pointer taken earlier now leads to a proper
  // event and the same call succeeds.
  EXPECT_EQ(ZK5_UI_PROCESS(shell.rds(), &far), 0);
  EXPECT_EQ(calls().size(), 1u);
  // Four bytes of the real event are sent again. They match its beginning, and the rest still lies
  // in the buffer, so just the delivered length tells this message from the event before it.
  envtest::post(ZK5_MSG_UI_EVENT, ZK5_ENV_UI_SERVER, receiver.text(4));  // the event's own heading
  ASSERT_EQ(receiver.receive(shell.context), 0);
  EXPECT_EQ(ZK5_UI_PROCESS(shell.rds(), &far), ZK5_UI_RC_NOT_AN_EVENT);
  EXPECT_EQ(calls().size(), 1u) << "the stale event is not delivered again";
}

// A switch made by the shell is queued and reaches its exit later through the pump. Calling the
// exit directly would run it in the middle of the shell's own panel action.
TEST_F(UiServer, TheShellsSwitchesAreQueuedAsTheOperatorsWouldBe) {
  ASSERT_EQ(shell.getPanel(kDialog, 1020), 0);
  ASSERT_EQ(shell.display(kDialog), 0);
  // Mask 6 joins flag 2, switched on, and flag 4, switched off, so one exit hears both directions.
  ASSERT_EQ(shell.registerExit(kDialog, 253, 0, 0, 0x06, 1), 0);
  ASSERT_EQ(shell.registerExit(kDialog, 254, 0, 0, 0x06, 2), 0);
  ASSERT_EQ(shell.registerExit(kDialog, 251, 0, 0, 0x08, 3), 0);

  ASSERT_EQ(shell.setAttributes(kDialog, 253, 0, 0, 0x20, 0x20), 0);  // check box on
  ASSERT_EQ(shell.setAttributes(kDialog, 253, 0, 0, 0x20, 0x20), 0);  // already on: no switch
  ASSERT_EQ(shell.setAttributes(kDialog, 254, 256, 0, 0x20, 0x20), 0);  // radio: 255 -> 256
  ASSERT_EQ(shell.setAttributes(kDialog, 253, 0, 0, 0x20, 0), 0);  // check box off
  ASSERT_EQ(shell.setText(kDialog, 251, 0, 0, "typed by the shell"), 0);  // no typing event
  // Setting attributes has already queued events by now, but no exit may run before the pump.
  EXPECT_TRUE(calls().empty()) << "no exit is called from inside a panel action";

  Instance& dialog = *server().window(kDialog);
  ASSERT_EQ(server().typeText(dialog, 251, "typed by the operator"), "");
  // Two switches of the check box, two events for the radio change and one for the operator's
  // typing. The repeated set and the shell's own text add none.
  EXPECT_EQ(shell.pumpAll(), 5);
  // For the radio group the button that loses comes first, 255 with flag 4, then 256 with flag 2.
  // The value names the button, while a check box reports 0.
  struct Expected {
    uint16_t control, value, flags;
  } expected[] = {{253, 0, 2}, {254, 255, 4}, {254, 256, 2}, {253, 0, 4}, {251, 0, 8}};
  ASSERT_EQ(calls().size(), std::size(expected));
  for (size_t i = 0; i < calls().size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(calls()[i].control, expected[i].control);
    EXPECT_EQ(calls()[i].value, expected[i].value);
    EXPECT_EQ(calls()[i].flags, expected[i].flags);
  }
  EXPECT_EQ(shell.queryText(kDialog, 251), "typed by the operator");
}

// An exit that tracks a selection sees the old item go before the new one arrives, so a
// single-selection list does not seem to have two items chosen at once.
TEST_F(UiServer, OperatorSelectionsReportWhatLosesBeforeWhatGains) {
  ASSERT_EQ(shell.getPanel(kDialog, 1020), 0);
  ASSERT_EQ(shell.display(kDialog), 0);
  ASSERT_EQ(shell.registerExit(kDialog, 250, 0, 0, 0x06, 1), 0);
  // Registered under item 265, the list part of drop-down 260 (260 + 5). The events still name
  // control 260, as the expected rows show.
  ASSERT_EQ(shell.registerExit(kDialog, 260, 265, 0, 0x06, 2), 0);
  ASSERT_EQ(shell.registerExit(kDialog, 0, 0, 0, 0x41, 3), 0);
  Instance& dialog = *server().window(kDialog);
  bool posted = false;
  // The ids given are the whole new selection, not a change to it. After 1100 and 1101, choosing
  // 1101 alone deselects 1100.
  ASSERT_EQ(server().choose(dialog, 250, {1100, 1101}, posted), "");
  ASSERT_EQ(server().choose(dialog, 250, {1101}, posted), "");
  ASSERT_EQ(server().choose(dialog, 250, {1101}, posted), "");
  EXPECT_FALSE(posted) << "no change, no event";
  ASSERT_EQ(server().choose(dialog, 260, {1201}, posted), "");
  EXPECT_EQ(dialog.control(260)->text, "TWO") << "a drop-down list shows its choice";
  // The drop-down refuses two items as a whole; the total of seven events below shows that no
  // partial selection was queued.
  EXPECT_NE(server().choose(dialog, 260, {1200, 1201}, posted).find("selects one item only"), std::string::npos);
  // Opening selects first: 1101 is lost, 1100 gained, then comes flag 1. The list's mask 6 does
  // not want flag 1, so that last event goes to the window's exit with mask 0x41.
  ASSERT_EQ(server().openItem(dialog, 250, 1100), "");
  EXPECT_EQ(shell.pumpAll(), 7);
  struct Expected {
    uint16_t control, value, flags;
  } expected[] = {{250, 1100, 2}, {250, 1101, 2}, {250, 1100, 4}, {260, 1201, 2},
                  {250, 1101, 4}, {250, 1100, 2}, {250, 1100, 1}};
  ASSERT_EQ(calls().size(), std::size(expected));
  for (size_t i = 0; i < calls().size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(calls()[i].control, expected[i].control);
    EXPECT_EQ(calls()[i].value, expected[i].value);
    EXPECT_EQ(calls()[i].flags, expected[i].flags);
  }
}

// Read-only binds the operator and not the shell. A second list without the word stands beside it,
// to show that the refusal comes from the list and not from the panel.
TEST_F(UiServer, AReadOnlyListShowsTheShellsRowsAndSelectionButRefusesTheOperator) {
  LibraryLoader loader;
  ASSERT_TRUE(loader.addFile("r.zui", "panel 1021 SHRSMOVE \"Move\"\n  list 250 \"\" readonly\n  list 8600 \"\"\nend\n"))
      << loader.error().text();
  ASSERT_TRUE(loader.finish()) << loader.error().text();
  server().setLibrary(loader.library());
  ASSERT_EQ(shell.getPanel(kDialog, 1021), 0);
  ASSERT_EQ(shell.display(kDialog), 0);
  ASSERT_EQ(shell.registerExit(kDialog, 0, 0, 0, 0x07, 1), 0);
  // Both lists are empty in the library, so their rows come from the shell, which works on the
  // read-only list too.
  for (uint16_t list : {250, 8600}) ASSERT_EQ(shell.changeRows(kDialog, list, 0, 0, {{1, 1100, "PAYROLL"}, {1, 1101, "LEDGER"}}), 0);
  ASSERT_EQ(shell.setAttributes(kDialog, 250, 0, 1101, ZK5_UI_ATTR_SELECTED, ZK5_UI_ATTR_SELECTED), 0);
  const std::vector<std::pair<uint16_t, uint16_t>> selected = {{24, 1101}};
  EXPECT_EQ(shell.queryEntries(kDialog, 250, 0, 0, ZK5_UI_ACTION_SELECTION), selected) << "the shell selects";

  Instance& dialog = *server().window(kDialog);
  // Starts as true, so the false checked after the refusal must have been written by the server
  // and is not just the initial value.
  bool posted = true;
  EXPECT_EQ(server().choose(dialog, 250, {1100}, posted), "list 250 of SHRSMOVE is read-only");
  EXPECT_FALSE(posted);
  EXPECT_EQ(server().choose(dialog, 250, {}, posted), "list 250 of SHRSMOVE is read-only") << "nor deselects";
  EXPECT_EQ(server().openItem(dialog, 250, 1100), "list 250 of SHRSMOVE is read-only");
  EXPECT_EQ(shell.queryEntries(kDialog, 250, 0, 0, ZK5_UI_ACTION_SELECTION), selected) << "the selection stays";
  // The window's exit wants flags 1, 2 and 4, and still nothing was queued, neither by the
  // refusals nor by the shell's own selection of row 1101.
  EXPECT_EQ(shell.pumpAll(), 0) << "no event";
  ASSERT_EQ(server().choose(dialog, 8600, {1100}, posted), "") << "the other list takes the operator's choice";
  EXPECT_TRUE(posted);
}

// A text that is too long is treated differently by source: the shell's set is cut to the length,
// while the operator's typing is refused whole.
TEST_F(UiServer, AFieldKeepsNoCharacterPastItsLength) {
  LibraryLoader loader;
  ASSERT_TRUE(loader.addFile("l.zui", "panel 1021 SHLENGTH \"Lengths\"\n  entry 250 \"\" length 32\n"
                                      "  mle 251 \"\" length 8\n  entry 252 \"\"\nend\n"))
      << loader.error().text();
  ASSERT_TRUE(loader.finish()) << loader.error().text();
  server().setLibrary(loader.library());
  ASSERT_EQ(shell.getPanel(kDialog, 1021), 0);
  ASSERT_EQ(shell.display(kDialog), 0);
  ASSERT_EQ(shell.registerExit(kDialog, 0, 0, 0, 0x0F, 1), 0);
  Instance& dialog = *server().window(kDialog);
  const std::string of36(36, 'P');
  // Each row carries both outcomes. ABCD, a line break and EFGH make nine characters for a length
  // of 8: the shell's set keeps them up to the G, and typing is refused with a text naming 8 and
  // 9.
  struct Case {
    const char* name;
    uint16_t control;
    std::string text;
    std::string kept;     // of the shell's set
    std::string refusal;  // of the operator's typing
  } cases[] = {
      {"36 characters in a length 32 entry", 250, of36, of36.substr(0, 32),
       "control 250 of SHLENGTH keeps 32 characters, not 36"},
      {"32 characters in it", 250, of36.substr(0, 32), of36.substr(0, 32), ""},
      {"a line break counts in a multi-line field", 251, "ABCD\nEFGH", "ABCD\nEFG",
       "control 251 of SHLENGTH keeps 8 characters, not 9"},
      {"an entry without length", 252, of36, of36, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(shell.setText(kDialog, c.control, 0, 0, c.text.c_str()), 0);
    EXPECT_EQ(shell.queryText(kDialog, c.control), c.kept);
    // Empties the field between the two halves. Otherwise the text the shell's set left would
    // still be there, and a refused typing could not be told from one that was cut and stored.
    ASSERT_EQ(shell.setText(kDialog, c.control, 0, 0, ""), 0);
    EXPECT_EQ(server().typeText(dialog, c.control, c.text), c.refusal);
    EXPECT_EQ(shell.queryText(kDialog, c.control), c.refusal.empty() ? c.text : "") << "a refused text leaves the field";
    // The shell's two sets queue no event, so a count of 1 comes from the typing alone.
    EXPECT_EQ(shell.pumpAll(), c.refusal.empty() ? 1 : 0) << "an event only for what was typed";
  }
}

// The default button is worked out when asked for, from the button's present state, so it can
// disappear and come back while the panel is open.
TEST_F(UiServer, TheDefaultButtonIsTheOneEnterCanPressNow) {
  ASSERT_EQ(shell.getPanel(1040, 1003), 0);
  ASSERT_EQ(shell.getPanel(kDialog, 1020), 0);
  Instance& question = *server().window(1040);
  ASSERT_NE(question.defaultButton(), nullptr);
  EXPECT_EQ(question.defaultButton()->id, 2);
  EXPECT_EQ(server().window(kDialog)->defaultButton(), nullptr) << "no button is marked default";
  // Clears the enabled bit and leaves the others. The cast is there because the complement is
  // computed as an int.
  question.control(2)->attributes &= static_cast<uint16_t>(~ZK5_UI_ATTR_ENABLED);
  EXPECT_EQ(question.defaultButton(), nullptr) << "a disabled default is not pressed";
  // Enabled again before the button is hidden, so that the last check depends on visibility alone.
  question.control(2)->attributes |= ZK5_UI_ATTR_ENABLED;
  question.control(2)->visible = false;
  EXPECT_EQ(question.defaultButton(), nullptr) << "nor a hidden one";
}

// A message gets its answer within the call. The tests can supply one through the answerer;
// without it the panel's default button decides.
TEST_F(UiServer, DisplayMessageAnswersAtOnce) {
  // The front-end's answer; else the message panel's default button (No for a question).
  uint16_t answer = 0;
  EXPECT_EQ(shell.message(1003, 1040, "End the shell?", answer), 0);
  EXPECT_EQ(answer, 2);
  EXPECT_EQ(shell.message(1001, 1041, "anything", answer), 0);
  EXPECT_EQ(answer, 1);

  std::vector<ShownMessage> shown;
  // Keeps a copy of what would be shown and answers 1, which differs from the default 2 of panel
  // 1003. The answer therefore has to come from here.
  server().setAnswerer([&](const ShownMessage& m) -> std::optional<uint16_t> {
    shown.push_back(m);
    return 1;
  });
  EXPECT_EQ(shell.message(1003, 1042, "Record PAYROLL is locked by SHELL2.", answer, 251), 0);
  EXPECT_EQ(answer, 1);
  ASSERT_EQ(shown.size(), 1u);
  // 1653 is the number of the label "Record %1 is locked by %2.", the pattern that the text shown
  // here fills in.
  EXPECT_EQ(shown[0].number, 1653);
  EXPECT_EQ(shown[0].windowId, 1042);
  EXPECT_EQ(shown[0].owner, 1033u);
  EXPECT_EQ(shown[0].option, 251);
  EXPECT_EQ(shell.message(1003, 1043, nullptr, answer), 0);
  // A missing text block reaches the answerer as an empty string, so it need not handle an absent
  // text.
  EXPECT_EQ(shown[1].text, "") << "no text block";

  answer = 0;
  EXPECT_EQ(shell.message(4711, 1044, "x", answer), ZK5_UI_RC_NO_PANEL);
  EXPECT_EQ(answer, 0xBEEF) << "an unknown message panel leaves the answer alone";
}

// A page gets its window, its handle and its event when it is first shown and not when the
// notebook is opened. This test follows both pages through that and on to the close.
TEST_F(UiServer, NotebookPagesGetHandlesAndEventsWhenFirstShown) {
  ASSERT_EQ(shell.getPanel(1050, 1107), 0);
  // Exits for the pages are registered on the notebook control with the page id as item, before
  // the pages have windows of their own.
  ASSERT_EQ(shell.registerExit(1050, 250, 252, 0, 0x02, 9), 0);
  ASSERT_EQ(shell.registerExit(1050, 250, 253, 0, 0x02, 9), 0);
  EXPECT_EQ(shell.queryEntries(1050, 250), (std::vector<std::pair<uint16_t, uint16_t>>{{13, 252}, {13, 253}}));
  EXPECT_EQ(shell.pumpAll(), 0) << "nothing before the display";
  ASSERT_EQ(shell.display(1050), 0);
  // The display shows page 252 and queues its event, which carries the new handle. The shell
  // learns the handle from there.
  EXPECT_EQ(shell.pumpAll(), 1);
  ASSERT_EQ(calls().size(), 1u);
  const uint16_t first = calls()[0].page;
  EXPECT_EQ(calls()[0].control, 250);
  EXPECT_EQ(calls()[0].value, 252);
  EXPECT_EQ(calls()[0].flags, ZK5_UI_FLAG_ON);
  EXPECT_GE(first, 1);
  EXPECT_LE(first, 201);

  // The page handle is the page's window id: its controls, exits and actions go by it.
  EXPECT_EQ(shell.queryEntries(first, 0), (std::vector<std::pair<uint16_t, uint16_t>>{{0x11, 257}, {0x1d, 260}}));
  ASSERT_EQ(shell.setText(first, 257, 0, 0, "PAYROLL"), 0);
  // Looks the page up by its panel name instead of its handle, which proves that the handle led to
  // this page's control.
  EXPECT_EQ(server().newest("RSAPGED1")->control(257)->text, "PAYROLL");
  ASSERT_EQ(shell.registerExit(first, 0, 0, 0, 0x41, 10), 0);

  // The shell turns to the second page (as after a failed validation): its event is queued.
  ASSERT_EQ(shell.setAttributes(1050, 250, 253, 0, 0x20, 0x20), 0);
  ASSERT_EQ(shell.setText(1050, 250, 253, 0, "Reading", 0, ZK5_UI_ACTION_STATUS), 0);
  EXPECT_EQ(shell.pumpAll(), 1);
  ASSERT_EQ(calls().size(), 2u);
  const uint16_t second = calls()[1].page;
  EXPECT_NE(second, first);
  EXPECT_EQ(server().window(1050)->control(250)->page(253)->statusText, "Reading");
  // Turning back to a page shown before queues nothing: its page window exists already.
  bool posted = true;
  ASSERT_EQ(server().turnPage(*server().window(1050), 252, posted), "");
  EXPECT_FALSE(posted);
  EXPECT_EQ(shell.pumpAll(), 0);

  // Closing the notebook frees its pages' handles and exits.
  ASSERT_EQ(shell.windowAction(1050, ZK5_UI_KIND_CLOSE), 0);
  EXPECT_EQ(shell.setText(first, 257, 0, 0, "x"), ZK5_UI_RC_NO_WINDOW);
  EXPECT_TRUE(server().registrations().empty());
  // The page window went with its notebook, so a shell that still closes it by handle is told
  // there is no such window.
  EXPECT_EQ(shell.windowAction(first, ZK5_UI_KIND_CLOSE), ZK5_UI_RC_NO_WINDOW);
}

// Handles come from 1 to 201, and 400 notebooks with two pages each take 800 of them, so freed
// ones must be given out again. With at most 60 notebooks open, 120 are in use and the range
// cannot run out.
TEST_F(UiServer, PageHandlesStayWithin1To201AndUniqueWhileTheirNotebooksAreOpen) {
  std::set<uint16_t> open;
  std::vector<std::pair<uint16_t, std::vector<uint16_t>>> notebooks;
  uint16_t window = 2000;
  // Many notebooks open and close; at most 60 are open at once, each with two shown pages.
  for (int round = 0; round < 400; ++round) {
    if (notebooks.size() == 60) {
      // A copy, since the element is erased from the vector on the next line while its id and
      // handles are still needed.
      const auto oldest = notebooks.front();
      notebooks.erase(notebooks.begin());
      ASSERT_EQ(shell.windowAction(oldest.first, ZK5_UI_KIND_CLOSE), 0);
      for (uint16_t h : oldest.second) open.erase(h);
    }
    // The notebooks' own ids run from 2001 to 2400 and so stay clear of the page handles, which
    // serve as window ids too.
    ++window;
    ASSERT_EQ(shell.getPanel(window, 1107), 0);
    ASSERT_EQ(shell.display(window), 0);
    bool posted = false;
    // The display showed the first page; turning to the second gives it a handle as well. Without
    // this its handle could not be expected to lie in the range below.
    ASSERT_EQ(server().turnPage(*server().window(window), 253, posted), "");
    std::vector<uint16_t> handles;
    for (const auto& page : server().window(window)->control(250)->pages) {
      ASSERT_GE(page.handle, 1);
      ASSERT_LE(page.handle, 201);
      // The insertion fails if the handle still belongs to an open notebook, which is how a double
      // use is found.
      ASSERT_TRUE(open.insert(page.handle).second) << "handle " << page.handle << " given twice";
      handles.push_back(page.handle);
    }
    notebooks.emplace_back(window, handles);
    // Drains the page events of this round, so the queue does not grow over the 400 rounds.
    shell.pumpAll();
  }
}

// Follows a drop from one container to another and pins who gives back which block: the exit frees
// the item array, and nothing else may stay allocated.
TEST_F(UiServer, ADropHandsTheDragInformationAndItsItemsToTheContainersExit) {
  ASSERT_EQ(shell.getPanel(kWorkArea, 1009), 0);
  ASSERT_EQ(shell.display(kWorkArea), 0);
  // Both windows show the same panel, and both containers hold a record 300. The source and the
  // target can be told apart by their windows alone.
  ASSERT_EQ(shell.getPanel(kDialog, 1009), 0);
  ASSERT_EQ(shell.display(kDialog), 0);
  ASSERT_EQ(shell.records(kWorkArea, 0x101, {{300, "A", {}}, {301, "B", {}}}), 0);
  ASSERT_EQ(shell.records(kDialog, 0x101, {{300, "C", {}}}), 0);
  ASSERT_EQ(shell.registerExit(kDialog, 0x101, 0, 0, 0x200, 5), 0);

  std::vector<std::pair<uint16_t, uint16_t>> items;
  uint16_t count = 0, operation = 0, source = 0;
  // The drag data is read during the exit and copied into locals, because it is checked after the
  // event is over. The fatal check inside leaves the lambda, not the test.
  reaction() = [&](const uitest::Call& c, unsigned char*) {
    const void* info = ZK5_pointerFromFar(c.drag);
    ASSERT_NE(info, nullptr);
    count = le16(info, ZK5_UI_DRAG_COUNT);
    operation = le16(info, ZK5_UI_DRAG_OPERATION);
    source = le16(info, ZK5_UI_DRAG_SOURCE);
    void* array = ZK5_pointerFromFar(uitest::le32(info, ZK5_UI_DRAG_ITEMS));
    // An item takes 10 bytes, and its first two words are compared here. Item 1 therefore starts
    // at byte 10, with its second word at 12.
    for (uint16_t i = 0; i < count; ++i) items.emplace_back(le16(array, i * 10), le16(array, i * 10 + 2));
    EXPECT_EQ(ZK5_C_FREE(array), 0) << "the dragged items are the shell's to give back";
  };
  ASSERT_EQ(server().drop(*server().window(kWorkArea), 0x101, {301, 300}, *server().window(kDialog), 0x101, 300, 1), "");
  EXPECT_EQ(shell.pumpAll(), 1);
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].flags, ZK5_UI_FLAG_DROP);
  EXPECT_EQ(calls()[0].value, 300) << "dropped on that record";
  EXPECT_EQ(count, 2);
  EXPECT_EQ(operation, 1);
  EXPECT_EQ(source, kWorkArea);
  // The items arrive in the order in which they were dragged, 301 before 300, and not in the
  // container's order.
  EXPECT_EQ(items, (std::vector<std::pair<uint16_t, uint16_t>>{{301, 301}, {300, 300}}));
  // The exit freed just the array, and still the count is back at its start, so the information
  // block was not left to the exit.
  EXPECT_EQ(ZK5_envAllocatedCount(), allocatedBefore);
  EXPECT_NE(server().drop(*server().window(kWorkArea), 0x101, {999}, *server().window(kDialog), 0x101, 0, 2).find("no record 999"),
            std::string::npos);
}

// Checks the window actions by their effect on the window's state: hidden but still open, and a
// depth of nested updates that does not go below zero.
TEST_F(UiServer, WindowActionsBeginAndEndUpdatesAndHide) {
  ASSERT_EQ(shell.getPanel(1040, 1010), 0);
  ASSERT_EQ(shell.display(1040), 0);
  ASSERT_EQ(shell.windowAction(1040, ZK5_UI_KIND_HIDE), 0);
  EXPECT_TRUE(server().window(1040)->hidden);
  EXPECT_NE(server().blockedReason(*server().window(1040)).find("is hidden"), std::string::npos);
  // Updates nest. Two begins and one end leave the depth at 1, the next end brings it to 0, and
  // one more is accepted and keeps it at 0.
  ASSERT_EQ(shell.windowAction(1040, ZK5_UI_KIND_BEGIN_UPDATE), 0);
  ASSERT_EQ(shell.windowAction(1040, ZK5_UI_KIND_BEGIN_UPDATE), 0);
  ASSERT_EQ(shell.windowAction(1040, ZK5_UI_KIND_END_UPDATE), 0);
  EXPECT_EQ(server().window(1040)->updateDepth, 1);
  ASSERT_EQ(shell.windowAction(1040, ZK5_UI_KIND_END_UPDATE), 0);
  ASSERT_EQ(shell.windowAction(1040, ZK5_UI_KIND_END_UPDATE), 0) << "kind 6 after every exit, also without kind 5";
  EXPECT_EQ(server().window(1040)->updateDepth, 0);
  EXPECT_EQ(shell.windowAction(1040, 7), ZK5_UI_RC_BAD_ACTION);
  // The label reader's way: a label number loaded into control 250 and read back.
  ASSERT_EQ(shell.setText(1040, 250, 0, 0, nullptr, 1653), 0);
  // Loading by number stores the label as it is, with %1 and %2 unfilled, so the reader gets the
  // pattern and can fill it in itself.
  EXPECT_EQ(shell.queryText(1040, 250), "Record %1 is locked by %2.");
}

}  // namespace
