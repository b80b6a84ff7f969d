// The real programs on a terminal: zk5shell and zk5uiscenario in a tmux pane, worked by keys and
// a mouse click, their screens read back; a run recorded with ZK5_TRANSCRIPT replays through
// ZK5_SCRIPT to the same transcript.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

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

}  // namespace
