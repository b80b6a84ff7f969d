/*
 * Runs error events through the log file and the external help program and checks what reaches
 * stdout, the log and the returned help texts. The fixture steers both through the environment
 * variables ZK5_LOG_FILE and ZK5_HELP, and a test that needs another help program sets ZK5_HELP
 * again before it asks for a text. Pending events belong to ZK5_ErrorManager and not to the
 * ZK5_ReturnCode that recorded them, so the manager is emptied before and after each test.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ZK5SHEEV.hpp"
#include "ZK5SHRTC.hpp"

namespace {

std::string text(const ZK5_String& s) { return std::string(static_cast<const char*>(s), s.length()); }

// A file that cannot be opened gives an empty vector, so a missing log shows up in the tests as a
// wrong line count.
std::vector<std::string> readLines(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Points the log and the help program at files of the test's own.
class ErrorLogging : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side apart; tests of one process reuse
    // the name, which TearDown frees by removing the directory.
    directory_ = std::filesystem::temp_directory_path() / ("zk5-errlog-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory_);
    logFile_ = directory_ / "zk5.log";
    setenv("ZK5_LOG_FILE", logFile_.c_str(), 1);
    setenv("ZK5_HELP", ZK5_TEST_BINARY_DIR "/bin/zk5help", 1);
    ZK5_ErrorManager::clear();
  }
  void TearDown() override {
    ZK5_ErrorManager::clear();
    // clear() takes the events off the list but only queues them; this call deletes them and so
    // has to come after it.
    ZK5_deleteQueuedObjects();
    unsetenv("ZK5_LOG_FILE");
    unsetenv("ZK5_HELP");
    std::filesystem::remove_all(directory_);
  }
  std::filesystem::path directory_;
  std::filesystem::path logFile_;
};

TEST_F(ErrorLogging, ReportLogsEachPendingEventOnce) {
  ZK5_ReturnCode rc;
  rc.newError(1653, ZK5_String("ZK5SHRES"), 321);
  // Acts on event 1653, the newest at this point. Event 925 is recorded afterwards and keeps type
  // E, as the second log line shows.
  rc.setTypeWarning();
  rc.newError(925, ZK5_String(), 7);
  ::testing::internal::CaptureStdout();
  rc.report();
  // Both events are marked as logged by now, so this call adds neither output nor log lines.
  rc.report();
  const std::string out = ::testing::internal::GetCapturedStdout();

  EXPECT_EQ(out,
            "EEV: Logging error event:  QEL RC  : 1653  OS  RC  : 0\n"
            "  File: ZK5SHRES  Line: 321\n"
            "rc from zk5_log = (0)\n"
            "EEV: Logging error event:  QEL RC  : 925  OS  RC  : 0\n"
            "  File: NullString  Line: 7\n"
            "rc from zk5_log = (0)\n");
  const std::vector<std::string> lines = readLines(logFile_);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("type=W rc=1653 origin1=ZK5SHELL.ZK5NODE origin2=ZK5SHELL.ZK5NODE origin3=ZK5SHELL.ZK5NODE"),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find("type=E rc=925"), std::string::npos) << lines[1];
  // The events stay pending, logged.
  EXPECT_EQ(rc.errorCount(), 2u);
  ZK5_ErrorManager::removeLogged();
  EXPECT_EQ(rc.errorCount(), 0u);
}

TEST_F(ErrorLogging, LogAndClearEmptiesTheManager) {
  ZK5_ReturnCode rc;
  rc.newError(1, ZK5_String("A"), 1);
  rc.newError(2, ZK5_String("B"), 2);
  ::testing::internal::CaptureStdout();
  ZK5_ErrorManager::logAndClear();
  (void)::testing::internal::GetCapturedStdout();
  EXPECT_EQ(rc.errorCount(), 0u);
  EXPECT_EQ(readLines(logFile_).size(), 2u);
}

TEST_F(ErrorLogging, HelpTextsComeFromTheHelpProgram) {
  ZK5_ReturnCode rc;
  rc.newError(946, ZK5_String("ZK5SHRQI"), 1);
  const std::string qel = text(rc.qelHelpText());
  // rfind with position 0 can match only at the start, so this is a test for the prefix.
  EXPECT_EQ(qel.rfind("ZKR946", 0), 0u) << qel;
  EXPECT_NE(qel.back(), '\n');  // stripped
  EXPECT_EQ(text(rc.osHelpText()), "");  // no OS return code: no program runs

  rc.setOSReturnCode(2);
  EXPECT_FALSE(text(rc.osHelpText()).empty());

  // No file is left behind in the working directory.
  EXPECT_FALSE(std::filesystem::exists("err111.msg"));
  EXPECT_FALSE(std::filesystem::exists("err112.msg"));
}

TEST_F(ErrorLogging, HelpTextOfEachKindReachesTheOperator) {
  struct Case {
    uint16_t kind;
    int16_t osReturnCode;
    std::string firstLine;
  };
  const Case cases[] = {
      {3, 2, "OS2: The file or directory does not exist."},
      {1, 946, "ZKR946: The record is locked by another user."},
      {5, 3, "CIO3: The connection was lost."},
      // A code the help program knows no text for: its line is still the help text.
      {3, 9999, "No help text for OS9999."},
      {1, 4711, "No help text for ZKR4711."},
      {5, 925, "No help text for CIO925."},
  };
  ZK5_ReturnCode rc;
  // One event serves all cases: each turn overwrites its kind and code, so the text has to follow
  // the present values and not an earlier answer.
  rc.newError(0, ZK5_String("ZK5SHRQI"), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstLine);
    rc.currentEvent()->setOSHelpKind(c.kind);
    rc.setOSReturnCode(c.osReturnCode);
    const std::string help = text(rc.osHelpText());
    // Without a newline find gives npos, and substr then takes the whole text.
    EXPECT_EQ(help.substr(0, help.find('\n')), c.firstLine);
  }
  rc.setQELReturnCode(4711);
  EXPECT_EQ(text(rc.qelHelpText()), "No help text for ZKR4711.");
}

TEST_F(ErrorLogging, MissingHelpProgramGivesNoTextAndTheShellGoesOn) {
  setenv("ZK5_HELP", (directory_ / "no-such-program").c_str(), 1);
  ZK5_ReturnCode rc;
  rc.newError(946, ZK5_String("ZK5SHRQI"), 1);
  EXPECT_EQ(text(rc.qelHelpText()), "");
  // Repeats the check with 4711, for which the real help program would at least answer a "No help
  // text" line.
  rc.newError(4711, ZK5_String("ZK5SHRQI"), 1);
  EXPECT_EQ(text(rc.qelHelpText()), "");
}

TEST_F(ErrorLogging, HelpTextIsCutAt1024Bytes) {
  // A stand-in help program that writes more than the shell reads.
  const std::filesystem::path script = directory_ / "bighelp";
  {
    // The inner block closes the stream, so the script is complete on disk and no longer open for
    // writing when it is run.
    std::ofstream out(script);
    out << "#!/bin/sh\nhead -c 3000 /dev/zero | tr '\\0' 'x'\n";
  }
  // A newly written file has no execute permission, and the script could not be started without
  // it.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  setenv("ZK5_HELP", script.c_str(), 1);
  ZK5_ReturnCode rc;
  rc.newError(946, ZK5_String("ZK5SHRQI"), 1);
  EXPECT_EQ(text(rc.qelHelpText()), std::string(1024, 'x'));
}

}  // namespace
