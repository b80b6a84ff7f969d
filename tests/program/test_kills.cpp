// Shells killed (SIGKILL, at a seeded random moment) amid copies, new applications, save as and
// deletes: after every round each resource of the store has its stored definition exactly when it
// has its header, as the node description gave them, and a copy made by save as never holds the
// definition of the resource it was made from.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "program_test_support.hpp"

namespace {

using namespace programtest;
namespace fs = std::filesystem;

constexpr uint16_t kHeaderType = 90;
constexpr uint16_t kDisk = 2;
constexpr uint16_t kMemory = 1;
constexpr size_t kProgramAt = 96;  // an application's program text, 32 characters
constexpr size_t kProgramWidth = 32;

// What the store holds of its resources, by node and key.
struct Records {
  std::set<std::string> definitions;
  std::set<std::string> headers;
  std::map<std::string, std::string> programs;  // of the applications' stored definitions
};

Records recordsOf(const fs::path& store) {
  Records records;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    ADD_FAILURE() << "cannot open " << store;
    return records;
  }
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> guard(db, sqlite3_close);
  sqlite3_stmt* statement = nullptr;
  const char* sql =
      "SELECT node, type, location, key, data FROM zk5_record "
      "WHERE (type BETWEEN 1 AND 15 AND location = ?1) OR (type = ?2 AND location = ?3)";
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sqlite3_errmsg(db);
    return records;
  }
  sqlite3_bind_int(statement, 1, kDisk);
  sqlite3_bind_int(statement, 2, kHeaderType);
  sqlite3_bind_int(statement, 3, kMemory);
  while (sqlite3_step(statement) == SQLITE_ROW) {
    const std::string node = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    const int type = sqlite3_column_int(statement, 1);
    const std::string key = reinterpret_cast<const char*>(sqlite3_column_text(statement, 3));
    const std::string id = node + "/" + key;
    if (type == kHeaderType) {
      records.headers.insert(id);
      continue;
    }
    records.definitions.insert(id);
    const auto* data = static_cast<const char*>(sqlite3_column_blob(statement, 4));
    const auto length = static_cast<size_t>(sqlite3_column_bytes(statement, 4));
    if (type == 3 && data != nullptr && length >= kProgramAt + kProgramWidth) {
      std::string program(data + kProgramAt, kProgramWidth);
      program = program.substr(0, program.find('\0'));
      program = program.substr(0, program.find_last_not_of(' ') + 1);
      records.programs[id] = program;
    }
  }
  sqlite3_finalize(statement);
  return records;
}

// The resources that have one record of the two but not the other.
std::set<std::string> halves(const Records& records) {
  std::set<std::string> found;
  for (const std::string& id : records.definitions)
    if (records.headers.count(id) == 0) found.insert(id + " (no header)");
  for (const std::string& id : records.headers)
    if (records.definitions.count(id) == 0) found.insert(id + " (no definition)");
  return found;
}

std::string name(char kind, int round, int step) {
  char text[16];
  std::snprintf(text, sizeof text, "%c%02d%03d", kind, round, step);
  return text;
}

// The shell's acts, as an operator does them in the application window: a copy of PAYROLL under a
// new name, a new application from the template, and the deletion of both.
std::string shellScenario(int round, int steps) {
  std::string s = "expect panel 1009\nopen 1009 0x102 \"Applications\"\ntick 1\n";
  for (int i = 0; i < steps; ++i) {
    const std::string copy = name('C', round, i) + ".ZK5NODE";
    const std::string made = name('N', round, i) + ".ZK5NODE";
    s += "choose 1004 0x101 \"PAYROLL.ZK5NODE\"\nmenu 1004 6102\nchoose SHRSCOPY 8600 \"DEMO01\"\n"
         "press SHRSCOPY 258\nset SHRSSMTI 253 \"" + copy + "\"\npress SHRSSMTI 1\n";
    s += "menu 1004 255\nset SHRSRNAM 7900 \"" + made + "\"\npress SHRSRNAM 7920\ntick 1\n";
    s += "choose 1004 0x101 \"" + copy + "\" \"" + made + "\"\nmenu 1004 5037\npress SHRSDELE 153\n";
  }
  return s + "stop\n";
}

// Save as in the scenario test program's notebook on PAYROLL: each copy with a program of its own
// name, made from the copy before it.
std::string saveAsScenario(int round, int steps) {
  std::string s = "expect panel TSMAIN\nmenu TSMAIN 6030\nexpect panel TSRESNB\n";
  for (int i = 0; i < steps; ++i) {
    const std::string copy = name('S', round, i);
    s += "set TSDISKPG 260 \"/saved/" + copy + "\"\nmenu TSRESNB 5015\nset SHRSSAAS 251 \"" + copy +
         ".ZK5NODE\"\npress SHRSSAAS 165\nexpect closed SHRSSAAS\n";
  }
  return s + "stop\n";
}

class Kills : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zk5-kills-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  Shell shell(const std::string& scenario, const std::string& script, const std::vector<std::string>& command,
              const std::string& library) {
    const fs::path file = dir_ / script;
    std::ofstream(file) << scenario;
    return Shell(dir_,
                 {"ZK5_STORE=" + store().string(), "ZK5_LOG_FILE=" + (dir_ / "zk5.log").string(),
                  "ZK5_UI_LIBRARY=" + library, "ZK5_SCRIPT=" + file.string(),
                  "ZK5_TRANSCRIPT=" + (dir_ / "transcript.txt").string()},
                 command);
  }
  fs::path store() const { return dir_ / "node.db"; }

  fs::path dir_;
};

TEST_F(Kills, NoKillLeavesHalfAResourceOrACopyWithItsSourcesDefinition) {
  // The store as the node description makes it, and the resources it gives one record alone.
  ASSERT_EQ(shell("stop\n", "stop.scn", {kProgram}, kLibrary).run().status, 0);
  const std::set<std::string> described = halves(recordsOf(store()));

  std::mt19937 random(19940107);
  constexpr int kRounds = 12;
  constexpr int kSteps = 300;  // more than a round lasts
  int killedAmidActs = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const bool saveAs = round % 2 == 1;
    Shell running = saveAs ? shell(saveAsScenario(round, kSteps), "acts.scn", {kScenarioProgram},
                                   ZK5_TEST_SOURCE_DIR "/tests/ui/library")
                           : shell(shellScenario(round, kSteps), "acts.scn", {kProgram}, kLibrary);
    running.start();
    // Amid the start-up or the acts, which last longer than the longest delay.
    const int delay = std::uniform_int_distribution<int>(100, 1500)(random);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    const Ended ended = running.killNow();
    if (ended.status == 128 + SIGKILL) ++killedAmidActs;
    else EXPECT_EQ(ended.status, 0) << ended.err;

    const Records records = recordsOf(store());
    std::set<std::string> halved = halves(records);
    for (const std::string& each : described) halved.erase(each);
    EXPECT_TRUE(halved.empty()) << "half resources: " << ::testing::PrintToString(halved);
    for (const auto& [id, program] : records.programs) {
      const std::string key = id.substr(id.find('/') + 1);
      // The copies the save-as rounds made: S, the round and the step.
      if (key.size() < 7 || key[0] != 'S' || key.find_first_not_of("0123456789", 1) != 6) continue;
      EXPECT_EQ(program, "/saved/" + key.substr(0, key.find('.'))) << id << " holds another's definition";
    }
  }
  EXPECT_GT(killedAmidActs, kRounds / 2) << "most kills came amid the acts";
}

}  // namespace
