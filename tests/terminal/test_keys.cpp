// The keys: each key sequence does the act of one scenario line, posts the same events as the
// script front-end playing that line, and records that line; clicks act on the element hit.
#include "ZK5UISCR.h"
#include "terminal_test_support.hpp"

namespace {

using namespace termtest;
using zk5ui::term::key;
using zk5ui::term::typed;

struct PanelAt {
  uint16_t window, panel;
  bool modal;
};


// Plays an act twice, once by keys and once as a script, each on a fresh server with the same
// panels, so that the two lists of queued events can be compared.
class TerminalKeys : public TerminalTest {
 public:
  void openAll(const std::vector<PanelAt>& panels) {
    for (const auto& p : panels) {
      zk5ui::Instance& w = open(p.window, p.panel, p.modal);
      // The cases on this panel name the records PAYROLL and LEDGER, so they are put in here, with
      // the same ids in both runs. 0x101 is the container that the scenario lines call 257.
      if (p.panel == 1009) {
        std::vector<zk5ui::RecordData> records(2);
        records[0].id = 300, records[0].title = "PAYROLL";
        records[1].id = 301, records[1].title = "LEDGER";
        server().changeRecords(w.windowId, 0x101, records);
      }
    }
    // Taking these events off the queue leaves it empty, so the next call of posted() returns only
    // what the acts under test caused.
    posted();  // the pages' first showings
  }

  // The events that the script front-end posts for the line, on a fresh server with the panels.
  std::vector<Posted> scripted(const std::vector<PanelAt>& panels, const std::vector<std::string>& script) {
    // This resets the server and clears the recorded lines, so a caller must have checked the
    // lines and taken the events of its key run before it calls this method.
    fresh();
    openAll(panels);
    std::string text;
    for (const auto& line : script) text += line + "\n";
    std::vector<zk5ui::ScriptStep> steps;
    zk5ui::LibraryError error;
    EXPECT_TRUE(zk5ui::parseScript("case.scn", text, *server().library(), steps, error)) << error.text();
    zk5ui::ScriptPlayer player(server(), std::move(steps));
    // A line that the player cannot carry out fails the test with its reason, instead of showing
    // only as a difference in the events.
    player.setFailureHandler([](const std::string& failure) { ADD_FAILURE() << failure; });
    // Each act posts at once; a menu command once its pull-downs have been seen.
    for (const auto& line : script) {
      player.idle();
      if (line.rfind("menu ", 0) == 0) player.idle();
    }
    return posted();
  }
};

// One key run: keys, then the typed text, then the keys after it. The lines serve twice, as what
// the recorder must have written and as the script whose events must be the same.
struct Case {
  const char* what;
  std::vector<PanelAt> panels;
  std::vector<Key> keys;
  std::string typed;
  std::vector<Key> after;
  std::vector<std::string> lines;
};

TEST_F(TerminalKeys, KeySequencesPostWhatTheirScenarioLinesPost) {
  const Key tab = key(KeyCode::tab), enter = key(KeyCode::enter), down = key(KeyCode::down), up = key(KeyCode::up), space = typed(' ');
  const std::vector<PanelAt> resources{{1033, 1020, false}};
  const std::vector<PanelAt> workArea{{1033, 1009, false}};
  const std::vector<PanelAt> notebook{{1033, 1107, false}};
  // In the resource panel the focus starts on list 250; one Tab leads to field 251, two to check
  // box 253, four to drop-down 260 and seven to button 3. Insert adds the row under the cursor to
  // the choice or takes it out, and each change records the whole remaining choice, not the
  // difference: after PAYROLL and LEDGER, taking out PAYROLL records LEDGER alone.
  const std::vector<Case> cases = {
      {"menu command", workArea, {key(KeyCode::f10), enter, enter}, "", {}, {"menu SHWAFLDR 5092"}},
      {"menu cascade", workArea, {key(KeyCode::f10), down, down, down, enter, enter}, "", {}, {"menu SHWAFLDR 5094"}},
      {"menu bar command", workArea, {key(KeyCode::f10), key(KeyCode::right), enter}, "", {}, {"menu SHWAFLDR 5075"}},
      {"press", resources, {tab, tab, tab, tab, tab, tab, tab, enter}, "", {}, {"press SHRSALIS 3"}},
      {"Enter in a field presses the default", {{1033, 1030, false}}, {}, "x", {enter}, {"set SHTRDLG 250 \"x\"", "press SHTRDLG 1"}},
      {"set", resources, {tab}, "NEW\xe9", {tab}, {"set SHRSALIS 251 \"NEW\\xe9\""}},
      {"check", resources, {tab, tab, space}, "", {}, {"check SHRSALIS 253 on"}},
      {"radio", resources, {tab, tab, tab, down, space}, "", {}, {"check SHRSALIS 256 on"}},
      {"choose row", resources, {down, space}, "", {}, {"choose SHRSALIS 250 \"LEDGER\\tapplication\""}},
      {"add a row to the choice", resources, {space, down, key(KeyCode::insert)}, "", {},
       {"choose SHRSALIS 250 \"PAYROLL\\tapplication\"", "choose SHRSALIS 250 \"PAYROLL\\tapplication\" \"LEDGER\\tapplication\""}},
      {"take a row out of the choice", resources, {space, down, key(KeyCode::insert), up, key(KeyCode::insert)}, "", {},
       {"choose SHRSALIS 250 \"PAYROLL\\tapplication\"", "choose SHRSALIS 250 \"PAYROLL\\tapplication\" \"LEDGER\\tapplication\"",
        "choose SHRSALIS 250 \"LEDGER\\tapplication\""}},
      {"choose drop-down item", resources, {tab, tab, tab, tab, enter, down, enter}, "", {}, {"choose SHRSALIS 260 \"TWO\""}},
      {"open row", resources, {enter}, "", {}, {"open SHRSALIS 250 \"PAYROLL\\tapplication\""}},
      {"open record", workArea, {down, enter}, "", {}, {"open SHWAFLDR 257 \"LEDGER\""}},
      {"page", notebook, {key(KeyCode::ctrlPageDown)}, "", {}, {"page RSAPNB 253"}},
      {"page on the tabs", notebook, {key(KeyCode::right)}, "", {}, {"page RSAPNB 253"}},
      {"close", resources, {key(KeyCode::escape)}, "", {}, {"close SHRSALIS"}},
      {"drag onto a record", workArea, {key(KeyCode::f8), down, enter}, "", {}, {"drag SHWAFLDR 257 \"PAYROLL\" to SHWAFLDR 257 onto \"LEDGER\" move"}},
      {"drag onto the background", workArea, {key(KeyCode::f7), down, down, enter}, "", {}, {"drag SHWAFLDR 257 \"PAYROLL\" to SHWAFLDR 257 copy"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    openAll(c.panels);
    for (const Key& k : c.keys) keys->key(k);
    type(c.typed);
    for (const Key& k : c.after) keys->key(k);
    EXPECT_FALSE(keys->takeBeep());
    // The check comes before scripted(), which clears the lines. A mismatch ends the whole test
    // here, as there is no sense in playing lines that were not recorded.
    ASSERT_EQ(lines, c.lines);
    const auto byKeys = posted();
    // Two empty lists would be equal as well, so the key run must have posted something for the
    // comparison to mean anything.
    EXPECT_FALSE(byKeys.empty());
    EXPECT_EQ(byKeys, scripted(c.panels, c.lines));
  }
}

TEST_F(TerminalKeys, ATypedTextIsCommittedOnceBeforeTheNextActAndTheShellsTextReplacesIt) {
  zk5ui::Instance& w = open(1033, 1020);
  press({key(KeyCode::tab)});
  type("AB");
  EXPECT_TRUE(posted().empty());  // nothing while typing
  // The shell sets the text meanwhile: what was typed is replaced, nothing is committed.
  unsigned char text[] = "SHELL";
  // The text's address fills the four bytes from offset 2; the two bytes before it stay zero.
  unsigned char data[6] = {};
  uitest::setLe32(data, 2, ZK5_farFromPointer(text));
  EXPECT_EQ(server().set(1033, 251, 0, 0, ZK5_UI_ACTION_TEXT, data), 0);
  // Leaving the field would commit a typed text, so an empty recording shows that the shell's text
  // has ended the pending "AB".
  press({key(KeyCode::tab)});
  EXPECT_TRUE(lines.empty());
  // Typed again, then a button: one flag-8 event, then the press.
  press({key(KeyCode::backTab)});
  // Back in the field, the cursor stands behind the shell's text, so X makes SHELLX. The first of
  // the six Tabs leaves the field and commits it; the sixth reaches button 3.
  type("X");
  for (int i = 0; i < 6; ++i) press({key(KeyCode::tab)});
  press({key(KeyCode::enter)});
  EXPECT_EQ(lines, (std::vector<std::string>{"set SHRSALIS 251 \"SHELLX\"", "press SHRSALIS 3"}));
  EXPECT_EQ(posted(), (std::vector<Posted>{{1033, 251, 0, ZK5_UI_FLAG_TYPED}, {1033, 3, 3, ZK5_UI_FLAG_CONTROL}}));
  EXPECT_EQ(w.control(251)->text, "SHELLX");
}

// The field holds 32 characters. With 32 A's in it, both B at the end and Z at the front are
// refused, and Z pushes no A out.
TEST_F(TerminalKeys, TypingStopsAtTheFieldsLength) {
  zk5ui::Instance& w = open(1033, 1020);
  press({key(KeyCode::tab)});
  type(std::string(32, 'A'));
  EXPECT_FALSE(keys->takeBeep());
  type("BCDE");
  EXPECT_TRUE(keys->takeBeep()) << "the 33rd character is refused";
  press({key(KeyCode::home)});
  type("Z");
  EXPECT_TRUE(keys->takeBeep()) << "nor is one put in front";
  // The first Backspace stands at the start and takes nothing out, without a beep. The one after
  // End removes the last A, leaving 31, and Y fills the field to 32 again.
  press({key(KeyCode::backspace), key(KeyCode::end), key(KeyCode::backspace)});
  type("Y");
  EXPECT_FALSE(keys->takeBeep()) << "a character taken out makes room";
  press({key(KeyCode::tab)});
  EXPECT_EQ(lines, std::vector<std::string>{"set SHRSALIS 251 \"" + std::string(31, 'A') + "Y\""});
  EXPECT_EQ(w.control(251)->text, std::string(31, 'A') + "Y");
}

TEST_F(TerminalKeys, RefusedKeysBeepAndPostNothing) {
  open(1033, 1020);
  press({key(KeyCode::tab)});
  keys->key(typed(0x20AC));  // not in ISO 8859-1
  EXPECT_TRUE(keys->takeBeep());
  press({key(KeyCode::f7)});  // no container has the focus
  EXPECT_TRUE(keys->takeBeep());
  // Leaving the field commits nothing, since the refused character never became part of its text.
  press({key(KeyCode::tab)});
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(posted().empty());
  // Tab skips the disabled button: after Apply comes the list again.
  for (int i = 0; i < 6; ++i) press({key(KeyCode::tab)});
  // This is the eighth Tab stop counted from the list: the seventh was button 3, so Space now
  // chooses the first row again.
  press({typed(' ')});
  EXPECT_EQ(lines, std::vector<std::string>{"choose SHRSALIS 250 \"PAYROLL\\tapplication\""});
}

TEST_F(TerminalKeys, ClicksActOnTheElementHit) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"< Apply >", "press SHRSALIS 3"},
      {"[ ] Lock", "check SHRSALIS 253 on"},
      {"( ) Write", "check SHRSALIS 256 on"},
      {"LEDGER", "choose SHRSALIS 250 \"LEDGER\\tapplication\""},
  };
  for (const auto& [text, line] : cases) {
    SCOPED_TRACE(text);
    fresh();
    open(1033, 1020);
    const Frame frame = draw();
    const auto [x, y] = frame.find(text);
    ASSERT_GE(x, 0);
    // A click is resolved against the frame it is given, so that frame must show the current
    // state. One column to the right of the match lies inside the brackets of a button, check box
    // or radio button.
    keys->click(Click{x + 1, y, Click::Kind::press}, frame);
    EXPECT_EQ(lines, std::vector<std::string>{line});
  }
  // A double click opens; a click on a tab turns; a click on the bar opens the pull-down.
  fresh();
  open(1033, 1020);
  Frame frame = draw();
  auto at = frame.find("PAYROLL");
  keys->click(Click{at.first, at.second, Click::Kind::doubleClick}, frame);
  EXPECT_EQ(lines.back(), "open SHRSALIS 250 \"PAYROLL\\tapplication\"");
  fresh();
  open(1033, 1107);
  frame = draw();
  at = frame.find("Details");
  keys->click(Click{at.first, at.second, Click::Kind::press}, frame);
  EXPECT_EQ(lines.back(), "page RSAPNB 253");
  at = frame.find(" File ");
  // The page turn's events are taken off first, so that the comparison below sees only the
  // pull-down's.
  posted();
  keys->click(Click{at.first + 1, at.second, Click::Kind::press}, frame);
  EXPECT_EQ(posted(), (std::vector<Posted>{{1033, 0x8005, 5001, ZK5_UI_FLAG_ON}}));
  // The pull-down is not in the earlier frame, so its items can be found only after a new drawing.
  frame = draw();
  at = frame.find("Open settings");
  keys->click(Click{at.first, at.second, Click::Kind::press}, frame);  // disabled
  EXPECT_TRUE(keys->takeBeep());
  // The refused click left the pull-down open, so the same frame still serves. The search text
  // also begins "Open settings", so the search has to meet the enabled item first.
  at = frame.find("Open ");
  keys->click(Click{at.first, at.second, Click::Kind::press}, frame);
  EXPECT_EQ(lines.back(), "menu RSAPNB 5092");
}

TEST_F(TerminalKeys, NothingOutsideAModalPanelTakesAClick) {
  open(1033, 1009);
  open(1040, 1020, true);
  const Frame frame = draw();
  const auto at = frame.find("< Refresh >");
  // If the button were not on the screen, the click would hit nothing and the empty lists below
  // would prove nothing about the modal panel.
  ASSERT_GE(at.first, 0);
  keys->click(Click{at.first + 2, at.second, Click::Kind::press}, frame);
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(posted().empty());
  // Keys go to the modal panel: Esc asks it to close.
  press({key(KeyCode::escape)});
  EXPECT_EQ(lines, std::vector<std::string>{"close SHRSALIS"});
}

TEST_F(TerminalKeys, TheShellsFocusMovesTheCursorAndAWindowShownAgainComesToTheFront) {
  open(1033, 1020);
  open(1034, 1009);
  EXPECT_EQ(keys->activeWindow()->windowId, 1034);
  // The window is already open; displaying it a second time is what brings it in front of 1034.
  server().display(1033, 0, false);
  EXPECT_EQ(keys->activeWindow()->windowId, 1033);
  unsigned char data[4] = {};
  uitest::setLe16(data, 0, ZK5_UI_ATTR_FOCUS);
  uitest::setLe16(data, 2, ZK5_UI_ATTR_FOCUS);
  EXPECT_EQ(server().set(1033, 253, 0, 0, ZK5_UI_ACTION_ATTRIBUTES, data), 0);
  // No Tab comes before this Space: it reaches check box 253 only because the shell's attribute
  // call moved the focus there from the list.
  press({typed(' ')});
  EXPECT_EQ(lines, std::vector<std::string>{"check SHRSALIS 253 on"});
  // F6 goes to the next window.
  press({key(KeyCode::f6)});
  EXPECT_EQ(keys->activeWindow()->windowId, 1034);
}

}  // namespace
