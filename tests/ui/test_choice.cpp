// List and choice controls against the server: the list box's item ids, kept items and row
// actions, the two-state controls' values, and the drop-down list's entry and list parts.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "ZK5SHCHK.hpp"
#include "ZK5SHDDL.hpp"
#include "ZK5SHLBX.hpp"
#include "ui_test_support.hpp"

namespace {

using namespace uitest;

constexpr uint16_t kChoicePanel = 2014;
constexpr uint16_t kList = 250;
constexpr uint16_t kCheck = 251;
constexpr uint16_t kRadio = 252;
constexpr uint16_t kDrop = 260;

// The actions the shell sent, as it addressed them.
class Requests : public zk5ui::Observer {
 public:
  // Records only while it lives, so a test creates it after its set-up to keep those requests out.
  // The server is given this object's address, which is why the destructor takes it back and
  // copying is ruled out.
  Requests() { server().addObserver(this); }
  ~Requests() override { server().removeObserver(this); }
  Requests(const Requests&) = delete;
  Requests& operator=(const Requests&) = delete;
  void requested(const zk5ui::PanelRequest& r) override { all.push_back(r); }
  size_t count(uint16_t kind, uint16_t action) const {
    size_t n = 0;
    for (const auto& r : all) n += r.kind == kind && r.action == action ? 1 : 0;
    return n;
  }
  std::vector<zk5ui::PanelRequest> all;
};

class Choice : public UiTest {
 public:
  void SetUp() override {
    UiTest::SetUp();
    window = std::make_unique<TestWindow>(kChoicePanel);
    window->open();
    id = window->windowId();
  }
  // The cast is unchecked and relies on the control factory making a list box for this id, which
  // the first test below verifies by class name.
  ZK5_ListBoxControl& list() { return *static_cast<ZK5_ListBoxControl*>(window->findControl(kList)); }
  // Gives the server's own control, not the shell's object for it. Tests write through this
  // reference to change texts or rows without the shell taking part.
  zk5ui::Control& serverControl(uint16_t control) { return *panel(id).control(control); }
  // The rows the server holds: "id:text" each.
  std::vector<std::string> rows(uint16_t control) {
    std::vector<std::string> out;
    for (const auto& item : serverControl(control).items) out.push_back(std::to_string(item.id) + ":" + item.text);
    return out;
  }
  std::vector<std::string> selectedRows(uint16_t control) {
    std::vector<std::string> out;
    for (const auto& item : serverControl(control).items)
      if (item.selected()) out.push_back(std::to_string(item.id));
    return out;
  }
  // An id of 0 asks the control to number the item itself; any other id is kept as given.
  void insert(std::initializer_list<std::pair<uint16_t, const char*>> items, uint16_t control = kList) {
    ZK5_List<ZK5_ListBoxItem> fresh;  // the list box owns them once inserted
    for (const auto& [itemId, text] : items) {
      auto* item = new ZK5_ListBoxItem(text);
      item->id = itemId;
      fresh.append(item);
    }
    window->insertItems(control, fresh);
  }
  void insertTexts(std::initializer_list<const char*> texts, uint16_t control = kList) {
    ZK5_List<ZK5_String> strings(true);
    for (const char* text : texts) strings.append(new ZK5_String(text));
    window->insertTexts(control, strings);
  }
  // The start text shows whether the lookup wrote anything: "untouched" comes back when the id is
  // unknown.
  std::string fetched(uint16_t itemId) {
    ZK5_ListBoxItem item("untouched");
    item.id = itemId;
    window->fetchItem(kList, &item);
    return static_cast<const char*>(item.row.text());
  }

  std::unique_ptr<TestWindow> window;
  // Belongs to the window above: whoever replaces the window must read the id again, or
  // serverControl() looks at the wrong panel.
  uint16_t id = 0;
};

TEST_F(Choice, TheControlFactoryMakesTheListAndChoiceControls) {
  struct Case {
    uint16_t control;
    const char* className;
  } cases[] = {{kList, "ZK5_ListBoxControl"}, {kDrop, "ZK5_DropDownListControl"}, {270, "ZK5_DropDownListControl"},
               {280, "ZK5_DropDownListControl"}};
  for (const Case& c : cases) {
    ZK5_Control* control = window->findControl(c.control);
    ASSERT_NE(control, nullptr) << c.control;
    EXPECT_EQ(control->className(), ZK5_String(c.className));
  }
  EXPECT_NE(dynamic_cast<ZK5_CheckBoxControl*>(window->findControl(kCheck)), nullptr);
  EXPECT_NE(dynamic_cast<ZK5_RadioGroupControl*>(window->findControl(kRadio)), nullptr);
}

TEST_F(Choice, ListBoxRowsItemsAndActions) {
  struct Case {
    const char* name;
    std::function<void(Choice&)> run;
  };
  const std::vector<Case> cases = {
      {"rows without an id get 1100, 1101; an item's own id stays",
       [](Choice& t) {
         // Only the items with id 0 use up numbers, and the rows stay in the order given: 1100,
         // 1101, then 7.
         t.insert({{0, "A"}, {0, "B"}, {7, "C"}});
         EXPECT_EQ(t.rows(kList), (std::vector<std::string>{"1100:A", "1101:B", "7:C"}));
         EXPECT_EQ(t.window->itemCount(kList, 0, 0), 3u);
       }},
      {"texts take ids and keep nothing; itemWithId later keeps the server's text",
       [](Choice& t) {
         t.insertTexts({"X", "Y", "Z"});
         EXPECT_EQ(t.rows(kList), (std::vector<std::string>{"1100:X", "1101:Y", "1102:Z"}));
         // itemCount counts the items the shell keeps, not the rows on the server: three rows are
         // listed, but texts leave no item behind.
         EXPECT_EQ(t.window->itemCount(kList, 0, 0), 0u);
         // Changed on the server only, so that "Y2" can come from nowhere else when the item is
         // made on demand.
         t.serverControl(kList).item(1101)->text = "Y2";
         ZK5_ListBoxItem* made = t.list().itemWithId(1101);
         ASSERT_NE(made, nullptr);
         EXPECT_EQ(made->row.text(), ZK5_String("Y2"));
         EXPECT_EQ(t.list().itemWithId(1101), made) << "kept from now on";
         EXPECT_EQ(t.window->itemCount(kList, 0, 0), 1u);
         t.insert({{0, "W"}});
         EXPECT_EQ(t.rows(kList).back(), "1103:W") << "ids go on after the texts'";
       }},
      {"removeAllItems sends one delete per listed row and keeps nothing",
       [](Choice& t) {
         // Two rows have kept items and the third is a bare text, so three deletes prove that the
         // rows listed are what counts, not the items kept.
         t.insert({{0, "A"}, {0, "B"}});
         t.insertTexts({"T"});
         Requests requests;
         t.window->removeAllItems(kList, 0);
         // A delete shows as a list request without entries that carries the row's id in subItem.
         size_t deletes = 0;
         for (const auto& r : requests.all)
           if (r.kind == ZK5_UI_KIND_LIST && r.entries == 0 && r.subItem != 0) ++deletes;
         EXPECT_EQ(deletes, 3u);
         EXPECT_TRUE(t.rows(kList).empty());
         EXPECT_EQ(t.window->itemCount(kList, 0, 0), 0u);
       }},
      {"selectItem (7, 0) addresses row 7 as (0, 7); (0, 0) selects the rows of type 24 only",
       [](Choice& t) {
         t.insert({{7, "A"}, {8, "B"}});
         // A row of another type, put in behind the shell's back. Selecting with (0, 0) must pass
         // over it, so only 7 and 8 come back below.
         zk5ui::Item stray;
         stray.id = 9;
         stray.type = ZK5_UI_ENTRY_RECORD;
         t.serverControl(kList).items.push_back(stray);
         Requests requests;
         t.window->selectControlItem(kList, 7, 0);
         ASSERT_EQ(requests.all.size(), 1u);
         // The id given as the item arrives as the sub-item, with 0 in its old place.
         EXPECT_EQ(requests.all[0].item, 0);
         EXPECT_EQ(requests.all[0].subItem, 7);
         EXPECT_EQ(t.selectedRows(kList), (std::vector<std::string>{"7"}));
         t.window->selectControlItem(kList, 0, 0);
         EXPECT_EQ(t.selectedRows(kList), (std::vector<std::string>{"7", "8"}));
         t.window->deselectControlItem(kList, 0, 0);
         EXPECT_TRUE(t.selectedRows(kList).empty());
       }},
      {"a value list shows one row per field, numbered from 0 on request, and keeps them",
       [](Choice& t) {
         ZK5_ValueFieldList values(true);
         values.append(new TextValue("first"));
         values.append(new TextValue("second"));
         values.setNumbered(1);
         t.window->showControlValues(values, kList, 0);
         EXPECT_EQ(t.rows(kList), (std::vector<std::string>{"1100:0\tfirst", "1101:1\tsecond"}));
         // Showing the values again replaces rows and kept items, so the count stays at 2, but the
         // numbering goes on: 1102 and 1103 instead of 1100 and 1101 again.
         values.setNumbered(0);
         t.window->showControlValues(values, kList, 0);
         EXPECT_EQ(t.rows(kList), (std::vector<std::string>{"1102:first", "1103:second"}));
         EXPECT_EQ(t.window->itemCount(kList, 0, 0), 2u);
       }},
      {"itemText of an id the server does not know is empty",
       [](Choice& t) {
         t.insert({{0, "A"}});
         EXPECT_EQ(t.list().itemText(4711), ZK5_String(""));
         EXPECT_EQ(t.list().itemWithId(4711), nullptr);
         EXPECT_EQ(t.fetched(4711), "untouched") << "an unknown id leaves the caller's item";
       }},
      {"setItemText gives the server's row and the kept item the new text",
       [](Choice& t) {
         t.insert({{0, "OLD"}});
         // A local that only carries the id and the new text. It is gone after the test, so the
         // control has to copy the text into its own item rather than keep this one.
         ZK5_ListBoxItem change("NEW");
         change.id = 1100;
         t.window->setItemText(kList, &change);
         EXPECT_EQ(t.rows(kList), (std::vector<std::string>{"1100:NEW"}));
         EXPECT_EQ(t.fetched(1100), "NEW");
       }},
      {"fetchItem by object finds the kept item of that object",
       [](Choice& t) {
         int marker = 0;
         ZK5_List<ZK5_ListBoxItem> fresh;
         auto* item = new ZK5_ListBoxItem("OBJ");
         item->object = &marker;
         fresh.append(item);
         t.window->insertItems(kList, fresh);
         // The probe has no id, only the address of marker, so the object is all the lookup can go
         // by; the id and text are filled in from the item found.
         ZK5_ListBoxItem probe;
         probe.object = &marker;
         t.window->fetchItem(kList, &probe);
         EXPECT_EQ(probe.id, 1100);
         EXPECT_EQ(probe.row.text(), ZK5_String("OBJ"));
       }},
      {"ids go on at 1100 after 65535, never 0 nor the id of a kept item",
       [](Choice& t) {
         t.insert({{0, "kept"}});  // 1100
         // The next id is 65535, the largest that 16 bits hold. "last" takes it, the numbering
         // starts over at 1100, finds that id on the kept item and gives "wrapped" 1101.
         t.list().setNextItemIdForTests(0xFFFF);
         t.insertTexts({"last", "wrapped"});
         EXPECT_EQ(t.rows(kList), (std::vector<std::string>{"1100:kept", "65535:last", "1101:wrapped"}));
       }},
      {"selected rows answer their kept items with the server's texts",
       [](Choice& t) {
         t.insert({{0, "A"}, {0, "B"}});
         // This row has no kept item, yet it must be answered like row 1100, which has one. The
         // changed text "A2" shows that the answer uses the server's text and not the one
         // inserted.
         t.insertTexts({"C"});
         t.serverControl(kList).item(1100)->text = "A2";
         bool posted = false;
         EXPECT_EQ(server().choose(panel(t.id), kList, {1100, 1102}, posted), "");
         ZK5_List<ZK5_ListBoxItem> chosen;
         t.window->selectedItems(chosen, kList, 0);
         ASSERT_EQ(chosen.count(), 2u);
         EXPECT_EQ(chosen.first()->row.text(), ZK5_String("A2"));
         EXPECT_EQ(chosen.next()->row.text(), ZK5_String("C"));
         ZK5_ListBoxItem firstOne;
         t.window->firstSelectedItem(firstOne, kList);
         EXPECT_EQ(firstOne.id, 1100);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh window, since ids start at 1100 and kept items pile up for each
    // list. The id is read again because the lambdas reach the server's panel through it. A failed
    // ASSERT leaves only its own lambda, so the remaining cases still run.
    window = std::make_unique<TestWindow>(kChoicePanel);
    window->open();
    id = window->windowId();
    c.run(*this);
  }
}

TEST_F(Choice, CheckBoxAndRadioGroupValues) {
  // Any value but 0 checks the box and reads back as 1, so 2 and 65535 both give 1. The zeros
  // between and after them show that it is cleared again.
  struct Check {
    uint16_t given;
    uint16_t read;
  } checks[] = {{1, 1}, {0, 0}, {2, 1}, {0xFFFF, 1}, {0, 0}};
  for (const Check& c : checks) {
    window->setControlValue(c.given, kCheck, 0);
    EXPECT_EQ(serverControl(kCheck).checked(), c.read != 0) << c.given;
    uint32_t value = 99;
    window->getControlValue(value, kCheck, 0);
    EXPECT_EQ(value, c.read) << c.given;
  }
  {
    Requests requests;
    uint16_t state = 0;
    window->getControlState(state, kCheck, 5);
    ASSERT_EQ(requests.all.size(), 1u);
    EXPECT_EQ(requests.all[0].item, 0) << "the check box asks for itself whatever the item";
  }

  {
    Requests requests;
    // A radio button is not switched off by value; it loses its mark when another one is chosen,
    // so there is nothing to ask of the server.
    window->setControlState(0, kRadio, 254);
    EXPECT_TRUE(requests.all.empty()) << "value 0 sends nothing";
  }
  window->setControlValue(1, kRadio, 254);
  uint16_t state = 0;
  // The answer's meaning depends on the item: 0 asks which button is selected and gives its id,
  // while a button's own id asks for its state and gives 0 or 1, as for 253 and 254 below.
  window->getControlState(state, kRadio, 0);
  EXPECT_EQ(state, 254) << "item 0 answers the selected item's id";
  uint32_t value = 0;
  window->getControlValue(value, kRadio, 0);
  EXPECT_EQ(value, 254u);
  window->getControlState(state, kRadio, 253);
  EXPECT_EQ(state, 0);
  window->getControlState(state, kRadio, 254);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(window->isControlSelected(kRadio, 254, 0), 1);
  // A group with nothing selected reads 0.
  for (auto& item : serverControl(kRadio).items) item.attributes &= static_cast<uint16_t>(~ZK5_UI_ATTR_SELECTED);
  // The mark was removed in the server's items themselves, because value 0 sends no request and so
  // cannot produce this state. An answer of 0 thus means that no button is selected.
  window->getControlState(state, kRadio, 0);
  EXPECT_EQ(state, 0);
}

TEST_F(Choice, QueriesWithoutReplyReadZeroOrEmpty) {
  // Controls of an id the panel does not hold: the server answers no query of theirs.
  ZK5_CheckBoxControl box(window.get(), 999);
  ZK5_RadioGroupControl group(window.get(), 998);
  ZK5_DropDownListControl drop(window.get(), 997);
  ZK5_ListBoxControl listBox(window.get(), 996);
  // Starts at 7 so that the 0 read afterwards proves the call wrote it; a query without a reply
  // must not leave the caller's old value standing.
  uint16_t state = 7;
  box.getControlState(state, 999, 0);
  EXPECT_EQ(state, 0);
  state = 7;
  group.getControlState(state, 998, 0);
  EXPECT_EQ(state, 0);
  ZK5_String text("old");
  drop.getControlText(text, 997, 0);
  EXPECT_EQ(text, ZK5_String(""));
  uint16_t handle = 7;
  drop.readInto(&handle, 997, 0);
  EXPECT_EQ(handle, 0);
  ZK5_List<ZK5_ListBoxItem> none;
  listBox.selectedItems(none, 996, 0);
  EXPECT_EQ(none.count(), 0u);
}

TEST_F(Choice, DropDownEntryAndListParts) {
  insertTexts({"ABC", "ABD", "XYZ"}, kDrop);  // rows 1100, 1101, 1102
  struct Case {
    const char* entry;
    uint16_t handle;
  } cases[] = {{"AB", 1100}, {"ABD", 1101}, {"ABCD", 0}, {"", 0}, {"abc", 0}, {"X", 1102}};
  // The entry finds the first row that begins with it, by exact case: "AB" fits ABC and ABD and
  // gives 1100, "ABD" gives 1101. "ABCD" is longer than any row's match, "abc" differs in case,
  // and an empty entry gives 0 although every text begins with it.
  for (const Case& c : cases) {
    serverControl(kDrop).text = c.entry;
    uint16_t handle = 7;
    window->readControl(&handle, kDrop, 0);
    EXPECT_EQ(handle, c.handle) << "'" << c.entry << "'";
  }

  // Choosing by text: exact only; the entry shows the chosen row.
  serverControl(kDrop).text = "";
  window->selectControlItemByText(kDrop, "abc");
  EXPECT_EQ(textOf(id, kDrop), "");
  EXPECT_TRUE(selectedRows(kDrop).empty());
  // Reading the entry above accepted "AB" as a beginning; choosing by text wants the whole row, so
  // nothing is selected here.
  window->selectControlItemByText(kDrop, "AB");
  EXPECT_TRUE(selectedRows(kDrop).empty()) << "a beginning is no equal text";
  window->selectControlItemByText(kDrop, "ABD");
  EXPECT_EQ(textOf(id, kDrop), "ABD");
  EXPECT_EQ(selectedRows(kDrop), (std::vector<std::string>{"1101"}));

  // Numbers and texts go to the entry part.
  window->setControlValue(0, kDrop, 0);
  // Value 0 is written as the digit "0"; it neither empties the entry nor picks a row.
  EXPECT_EQ(textOf(id, kDrop), "0");
  struct Chars {
    const char* held;
    const char* read;
  } chars[] = {{"AB  ", "AB"}, {"   ", ""}, {"A B", "A B"}};
  for (const Chars& c : chars) {
    serverControl(kDrop).text = c.held;
    // Filled with x up to its end, so a missing terminator would show in the comparison. Blanks
    // are cut at the end only: "A B" keeps its inner one.
    char buffer[16] = "xxxxxxxxxxxxxxx";
    window->getControlTextChars(buffer, sizeof buffer, kDrop, 0);
    EXPECT_STREQ(buffer, c.read) << "'" << c.held << "'";
  }

  // Part 0 empties the list part and leaves the entry.
  serverControl(kDrop).text = "KEEP";
  // The entry is set to a text that matches no row, so it can only survive if the call leaves it
  // alone.
  window->removeAllItems(kDrop, 0);
  EXPECT_TRUE(rows(kDrop).empty());
  EXPECT_EQ(textOf(id, kDrop), "KEEP");
}

TEST_F(Choice, DropDownSelectedItemsAnswerAtMostTheChosenKeptItem) {
  insert({{0, "ABC"}, {0, "ABD"}}, kDrop);
  struct Case {
    const char* entry;
    const char* chosen;  // null: none
  } cases[] = {{"AB", "ABC"}, {"ABD", "ABD"}, {"", nullptr}, {"Q", nullptr}};
  for (const Case& c : cases) {
    // The entry decides the answer, not a mark on a row: no row is chosen in this test. "AB" fits
    // both rows but yields just the first, and an empty or unmatched entry yields an empty list.
    serverControl(kDrop).text = c.entry;
    ZK5_List<ZK5_ListBoxItem> chosen;
    window->selectedItems(chosen, kDrop, 0);
    if (c.chosen == nullptr) {
      EXPECT_EQ(chosen.count(), 0u) << c.entry;
      continue;
    }
    ASSERT_EQ(chosen.count(), 1u) << c.entry;
    EXPECT_EQ(chosen.first()->row.text(), ZK5_String(c.chosen));
  }
  // A row's new text reaches the list part's row and its kept item.
  ZK5_ListBoxItem change("ABE");
  change.id = 1101;
  window->setItemText(kDrop, &change);
  EXPECT_EQ(rows(kDrop), (std::vector<std::string>{"1100:ABC", "1101:ABE"}));
  // Matching works on the changed row: "ABE" is found only if the server's row has the new text,
  // and the item answered must carry it as well.
  serverControl(kDrop).text = "ABE";
  ZK5_List<ZK5_ListBoxItem> chosen;
  window->selectedItems(chosen, kDrop, 0);
  ASSERT_EQ(chosen.count(), 1u);
  EXPECT_EQ(chosen.first()->row.text(), ZK5_String("ABE"));
}

}  // namespace
