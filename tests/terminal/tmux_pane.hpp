// A pane driver for the terminal front-end's tests: a tmux server of its own (its own socket,
// no configuration file), run by argument vector, with one pane that runs the program under test.
// Waits for screen text are bounded; the driver kills only its own server.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace tmuxtest {

// Runs a program by argument vector; its standard output, and its status (-1 when it could not run).
// Runs a program by argument vector; its standard output (when asked for), and its status (-1
// when it could not run). A program that starts a server which keeps running gets no pipe, so
// that reading cannot wait for the server.
inline int run(const std::vector<std::string>& arguments, std::string* output = nullptr) {
  int pipeFds[2] = {-1, -1};
  if (output && pipe(pipeFds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output) {
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv;
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (output) {
    close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; spawned == 0 && (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
      text.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    *output = text;
  }
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline bool haveTmux() {
  std::string out;
  return run({"tmux", "-V"}, &out) == 0;
}

class Pane {
 public:
  // The command runs in a pane of the size given; `environment` holds NAME=VALUE settings. A
  // fixed shell line runs it (the command only as its arguments) and then writes its status and
  // stays, so that the terminal as the command left it can be read.
  Pane(int columns, int rows, const std::vector<std::string>& command, const std::vector<std::string>& environment)
      : socket_("zk5term" + std::to_string(getpid()) + "-" + std::to_string(counter()++)) {
    std::vector<std::string> args = {"new-session", "-d", "-s", "zk5", "-x", std::to_string(columns),
                                     "-y", std::to_string(rows)};
    for (const auto& e : environment) args.insert(args.end(), {"-e", e});
    args.insert(args.end(), {"sh", "-c", "trap : INT; \"$0\" \"$@\"; echo \"[status $?]\"; exec sleep 600"});
    args.insert(args.end(), command.begin(), command.end());
    started_ = tmux(args) == 0;
  }
  ~Pane() { tmux({"kill-server"}); }
  Pane(const Pane&) = delete;
  Pane& operator=(const Pane&) = delete;

  bool started() const { return started_; }
  int tmux(std::vector<std::string> args, std::string* output = nullptr) const {
    args.insert(args.begin(), {"tmux", "-L", socket_, "-f", "/dev/null"});
    return run(args, output);
  }

  std::string screen() const {
    std::string out;
    tmux({"capture-pane", "-p", "-t", "zk5"}, &out);
    return out;
  }
  std::string format(const std::string& f) const {
    std::string out;
    tmux({"display-message", "-p", "-t", "zk5", f}, &out);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  // Named keys ("Tab", "F10", "C-c").
  void keys(const std::vector<std::string>& names) const {
    std::vector<std::string> args = {"send-keys", "-t", "zk5"};
    args.insert(args.end(), names.begin(), names.end());
    tmux(args);
  }
  // Text as it is (UTF-8), or raw bytes such as a mouse report.
  void literal(const std::string& text) const { tmux({"send-keys", "-t", "zk5", "-l", text}); }
  void resize(int columns, int rows) const {
    tmux({"resize-window", "-t", "zk5", "-x", std::to_string(columns), "-y", std::to_string(rows)});
  }

  // Waits, at most `bound`, until the screen shows the text (or, with present false, no longer
  // shows it). The last screen stays in lastScreen for the failure message.
  bool waitFor(const std::string& text, bool present = true,
               std::chrono::milliseconds bound = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + bound;
    for (;;) {
      lastScreen = screen();
      if ((lastScreen.find(text) != std::string::npos) == present) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // Waits, at most `bound`, until a line of the screen shows the text at the column (from 0).
  bool waitForAt(const std::string& text, size_t column, std::chrono::milliseconds bound = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + bound;
    for (;;) {
      lastScreen = screen();
      for (size_t at = lastScreen.find(text); at != std::string::npos; at = lastScreen.find(text, at + 1)) {
        const size_t lineStart = lastScreen.rfind('\n', at);
        if (at - (lineStart == std::string::npos ? 0 : lineStart + 1) == column) return true;
      }
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // The process of the command under test: the one child of the pane's shell line; -1 when there
  // is none (yet, or any more).
  pid_t commandPid() const {
    const std::string shell = format("#{pane_pid}");
    if (shell.empty()) return -1;
    std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
    long pid = -1;
    return children >> pid ? static_cast<pid_t>(pid) : -1;
  }
  // The terminal mode of the pane, as a program there would read it; false when it cannot be read.
  bool mode(termios& mode) const {
    const int fd = ::open(format("#{pane_tty}").c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool read = tcgetattr(fd, &mode) == 0;
    ::close(fd);
    return read;
  }

  // Waits, at most `bound`, until the pane's command has ended; its status, or -1.
  int waitForEnd(std::chrono::milliseconds bound = std::chrono::seconds(30)) {
    if (!waitFor("[status ", true, bound)) return -1;
    const size_t at = lastScreen.find("[status ") + 8;
    return std::stoi(lastScreen.substr(at));
  }

  std::string lastScreen;

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  std::string socket_;
  bool started_ = false;
};

}  // namespace tmuxtest
