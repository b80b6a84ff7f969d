// The real programs on a terminal: zk5shell and zk5uiscenario in a tmux pane, worked by keys and
// a mouse click, their screens read back; a run recorded with ZK5_TRANSCRIPT replays through
// ZK5_SCRIPT to the same transcript.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "../program/phony_build.hpp"
#include "tmux_pane.hpp"

namespace {

using tmuxtest::Pane;

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class TerminalTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmuxtest::haveTmux()) GTEST_SKIP() << "tmux is not installed";
    std::string pattern = (std::filesystem::temp_directory_path() / "zk5tmuxXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
  }

  std::vector<std::string> environment() const {
    return {"LC_ALL=C.UTF-8",
            "TERM=screen",
            "ZK5_STORE=" + (dir / "node.db").string(),
            "ZK5_LOG_FILE=" + (dir / "zk5.log").string(),
            "ZK5_UI_LIBRARY=" + std::string(ZK5_TEST_SOURCE_DIR) + "/tests/ui/library",
            "ZK5_TRANSCRIPT=" + (dir / "terminal.transcript").string(),
            "ZK5_SCRIPT=",
            "ZK5_FRONT_END="};
  }

  std::filesystem::path dir;
};

#define WAIT_FOR(pane, text) ASSERT_TRUE((pane).waitFor(text)) << "waiting for " << (text) << "\n" << (pane).lastScreen
#define WAIT_GONE(pane, text) \
  ASSERT_TRUE((pane).waitFor(text, false)) << "waiting for " << (text) << " to go\n" << (pane).lastScreen

TEST_F(TerminalTmux, TheShellFollowsTheTerminalsSizeAndAStopRestoresTheTerminal) {
  Pane pane(80, 25, {ZK5_SHELL_PROGRAM, "x", "Debug"}, environment());
  ASSERT_TRUE(pane.started());
  // The newest output line shows in the status line while the screen is up.
  ASSERT_TRUE(pane.waitForAt("Esc Close", 80 - 10)) << pane.lastScreen;
  WAIT_FOR(pane, "Shell driver - ");
  EXPECT_EQ(pane.format("#{alternate_on}"), "1");
  pane.resize(120, 40);
  // The key hints end at the last column.
  ASSERT_TRUE(pane.waitForAt("Esc Close", 120 - 10)) << pane.lastScreen;
  pane.resize(60, 20);
  WAIT_FOR(pane, "Please make the terminal at least 80x25 (it is 60x20)");
  pane.resize(80, 25);
  WAIT_GONE(pane, "Please make the terminal");
  ASSERT_TRUE(pane.waitForAt("Esc Close", 80 - 10)) << pane.lastScreen;

  pane.keys({"C-c"});
  EXPECT_EQ(pane.waitForEnd(), 0) << pane.screen();
  // The terminal is back as it was: no alternate screen, the cursor shown, no mouse reports; and
  // what the program wrote is on it.
  EXPECT_EQ(pane.format("#{alternate_on} #{cursor_flag} #{mouse_any_flag} #{keypad_cursor_flag}"), "0 1 0 0");
  EXPECT_NE(pane.screen().find("Shell driver - "), std::string::npos) << pane.screen();
}

// Ctrl-S holds none of the screen's output: the redraws of the resizes after it reach the screen,
// and a stop (SIGTERM) then ends the run in order within seconds, the terminal's mode as it was.
TEST_F(TerminalTmux, CtrlSHoldsNoRedrawAndKeepsNoStopFromEndingTheShell) {
  Pane pane(80, 25, {ZK5_SHELL_PROGRAM, "x"}, environment());
  ASSERT_TRUE(pane.started());
  ASSERT_TRUE(pane.waitForAt("Esc Close", 80 - 10)) << pane.lastScreen;
  termios before{};
  ASSERT_TRUE(pane.mode(before));
  EXPECT_EQ(before.c_iflag & IXON, 0u) << "no flow control while the screen is up";
  const pid_t shell = pane.commandPid();
  ASSERT_GT(shell, 0);
  pane.keys({"C-s"});
  for (const auto& [columns, rows] : {std::pair{160, 50}, std::pair{100, 30}, std::pair{200, 60}}) {
    pane.resize(columns, rows);
    ASSERT_TRUE(pane.waitForAt("Esc Close", static_cast<size_t>(columns - 10), std::chrono::seconds(5)))
        << "the redraw at " << columns << "x" << rows << "\n" << pane.lastScreen;
  }
  const auto stopped = std::chrono::steady_clock::now();
  ASSERT_EQ(kill(shell, SIGTERM), 0);
  EXPECT_EQ(pane.waitForEnd(std::chrono::seconds(5)), 0) << pane.lastScreen;
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(5));
  EXPECT_EQ(pane.format("#{alternate_on} #{cursor_flag} #{mouse_any_flag} #{keypad_cursor_flag}"), "0 1 0 0");
  termios after{};
  ASSERT_TRUE(pane.mode(after));
  EXPECT_NE(after.c_iflag & IXON, 0u) << "flow control as it was";
  EXPECT_EQ(after.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
}

TEST_F(TerminalTmux, TheShellStartedAsScriptsRunStartsItShowsTheRootWindowOfTheDemoNode) {
  const std::filesystem::path build = dir / "build";
  programtest::makePhonyBuild(build, ZK5_SHELL_PROGRAM);
  // scripts/run's own settings: its demo store, the library and description beside the program.
  Pane pane(100, 30, {ZK5_TEST_SOURCE_DIR "/scripts/run"},
            {"LC_ALL=C.UTF-8", "TERM=screen", "ZK5_BUILD_DIR=" + build.string(), "ZK5_JOBS=2", "ZK5_STORE=",
             "ZK5_SEED=", "ZK5_UI_LIBRARY=", "ZK5_SCRIPT=", "ZK5_TRANSCRIPT=", "ZK5_FRONT_END=",
             "ZK5_LOG_FILE=" + (dir / "zk5.log").string()});
  ASSERT_TRUE(pane.started());
  WAIT_FOR(pane, "Work area - DEMO01");
  WAIT_FOR(pane, "Resource editor");
  const std::string screen = pane.screen();
  std::size_t at = 0;
  for (const char* folder : {"Nodes", "Applications", "Data", "Devices", "Resource editor"}) {
    at = screen.find(folder, at);
    ASSERT_NE(at, std::string::npos) << folder << " in its place\n" << screen;
  }
  EXPECT_TRUE(std::filesystem::exists(build / "demo" / "node.db")) << "the demo store of its own";
  // Closing the root window asks; No is the default button, Yes ends the shell.
  pane.keys({"Escape"});
  WAIT_FOR(pane, "Do you want to end the");
  pane.keys({"Left", "Enter"});
  EXPECT_EQ(pane.waitForEnd(), 0) << pane.screen();
}

TEST_F(TerminalTmux, AStopDuringADialogWaitsForItAndASecondOneEndsAtOnceWithTheTerminalBack) {
  enum class Then { dialogEnds, secondStop, inAMessage };
  for (const Then then : {Then::dialogEnds, Then::secondStop, Then::inAMessage}) {
    SCOPED_TRACE(static_cast<int>(then));
    Pane pane(80, 25, {ZK5_SCENARIO_PROGRAM}, environment());
    WAIT_FOR(pane, "Framework test window");
    pane.keys({"Tab", "Tab", "Enter"});
    WAIT_FOR(pane, "Test dialog");
    if (then == Then::inAMessage) {
      // The stop answers the message window with its default button; the dialog stays.
      pane.keys({"Enter"});
      WAIT_FOR(pane, "The value must not be empty.");
    }
    pane.keys({"C-c"});
    WAIT_FOR(pane, "A stop waits until the dialog ends");
    WAIT_GONE(pane, "The value must not be empty.");
    if (then == Then::secondStop) {
      pane.keys({"C-c"});
      EXPECT_EQ(pane.waitForEnd(), 130) << pane.lastScreen;
    } else {
      // The dialog still works; once it has ended, the stop ends the run in order.
      pane.literal("x");
      pane.keys({"Enter"});
      EXPECT_EQ(pane.waitForEnd(), 0) << pane.lastScreen;
      EXPECT_NE(pane.lastScreen.find("The last test window has closed"), std::string::npos) << pane.lastScreen;
    }
    EXPECT_EQ(pane.format("#{alternate_on} #{cursor_flag} #{mouse_any_flag}"), "0 1 0");
  }
}

// The scenario line of every act, and the answer of every message window, of a transcript.
std::string scriptOf(const std::string& transcript) {
  std::istringstream in(transcript);
  std::string script, line;
  while (std::getline(in, line)) {
    if (line.rfind("> ", 0) == 0) script += line.substr(2) + "\n";
    const size_t answer = line.find(" answer ");
    if (line.rfind("message ", 0) == 0 && answer != std::string::npos) script += line.substr(answer + 1) + "\n";
  }
  return script;
}

// An X10 mouse report of a press and a release of the first button at column x, row y (from 0).
std::string click(int x, int y) {
  const std::string at = {static_cast<char>(33 + x), static_cast<char>(33 + y)};
  return "\x1b[M " + at + "\x1b[M#" + at;
}

TEST_F(TerminalTmux, TheFrameworkProgramIsWorkedByKeysAndMouseAndItsTranscriptReplays) {
  Pane pane(80, 25, {ZK5_SCENARIO_PROGRAM}, environment());
  ASSERT_TRUE(pane.started());
  WAIT_FOR(pane, "Framework test window");

  // Typed with an accented letter, copied by the shell through a menu command of the bar.
  pane.literal("Jos\xc3\xa9");
  WAIT_FOR(pane, "Name [Jos\xc3\xa9___");
  pane.keys({"F10", "Right", "Right", "Right", "Enter"});  // File, Dialog, Greet, Copy name
  WAIT_FOR(pane, "\xe2\x94\x82 Jos\xc3\xa9 ");

  // The dialog: Enter in its empty field presses the default button, the accept fails and its
  // message shows over the dialog; answered, the dialog stays with its field focused; typed into
  // and accepted, it closes and the shell reads the field back.
  pane.keys({"Tab", "Tab", "Enter"});
  WAIT_FOR(pane, "Test dialog");
  pane.keys({"Enter"});
  WAIT_FOR(pane, "The value must not be empty.");
  pane.keys({"Enter"});
  WAIT_GONE(pane, "The value must not be empty.");
  WAIT_FOR(pane, "Test dialog");
  pane.literal("\xc3\xa9t\xc3\xa9");
  WAIT_FOR(pane, "Value [\xc3\xa9t\xc3\xa9___");
  pane.keys({"Enter"});
  WAIT_GONE(pane, "Test dialog");
  WAIT_FOR(pane, "\xe2\x94\x82 \xc3\xa9t\xc3\xa9 ");

  // Esc closes an open pull-down, and asks a dialog to close.
  pane.keys({"F10", "Enter"});
  WAIT_FOR(pane, "Product information");
  pane.keys({"Escape"});
  WAIT_GONE(pane, "Product information");
  pane.keys({"Enter"});
  WAIT_FOR(pane, "Test dialog");
  pane.keys({"Escape"});
  WAIT_GONE(pane, "Test dialog");

  // The gallery: check box, radio button, a row by a click, a drop-down item, the second tab.
  pane.keys({"F10", "Left", "Enter"});
  WAIT_FOR(pane, "Every kind of control");
  pane.keys({"Tab", "Tab", "Space"});
  WAIT_FOR(pane, "[x] Check box");
  pane.keys({"Tab", "Down", "Space"});
  WAIT_FOR(pane, "(*) Write");
  {
    std::istringstream rows(pane.screen());
    std::string row;
    int y = 0, x = -1;
    for (; std::getline(rows, row); ++y) {
      const size_t at = row.find("LEDGER");
      if (at == std::string::npos) continue;
      // Columns count characters: the frame's line is three bytes in UTF-8.
      x = static_cast<int>(at) - 2;
      break;
    }
    ASSERT_GE(x, 0) << pane.screen();
    pane.literal(click(x, y));
  }
  WAIT_FOR(pane, "* LEDGER");
  pane.keys({"Tab", "Enter", "Down", "Enter"});
  WAIT_FOR(pane, "[TWO");
  pane.keys({"C-NPage"});
  WAIT_FOR(pane, "[Second]");
  WAIT_FOR(pane, "On page two");
  pane.keys({"Escape"});
  WAIT_GONE(pane, "Every kind of control");
  WAIT_FOR(pane, "Framework test window");

  pane.keys({"C-c"});
  EXPECT_EQ(pane.waitForEnd(), 0) << pane.lastScreen;
  EXPECT_NE(pane.lastScreen.find("The last test window has closed"), std::string::npos) << pane.lastScreen;

  // The acts replay through the script front-end to the same transcript.
  const std::string recorded = readFile(dir / "terminal.transcript");
  EXPECT_NE(recorded.find("> set TSDLG 250 \"\\xe9t\\xe9\""), std::string::npos) << recorded;
  EXPECT_NE(recorded.find("message 4802 1001 "), std::string::npos) << recorded;
  EXPECT_NE(recorded.find("> choose TSGALL 258 \"LEDGER\\tapplication\""), std::string::npos) << recorded;
  {
    std::ofstream script(dir / "replay.scn");
    script << scriptOf(recorded);
  }
  for (const auto& setting : environment()) {
    const size_t eq = setting.find('=');
    setenv(setting.substr(0, eq).c_str(), setting.substr(eq + 1).c_str(), 1);
  }
  setenv("ZK5_SCRIPT", (dir / "replay.scn").c_str(), 1);
  setenv("ZK5_TRANSCRIPT", (dir / "replay.transcript").c_str(), 1);
  setenv("ZK5_STORE", (dir / "replay.db").c_str(), 1);
  std::string output;
  EXPECT_EQ(tmuxtest::run({ZK5_SCENARIO_PROGRAM}, &output), 0) << output;
  unsetenv("ZK5_SCRIPT");
  unsetenv("ZK5_TRANSCRIPT");
  EXPECT_EQ(readFile(dir / "replay.transcript"), recorded);
}

TEST_F(TerminalTmux, TheWindowListOpensThroughF10AndItsRowBringsTheWindowToTheFront) {
  Pane pane(80, 25, {ZK5_SCENARIO_PROGRAM}, environment());
  ASSERT_TRUE(pane.started());
  WAIT_FOR(pane, "Framework test window");
  // A note window (the bar's third item from the end), then back to the main window.
  pane.keys({"F10", "Left", "Left", "Left", "Enter"});
  WAIT_FOR(pane, "Note 1");
  pane.keys({"F6"});
  // File, then its second item: the window list of the open windows.
  pane.keys({"F10", "Enter", "Down", "Enter"});
  WAIT_FOR(pane, "Window list");
  WAIT_FOR(pane, "Show");
  // Enter on the second row opens it: the note comes to the front, the list closes.
  pane.keys({"Down", "Enter"});
  WAIT_GONE(pane, "Window list");

  pane.keys({"C-c"});
  EXPECT_EQ(pane.waitForEnd(), 0) << pane.lastScreen;
  const std::string recorded = readFile(dir / "terminal.transcript");
  const size_t listed = recorded.find("250 1101 \"Note 1\"");
  const size_t opened = recorded.find("> open SHGEWLST 250 \"Note 1\"");
  ASSERT_NE(listed, std::string::npos) << recorded;
  ASSERT_NE(opened, std::string::npos) << recorded;
  EXPECT_LT(listed, opened);
  const std::string after = recorded.substr(opened);
  const size_t shown = after.find("show TSNOTE ");
  const size_t closed = after.find("close 1016 SHGEWLST ");
  EXPECT_NE(shown, std::string::npos) << recorded;
  EXPECT_NE(closed, std::string::npos) << recorded;
  EXPECT_LT(shown, closed) << "the note is shown before the list closes";
}

TEST_F(TerminalTmux, TheAliasPagesDeleteDialogIsWorkedBySpaceItsCheckBoxAnd153AndShowsTheRefusal) {
  std::vector<std::string> env = environment();
  env.push_back("ZK5_SEED=" + std::string(ZK5_TEST_SOURCE_DIR) + "/platform/env/seed/DEMO01.node");
  Pane pane(120, 40, {ZK5_SCENARIO_PROGRAM, "--resources"}, env);
  ASSERT_TRUE(pane.started());
  WAIT_FOR(pane, "Resource dialogs test window");
  // Delete, its last item: the next deletion is refused.
  pane.keys({"F10", "Enter", "Up", "Enter"});
  // Aliases, its first item: the alias notebook of PAYROLL.
  pane.keys({"F10", "Right", "Right", "Enter", "Enter"});
  WAIT_FOR(pane, "PAY.ZK5NODE");
  // Add (162) a second alias.
  pane.keys({"Tab", "Tab", "Enter"});
  WAIT_FOR(pane, "PAYROLL.ZK5NODE / DEMO01");
  pane.keys({"P", "A", "Y", "2", "Tab", "Enter"});
  WAIT_GONE(pane, "Alias name [");
  WAIT_FOR(pane, "PAY2");
  // Space chooses the second row; Delete (153) offers it.
  pane.keys({"BTab", "Down", "Space", "Tab", "Tab", "Enter"});
  WAIT_FOR(pane, "Halt and delete resources that are in use");
  // Space on the row, the check box on, then 153: the stored definition is refused, so nothing
  // else of the resource is asked to go, and the one event shows in its notebook.
  pane.keys({"Space", "Tab", "Space", "Tab", "Enter"});
  ASSERT_TRUE(pane.waitFor("Halting or deleting PAY2 failed."))
      << pane.lastScreen << readFile(dir / "terminal.transcript");
  WAIT_GONE(pane, "Halt and delete resources that are in use");
  // The first close takes the only event off the pending ones, the second closes its notebook.
  pane.keys({"Escape", "Escape"});
  WAIT_GONE(pane, "Halting or deleting PAY2 failed.");
  WAIT_FOR(pane, "PAY2");

  pane.keys({"C-c"});
  EXPECT_EQ(pane.waitForEnd(), 0) << pane.lastScreen;
  const std::string recorded = readFile(dir / "terminal.transcript");
  for (const char* line : {"> choose TSALPG 7010 \"PAY2\"", "item SHRSDELE 1036 8810 1100 \"PAY2\\tDEMO01\"",
                           "> choose SHRSDELE 8810 \"PAY2\\tDEMO01\"", "> check SHRSDELE 8830 on",
                           "> press SHRSDELE 153", "open 1013 SHEREVNB", "text SHERCODE 2 264 \"1004\"",
                           "item TSALPG 1 7010 1104 \"PAY2\""}) {
    EXPECT_NE(recorded.find(line), std::string::npos) << line << "\n" << recorded;
  }
  EXPECT_EQ(recorded.find("SHERLIST"), std::string::npos) << "one refusal, no list of several\n" << recorded;
}

}  // namespace
