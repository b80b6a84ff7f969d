// Start-up of the real program on bad input: shells that start together on a new store, endless
// and odd files named by the settings, damaged stores and incomplete window libraries. Every start
// either works or ends non-zero with one line that names what is wrong. Each shell runs under a
// memory limit and a time-out that only a hang reaches; no time is measured.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kProgram = ZK5_TEST_BINARY_DIR "/bin/zk5shell";
const std::string kLibrary = ZK5_TEST_SOURCE_DIR "/platform/ui/library";

// The address space this test process uses now: a shell of the same build needs about as much
// before it reads anything (the sanitizers reserve their shadow memory up front).
rlim_t ownAddressSpace() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0) return static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024;
  }
  return 0;
}

std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Ended {
  int status = -1;  // exit status, 128 + signal, or -1 when it had to be killed
  std::string out;
  std::string err;
};

// One shell, started with these settings (and nothing else of this process's environment).
class Shell {
 public:
  Shell(const fs::path& work, std::vector<std::string> settings) : work_(work), settings_(std::move(settings)) {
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
    char* argv[] = {const_cast<char*>(kProgram.c_str()), nullptr};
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
      execve(argv[0], argv, envp.data());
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

  std::string settingsText() const {
    std::string text;
    for (const std::string& s : settings_) text += s + " ";
    return text;
  }

 private:
  fs::path work_;
  std::vector<std::string> settings_;
  pid_t pid_ = -1;
};

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// One statement of the store, as another program would run it.
std::string queryText(const fs::path& file, const char* sql) {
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

class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zk5-startup-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::ofstream(dir_ / "stop.scn") << "stop\n";
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // The settings of a shell whose store and log are in `work`, playing a script that only stops;
  // `given` replaces any of them and adds others.
  std::vector<std::string> settings(const fs::path& work, std::vector<std::string> given = {}) const {
    const std::string defaults[] = {"ZK5_STORE=" + (work / "node.db").string(),
                                    "ZK5_LOG_FILE=" + (work / "zk5.log").string(), "ZK5_UI_LIBRARY=" + kLibrary,
                                    "ZK5_SCRIPT=" + (dir_ / "stop.scn").string()};
    std::vector<std::string> all = given;
    for (const std::string& setting : defaults) {
      const std::string name = setting.substr(0, setting.find('=') + 1);
      bool replaced = false;
      for (const std::string& g : given) replaced = replaced || g.rfind(name, 0) == 0;
      if (!replaced) all.push_back(setting);
    }
    return all;
  }

  fs::path work(const std::string& name) const {
    fs::create_directories(dir_ / name);
    return dir_ / name;
  }

  // A store made by the shell itself from the default node description.
  fs::path demoStore() {
    const fs::path w = work("demo");
    const Ended ended = Shell(w, settings(w)).run();
    EXPECT_EQ(ended.status, 0) << ended.err;
    return w / "node.db";
  }

  fs::path dir_;
};

TEST_F(Startup, ShellsStartingTogetherOnANewStoreAllStartAndLeaveItWhole) {
  const std::string records = queryText(demoStore(), "SELECT count(*) FROM zk5_record");
  ASSERT_NE(records, "0");
  constexpr int kRounds = 20;
  constexpr int kShells = 6;
  for (int round = 0; round < kRounds; ++round) {
    const fs::path store = work("round" + std::to_string(round));
    std::vector<std::unique_ptr<Shell>> shells;
    for (int i = 0; i < kShells; ++i) {
      const fs::path w = work("round" + std::to_string(round) + "/shell" + std::to_string(i));
      shells.push_back(std::make_unique<Shell>(w, settings(w, {"ZK5_STORE=" + (store / "node.db").string()})));
    }
    int gate[2];
    ASSERT_EQ(pipe2(gate, O_CLOEXEC), 0);
    for (auto& shell : shells) shell->start(gate);
    close(gate[0]);
    close(gate[1]);
    for (int i = 0; i < kShells; ++i) {
      const Ended ended = shells[static_cast<size_t>(i)]->wait();
      EXPECT_EQ(ended.status, 0) << "round " << round << " shell " << i << ": " << ended.out << ended.err;
    }
    EXPECT_EQ(queryText(store / "node.db", "PRAGMA integrity_check"), "ok") << "round " << round;
    EXPECT_EQ(queryText(store / "node.db", "SELECT count(*) FROM zk5_schema"), "1") << "round " << round;
    EXPECT_EQ(queryText(store / "node.db", "SELECT count(*) FROM zk5_record"), records) << "filled once, whole";
    if (HasFailure()) break;
  }
}

TEST_F(Startup, EndlessAndOddFilesAreRefusedWithOneLineNamingThem) {
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const fs::path folder = dir_ / "folder";
  fs::create_directories(folder);
  const fs::path huge = dir_ / "huge";
  std::ofstream(huge).close();
  fs::resize_file(huge, (std::uintmax_t{64} << 20) + 1);  // sparse, beyond the bounds of both readers
  struct Case {
    std::string file;
    const char* reason;
  } cases[] = {
      {"/dev/zero", "is a device"},
      {"/dev/urandom", "is a device"},
      {folder.string(), "is a folder"},
      {fifo.string(), "is a FIFO"},
      {"/proc/self/mem", "cannot be read: "},
      {huge.string(), "is larger than "},
  };
  int n = 0;
  for (const Case& c : cases) {
    for (const char* setting : {"ZK5_SCRIPT", "ZK5_SEED"}) {
      SCOPED_TRACE(std::string(setting) + "=" + c.file);
      const fs::path w = work("odd" + std::to_string(n++));
      const Ended ended = Shell(w, settings(w, {std::string(setting) + "=" + c.file})).run();
      EXPECT_NE(ended.status, 0);
      const std::vector<std::string> said = lines(ended.err);
      ASSERT_EQ(said.size(), 1u) << ended.err;
      EXPECT_NE(said[0].find(c.file + ": " + c.reason), std::string::npos) << said[0];
    }
  }
}

TEST_F(Startup, ATranscriptThatCannotBeWrittenEndsTheRunNamingIt) {
  const fs::path w = work("full");
  const Ended ended = Shell(w, settings(w, {"ZK5_TRANSCRIPT=/dev/full"})).run();
  EXPECT_NE(ended.status, 0);
  EXPECT_NE(ended.err.find("cannot write the transcript /dev/full: "), std::string::npos) << ended.err;
}

// Byte surgery on a store file: its pages and its header, as a disk or a copy may damage them.
class StoreFile {
 public:
  explicit StoreFile(const fs::path& file) : bytes_(readFile(file)) {
    pageSize_ = std::stoul(queryText(file, "PRAGMA page_size"));
    records_ = std::stoul(queryText(file, "SELECT rootpage FROM sqlite_master WHERE name = 'zk5_record'"));
    index_ = std::stoul(queryText(
        file, "SELECT rootpage FROM sqlite_master WHERE type = 'index' ORDER BY tbl_name = 'zk5_record' DESC, rootpage"));
  }
  // A page that holds rows of the tree whose root is given: the root's right-most child when the
  // root is an inner page, else the root.
  size_t leafOf(size_t root) const {
    const size_t at = (root - 1) * pageSize_ + (root == 1 ? 100 : 0);
    const auto kind = static_cast<unsigned char>(bytes_[at]);
    if (kind != 0x02 && kind != 0x05) return root;
    size_t child = 0;
    for (size_t i = 0; i < 4; ++i) child = child * 256 + static_cast<unsigned char>(bytes_[at + 8 + i]);
    return child;
  }
  std::string zeroPage(size_t page) const {
    std::string copy = bytes_;
    std::fill_n(copy.begin() + static_cast<std::ptrdiff_t>((page - 1) * pageSize_), pageSize_, '\0');
    return copy;
  }
  size_t records() const { return records_; }
  size_t index() const { return index_; }
  const std::string& bytes() const { return bytes_; }
  size_t pageSize() const { return pageSize_; }

 private:
  std::string bytes_;
  size_t pageSize_ = 0;
  size_t records_ = 0;
  size_t index_ = 0;
};

TEST_F(Startup, ADamagedStoreIsRefusedAtStartNamingItAndHowToRecover) {
  const StoreFile demo(demoStore());
  ASSERT_GT(demo.bytes().size(), 4 * demo.pageSize());
  std::string flipped = demo.bytes();
  flipped[16] = static_cast<char>(flipped[16] ^ 0xFF);  // the page size
  struct Case {
    const char* what;
    std::string bytes;
    bool refused;
  } cases[] = {
      {"intact", demo.bytes(), false},
      {"zeroed page of the records", demo.zeroPage(demo.leafOf(demo.records())), true},
      {"zeroed page of an index", demo.zeroPage(demo.leafOf(demo.index())), true},
      {"flipped header byte", flipped, true},
      {"cut tail", demo.bytes().substr(0, demo.bytes().size() - 2 * demo.pageSize() - 100), true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path w = work("damage" + std::to_string(n++));
    std::ofstream(w / "node.db", std::ios::binary) << c.bytes;
    const Ended ended = Shell(w, settings(w)).run();
    if (!c.refused) {
      EXPECT_EQ(ended.status, 0) << ended.err;
      continue;
    }
    EXPECT_NE(ended.status, 0);
    const std::vector<std::string> said = lines(ended.err);
    ASSERT_EQ(said.size(), 1u) << ended.err;
    EXPECT_NE(said[0].find("node store " + (w / "node.db").string() + ": is damaged"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("restore it from a copy, or remove it"), std::string::npos) << said[0];
    EXPECT_EQ(readFile(w / "node.db"), c.bytes) << "a refused store is left as it was";
  }
}

// Copies the window library without the lines of one definition (a panel up to its "end").
void libraryWithout(const fs::path& to, const std::string& first, bool block) {
  fs::create_directories(to);
  for (const auto& entry : fs::directory_iterator(kLibrary)) {
    if (entry.path().extension() != ".zui") continue;
    std::ifstream in(entry.path());
    std::ofstream out(to / entry.path().filename());
    bool skipping = false;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind(first, 0) == 0) {
        skipping = block;
        continue;
      }
      if (skipping) {
        skipping = line != "end";
        continue;
      }
      out << line << "\n";
    }
  }
}

TEST_F(Startup, AWindowLibraryThatLacksWhatTheFrameworkShowsIsRefusedAtStart) {
  struct Case {
    const char* line;
    bool block;
    const char* lacking;
  } cases[] = {
      {"panel 1010 ", true, "panel 1010"},
      {"message 1653 ", false, "message 1653"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lacking);
    const fs::path w = work("library" + std::to_string(n++));
    libraryWithout(w / "library", c.line, c.block);
    const Ended ended = Shell(w, settings(w, {"ZK5_UI_LIBRARY=" + (w / "library").string()})).run();
    EXPECT_NE(ended.status, 0);
    const std::vector<std::string> said = lines(ended.err);
    ASSERT_EQ(said.size(), 1u) << ended.err;
    EXPECT_EQ(said[0], (w / "library").string() + ": the window library lacks " + c.lacking +
                           ", which the program requires");
  }
}

}  // namespace
