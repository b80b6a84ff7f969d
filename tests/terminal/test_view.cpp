// The view: every kind of control and its states on an 80x25 grid, the notice on a smaller one,
// windows in their order with the modal one above, menus, lists that scroll and the status line.
#include "terminal_test_support.hpp"

namespace {

using namespace termtest;
using zk5ui::term::Hit;
using zk5ui::term::kBold;
using zk5ui::term::kDim;
using zk5ui::term::kReverse;
using zk5ui::term::key;

// Rows from..to of the frame, trailing blanks cut.
std::string rows(const Frame& frame, int from, int to) {
  // A blank row still adds its newline, so a missing or extra row shifts the whole comparison.
  // Rows that end in a window's border keep their full width.
  std::string out;
  for (int y = from; y <= to; ++y) {
    std::string line = frame.text(y);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

// Reads only the cell where the text starts, so a style that covers the text in part goes
// unnoticed. Text that is not found fails the test here; the 0 returned then just avoids reading a
// cell at a negative column.
uint8_t attributesAt(const Frame& frame, const std::string& text) {
  const auto [x, y] = frame.find(text);
  EXPECT_GE(x, 0) << text << " is not on the screen";
  return x < 0 ? 0 : frame.cell(x, y).attributes;
}

class TerminalView : public TerminalTest {};

TEST_F(TerminalView, DrawsEveryKindAndStateOfAPanel) {
  zk5ui::Instance& w = open(1033, 1020);
  bool posted = false;
  server().check(w, 253, true, posted);
  server().choose(w, 250, {1101}, posted);
  // A panel opens with the focus in its list, so one Tab reaches the Name field and the typed text
  // lands there.
  press({key(KeyCode::tab)});
  type("AB");
  const Frame frame = draw();
  EXPECT_EQ(rows(frame, 0, 13),
            "+--------------------------------- Resources ----------------------------------+\n"
            "|   PAYROLL            application                                             |\n"
            "| * LEDGER             application                                             |\n"
            "|                                                                              |\n"
            "| Name [AB__________________]                                                  |\n"
            "| [x] Lock                                                                     |\n"
            "| (*) Read                                                                     |\n"
            "| ( ) Write                                                                    |\n"
            "| [                     v]                                                     |\n"
            "| < OK >                                                                       |\n"
            "| < Cancel >                                                                   |\n"
            "| < Apply >                                                                    |\n"
            "| < Help >                                                                     |\n"
            "|                                                                              |\n");
  // Row 24 is the last of 25. Its left part is blank because neither a status text nor an output
  // line is set yet.
  EXPECT_EQ(rows(frame, 24, 24), "                                        F10 Menu  Tab Next  Enter Do  Esc Close\n");
  // Selected rows bold, the disabled button dimmed, the focused field reversed, its cursor after the text.
  EXPECT_TRUE(attributesAt(frame, "LEDGER") & kBold);
  // The unselected row and, below, the enabled button are checked too: a view that drew everything
  // bold or dim would pass the positive checks alone.
  EXPECT_FALSE(attributesAt(frame, "PAYROLL") & kBold);
  EXPECT_TRUE(attributesAt(frame, "< Help >") & kDim);
  EXPECT_FALSE(attributesAt(frame, "< Apply >") & kDim);
  EXPECT_TRUE(attributesAt(frame, "AB___") & kReverse);
  EXPECT_TRUE(frame.cursorVisible);
  // The border, a blank, "Name", a blank and the bracket fill columns 0 to 7, A and B stand at 8
  // and 9, so the cursor after them is at 10.
  EXPECT_EQ(frame.cursorX, 10);
  EXPECT_EQ(frame.cursorY, 4);
  // What the cells show, for clicks.
  const auto [bx, by] = frame.find("< Apply >");
  EXPECT_EQ(frame.hit(bx + 3, by), (Hit{Hit::Kind::control, w.serial, 3, 0, 0}));
  const auto [rx, ry] = frame.find("( ) Write");
  // For a radio button the hit names the group 254, the button's own id 256 and its position
  // counted from 0: Write is the second, so 1.
  EXPECT_EQ(frame.hit(rx, ry), (Hit{Hit::Kind::item, w.serial, 254, 256, 1}));
}

// A caption is drawn from its field, left of it; it takes no id, so the button on the id one
// above its group is drawn and clicked as any other.
TEST_F(TerminalView, DrawsEachCaptionBesideItsField) {
  zk5ui::Instance& w = open(1033, 1032);
  const Frame frame = draw();
  EXPECT_EQ(rows(frame, 1, 3),
            "| Sort by ( ) Name                                                             |\n"
            "|         ( ) Type                                                             |\n"
            "| Pattern [____________________]                                               |\n");
  // A hit on the caption names control 250 with item 0, so it points at the group but at none of
  // its buttons; the button's own hit below carries item 251.
  const auto [cx, cy] = frame.find("Sort by");
  EXPECT_EQ(frame.hit(cx, cy), (Hit{Hit::Kind::control, w.serial, 250, 0, 0})) << "the caption is its field's";
  const auto [bx, by] = frame.find("( ) Name");
  EXPECT_EQ(frame.hit(bx, by), (Hit{Hit::Kind::item, w.serial, 250, 251, 0}));
}

TEST_F(TerminalView, DrawsMenusWithDisabledItemsAndCascades) {
  open(1033, 1009);
  press({key(KeyCode::f10), key(KeyCode::enter), key(KeyCode::down), key(KeyCode::down), key(KeyCode::enter)});
  const Frame frame = draw();
  // The cascade is laid over the menu: its left border takes the place of the menu's right one,
  // beside Selected and in the row below.
  EXPECT_EQ(rows(frame, 1, 7),
            "|  File   Product information                                                  |\n"
            "| +-----------------+                                                          |\n"
            "| |  Open           |                                                          |\n"
            "| |  Open settings  |                                                          |\n"
            "| |  Selected      >+---------+                                                |\n"
            "| +-----------------|  Start  |                                                |\n"
            "|                   +---------+                                                |\n");
  // The longer text is needed, as "Open" alone also matches the enabled item above it.
  EXPECT_TRUE(attributesAt(frame, "Open settings") & kDim);
  EXPECT_TRUE(attributesAt(frame, " File ") & kReverse);
  EXPECT_TRUE(attributesAt(frame, "Start") & kReverse);
  const auto [x, y] = frame.find("Start");
  EXPECT_EQ(frame.hit(x, y).kind, Hit::Kind::menuItem);
  EXPECT_EQ(frame.hit(x, y).id, 5094);
}

TEST_F(TerminalView, AModalPanelIsDrawnAboveTheNotebookAndItsPage) {
  open(1107, 1107);
  // The third argument makes the window modal. One window is opened before it and one after it, so
  // the frame shows that the order of opening does not decide what lies on top.
  zk5ui::Instance& dialog = open(1040, 1020, true);
  // A window opened after the modal one stays below it.
  open(1041, 1009);
  const Frame frame = draw();
  EXPECT_EQ(rows(frame, 5, 6),
            "| < Refresh >    +---------------- Resources ----------------+                 |\n"
            "|                |   PAYROLL            application          |                 |\n");
  EXPECT_EQ(frame.find("Work area").second, 0);
  const auto [x, y] = frame.find("< OK >");
  EXPECT_EQ(frame.hit(x, y).serial, dialog.serial);
  // The notebook and its first page, once the window under it is the one on top.
  fresh();
  open(1107, 1107);
  const Frame book = draw();
  // Brackets mark the page in front, here General, while Details stands bare; the page's controls
  // start two columns further in.
  EXPECT_EQ(rows(book, 2, 4),
            "| [General]  Details                                                           |\n"
            "|   Name [____________________]                                                |\n"
            "|   < Apply >                                                                  |\n");
}

TEST_F(TerminalView, ASmallTerminalShowsOnlyTheNotice) {
  open(1033, 1020);
  const Frame frame = draw(60, 20);
  EXPECT_TRUE(frame.tooSmall);
  for (int y = 0; y < frame.rows; ++y) {
    std::string line = frame.text(y);
    // On a blank row find_first_not_of gives npos, and erase(0, npos) empties the string, so such
    // rows need no case of their own. The notice loses its leading blanks here, which leaves its
    // column untested.
    line.erase(0, line.find_first_not_of(' '));
    while (!line.empty() && line.back() == ' ') line.pop_back();
    EXPECT_EQ(line, y == 10 ? "Please make the terminal at least 80x25 (it is 60x20)" : "") << "row " << y;
  }
  // The limit itself is large enough; only a smaller size brings the notice.
  EXPECT_FALSE(draw(80, 25).tooSmall);
}

TEST_F(TerminalView, HiddenAndUndisplayedWindowsAreNotDrawnAndAWindowInUpdateKeepsItsPicture) {
  server().getPanel(1033, 1020, 0, 0);  // never displayed
  EXPECT_EQ(draw().find("Resources").first, -1);
  server().display(1033, 0, false);
  Frame before = draw();
  EXPECT_NE(before.find("Resources").first, -1);

  zk5ui::Instance& w = *server().window(1033);
  server().windowAction(1033, ZK5_UI_KIND_BEGIN_UPDATE);
  w.title = "Changed";
  keys->sync();
  // Calls render directly so that the frame from before the update can be handed in. The server
  // already holds the new title, yet the old one must still be found, because the window's cells
  // come from that earlier frame until the update ends.
  Frame during;
  zk5ui::term::render(server(), state, 80, 25, during, &before);
  EXPECT_NE(during.find("Resources").first, -1);
  server().windowAction(1033, ZK5_UI_KIND_END_UPDATE);
  EXPECT_NE(draw().find("Changed").first, -1);

  // The search is for the title now in force; "Resources" went when the update ended, so its
  // absence would prove nothing.
  server().windowAction(1033, ZK5_UI_KIND_HIDE);
  EXPECT_EQ(draw().find("Changed").first, -1);
}

TEST_F(TerminalView, ALongListShowsTheRowsAroundItsCursor) {
  zk5ui::Instance& w = open(1033, 1020);
  zk5ui::Control& list = *w.control(250);
  // The rows go straight into the server's list behind the two it has, which makes 1002 with the
  // last at position 1001. Ids 2000 to 2999 keep clear of the panel's own rows, such as 1101.
  for (uint16_t i = 0; i < 1000; ++i) {
    zk5ui::Item row;
    row.id = uint16_t(2000 + i);
    row.type = ZK5_UI_ENTRY_ROW;
    row.text = "ROW" + std::to_string(i);
    list.items.push_back(row);
  }
  // End moves to the last row there is at that moment, so it has to come after the rows are added.
  press({key(KeyCode::end)});
  const Frame frame = draw();
  EXPECT_EQ(rows(frame, 6, 8),
            "|   ROW997                                                                     |\n"
            "|   ROW998                                                                     |\n"
            "|   ROW999                                                                     |\n");
  EXPECT_EQ(frame.hit(5, 8).index, 1001);
  EXPECT_EQ(frame.find("ROW991").first, -1);
}

TEST_F(TerminalView, TheStatusLineShowsPageOrPanelStatusElseTheNewestOutputAndTheDropDownItsList) {
  zk5ui::Instance& w = open(1033, 1020);
  state.outputLine = "Shell driver - 42";
  EXPECT_EQ(draw().text(24).substr(0, 17), "Shell driver - 42");
  // The output line stays set, so this checks precedence: the panel's status wins over output that
  // is still there.
  w.statusText = "Panel status";
  EXPECT_EQ(draw().text(24).substr(0, 12), "Panel status");

  // Four Tabs lead from the list over Name, Lock and the radio group to the drop-down; the group
  // is one stop although it has two buttons.
  for (int i = 0; i < 4; ++i) press({key(KeyCode::tab)});
  press({key(KeyCode::enter)});
  const Frame frame = draw();
  // The open list covers rows 9 to 12, where the panel's four buttons stand while it is closed.
  EXPECT_EQ(rows(frame, 8, 12),
            "| [                     v]                                                     |\n"
            "| +----------------------+                                                     |\n"
            "| |ONE                   |                                                     |\n"
            "| |TWO                   |                                                     |\n"
            "| +----------------------+                                                     |\n");
  const auto [x, y] = frame.find("TWO");
  EXPECT_EQ(frame.hit(x, y), (Hit{Hit::Kind::dropItem, w.serial, 260, 1201, 1}));
}

TEST_F(TerminalView, ATallPanelScrollsToItsFocusAndContainersShowTitlesOrColumns) {
  zk5ui::Instance& w = open(1033, 1031);
  std::vector<zk5ui::RecordData> records(1);
  records[0].id = 300, records[0].title = "PAYROLL", records[0].columns = {"application", "started"};
  server().changeRecords(1033, 249, records);
  Frame frame = draw();
  EXPECT_EQ(frame.find("Line 1 ").second, 1);
  EXPECT_EQ(frame.find("Line 26").first, -1);
  EXPECT_EQ(frame.find("PAYROLL").first, 43);  // at 40 inside the frame, after the mark column
  EXPECT_EQ(frame.find("application").first, -1);  // view 1: titles only
  // The view number goes over as two bytes, low byte first, so {8, 0} is view 8.
  unsigned char view[2] = {8, 0};
  EXPECT_EQ(server().set(1033, 249, 0, 0, ZK5_UI_ACTION_VIEW, view), 0);
  frame = draw();
  // View 8: the columns, each cut to its share of the width.
  EXPECT_NE(frame.find("PAYROLL    applicatio started").first, -1) << rows(frame, 1, 1);
  // The focus on the last line: the panel scrolls so that it shows.
  press({key(KeyCode::backTab)});
  frame = draw();
  EXPECT_EQ(frame.find("Line 26").second, 22);  // the last line inside the frame
  EXPECT_EQ(frame.find("Line 1 ").first, -1);
  EXPECT_TRUE(attributesAt(frame, "[ ] Line 26") & kReverse);
  // The system menu marks its checked item.
  press({key(KeyCode::f9)});
  frame = draw();
  EXPECT_NE(frame.find("|* Keep on top").first, -1) << rows(frame, 0, 5);
  EXPECT_NE(frame.find("|  Restore").first, -1);
  (void)w;
}

TEST_F(TerminalView, AMessageBoxShowsItsTextAndButtonsWithTheDefaultFocused) {
  open(1033, 1020);
  zk5ui::term::MessageBox box;
  box.title = "Question";
  box.text = "End the shell?";
  box.buttons = {{1, "Yes"}, {2, "No"}};
  // The focus is a position counted from 0, while defaultButton and the answers are button ids: 1
  // here and 2 below both mean No.
  box.focus = 1;
  box.defaultButton = 2;
  state.message = box;
  const Frame frame = draw();
  EXPECT_NE(frame.find("End the shell?").first, -1);
  EXPECT_NE(frame.find("Question").first, -1);
  EXPECT_TRUE(attributesAt(frame, "< No >") & kReverse);
  EXPECT_FALSE(attributesAt(frame, "< Yes >") & kReverse);
  const auto [x, y] = frame.find("< Yes >");
  // The click is resolved against the frame just drawn and answers the id of the button under it,
  // although the focus is on No.
  EXPECT_EQ(keys->messageClick(Click{x + 2, y, Click::Kind::press}, frame), 1);
  EXPECT_EQ(keys->messageKey(key(KeyCode::escape)), 2);
}

}  // namespace
