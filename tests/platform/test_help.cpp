/*
 * Starts the built help program as a separate process and checks its exit status and standard
 * output against tables of arguments. All tests go through one runner, which spawns the program,
 * reads a pipe to its end and then collects the status. A known or unknown code must give text and
 * status 0, while bad usage must give status 2 and no output. The tests share no state, so they
 * can run in any order.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

extern char** environ;

namespace {

const char* const kHelpProgram = ZK5_TEST_BINARY_DIR "/bin/zk5help";

// Owns one file descriptor, with -1 for none. Copying is forbidden because two owners would close
// the same number twice, possibly after it was given to another file.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

struct HelpRun {
  int status = -1;  // exit status, -1 when the program did not exit normally
  std::string output;
};

// Runs the help program as the shell does: an argument vector, no command processor, standard
// output captured.
HelpRun runHelp(const std::vector<std::string>& arguments) {
  HelpRun run;
  int ends[2];
  if (pipe(ends) != 0) {
    ADD_FAILURE() << "pipe: " << errno;
    return run;
  }
  Descriptor readEnd(ends[0]);
  Descriptor writeEnd(ends[1]);

  std::vector<std::string> words{kHelpProgram};
  words.insert(words.end(), arguments.begin(), arguments.end());
  // These pointers lead into `words`, which must not change until the program has been started.
  // The list ends with a null pointer, as the spawn call requires.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 1);
  posix_spawn_file_actions_addclose(&actions, readEnd.get());
  // Error messages are discarded, so the output compared by the tests is standard output alone.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, kHelpProgram, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The spawn call returns its error number and does not report it through errno.
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << kHelpProgram << ": " << spawned;
    return run;
  }
  // The parent's write end must be closed before reading. While it is open the pipe still has a
  // writer, and the loop below would never see the end.
  writeEnd.reset();

  char buffer[512];
  for (;;) {
    const ssize_t got = read(readEnd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    run.output.append(buffer, static_cast<size_t>(got));
  }
  int status = 0;
  // Waiting comes after the pipe is drained; a program blocked on a full pipe would otherwise
  // never exit.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

TEST(HelpProgram, EveryEnvironmentCodeOfTheShellHasAText) {
  for (int code : {925, 951, 946, 1695, 1636, 1628, 1723, 1740, 1687, 911, 1615, 154, 171, 172, 58, 102}) {
    SCOPED_TRACE(code);
    const HelpRun run = runHelp({"ZKR", std::to_string(code)});
    EXPECT_EQ(run.status, 0);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(run.output.rfind("ZKR" + std::to_string(code) + ": ", 0), 0u) << run.output;
    EXPECT_GT(run.output.size(), 20u);
    EXPECT_LE(run.output.size(), 1024u);  // what the shell reads back
    EXPECT_EQ(run.output.back(), '\n');
  }
}

TEST(HelpProgram, KnownCodesOfEachKind) {
  struct Case {
    std::vector<std::string> arguments;
    std::string firstLine;
  };
  const Case cases[] = {
      {{"ZKR", "946"}, "ZKR946: The record is locked by another user."},
      {{"ZKR946"}, "ZKR946: The record is locked by another user."},  // joined, as in the command text
      {{"zkr", "946"}, "ZKR946: The record is locked by another user."},
      {{"2"}, "OS2: The file or directory does not exist."},
      {{"28"}, "OS28: No space is left on the device."},
      {{"CIO", "3"}, "CIO3: The connection was lost."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    const HelpRun run = runHelp(c.arguments);
    EXPECT_EQ(run.status, 0);
    // Without a newline `find` gives npos, and the whole output is compared.
    EXPECT_EQ(run.output.substr(0, run.output.find('\n')), c.firstLine);
  }
}

TEST(HelpProgram, UnknownCodeSaysSoAsItsHelpAndExitsZero) {
  struct Case {
    std::vector<std::string> arguments;
    std::string output;
  };
  // 4294967295 is the largest 32-bit value and still counts as a code; one more is bad usage in
  // the next test.
  const Case cases[] = {
      {{"ZKR", "4711"}, "No help text for ZKR4711.\n"},
      {{"ZKR", "0"}, "No help text for ZKR0.\n"},
      {{"ZKR", "4294967295"}, "No help text for ZKR4294967295.\n"},
      {{"9999"}, "No help text for OS9999.\n"},
      {{"CIO", "925"}, "No help text for CIO925.\n"},  // an environment code is not a CIO code
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const HelpRun run = runHelp(c.arguments);
    EXPECT_EQ(run.status, 0);  // the shell takes only a status of 0 as a help text
    EXPECT_EQ(run.output, c.output);
  }
}

TEST(HelpProgram, BadUsageExitsTwoAndWritesNothingToTheHelpFile) {
  // "ZKR 925" as one word is refused, although the joined "ZKR946" is taken.
  const std::vector<std::string> cases[] = {
      {},
      {"ZKR"},
      {"ZKR", ""},
      {"XYZ", "925"},
      {"ZKR", "92a"},
      {"ZKR", "-5"},
      {"ZKR", "4294967296"},
      {"ZKR", "925", "extra"},
      {"ZKR 925"},
  };
  for (const std::vector<std::string>& arguments : cases) {
    SCOPED_TRACE(arguments.empty() ? std::string("(none)") : arguments.front());
    const HelpRun run = runHelp(arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "");
  }
}

}  // namespace
