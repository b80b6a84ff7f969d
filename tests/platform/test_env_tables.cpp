// Table and queue stores: the initialisation services, online and resource maintenance, their
// codes, the `store` lines of a description and a store brought past the step that adds them.
#include <sqlite3.h>

#include "ZK5ENVSEED.h"
#include "test_env_support.h"

namespace {

using envtest::Context;
using envtest::le16;
using envtest::RecordStoreTest;
using envtest::setLe16;

// Each resource stands for one case the tests need: RATES has 12 entries, an interval and an
// archive, BARE has no store, EMPTYT has a bare `store` line and so 0 entries, ORDERQ is a queue
// without interval, and FARQ belongs to the second node. A line that starts with an offset fills
// bytes in the description of the store above it, so 145 and 353 depend on the kind of the
// resource.
constexpr const char* kDescription =
    "node ZK5TEST\n"
    "resource 5 RATES\n"
    "disk\n"
    "store entries 12 interval 60 archive VAULT\n"
    "34 u16 2\n"
    "64 text RATE 8\n"
    "353 hex AB\n"
    "resource 5 BARE\n"
    "disk\n"
    "resource 5 EMPTYT\n"
    "disk\n"
    "store\n"
    "resource 6 ORDERQ\n"
    "disk\n"
    "store entries 7\n"
    "145 hex CD\n"
    "node NEIGH\n"
    "resource 6 FARQ\n"
    "disk\n"
    "store entries 1\n";

class EnvTables : public RecordStoreTest {
 protected:
  void SetUp() override {
    RecordStoreTest::SetUp();
    useDescription(kDescription);
  }
};

// A type part of the caller: function, blank-padded name, the description from 18.
struct TypePart {
  // One type serves both kinds, since the table part is the longer one. The 16 extra bytes leave
  // room behind the part where a write past its end can be seen.
  unsigned char bytes[ZK5_TABLE_PART_SIZE + 16] = {};
  TypePart(uint8_t function, const std::string& name) {
    bytes[0] = function;
    // Blanks go in first and the name over them: "RATES" leaves five letters and twelve blanks in
    // bytes 1 to 17. A longer name is cut at 17, so the description from 18 on stays zero.
    std::memset(bytes + 1, ' ', 17);
    std::memcpy(bytes + 1, name.data(), std::min<size_t>(name.size(), 17));
  }
};

// The service works on the caller's part in place, so after a query the description is read from
// `part`. The code must come back twice, as the return value and in the context, and the helper
// checks that both agree for every call made through it.
uint16_t init(bool table, TypePart& part, const char* destination = "ZK5SURA0.ZK5NODE") {
  Context context(ZK5_ENV_SHELL, destination);
  const uint16_t rc = table ? ZK5_TABLE_INIT(context.rds(), part.bytes) : ZK5_QUEUE_INIT(context.rds(), part.bytes);
  EXPECT_EQ(context.cnretcd(), rc);
  return rc;
}

// Uses function 4. The part is copied out whatever the code was, because an archived store answers
// a non-zero code and still gives its description. The copy replaces all of `out`, so what it was
// constructed with does not matter.
uint16_t query(bool table, const std::string& name, TypePart* out = nullptr) {
  TypePart part(4, name);
  const uint16_t rc = init(table, part);
  if (out != nullptr) std::memcpy(out->bytes, part.bytes, sizeof part.bytes);
  return rc;
}

// The name goes into the block and is the destination of the context as well. It is copied without
// a bound, so it must fit its field, while the text is cut at the field size. The zeroed block
// leaves zeros behind a short name or text.
uint16_t resMaint(const char* name, uint16_t function, const std::string& text = "") {
  unsigned char block[ZK5_TQ_RES_BLOCK_SIZE] = {};
  std::memcpy(block + ZK5_TQ_RES_NAME, name, std::strlen(name));
  std::memcpy(block + ZK5_TQ_RES_TEXT, text.data(), std::min<size_t>(text.size(), ZK5_TQ_RES_TEXT_SIZE));
  setLe16(block, ZK5_TQ_RES_FUNCTION, function);
  Context context(ZK5_ENV_SHELL, name);
  return ZK5_TQ_RES_MAINT(context.rds(), block);
}

struct Online {
  uint16_t rc, entries, interval;
};
// Both answer fields start with marks, so a service that leaves them alone shows 0x1111 or 0x2222
// and not a believable 0. The default function 6 is the one that answers; the tests expect
// function 5 to be refused.
Online online(const char* name, uint16_t function = 6) {
  unsigned char part[ZK5_TQ_MAINT_PART_SIZE] = {};
  setLe16(part, ZK5_TQ_MAINT_FUNCTION, function);
  setLe16(part, ZK5_TQ_MAINT_ENTRIES, 0x1111);
  setLe16(part, ZK5_TQ_MAINT_INTERVAL, 0x2222);
  Context context(ZK5_ENV_SHELL, name);
  const uint16_t rc = ZK5_TQ_ONL_MAINT(context.rds(), part);
  return {rc, le16(part, ZK5_TQ_MAINT_ENTRIES), le16(part, ZK5_TQ_MAINT_INTERVAL)};
}

// The rows either query or are refused, so none of them changes a store and their order is free.
// The create, alter and delete that succeed are tested separately, because they do change it.
TEST_F(EnvTables, InitialisationAnswersAsTheTableSays) {
  struct Case {
    const char* what;
    bool table;
    uint8_t function;
    const char* name;
    const char* destination;
    uint16_t rc;
  } cases[] = {
      {"query of an archived store", true, 4, "RATES.ZK5NODE", "ZK5SURA0.ZK5NODE", ZK5_ENV_RC_ARCHIVED},
      {"query of a plain store", true, 4, "EMPTYT", "ZK5SURA0.ZK5NODE", 0},
      {"query of a queue's store", false, 4, "ORDERQ.ZK5TEST", "ZK5SURA0.ZK5TEST", 0},
      {"a neighbour's queue at its own server", false, 4, "FARQ.NEIGH", "ZK5SURA0.NEIGH", 0},
      {"a resource without store", true, 4, "BARE", "ZK5SURA0.ZK5NODE", ZK5_ENV_RC_NO_STORE},
      {"a queue is no table", true, 4, "ORDERQ", "ZK5SURA0.ZK5NODE", ZK5_ENV_RC_NO_TQ_RESOURCE},
      {"no such resource", false, 4, "NONE", "ZK5SURA0.ZK5NODE", ZK5_ENV_RC_NO_TQ_RESOURCE},
      {"not the table server", true, 4, "RATES", "ZK5CBR00.ZK5NODE", ZK5_ENV_RC_NO_SERVER},
      {"unknown node", true, 4, "RATES", "ZK5SURA0.NOWHERE", ZK5_ENV_RC_UNKNOWN_NODE},
      {"function 5", true, 5, "RATES", "ZK5SURA0.ZK5NODE", ZK5_ENV_RC_BAD_REQUEST},
      {"alter of a queue", false, 2, "ORDERQ", "ZK5SURA0.ZK5NODE", ZK5_ENV_RC_BAD_REQUEST},
      {"create of an existing store", true, 1, "RATES", "ZK5SURA0.ZK5NODE", ZK5_ENV_RC_RECORD_EXISTS},
      {"alter without store", true, 2, "BARE", "ZK5SURA0.ZK5NODE", ZK5_ENV_RC_NO_STORE},
      {"delete without store", true, 3, "BARE", "ZK5SURA0.ZK5NODE", ZK5_ENV_RC_NO_STORE},
  };
  for (const Case& c : cases) {
    // A fresh part for each row, as a query writes its description into the part it is given.
    TypePart part(c.function, c.name);
    EXPECT_EQ(init(c.table, part, c.destination), c.rc) << c.what;
  }
  // The helper always hands over a block, so the call without one is made directly.
  Context context(ZK5_ENV_SHELL, "ZK5SURA0.ZK5NODE");
  EXPECT_EQ(ZK5_TABLE_INIT(context.rds(), nullptr), ZK5_ENV_RC_BAD_BLOCK);
}

// The expected bytes come from the lines below RATES and ORDERQ in kDescription. `64 text RATE 8`
// is expected as four letters and four blanks, so text is padded to its stated width.
TEST_F(EnvTables, QueryGivesTheDescriptionOfTheKindsLengthOnly) {
  TypePart table(0, "");
  ASSERT_EQ(query(true, "RATES", &table), ZK5_ENV_RC_ARCHIVED) << "given all the same";
  EXPECT_EQ(le16(table.bytes, 34), 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(table.bytes) + 64, 8), "RATE    ");
  EXPECT_EQ(table.bytes[353], 0xAB);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(table.bytes) + 1, 17), "RATES            ") << "the name stays";

  TypePart queue(4, "ORDERQ");
  // The marks lie directly behind the queue part. Copying a description of table length would
  // overwrite them, while byte 145, the last one that belongs to a queue, must still arrive.
  std::memset(queue.bytes + ZK5_QUEUE_PART_SIZE, 0x5A, 16);
  ASSERT_EQ(init(false, queue), 0);
  EXPECT_EQ(queue.bytes[145], 0xCD);
  for (size_t i = ZK5_QUEUE_PART_SIZE; i < ZK5_QUEUE_PART_SIZE + 16; ++i) {
    ASSERT_EQ(queue.bytes[i], 0x5A) << "a queue's part ends at 146: byte " << i;
  }
}

// The steps build on each other: BARE gets a store, RATES is altered, then deleted, then created
// again. Bytes 100 hold different values for create and alter, so each read shows which part was
// stored.
TEST_F(EnvTables, CreateAlterAndDeleteKeepEntriesAsTheySay) {
  TypePart create(1, "BARE");
  create.bytes[100] = 0x11;
  ASSERT_EQ(init(true, create), 0);
  TypePart read(0, "");
  ASSERT_EQ(query(true, "BARE", &read), 0);
  EXPECT_EQ(read.bytes[100], 0x11);
  EXPECT_EQ(online("BARE.ZK5NODE").entries, 0);

  TypePart alter(2, "RATES");
  alter.bytes[100] = 0x22;
  ASSERT_EQ(init(true, alter), 0);
  ASSERT_EQ(query(true, "RATES", &read), ZK5_ENV_RC_ARCHIVED);
  EXPECT_EQ(read.bytes[100], 0x22);
  // Byte 64 held the R of "RATE" before. The altering part has zero there, so reading zero shows
  // that the description was replaced and not merged.
  EXPECT_EQ(read.bytes[64], 0) << "alter writes the whole description";
  EXPECT_EQ(online("RATES.ZK5NODE").entries, 12) << "alter keeps the entries";

  TypePart remove(3, "RATES");
  ASSERT_EQ(init(true, remove), 0);
  EXPECT_EQ(query(true, "RATES"), ZK5_ENV_RC_NO_STORE);
  // `init` takes its part by non-const reference, so the new part is assigned to the existing
  // variable, which can be bound, and not passed as a temporary.
  ASSERT_EQ(init(true, create = TypePart(1, "RATES")), 0);
  EXPECT_EQ(query(true, "RATES"), 0) << "the archive went with the store";
  // A second look at the same rule: function 2 names the old location and finds no archive, so the
  // new store of the same name has inherited nothing.
  EXPECT_EQ(resMaint("RATES.ZK5NODE", 2, "VAULT"), ZK5_ENV_RC_NO_ARCHIVE);
}

TEST_F(EnvTables, OnlineMaintenanceAnswersEntriesAndInterval) {
  const Online rates = online("RATES.ZK5NODE");
  EXPECT_EQ(rates.rc, 0);
  EXPECT_EQ(rates.entries, 12);
  EXPECT_EQ(rates.interval, 60);
  const Online queue = online("ORDERQ.ZK5TEST");
  EXPECT_EQ(queue.rc, 0);
  EXPECT_EQ(queue.entries, 7);
  // 0xFFFF is the answer for a store without interval. It cannot be mistaken for a described one,
  // since the `store` line takes intervals only up to 65534.
  EXPECT_EQ(queue.interval, 0xFFFF) << "no interval";
  EXPECT_EQ(online("BARE.ZK5NODE").rc, ZK5_ENV_RC_NO_STORE);
  EXPECT_EQ(online("NONE.ZK5NODE").rc, ZK5_ENV_RC_NO_TQ_RESOURCE);
  EXPECT_EQ(online("RATES.ZK5NODE", 5).rc, ZK5_ENV_RC_BAD_REQUEST);
  EXPECT_EQ(online("NOT A NAME").rc, ZK5_ENV_RC_BAD_NAME);
}

// Every row starts from the state the rows before it left, so rows cannot be moved or removed
// singly. For RATES, function 5 takes the entries from 12 to 0, function 6 brings the 12 back from
// the archive and drops it, and only then can function 1 archive to SHELF and function 2 drop that
// again.
TEST_F(EnvTables, ResourceMaintenanceRunsInOrderWithItsCodes) {
  struct Step {
    const char* name;
    uint16_t function;
    const char* text;
    uint16_t rc;
    uint16_t entriesAfter;
  } steps[] = {
      {"RATES.ZK5NODE", 1, "VAULT", ZK5_ENV_RC_ARCHIVE_EXISTS, 12},
      {"RATES.ZK5NODE", 3, "ELSEWHERE", ZK5_ENV_RC_NO_ARCHIVE_THERE, 12},
      {"RATES.ZK5NODE", 4, "VAULT", 0, 12},
      {"RATES.ZK5NODE", 5, "", 0, 0},
      {"RATES.ZK5NODE", 5, "", ZK5_ENV_RC_STORE_EMPTY, 0},
      {"RATES.ZK5NODE", 3, "VAULT", ZK5_ENV_RC_NOTHING_TO_DO, 0},
      {"RATES.ZK5NODE", 6, "", 0, 12},
      {"RATES.ZK5NODE", 6, "", ZK5_ENV_RC_NOTHING_TO_DO, 12},
      {"RATES.ZK5NODE", 2, "VAULT", ZK5_ENV_RC_NO_ARCHIVE, 12},
      {"RATES.ZK5NODE", 1, "SHELF", 0, 12},
      {"RATES.ZK5NODE", 2, "SHELF", 0, 12},
      {"RATES.ZK5NODE", 7, "", ZK5_ENV_RC_BAD_REQUEST, 12},
      {"BARE.ZK5NODE", 5, "", ZK5_ENV_RC_NO_STORE, 0},
      {"BARE.ZK5NODE", 6, "", ZK5_ENV_RC_NO_ARCHIVE_THERE, 0},
      {"NONE.ZK5NODE", 1, "X", ZK5_ENV_RC_NO_TQ_RESOURCE, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.name) + " function " + std::to_string(s.function) + " " + s.text);
    EXPECT_EQ(resMaint(s.name, s.function, s.text), s.rc);
    const Online after = online(s.name);
    // BARE and NONE have no entries to answer, so their `entriesAfter` of 0 is a filler that is
    // not compared.
    if (after.rc == 0) {
      EXPECT_EQ(after.entries, s.entriesAfter);
    }
  }
  EXPECT_EQ(query(true, "RATES"), 0) << "restored and dropped: no longer archived";
  // Archiving once more proves that the dropped archives left nothing behind that would block a
  // new one, and that the query follows the present state.
  EXPECT_EQ(resMaint("RATES.ZK5NODE", 1, "VAULT"), 0);
  EXPECT_EQ(query(true, "RATES"), ZK5_ENV_RC_ARCHIVED);
}

TEST_F(EnvTables, StoresSurviveReopeningAndAFaultAnswersAlone) {
  TypePart create(1, "BARE");
  create.bytes[200] = 0x77;
  ASSERT_EQ(init(true, create), 0);
  ASSERT_EQ(resMaint("ORDERQ.ZK5NODE", 5), 0);
  // Closing between the changes and the reads makes the following calls work from the file, so
  // values held only in memory would be lost here. The create and the emptying of ORDERQ from 7 to
  // 0 must both be found again.
  ZK5_envCloseStore();
  TypePart read(0, "");
  ASSERT_EQ(query(true, "BARE", &read), 0);
  EXPECT_EQ(read.bytes[200], 0x77);
  EXPECT_EQ(online("ORDERQ.ZK5NODE").entries, 0);

  // The injected code must reach the caller unchanged as the answer of the service it names.
  ZK5_envInjectFault("ZK5_TQ_RES_MAINT", 1549, 0, 1);
  EXPECT_EQ(resMaint("ORDERQ.ZK5NODE", 3), 1549);
}

TEST_F(EnvTables, TheDemoNodesStoresAnswerAsItsDescriptionSays) {
  // Removed before the first query, so that the answers come from the demo node and not from
  // kDescription, which has neither PARTS nor PRINTQ.
  unsetenv("ZK5_SEED");
  struct Case {
    bool table;
    const char* name;
    uint16_t rc;
  } cases[] = {
      {true, "RATES", ZK5_ENV_RC_ARCHIVED}, {true, "PARTS", 0}, {true, "ZKTABLE.TEMPLATE", 0},
      {false, "ORDERQ", 0}, {false, "ZKQUEUE.TEMPLATE", 0}, {false, "PRINTQ", ZK5_ENV_RC_NO_STORE},
  };
  for (const Case& c : cases) EXPECT_EQ(query(c.table, c.name), c.rc) << c.name;
  TypePart parts(0, "");
  ASSERT_EQ(query(true, "PARTS", &parts), 0);
  // The key names are 36 bytes apart: 64, 100, 136 and 172. A fifth would begin at 172 + 36 = 208,
  // which must therefore be zero.
  for (const size_t at : {64, 100, 136, 172}) EXPECT_NE(parts.bytes[at], 0) << "a key name at " << at;
  EXPECT_EQ(parts.bytes[208], 0) << "four key names";
}

// Each text breaks one rule, and lines count from 1. The offset rows sit just at the edges: a u16
// at 17 would begin in the last byte of the name, and a u16 at 145 would need byte 146, one more
// than a queue's description has.
TEST_F(EnvTables, BadStoreLinesAreRefusedWithFileAndLine) {
  struct Case {
    std::string text;
    int line;
    const char* reason;
  } cases[] = {
      {"node N\nstore\n", 2, "'store' without a table or queue resource before it"},
      {"node N\nresource 3 A\nstore\n", 3, "'store' without a table or queue resource before it"},
      {"node N\nresource 5 A\nstore\nstore\n", 4, "the store of A.N is described twice"},
      {"node N\nresource 5 A\nstore entries\n", 3, "expected 'store [entries N] [interval M] [archive LOCATION]'"},
      {"node N\nresource 5 A\nstore size 4\n", 3, "unknown word 'size'"},
      {"node N\nresource 5 A\nstore entries 1 entries 2\n", 3, "'entries' is given twice"},
      {"node N\nresource 5 A\nstore interval 65535\n", 3, "interval 65535 is out of 0 to 65534"},
      {"node N\nresource 5 A\nstore\n17 u16 1\n", 4, "lies outside the store's description (offsets 18 to 353)"},
      {"node N\nresource 6 Q\nstore\n145 u16 1\n", 4, "lies outside the store's description (offsets 18 to 145)"},
      {"node N\nresource 6 Q\nstore archive " + std::string(33, 'X') + "\n", 3, "is not 1 to 32 characters"},
  };
  for (const Case& c : cases) {
    try {
      ZK5_envParseNodeDescription(c.text, "bad.node");
      // Reached only when the parser returned without throwing, which means that it accepted the
      // bad text.
      ADD_FAILURE() << c.text << " was taken";
    } catch (const ZK5_EnvDescriptionError& error) {
      EXPECT_EQ(error.file(), "bad.node");
      EXPECT_EQ(error.line(), c.line) << c.text;
      // Only a part of the reason is compared, because some messages put the offending value
      // around the fixed words.
      EXPECT_NE(error.reason().find(c.reason), std::string::npos) << error.what();
    }
  }
}

// A current store is made, turned back to version 6 by hand and opened again. The opening must add
// both tables and fill them from the `store` lines, although the node in the file has another name
// than the one in the description.
TEST_F(EnvTables, AStoreBroughtPastTheStepGetsItsStoreLines) {
  const std::string path = (dir / "older.db").string();
  { ZK5_EnvStore fresh(path); }  // the schema without any description
  // The plain library handle is used because it changes nothing by itself; the tables can be
  // dropped without the store class raising the version again.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // As a program before the table and queue stores wrote it.
  ASSERT_EQ(sqlite3_exec(db,
                         "DROP TABLE zk5_tq_store; DROP TABLE zk5_tq_archive; UPDATE zk5_schema SET version = 6;"
                         "INSERT INTO zk5_node VALUES ('OLDNODE', 0, 1);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  // The file must be prepared and closed before the variable points to it, as the next call opens
  // the store found there. An empty string is its answer for success.
  setenv("ZK5_STORE", path.c_str(), 1);
  ASSERT_EQ(ZK5_envOpenStore(), "");
  ZK5_EnvStore reopened(path);
  ZK5_EnvStore* store = &reopened;
  EXPECT_EQ(store->schemaVersion(), ZK5_EnvStore::currentSchemaVersion());
  // The order is fixed in the query, so that the rows can be compared with a literal list.
  ZK5_EnvStatement rows = store->prepare("SELECT node, key, entries FROM zk5_tq_store ORDER BY node, key");
  std::vector<std::string> seen;
  while (rows.step()) seen.push_back(rows.columnText(0) + " " + rows.columnText(1) + " " +
                                     std::to_string(rows.columnInt(2)));
  // ZK5TEST's stores appear under OLDNODE, in the node column and in the key, while FARQ stays
  // with NEIGH. BARE is absent because it has no `store` line, and EMPTYT is there with 0 entries.
  EXPECT_EQ(seen, (std::vector<std::string>{"NEIGH FARQ.NEIGH 1", "OLDNODE EMPTYT.OLDNODE 0",
                                            "OLDNODE ORDERQ.OLDNODE 7", "OLDNODE RATES.OLDNODE 12"}))
      << "the local node's stores go to the store's own local node";
  ZK5_EnvStatement archives = store->prepare("SELECT key, location FROM zk5_tq_archive");
  ASSERT_TRUE(archives.step());
  EXPECT_EQ(archives.columnText(0) + " " + archives.columnText(1), "RATES.OLDNODE VAULT");
}

}  // namespace
