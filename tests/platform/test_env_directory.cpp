// The resource directory: its segment and blocks as the description's directory lines make them,
// the semaphore, the lines that are refused, and a store brought past the step that adds them.
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "ZK5ENVSEED.h"
#include "ZK5ENVSTO.h"
#include "test_env_support.h"

namespace {

using envtest::le16;
using envtest::RecordStoreTest;

using EnvDirectory = RecordStoreTest;

unsigned char* hostOf(ZK5_FAR far) { return static_cast<unsigned char*>(ZK5_pointerFromFar(far)); }

uint32_t le32(const unsigned char* block, size_t offset) {
  return le16(block, offset) | (static_cast<uint32_t>(le16(block, offset + 2)) << 16);
}

struct SeenEntry {
  std::string name;
  std::string key;
  uint16_t card;
  uint16_t state;
  bool operator==(const SeenEntry&) const = default;
};

// The entries of one chain, block by block.
std::vector<std::vector<SeenEntry>> chainOf(const unsigned char* header, uint32_t field) {
  std::vector<std::vector<SeenEntry>> blocks;
  for (const unsigned char* block = hostOf(le32(header, field)); block != nullptr;
       block = hostOf(le32(block, ZK5_DIR_BLOCK_NEXT))) {
    std::vector<SeenEntry> entries;
    for (uint16_t i = 0; i < le16(block, ZK5_DIR_BLOCK_COUNT); ++i) {
      const unsigned char* e = block + ZK5_DIR_BLOCK_ENTRIES + i * ZK5_DIR_ENTRY_SIZE;
      entries.push_back({std::string(reinterpret_cast<const char*>(e), 8),
                         std::string(reinterpret_cast<const char*>(e + 8), 8), le16(e, ZK5_DIR_ENTRY_CARD),
                         le16(e, ZK5_DIR_ENTRY_STATE)});
    }
    blocks.push_back(entries);
  }
  return blocks;
}

const char* const kDirectoryNode =
    "node LOCAL1\n"
    "directory ZETA NODEZ card 3 state 7\n"
    "directory ALPHA NODEA state 1\n"
    "directory MID NODEA card 15\n"
    "node NODEA\n";

TEST_F(EnvDirectory, LinesBecomeTwoSortedChainsInBlocksOfTheSizeSet) {
  useDescription(kDirectoryNode);
  ZK5_envSetDirectoryBlockSize(2);
  ZK5_FAR base = 0;
  ASSERT_EQ(ZK5_GETDSEG(&base), 0);
  const unsigned char* segment = hostOf(base);
  ASSERT_NE(segment, nullptr);
  const unsigned char* header = hostOf(le32(segment, ZK5_DSEG_DIRECTORY));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(le16(header, ZK5_DIR_HEADER_READERS), 0);

  const std::vector<std::vector<SeenEntry>> chainA = {
      {{"ALPHA   ", "NODEA   ", 0, 1}, {"MID     ", "NODEA   ", 15, 0}},
      {{"ZETA    ", "NODEZ   ", 3, 7}},
  };
  EXPECT_EQ(chainOf(header, ZK5_DIR_HEADER_CHAIN_A), chainA);
  const std::vector<std::vector<SeenEntry>> chainB = {
      {{"ALPHA   ", "ALPHA   ", 0, 0}, {"MID     ", "MID     ", 0, 0}},
      {{"ZETA    ", "ZETA    ", 0, 0}},
  };
  EXPECT_EQ(chainOf(header, ZK5_DIR_HEADER_CHAIN_B), chainB);

  // The segment stays where it is; the size set takes effect at the next build, and 0 is 16 again.
  ZK5_envSetDirectoryBlockSize(0);
  ZK5_FAR again = 0;
  ASSERT_EQ(ZK5_GETDSEG(&again), 0);
  EXPECT_EQ(again, base);
  EXPECT_EQ(chainOf(hostOf(le32(segment, ZK5_DSEG_DIRECTORY)), ZK5_DIR_HEADER_CHAIN_A).size(), 1u);
}

TEST_F(EnvDirectory, ANodeWithoutLinesHasNoDirectoryAndFailuresAreAnswered) {
  useDescription("node LOCAL1\n");
  ZK5_FAR base = 0;
  ASSERT_EQ(ZK5_GETDSEG(&base), 0);
  EXPECT_EQ(le32(hostOf(base), ZK5_DSEG_DIRECTORY), 0u);
  EXPECT_EQ(ZK5_GETDSEG(nullptr), ZK5_ENV_RC_BAD_BLOCK);

  // A store that cannot be opened: 1005, and the segment is not handed out.
  ZK5_envReset();
  const std::filesystem::path blocked = dir / "file";
  std::ofstream(blocked) << "x";
  setenv("ZK5_STORE", (blocked / "node.db").c_str(), 1);
  base = 0;
  EXPECT_EQ(ZK5_GETDSEG(&base), ZK5_ENV_RC_STORE);
  EXPECT_EQ(base, 0u);
}

TEST_F(EnvDirectory, TheSemaphoreIsHeldByOneAtATimeAndNamedByItsAddress) {
  useDescription(kDirectoryNode);
  ZK5_FAR base = 0;
  ASSERT_EQ(ZK5_GETDSEG(&base), 0);
  unsigned char* word = hostOf(base) + ZK5_DSEG_SEMAPHORE;
  ZK5_envClearJournal();
  struct Step {
    bool request;
    void* address;
    uint16_t rc;
  } steps[] = {
      {false, word, ZK5_ENV_RC_WRONG_STATE},  // released while free
      {true, word, 0},
      {true, word, ZK5_ENV_RC_WRONG_STATE},  // one thread: it would wait for ever
      {true, word + 2, ZK5_ENV_RC_BAD_BLOCK},
      {false, nullptr, ZK5_ENV_RC_BAD_BLOCK},
      {false, word, 0},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(step.request ? ZK5_REQ_SEM(step.address, -1) : ZK5_REL_SEM(step.address), step.rc);
  }
  std::vector<std::string> seen;
  for (const ZK5_EnvCall& call : ZK5_envJournal()) seen.push_back(call.service + " " + call.arguments);
  EXPECT_EQ(seen, (std::vector<std::string>{"ZK5_REL_SEM release", "ZK5_REQ_SEM request", "ZK5_REQ_SEM request",
                                            "ZK5_REQ_SEM request", "ZK5_REL_SEM release", "ZK5_REL_SEM release"}));

  // A served segment of a test's making: its own word is the semaphore.
  std::vector<unsigned char> served(168, 0);
  ZK5_envServeDirectorySegment(served.data());
  ASSERT_EQ(ZK5_GETDSEG(&base), 0);
  EXPECT_EQ(hostOf(base), served.data());
  EXPECT_EQ(ZK5_REQ_SEM(word, -1), ZK5_ENV_RC_BAD_BLOCK);
  EXPECT_EQ(ZK5_REQ_SEM(served.data() + ZK5_DSEG_SEMAPHORE, -1), 0);
  EXPECT_EQ(le32(served.data(), ZK5_DSEG_SEMAPHORE), 1u);
  EXPECT_EQ(ZK5_REL_SEM(served.data() + ZK5_DSEG_SEMAPHORE), 0);
  ZK5_envServeDirectorySegment(nullptr);
}

TEST_F(EnvDirectory, TheDirectoryIsNotRebuiltWhileAReaderIsAttached) {
  useDescription(kDirectoryNode);
  ZK5_FAR base = 0;
  ASSERT_EQ(ZK5_GETDSEG(&base), 0);
  unsigned char* header = hostOf(le32(hostOf(base), ZK5_DSEG_DIRECTORY));
  envtest::setLe16(header, ZK5_DIR_HEADER_READERS, 1);
  ZK5_envSetDirectoryBlockSize(1);
  ASSERT_EQ(ZK5_GETDSEG(&base), 0);
  EXPECT_EQ(hostOf(le32(hostOf(base), ZK5_DSEG_DIRECTORY)), header) << "the reader's blocks stay";
  EXPECT_EQ(chainOf(header, ZK5_DIR_HEADER_CHAIN_A).size(), 1u);
  envtest::setLe16(header, ZK5_DIR_HEADER_READERS, 0);
  ZK5_envSetDirectoryBlockSize(1);
  ASSERT_EQ(ZK5_GETDSEG(&base), 0);
  EXPECT_EQ(chainOf(hostOf(le32(hostOf(base), ZK5_DSEG_DIRECTORY)), ZK5_DIR_HEADER_CHAIN_A).size(), 3u);
}

TEST_F(EnvDirectory, BadDirectoryLinesAreRefusedWithTheirLine) {
  struct Case {
    const char* text;
    int line;
    const char* reason;
  } cases[] = {
      {"directory A NODEB\n", 1, "'directory' before any node"},
      {"node L\nnode N\ndirectory A NODEB\n", 3, "a directory line belongs to the local node L"},
      {"node L\ndirectory A\n", 2, "expected 'directory NAME NODE [card C] [state S]'"},
      {"node L\ndirectory NINECHARS NODEB\n", 2, "'NINECHARS' is no directory name"},
      {"node L\ndirectory A B.C\n", 2, "'B.C' is no node name"},
      {"node L\ndirectory A L\n", 2, "directory A names the local node"},
      {"node L\ndirectory A ZK5NODE\n", 2, "directory A names the local node"},
      {"node L\ndirectory A NODEB\ndirectory A NODEC\n", 3, "directory A is given twice"},
      {"node L\ndirectory A NODEB card 16\n", 2, "card 16 is out of 0 to 15"},
      {"node L\ndirectory A NODEB state 65536\n", 2, "state 65536 is out of 0 to 65535"},
      {"node L\ndirectory A NODEB speed 1\n", 2, "unknown word 'speed' (expected card or state)"},
  };
  for (const Case& c : cases) {
    try {
      ZK5_envParseNodeDescription(c.text, "bad.node");
      ADD_FAILURE() << "taken: " << c.text;
    } catch (const ZK5_EnvDescriptionError& error) {
      EXPECT_EQ(error.line(), c.line) << c.text;
      EXPECT_NE(error.reason().find(c.reason), std::string::npos) << c.text << "\n" << error.reason();
    }
  }
}

TEST_F(EnvDirectory, AStoreMadeBeforeTheDirectoryGetsTheLinesOfItsDescription) {
  useDescription(kDirectoryNode);
  const std::string path = (dir / "old.db").string();
  {
    ZK5_EnvStore store(path, [](ZK5_EnvStore& s, ZK5_EnvSeedParts parts) {
      ZK5_envSeedStore(s, ZK5_envParseNodeDescription("node LOCAL1\nnode NODEA\n", "old.node"), parts);
    });
  }
  // Back to the version before the directory, as an older program left it.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "DROP TABLE zk5_directory; DROP TABLE zk5_tq_store; DROP TABLE zk5_tq_archive; "
                             "UPDATE zk5_schema SET version = 5", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);

  setenv("ZK5_STORE", path.c_str(), 1);
  ASSERT_EQ(ZK5_envOpenStore(), "");
  EXPECT_EQ(ZK5_envStore()->schemaVersion(), ZK5_EnvStore::currentSchemaVersion());
  ZK5_FAR base = 0;
  ASSERT_EQ(ZK5_GETDSEG(&base), 0);
  const unsigned char* header = hostOf(le32(hostOf(base), ZK5_DSEG_DIRECTORY));
  ASSERT_NE(header, nullptr);
  const std::vector<std::vector<SeenEntry>> chainA = {
      {{"ALPHA   ", "NODEA   ", 0, 1}, {"MID     ", "NODEA   ", 15, 0}, {"ZETA    ", "NODEZ   ", 3, 7}}};
  EXPECT_EQ(chainOf(header, ZK5_DIR_HEADER_CHAIN_A), chainA);
}

TEST_F(EnvDirectory, TheDemoNodeListsItsNeighboursResources) {
  const ZK5_EnvNodeDescription demo =
      ZK5_envReadNodeDescription(std::string(ZK5_TEST_SOURCE_DIR) + "/platform/env/seed/DEMO01.node");
  std::vector<std::string> lines;
  for (const zk5env::DirectoryLine& line : demo.directory) {
    lines.push_back(line.name + " " + line.node + " " + std::to_string(line.card) + " " + std::to_string(line.state));
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"SHIP ZK5NODEB 0 1", "LEDGER ZK5NODED 2 3", "SPOOL ZK5NODEE 0 7"}));
  bool describedD = false;
  bool describedE = false;
  for (const ZK5_EnvDescribedNode& node : demo.nodes) {
    describedD = describedD || node.name == "ZK5NODED";
    describedE = describedE || node.name == "ZK5NODEE";
  }
  EXPECT_TRUE(describedD);
  EXPECT_FALSE(describedE);
}

}  // namespace
