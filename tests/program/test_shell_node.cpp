// The real program on its node: what the root window starts, and a node whose configuration the
// shell cannot read. Each run plays a script on the product's window library and is checked
// through its status, its output and the store it leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program_test_support.hpp"

namespace {

using namespace programtest;
namespace fs = std::filesystem;

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

class ShellOnItsNode : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zk5-node-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // Plays the script on a store of its own in `name` (made from the demo node, or from `seed`).
  Ended play(const std::string& name, const std::string& script, const std::string& seed = "") {
    const fs::path work = dir_ / name;
    fs::create_directories(work);
    std::ofstream(work / "play.scn") << script;
    std::vector<std::string> settings = {"ZK5_STORE=" + (work / "node.db").string(),
                                         "ZK5_LOG_FILE=" + (work / "zk5.log").string(), "ZK5_UI_LIBRARY=" + kLibrary,
                                         "ZK5_SCRIPT=" + (work / "play.scn").string(),
                                         "ZK5_TRANSCRIPT=" + (work / "transcript.txt").string()};
    if (!seed.empty()) {
      std::ofstream(work / "seed.node") << seed;
      settings.push_back("ZK5_SEED=" + (work / "seed.node").string());
    }
    return Shell(work, settings).run();
  }

  fs::path dir_;
};

TEST_F(ShellOnItsNode, TheSystemMenuStartsTheNodeInformationResourceOnlyOnYes) {
  struct Case {
    const char* answer;
    const char* stateWord;  // the header record's state word, as stored
  };
  for (const Case c : {Case{"1", "01000000"}, Case{"2", "00000000"}}) {
    SCOPED_TRACE(c.answer);
    const std::string name = std::string("answer") + c.answer;
    const Ended ended = play(name, std::string("expect panel 1009\nmenu 1009 250\nexpect message 1632\nanswer ") +
                                       c.answer + "\ntick 1\nclose 1009\nexpect message 1631\nanswer 1\n");
    ASSERT_EQ(ended.status, 0) << ended.out << ended.err;
    EXPECT_EQ(ended.out.find("Logging error event"), std::string::npos) << ended.out;
    EXPECT_EQ(queryText(dir_ / name / "node.db",
                        "SELECT hex(substr(data, 3, 4)) FROM zk5_record WHERE type = 90 AND key = 'ZK5IRR10.DEMO01'"),
              c.stateWord);
  }
}

TEST_F(ShellOnItsNode, TheOpenActionDecidesWhatADoubleClickOnAnApplicationDoes) {
  struct Case {
    const char* button;     // of the open-action page
    const char* stateWord;  // ZK5IRR10's header state word afterwards, as stored
    bool saysNoNotebook;    // an application has no notebook yet: the open says so (1690)
  };
  for (const Case c : {Case{"252", "01000000", false}, Case{"253", "00000000", false}, Case{"251", "00000000", true}}) {
    SCOPED_TRACE(c.button);
    const std::string name = std::string("action") + c.button;
    const Ended ended = play(name, std::string("menu 1009 5005\npage 1210 253\ncheck 1212 ") + c.button +
                                       " on\nclose 1210\ntick 1\nopen 1009 0x102 \"Applications\"\ntick 1\n"
                                       "open 1004 0x101 \"ZK5IRR10.ZK5NODE\"\n" +
                                       (c.saysNoNotebook ? "expect message 1690\n" : "") +
                                       "tick 1\nclose 1004\ntick 1\nclose 1009\nexpect message 1631\nanswer 1\n");
    ASSERT_EQ(ended.status, 0) << ended.out << ended.err;
    EXPECT_EQ(queryText(dir_ / name / "node.db",
                        "SELECT hex(substr(data, 3, 4)) FROM zk5_record WHERE type = 90 AND key = 'ZK5IRR10.DEMO01'"),
              c.stateWord);
    // Action 2 asks the resource for its window; none opens, no error window either.
    const std::string transcript = readFile(dir_ / name / "transcript.txt");
    const std::size_t opened = transcript.find("> open 1004 0x101");
    ASSERT_NE(opened, std::string::npos);
    const std::size_t next = transcript.find("\n> ", opened + 1);
    const std::string after = transcript.substr(opened, next - opened);
    EXPECT_EQ(after.find("\nopen "), std::string::npos) << after;
    EXPECT_EQ(after.find("\nmessage 1690 ") != std::string::npos, c.saysNoNotebook) << after;
  }
}

TEST_F(ShellOnItsNode, ANodeWithoutItsConfigurationRecordEndsTheShellWithStatusTwo) {
  const Ended ended = play("bare", "expect panel 1009\n", "node ZK5TEST\nresource 3 FIRST\ndisk\n");
  EXPECT_EQ(ended.status, 2) << ended.out << ended.err;
  // The internal error of the node folder, once, and no node name made up for it.
  EXPECT_EQ(occurrences(ended.out, "File: ZK5SHNDF"), 1u) << ended.out;
  // The log: the refused read (925) and the internal error (no code of its own), once each.
  const std::string log = readFile(dir_ / "bare" / "zk5.log");
  EXPECT_EQ(occurrences(log, "type=E rc=925 "), 1u) << log;
  EXPECT_EQ(occurrences(log, "type=E rc=0 "), 1u) << log;
}

// A configuration record that is missing or short, at either location: the run ends as above,
// with one line that names the store and the record.
TEST_F(ShellOnItsNode, ADamagedConfigurationRecordIsNamedWithItsStore) {
  struct Case {
    int location;  // 2 stored, 1 run-time
    bool cut;      // cut to 40 bytes, else removed
    const char* has;
  } cases[] = {
      {2, false, "has no stored record"},
      {1, false, "has no run-time record"},
      {2, true, "has a stored record of 40 bytes, not 158"},
      {1, true, "has a run-time record of 40 bytes, not 158"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.has);
    const std::string name = "damaged" + std::to_string(n++);
    ASSERT_EQ(play(name, "expect panel 1009\n").status, 0);
    const fs::path store = dir_ / name / "node.db";
    {
      const std::string damage = std::string(c.cut ? "UPDATE zk5_record SET data = substr(data, 1, 40)"
                                                   : "DELETE FROM zk5_record") +
                                 " WHERE node = 'DEMO01' AND type = 32 AND location = " + std::to_string(c.location);
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
      EXPECT_EQ(sqlite3_exec(db, damage.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
      EXPECT_EQ(sqlite3_changes(db), 1);
      sqlite3_close(db);
    }
    const Ended ended = play(name, "expect panel 1009\n");
    EXPECT_EQ(ended.status, 2) << ended.out << ended.err;
    EXPECT_EQ(occurrences(ended.out, "File: ZK5SHNDF"), 1u) << ended.out;
    EXPECT_EQ(ended.err, "node store " + store.string() + ": the configuration of node DEMO01 (node information 32) " +
                             c.has + "\n");
  }
}

}  // namespace
