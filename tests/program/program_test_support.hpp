// What the tests of the real program share: starting zk5shell (or the scenario test program) with
// chosen settings only, under a memory limit, and waiting for its end with a time-out that only a
// hang reaches.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sqlite3.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace programtest {

namespace fs = std::filesystem;

inline const std::string kProgram = ZK5_TEST_BINARY_DIR "/bin/zk5shell";
inline const std::string kScenarioProgram = ZK5_TEST_BINARY_DIR "/tests/scenarios/zk5uiscenario";
inline const std::string kLibrary = ZK5_TEST_SOURCE_DIR "/platform/ui/library";

// The address space this test process uses now: a shell of the same build needs about as much
// before it reads anything (the sanitizers reserve their shadow memory up front).
inline rlim_t ownAddressSpace() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0) return static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024;
  }
  return 0;
}

// One statement of the store, as another program would run it: the first column of its first row.
inline std::string queryText(const fs::path& file, const char* sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return "cannot open";
  }
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> guard(db, sqlite3_close);
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) return sqlite3_errmsg(db);
  std::string value;
  if (sqlite3_step(statement) == SQLITE_ROW) {
    const auto* text = sqlite3_column_text(statement, 0);
    value = text != nullptr ? reinterpret_cast<const char*>(text) : "";
  }
  sqlite3_finalize(statement);
  return value;
}

inline std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Ended {
  int status = -1;  // exit status, 128 + signal, or -1 when it had to be killed
  std::string out;
  std::string err;
};

// One shell, started with these settings (and nothing else of this process's environment) and
// this command line; its standard output and error go to files in `work`.
class Shell {
 public:
  Shell(const fs::path& work, std::vector<std::string> settings, std::vector<std::string> command = {kProgram})
      : work_(work), settings_(std::move(settings)), command_(std::move(command)) {
    settings_.push_back("PATH=/usr/bin:/bin");
    if (const char* asan = std::getenv("ASAN_OPTIONS")) settings_.push_back(std::string("ASAN_OPTIONS=") + asan);
  }

  // With a gate, the shell waits until the gate's other end closes, so that shells started one
  // after the other begin at one moment.
  void start(const int* gate = nullptr) {
    const std::string out = (work_ / "out.txt").string();
    const std::string err = (work_ / "err.txt").string();
    std::vector<char*> envp;
    for (std::string& entry : settings_) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (std::string& word : command_) argv.push_back(word.data());
    argv.push_back(nullptr);
    // Room for what a shell needs, and far less than reading a device without end would take.
    static const rlim_t limit = ownAddressSpace() + (rlim_t{1} << 30);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      const rlimit memory{limit, limit};
      setrlimit(RLIMIT_AS, &memory);
      const int in = open("/dev/null", O_RDONLY);
      const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (in < 0 || o < 0 || e < 0) _exit(126);
      dup2(in, STDIN_FILENO);
      dup2(o, STDOUT_FILENO);
      dup2(e, STDERR_FILENO);
      if (gate != nullptr) {
        close(gate[1]);
        char byte;
        while (read(gate[0], &byte, 1) > 0) {
        }
      }
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
  }

  // Waits for the end; a shell that has not ended after a minute hangs and is killed.
  Ended wait() {
    Ended ended;
    int status = 0;
    bool done = false;
    for (int i = 0; i < 6000 && !done; ++i) {
      const pid_t got = waitpid(pid_, &status, WNOHANG);
      if (got == pid_) {
        done = true;
      } else {
        usleep(10000);
      }
    }
    if (!done) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      ADD_FAILURE() << "the shell hangs: " << settingsText();
    } else {
      ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    ended.out = readFile(work_ / "out.txt");
    ended.err = readFile(work_ / "err.txt");
    return ended;
  }

  Ended run() {
    start();
    return wait();
  }

  // Ends it at once, as a power cut would: no handler, no cleanup.
  Ended killNow() {
    kill(pid_, SIGKILL);
    return wait();
  }

  std::string settingsText() const {
    std::string text;
    for (const std::string& s : settings_) text += s + " ";
    return text;
  }

 private:
  fs::path work_;
  std::vector<std::string> settings_;
  std::vector<std::string> command_;
  pid_t pid_ = -1;
};

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

}  // namespace programtest
