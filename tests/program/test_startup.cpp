// Start-up of the real program on bad input: shells that start together on a new store, endless
// and odd files named by the settings, damaged stores and incomplete window libraries. Every start
// either works or ends non-zero with one line that names what is wrong. Each shell runs under a
// memory limit and a time-out that only a hang reaches; no time is measured.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "phony_build.hpp"
#include "program_test_support.hpp"

namespace {

using namespace programtest;
namespace fs = std::filesystem;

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

// A transcript, log or scenario that names the store, one of the store's own files or another
// setting's file is refused by name before anything is opened for writing: the store, its change
// count and the other files stay byte for byte as they were.
TEST_F(Startup, ASettingThatNamesTheStoresOrAnotherSettingsFileIsRefusedAtStart) {
  const fs::path demo = demoStore();
  const std::string store = readFile(demo);
  const std::string changes = readFile(demo.string() + "-changes");
  ASSERT_FALSE(changes.empty());
  struct Case {
    const char* what;
    std::vector<std::string> given;  // relative to the case's folder: W/
    std::string file;                // the file the line names
    std::string is;                  // what the line says it is
  } cases[] = {
      {"transcript: the store", {"ZK5_TRANSCRIPT=W/node.db"}, "W/node.db", "the node store; ZK5_TRANSCRIPT"},
      {"transcript: its log", {"ZK5_TRANSCRIPT=W/node.db-wal"}, "W/node.db-wal",
       "the node store's write-ahead log; ZK5_TRANSCRIPT"},
      {"transcript: its index", {"ZK5_TRANSCRIPT=W/node.db-shm"}, "W/node.db-shm",
       "the node store's shared-memory index; ZK5_TRANSCRIPT"},
      {"transcript: its count", {"ZK5_TRANSCRIPT=W/node.db-changes"}, "W/node.db-changes",
       "the node store's change count; ZK5_TRANSCRIPT"},
      {"transcript: another path", {"ZK5_TRANSCRIPT=W/./sub/../node.db"}, "W/./sub/../node.db",
       "the node store; ZK5_TRANSCRIPT"},
      {"transcript: a link", {"ZK5_TRANSCRIPT=W/link"}, "W/link", "the node store; ZK5_TRANSCRIPT"},
      {"transcript: a hard link", {"ZK5_TRANSCRIPT=W/hard"}, "W/hard", "the node store; ZK5_TRANSCRIPT"},
      {"transcript: a link to a log to come", {"ZK5_TRANSCRIPT=W/wal-link"}, "W/wal-link",
       "the node store's write-ahead log; ZK5_TRANSCRIPT"},
      {"transcript: the log of a store reached by a link", {"ZK5_STORE=W/store-link", "ZK5_TRANSCRIPT=W/node.db-wal"},
       "W/node.db-wal", "the node store's write-ahead log; ZK5_TRANSCRIPT"},
      {"transcript: the scenario", {"ZK5_TRANSCRIPT=W/stop.scn"}, "W/stop.scn",
       "the file of ZK5_SCRIPT; ZK5_TRANSCRIPT"},
      {"log: the store", {"ZK5_LOG_FILE=W/node.db"}, "W/node.db", "the node store; ZK5_LOG_FILE"},
      {"log: its log", {"ZK5_LOG_FILE=W/node.db-wal"}, "W/node.db-wal",
       "the node store's write-ahead log; ZK5_LOG_FILE"},
      {"log: the transcript", {"ZK5_TRANSCRIPT=W/shown.txt", "ZK5_LOG_FILE=W/shown.txt"}, "W/shown.txt",
       "the file of ZK5_TRANSCRIPT; ZK5_LOG_FILE"},
      {"log: the scenario", {"ZK5_LOG_FILE=W/stop.scn"}, "W/stop.scn", "the file of ZK5_SCRIPT; ZK5_LOG_FILE"},
      {"log: a link", {"ZK5_LOG_FILE=W/log-link"}, "W/log-link", "a link; the log (ZK5_LOG_FILE)"},
      {"scenario: the store's count", {"ZK5_SCRIPT=W/node.db-changes"}, "W/node.db-changes",
       "the node store's change count; ZK5_SCRIPT"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path w = work("shared" + std::to_string(n++));
    const auto inW = [&w](std::string text) {
      for (size_t at = text.find("W/"); at != std::string::npos; at = text.find("W/", at)) {
        text.replace(at, 2, w.string() + "/");
      }
      return text;
    };
    fs::copy_file(demo, w / "node.db");
    fs::copy_file(demo.string() + "-changes", w / "node.db-changes");
    fs::create_directories(w / "sub");
    fs::create_symlink(w / "node.db", w / "link");
    fs::create_hard_link(w / "node.db", w / "hard");
    fs::create_symlink("node.db-wal", w / "wal-link");
    fs::create_symlink("node.db", w / "store-link");
    std::ofstream(w / "real.log") << "kept\n";
    fs::create_symlink(w / "real.log", w / "log-link");
    std::ofstream(w / "stop.scn") << "stop\n";
    std::vector<std::string> given;
    for (const std::string& g : c.given) given.push_back(inW(g));
    if (c.given[0].rfind("ZK5_SCRIPT=", 0) != 0) given.push_back("ZK5_SCRIPT=" + (w / "stop.scn").string());
    const Ended ended = Shell(w, settings(w, given)).run();
    EXPECT_EQ(ended.status, 2) << ended.out << ended.err;
    const std::vector<std::string> said = lines(ended.err);
    ASSERT_EQ(said.size(), 1u) << ended.err;
    EXPECT_EQ(said[0].rfind(inW(c.file) + ": is " + c.is, 0), 0u) << said[0];
    EXPECT_EQ(readFile(w / "node.db"), store) << "the store is untouched";
    EXPECT_EQ(readFile(w / "node.db-changes"), changes) << "its count is untouched";
    EXPECT_EQ(readFile(w / "stop.scn"), "stop\n");
    EXPECT_EQ(readFile(w / "real.log"), "kept\n");
    for (const char* made : {"node.db-wal", "node.db-shm", "shown.txt", "zk5.log"}) {
      EXPECT_FALSE(fs::exists(w / made)) << made;
    }
  }
}

// Whatever the umask, the folders the shell makes for its store and its log are 0700, and the
// store, its change count, the log and the transcript 0600.
TEST_F(Startup, TheFilesAndFoldersTheShellMakesAreTheUsersOwnWhateverTheUmask) {
  for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    const fs::path w = work("mask" + std::to_string(mask));
    // A node without its configuration: the run ends at once, with error events in the log.
    std::ofstream(w / "bare.node") << "node ZK5TEST\nresource 3 FIRST\ndisk\n";
    const mode_t before = umask(mask);
    const Ended ended = Shell(w, settings(w, {"ZK5_STORE=" + (w / "store" / "node" / "node.db").string(),
                                              "ZK5_LOG_FILE=" + (w / "logs" / "shell" / "zk5.log").string(),
                                              "ZK5_TRANSCRIPT=" + (w / "shown.txt").string(),
                                              "ZK5_SEED=" + (w / "bare.node").string()}))
                            .run();
    umask(before);
    EXPECT_EQ(ended.status, 2) << ended.err;
    for (const char* folder : {"store", "store/node", "logs", "logs/shell"}) {
      EXPECT_EQ(fs::status(w / folder).permissions(), fs::perms::owner_all) << folder;
    }
    for (const char* file : {"store/node/node.db", "store/node/node.db-changes", "logs/shell/zk5.log", "shown.txt"}) {
      EXPECT_EQ(fs::status(w / file).permissions(), fs::perms::owner_read | fs::perms::owner_write) << file;
    }
  }
}

// Byte surgery on a store file: its pages and its header, as a disk or a copy may damage them.
class StoreFile {
 public:
  explicit StoreFile(const fs::path& file) : bytes_(readFile(file)) {
    pageSize_ = std::stoul(queryText(file, "PRAGMA page_size"));
    records_ = std::stoul(queryText(file, "SELECT rootpage FROM sqlite_master WHERE name = 'zk5_record'"));
    index_ = std::stoul(queryText(file,
                                  "SELECT rootpage FROM sqlite_master WHERE type = 'index' "
                                  "ORDER BY tbl_name = 'zk5_record' DESC, rootpage"));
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
  // Six bytes of one entry of the index that the walks of one type read through, changed inside a
  // record's name ("ZK5NOD" of "X.ZK5NODE"): every page keeps its structure, so only a comparison
  // of the index with its table finds it.
  std::string indexEntryChanged(const fs::path& file) const {
    const std::string leaves = queryText(
        file, "SELECT group_concat(pageno) FROM dbstat WHERE name = 'zk5_record_by_walk' AND pagetype = 'leaf'");
    std::stringstream pages(leaves);
    for (std::string page; std::getline(pages, page, ',');) {
      const size_t start = (std::stoul(page) - 1) * pageSize_;
      const size_t at = bytes_.find("ZK5NODE", start);
      if (at == std::string::npos || at + 6 > start + pageSize_) continue;
      std::string copy = bytes_;
      copy.replace(at, 6, "QQQQQQ");
      return copy;
    }
    ADD_FAILURE() << "no entry to change among the index's leaves " << leaves;
    return bytes_;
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
  const fs::path demoFile = demoStore();
  const StoreFile demo(demoFile);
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
      {"six bytes of an index entry", demo.indexEntryChanged(demoFile), true},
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
      {"panel 1016 ", true, "panel 1016"},  // the window list of every action bar
      {"label 1001 ", false, "label 1001"},  // the product information's title
      // Every row of the text table, whichever part shows it.
      {"message 1694 ", false, "message 1694"},  // the template manager's
      {"label 1710 ", false, "label 1710"},      // a record's state, in the folders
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

namespace {

// An installed or moved program: bin/zk5shell finds its window library and node descriptions in
// share/zk5 beside bin, else in the source tree; what it cannot read is named by its place.
TEST_F(Startup, AMovedProgramFindsItsLibraryAndDescriptionBesideIt) {
  const std::string records = queryText(demoStore(), "SELECT count(*) FROM zk5_record");
  const auto install = [&](const std::string& name, bool share, const std::string& lackingLine) {
    const fs::path root = work(name);
    fs::create_directories(root / "bin");
    fs::copy_file(kProgram, root / "bin" / "zk5shell");
    if (share) {
      libraryWithout(root / "share" / "zk5" / "library", lackingLine, false);
      fs::create_directories(root / "share" / "zk5" / "seed");
      for (const auto& entry : fs::directory_iterator(ZK5_TEST_SOURCE_DIR "/platform/env/seed")) {
        if (entry.path().extension() != ".node") continue;
        // One resource more than the source tree's description, on the last node it describes.
        std::ofstream(root / "share" / "zk5" / "seed" / entry.path().filename())
            << readFile(entry.path()) << "\nresource 3 MOVEDAPP\ndisk\n";
      }
    }
    std::vector<std::string> s = settings(root);
    s.erase(std::remove_if(s.begin(), s.end(), [](const std::string& e) { return e.rfind("ZK5_UI_LIBRARY=", 0) == 0; }),
            s.end());
    return Shell(root, s, {(root / "bin" / "zk5shell").string()}).run();
  };

  Ended ended = install("installed", true, "no line is left out");
  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_EQ(std::stoi(queryText(work("installed") / "node.db", "SELECT count(*) FROM zk5_record")),
            std::stoi(records) + 1)
      << "filled from the description beside the program";

  ended = install("incomplete", true, "message 1653 ");
  EXPECT_NE(ended.status, 0);
  EXPECT_NE(ended.err.find((work("incomplete") / "share" / "zk5" / "library").string() + ": the window library lacks"),
            std::string::npos)
      << ended.err;

  ended = install("alone", false, "");
  EXPECT_EQ(ended.status, 0) << "the source tree's files, while it is there: " << ended.err;
}

}  // namespace

namespace {

// Names and words taken from a file reach the terminal escaped: a NUL neither cuts the line short
// nor does an escape sequence move the cursor.
TEST_F(Startup, ControlBytesOfBadInputAreShownEscaped) {
  struct Case {
    const char* setting;
    std::string contents;
    const char* shown;
  } cases[] = {
      {"ZK5_SEED", std::string("node ZK5TEST\nresource 3 A\0B\n", 27), "'A\\x00B' is no resource name"},
      {"ZK5_SEED", "node ZK5TEST\nresource 3 A\x1b[2J\n", "'A\\x1b[2J' is no resource name"},
      {"ZK5_SCRIPT", "expect \x1b[2J\n", "'\\x1b'"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    const fs::path w = work("escaped" + std::to_string(n++));
    std::ofstream(w / "input", std::ios::binary) << c.contents;
    const Ended ended = Shell(w, settings(w, {std::string(c.setting) + "=" + (w / "input").string()})).run();
    EXPECT_NE(ended.status, 0);
    ASSERT_FALSE(ended.err.empty());
    EXPECT_NE(ended.err.find(c.shown), std::string::npos) << ended.err;
    for (size_t i = 0; i + 1 < ended.err.size(); ++i) {
      const auto byte = static_cast<unsigned char>(ended.err[i]);
      EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << "raw byte " << int(byte) << " at " << i;
    }
  }
}

}  // namespace

namespace {

// scripts/run starts the shell on a store beside its build, never on the user's, and makes that
// store again when the description it was filled from changed.
TEST_F(Startup, ScriptsRunUsesADemoStoreOfItsOwnMadeAgainWhenTheDescriptionChanged) {
  const fs::path build = work("build");
  makePhonyBuild(build, kProgram);
  const fs::path demo = build / "demo" / "node.db";
  const fs::path home = work("home");
  const fs::path description = dir_ / "demo.node";
  const auto run = [&] {
    std::vector<std::string> s = settings(home, {"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string(),
                                                 "ZK5_BUILD_DIR=" + build.string(), "ZK5_JOBS=2",
                                                 "ZK5_SEED=" + description.string()});
    s.erase(std::remove_if(s.begin(), s.end(), [](const std::string& e) { return e.rfind("ZK5_STORE=", 0) == 0; }),
            s.end());
    return Shell(home, s, {ZK5_TEST_SOURCE_DIR "/scripts/run"}).run();
  };
  const auto resources = [&] {
    return queryText(demo, "SELECT group_concat(key, ' ') FROM zk5_record WHERE type = 3");
  };

  // The shell names its node after the configuration's run-time record.
  const std::string configuration = "information 32\ndisk\nruntime\n18 text ZK5TEST 8\n";
  std::ofstream(description) << "node ZK5TEST\n" << configuration << "resource 3 FIRST\ndisk\n";
  Ended ended = run();
  ASSERT_EQ(ended.status, 0) << ended.out << ended.err;
  EXPECT_EQ(resources(), "FIRST.ZK5TEST");
  EXPECT_FALSE(fs::exists(home / "data")) << "the user's store is not touched";

  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(demo.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE mark (x INTEGER)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  ended = run();
  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_EQ(queryText(demo, "SELECT count(*) FROM sqlite_master WHERE name = 'mark'"), "1")
      << "kept while the description is the same";

  std::ofstream(description) << "node ZK5TEST\n" << configuration << "resource 3 SECOND\ndisk\n";
  ended = run();
  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_EQ(resources(), "SECOND.ZK5TEST") << "made again from the changed description";
}

}  // namespace
