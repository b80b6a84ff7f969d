#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ZK5CLS06.h"
#include "ZK5ENVPOST.h"
#include "ZK5SHENT.hpp"
#include "ZK5SHEXC.hpp"
#include "ZK5SHOBJ.hpp"
#include "ZK5SHRCV.hpp"
#include "ZK5SHRTC.hpp"
#include "ZK5SHUIC.hpp"
#include "ZK5SHWAF.hpp"

extern char** environ;

namespace {

std::vector<std::string> servicesSeen() {
  std::vector<std::string> names;
  for (const ZK5_EnvCall& call : ZK5_envJournal()) {
    if (call.service != "ZK5_RECEIVE") names.push_back(call.service);
  }
  return names;
}

class ProgramEntry : public ::testing::Test {
 protected:
  void SetUp() override {
    ZK5_envReset();
    ZK5_clockUseSimulated(788276707);
    directory_ = std::filesystem::temp_directory_path() / ("zk5-entry-" + std::to_string(getpid()));
    std::filesystem::remove_all(directory_);
    setenv("ZK5_STORE", (directory_ / "node.db").c_str(), 1);
    setenv("ZK5_LOG_FILE", (directory_ / "zk5.log").c_str(), 1);
    ZK5_debugFlag = 0;
    ZK5_setTraceOff();
  }
  void TearDown() override {
    ZK5_envReset();
    ZK5_UIConnection::resetForTests();
    ZK5_clockUseReal();
    ZK5_ErrorManager::clear();
    ZK5_deleteQueuedObjects();
    ZK5_debugFlag = 0;
    ZK5_setTraceOff();
    unsetenv("ZK5_STORE");
    unsetenv("ZK5_LOG_FILE");
    std::filesystem::remove_all(directory_);
  }
  // Runs the program entry with the arguments until a stop; answers what it printed.
  static std::string runEntry(std::vector<std::string> arguments, int* status = nullptr) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::testing::internal::CaptureStdout();
    const int ended = ZK5_main(static_cast<int>(arguments.size()), argv.data());
    if (status != nullptr) *status = ended;
    return ::testing::internal::GetCapturedStdout();
  }
  std::filesystem::path directory_;
};

// Stops the shell at its first receive time-out.
class StopJob : public ZK5_BackgroundJob {
 public:
  uint16_t step() override {
    ZK5_envPostStop(0);
    return 1;
  }
};

TEST_F(ProgramEntry, ArgumentsDecideBannerAndDebugMode) {
  struct Case {
    std::vector<std::string> arguments;
    bool banner;
    bool debug;
  };
  const Case cases[] = {
      {{"zk5shell"}, false, false},
      {{"zk5shell", "x"}, true, false},
      {{"zk5shell", "x", "Debug"}, true, true},
      {{"zk5shell", "x", "debug"}, true, false},
      {{"zk5shell", "Debug"}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.size());
    ZK5_envReset();
    // Each run connects anew, as a program started again would.
    ZK5_UIConnection::resetForTests();
    ZK5_debugFlag = 0;
    ZK5_setTraceOff();
    ZK5_queueCall(new StopJob);
    const std::string printed = runEntry(c.arguments);
    EXPECT_EQ(printed, c.banner ? "Shell driver - 94160\n" : "");
    EXPECT_EQ(ZK5_debugFlag != 0, c.debug);
    EXPECT_EQ(ZK5_isTraceOn() != 0, c.debug);
    EXPECT_EQ(servicesSeen().back(), "ZK5_PURGE_RES");
    // The stop came while the root window's first list was waited for; the work area went all the same.
    EXPECT_EQ(ZK5_QELWorkAreaFolder::workArea(), nullptr);
  }
}

// Raises a code from the receive loop, as a failing operation would.
class RaisingJob : public ZK5_BackgroundJob {
 public:
  explicit RaisingJob(uint16_t code) : code_(code) { ++alive; }
  ~RaisingJob() noexcept override { --alive; }
  // The shell queues jobs of its own (the node's refresh): the queue's count says nothing of this one.
  static inline int alive = 0;
  // Raises on its first step; the job stays first, so its next step completes it.
  uint16_t step() override {
    if (raised_) {
      ZK5_envPostStop(0);
      return 1;
    }
    raised_ = true;
    ZK5_ReturnCode rc;
    rc.newError(0, ZK5_String("ZK5SHTST"), 12);
    rc.setMessageNumber(40000);
    excp_raise(code_);
  }

 private:
  uint16_t code_;
  bool raised_ = false;
};

TEST_F(ProgramEntry, RaiseThatReachesTheTopEndsTheReceiverFirst) {
  struct Case {
    uint16_t code;
    bool logged;
  };
  for (const Case& c : {Case{1, false}, Case{2, true}, Case{3, false}, Case{4, true}}) {
    SCOPED_TRACE(c.code);
    ZK5_envReset();
    ZK5_UIConnection::resetForTests();
    std::filesystem::remove(directory_ / "zk5.log");
    ZK5_queueCall(new RaisingJob(c.code));
    int status = -1;
    const std::string printed = runEntry({"zk5shell"}, &status);
    EXPECT_EQ(status, c.logged ? c.code : 0);
    // The guard stopped and purged the shell on the way to the program entry.
    std::vector<std::string> seen = servicesSeen();
    const auto purge = std::find(seen.begin(), seen.end(), "ZK5_PURGE_RES");
    ASSERT_NE(purge, seen.end());
    EXPECT_EQ(*(purge - 1), "ZK5_STOP_RES");
    // Logging, when the code asks for it, comes after the receiver has gone.
    EXPECT_EQ(std::find(seen.begin(), purge, "ZK5_LOG"), purge);
    EXPECT_EQ(std::find(purge, seen.end(), "ZK5_LOG") != seen.end(), c.logged);
    EXPECT_EQ(printed.find("EEV: Logging error event:") != std::string::npos, c.logged);
    EXPECT_EQ(std::filesystem::exists(directory_ / "zk5.log"), c.logged);
    EXPECT_EQ(excp_current_context, nullptr);
    // An orderly end (1, 3) ends the work area; after a failure it is left as it was.
    EXPECT_EQ(ZK5_QELWorkAreaFolder::workArea() != nullptr, c.logged);
    ZK5_ErrorManager::clear();
    // The job that raised stays first in the queue: the next run completes it.
    EXPECT_EQ(RaisingJob::alive, 1);
    ZK5_envReset();
    ZK5_UIConnection::resetForTests();
    (void)runEntry({"zk5shell"});
    EXPECT_EQ(RaisingJob::alive, 0);
    EXPECT_EQ(ZK5_QELWorkAreaFolder::workArea(), nullptr);
  }
}

// The real program, as an operator or a service manager starts it.
class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = std::filesystem::temp_directory_path() / ("zk5-prog-" + std::to_string(getpid()));
    std::filesystem::remove_all(directory_);
    std::filesystem::create_directories(directory_);
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  struct Run {
    int status = -1;
    std::string output;
  };

  // Starts zk5shell with the store setting; sends SIGTERM once it has started when asked to.
  Run start(const std::string& store, bool terminate, std::vector<std::string> arguments = {}) {
    const std::string program = ZK5_TEST_BINARY_DIR "/bin/zk5shell";
    const std::string outFile = (directory_ / "out.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<std::string> environment{"ZK5_STORE=" + store, "ZK5_LOG_FILE=" + (directory_ / "zk5.log").string(),
                                         "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    EXPECT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    Run run;
    if (terminate) {
      // Started: the banner is written after ZK5_INIT has registered the shell and taken over the stop
      // signals. The store file alone appears before that, while it is being filled.
      for (int i = 0; i < 3000 && !fileHolds(outFile, "Shell driver"); ++i) usleep(10000);
      kill(child, SIGTERM);
    }
    int status = 0;
    waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ifstream in(outFile);
    run.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return run;
  }
  static bool fileHolds(const std::string& path, const std::string& text) {
    std::ifstream in(path);
    const std::string held((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return held.find(text) != std::string::npos;
  }
  std::filesystem::path directory_;
};

TEST_F(Program, CreatesItsStoreAndEndsOrderlyOnSigterm) {
  const std::string store = (directory_ / "fresh" / "deeper" / "node.db").string();
  const Run run = start(store, true, {"x"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "Shell driver - 94160\n");
  EXPECT_TRUE(std::filesystem::exists(store));
}

TEST_F(Program, StoreThatCannotBeCreatedGivesOneClearLineAndFails) {
  const std::filesystem::path blocker = directory_ / "file";
  std::ofstream(blocker) << "not a directory";
  const Run run = start((blocker / "node.db").string(), false);
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.output.find("ZK5_INIT error rc=(1005,20)"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find((blocker / "node.db").string()), std::string::npos) << run.output;
}

}  // namespace
