// The device layer in the node store: its part of the node description, a store brought past the
// step that adds it, delayed starts of data managers on the simulated clock, and processes that
// share one store (a child's connect, a process killed while it writes).
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "ZK5CLS06.h"
#include "ZK5ENVSEED.h"
#include "ZK5ENVSTO.h"
#include "test_dm_support.h"

namespace {

using namespace dmtest;

using DmStore = DmTest;

const std::string kDemo = std::string(ZK5_TEST_SOURCE_DIR) + "/platform/env/seed/DEMO01.node";

// Sends an all-zero 12-byte block from a shell context named after the resource, and hands back
// the service's return code, which the tests compare with 0 for success.
uint16_t start(const char* name) {
  static const unsigned char block[12] = {};
  envtest::Context context(ZK5_ENV_SHELL, name);
  return ZK5_START_REQ(context.rds(), block);
}
uint16_t stop(const char* name) {
  static const unsigned char block[12] = {};
  envtest::Context context(ZK5_ENV_SHELL, name);
  return ZK5_STOP_REQ(context.rds(), block);
}
// Answers false both when the state query fails and when the active bit is off, so a false result
// alone does not tell a stopped resource from an unknown one.
bool active(const char* name) {
  uint32_t state = 0;
  return ZK5_envResourceState(name, &state) == 0 && (state & ZK5_STATE_ACTIVE) != 0;
}

// Reads the demo description directly and checks its coverage of kinds, data types and scopes,
// then browses the running data manager to see that the store holds the same devices.
TEST_F(DmStore, DemoNodeDescribesItsDeviceLayer) {
  const ZK5_EnvNodeDescription demo = ZK5_envReadNodeDescription(kDemo);
  std::set<std::pair<uint16_t, int16_t>> deviceKinds;
  size_t templates = 0;
  std::set<uint16_t> dataTypes;
  std::set<uint16_t> scopes;
  for (const ZK5_EnvDescribedDefinition& d : demo.definitions) {
    if (d.file == "plxmtemp.def") ++templates;
    // From here on only definitions outside any definition file count; those inside one matter
    // here just for the template count above.
    if (!d.file.empty()) continue;
    if (d.kind == zk5dml::kDevice)
      deviceKinds.insert({d.kind, static_cast<int16_t>(zk5blk::get16(d.record.data(), 4))});
    if (d.kind == zk5dml::kVariable && d.connection == "LOGDEV1") {
      // The data type is read as a single byte of the record, whereas the scope on the next line
      // is a 16-bit field and needs get16.
      dataTypes.insert(d.record[zk5dml::kVariableDataType]);
      scopes.insert(zk5blk::get16(d.record.data(), zk5dml::kVariableScope));
    }
  }
  EXPECT_EQ(templates, 8u);
  EXPECT_EQ(deviceKinds.size(), 6u);  // every kind
  EXPECT_EQ(dataTypes, (std::set<uint16_t>{0, 1, 2, 3}));
  EXPECT_EQ(scopes, (std::set<uint16_t>{0, 1}));
  ASSERT_EQ(demo.startDelays.size(), 1u);
  EXPECT_EQ(demo.startDelays[0].key, "ZK5DMR11." + demo.nodes[0].name);
  EXPECT_EQ(demo.startDelays[0].milliseconds, 3000u);
  // And the store made from it serves them.
  const std::string devices = browseAll("ZK5DMR00", zk5dml::kDevice);
  EXPECT_EQ(devices, "DIRDEV1,GARBDEV1,KVRTDEV1,LATEDEV1,LOGDEV1,MMSDEV1,PHYDEV1,SETDEV1,SILDEV1,ZK5DMR00." +
                         demo.nodes[0].name);
  // The description gives this data manager a start delay of 3000 ms, and nothing in this test
  // moves the clock forward, so it must still be inactive.
  EXPECT_FALSE(active("ZK5DMR11"));
}

TEST_F(DmStore, DeviceLayerLinesThatCannotBeTakenAreRefusedWithFileAndLine) {
  const std::string head =
      "node N1\n"
      "card 1\n"
      "resource 3 ZK5DMR00.N1\n"
      "header\n";
  struct Case {
    const char* lines;
    const char* reason;
  };
  // Each reason is a fragment that the error's message must contain, not the whole message. A case
  // needs to be valid up to the line it is about, or an earlier refusal with another reason would
  // be reported.
  const Case cases[] = {
      {"datamanager ZK5DMR11\n", "needs its application resource"},
      {"datamanager ZK5DMR20\n", "is no data manager"},
      {"datamanager ZK5DMR00.N2\n", "is no data manager"},
      {"connection C1\n", "before any datamanager"},
      {"datamanager ZK5DMR00\ndevice D1 2\n", "device kind 2"},
      {"datamanager ZK5DMR00\nvariable C9 V1\n", "is not described before it"},
      {"datamanager ZK5DMR00\nconnection C1\nconnection C1\n", "described twice"},
      {"datamanager ZK5DMR00\nconnection C1\n2 u16 7\n", "covers the text slot"},
      {"datamanager ZK5DMR00\nconnection C1\n44 u16 7\n", "lies outside"},
      {"datamanager ZK5DMR00\ndevice D1 1\nconnected\n", "belongs to a connection"},
      {"datamanager ZK5DMR00\ndevice D1 1\nbehaviour slow\n", "is none of"},
      {"datamanager ZK5DMR00\nfile f.def\ndevice D1 1\nstatus 1\n", "keeps definitions only"},
      {"datamanager ZK5DMR00\nfile f.def\n", "has no 'end'"},
      {"datamanager ZK5DMR00\nend\n", "without a 'file'"},
      {"datamanager ZK5DMR00\ndevice ZK5DMR00.N2 0\n", "another node"},
      {"starts-after 10\nstarts-after 20\n", "given twice"},
  };
  try {
    // Parsed without the head, so no node has been named yet; this is also the one case whose
    // reason is compared in full.
    ZK5_envParseNodeDescription("datamanager ZK5DMR00\n", "t.node");
    ADD_FAILURE() << "taken";
  } catch (const ZK5_EnvDescriptionError& error) {
    EXPECT_EQ(error.reason(), "'datamanager' before any node");
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    try {
      ZK5_envParseNodeDescription(head + c.lines, "t.node");
      ADD_FAILURE() << "taken";
    } catch (const ZK5_EnvDescriptionError& error) {
      EXPECT_EQ(error.file(), "t.node");
      // A line number of 4 or less would blame the valid head instead of the case's own lines.
      EXPECT_GT(error.line(), 4);
      EXPECT_NE(error.reason().find(c.reason), std::string::npos) << error.reason();
    }
  }
  // Device-layer lines after a neighbour still describe the local node.
  const std::string afterNeighbour =
      "node N2\n"
      "datamanager ZK5DMR00.ZK5NODE\n"
      "device ZK5DMR00 0\n"
      "0 text \"own set\"\n"
      "connection ZK5DMR00\n"
      "0 text ZK5DMR00\n";
  // Although N2 is the latest node named, the definitions land on N1: ZK5DMR00 as a device name
  // becomes ZK5DMR00.N1. A text value is left alone, so the connection's text stays plain
  // ZK5DMR00.
  const ZK5_EnvNodeDescription d = ZK5_envParseNodeDescription(head + afterNeighbour, "t.node");
  ASSERT_EQ(d.definitions.size(), 2u);
  EXPECT_EQ(d.definitions[0].name, "ZK5DMR00.N1");
  EXPECT_EQ(d.definitions[0].texts[0], "own set");
  EXPECT_EQ(d.definitions[1].texts[0], "ZK5DMR00");
}

TEST_F(DmStore, AStoreBroughtPastTheDeviceLayerStepGainsItsPartOfTheDescription) {
  ASSERT_EQ(Browse("ZK5DMR00", zk5dml::kDevice).answer.rc, ZK5_DM_OK);
  // Path and node name are taken while the store is open, because the steps below work on the
  // closed file through a separate SQLite connection.
  const std::string path = ZK5_envStore()->path();
  const std::string described = ZK5_envNodeName();
  ZK5_envCloseStore();
  // Back to a store of version 2, the record store only, of a node that the description names
  // otherwise (OLDNODE).
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // All three statements take the described node name as ?1. The last one also rewrites the
    // record keys: a key ending in a dot and that name ends in .OLDNODE afterwards, so keys and
    // node column still agree.
    for (const char* rename : {"UPDATE zk5_node SET name = 'OLDNODE' WHERE name = ?1",
                               "UPDATE zk5_card SET node = 'OLDNODE' WHERE node = ?1",
                               "UPDATE zk5_record SET node = 'OLDNODE', key = replace(key, '.' || ?1, '.OLDNODE') "
                               "WHERE node = ?1"}) {
      sqlite3_stmt* statement = nullptr;
      ASSERT_EQ(sqlite3_prepare_v2(db, rename, -1, &statement, nullptr), SQLITE_OK);
      sqlite3_bind_text(statement, 1, described.c_str(), -1, SQLITE_TRANSIENT);
      EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
      sqlite3_finalize(statement);
    }
    // Tables left in place would keep their old rows, and the counts below could then pass without
    // the upgrade having filled anything. Table names cannot be bound as SQL parameters, hence the
    // concatenation.
    for (const char* table :
         {"zk5_dm_definition", "zk5_dm_file", "zk5_dm_file_definition", "zk5_dm_image", "zk5_start_delay",
          "zk5_directory", "zk5_tq_store", "zk5_tq_archive"}) {
      ASSERT_EQ(sqlite3_exec(db, (std::string("DROP TABLE ") + table).c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ASSERT_EQ(sqlite3_exec(db, "UPDATE zk5_schema SET version = 2", nullptr, nullptr, nullptr), SQLITE_OK);
    // A record that the first seeding wrote and the operator changed since stays as it is.
    ASSERT_EQ(sqlite3_exec(db, "DELETE FROM zk5_record WHERE key LIKE 'PAYROLL.%'", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  // First use since the store was closed: it opens the altered file again, and the checks after it
  // look at what the upgrade from version 2 made of it.
  EXPECT_EQ(Browse("ZK5DMR00", zk5dml::kDevice).answer.rc, ZK5_DM_OK);
  EXPECT_EQ(count("SELECT version FROM zk5_schema"), ZK5_EnvStore::currentSchemaVersion());
  EXPECT_EQ(count("SELECT count(*) FROM zk5_dm_file_definition WHERE file = 'plxmtemp.def'"), 8);
  // The description names another node, so finding the delay under ZK5DMR11.OLDNODE shows that the
  // upgrade put the store's own node name into the key.
  EXPECT_EQ(count("SELECT count(*) FROM zk5_start_delay WHERE node = 'OLDNODE' AND key = 'ZK5DMR11.OLDNODE'"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM zk5_record WHERE key LIKE 'PAYROLL.%'"), 0);
  // The resource directory, added after the device layer, is the store's node's as well.
  EXPECT_EQ(count("SELECT count(*) FROM zk5_directory WHERE node = 'OLDNODE'"), 3);
  // The data manager's own set and connection are the store's node's.
  EXPECT_EQ(Read("ZK5DMR00", zk5dml::kDevice, "ZK5DMR00.OLDNODE").text(0), "node set");
  EXPECT_EQ(Status("ZK5DMR00").text(), "RUNNING");
}

TEST_F(DmStore, ADelayedStartMakesTheDataManagerActiveOnlyWhenItIsDue) {
  ASSERT_EQ(ZK5_envSetStartDelay("ZK5DMR11", 7000), 0);
  EXPECT_EQ(Browse("ZK5DMR11", zk5dml::kDevice).answer.rc, ZK5_DM_RC_NOT_RUNNING);
  ASSERT_EQ(start("ZK5DMR11"), 0);
  EXPECT_EQ(start("ZK5DMR11"), ZK5_ENV_RC_WRONG_STATE);  // starting already
  // 6999 of 7000 ms leaves the start one millisecond short; the single millisecond added below
  // makes it due, so both sides of the limit are checked.
  ZK5_clockAdvance(6999);
  EXPECT_FALSE(active("ZK5DMR11"));
  EXPECT_EQ(Browse("ZK5DMR11", zk5dml::kDevice).answer.rc, ZK5_DM_RC_NOT_RUNNING);
  ZK5_clockAdvance(1);
  EXPECT_TRUE(active("ZK5DMR11"));
  EXPECT_EQ(Browse("ZK5DMR11", zk5dml::kDevice).answer.rc, ZK5_DM_RC_NONE_OF_KIND);  // runs, no definitions

  // A stop before the start is due cancels it.
  ASSERT_EQ(stop("ZK5DMR11"), 0);
  // The 7000 ms delay still applies, so after 3000 ms the start is pending with 4000 ms to go.
  ASSERT_EQ(start("ZK5DMR11"), 0);
  ZK5_clockAdvance(3000);
  // Stopping a pending start answers NOT_STARTED rather than 0, yet it does cancel the start:
  // 13000 ms after the request, well past the due time, the data manager is still inactive.
  EXPECT_EQ(stop("ZK5DMR11"), ZK5_ENV_RC_NOT_STARTED);
  ZK5_clockAdvance(10000);
  EXPECT_FALSE(active("ZK5DMR11"));
  uint32_t state = 0;
  EXPECT_EQ(ZK5_envResourceState("NOSUCH", &state), ZK5_ENV_RC_NO_RUNTIME_RECORD);
  EXPECT_EQ(ZK5_envResourceState("ZK5DMR11", nullptr), ZK5_ENV_RC_BAD_BLOCK);
  // The demo's own delay: 3 seconds.
  ASSERT_EQ(ZK5_envSetStartDelay("ZK5DMR11", 3000), 0);
  // Succeeds only because the cancelled start left nothing pending; a start still under way would
  // be answered with WRONG_STATE, as above.
  ASSERT_EQ(start("ZK5DMR11"), 0);
  ZK5_clockAdvance(3000);
  EXPECT_TRUE(active("ZK5DMR11"));
}

// Runs `body` in a child process with a store of its own connection; answers its exit status.
template <typename Body>
int inChild(Body body) {
  ZK5_envCloseStore();  // a store connection never crosses a fork
  const pid_t pid = fork();
  if (pid == 0) {
    ZK5_clockUseReal();
    // _exit ends the child without running the exit handlers and static destructors it inherited,
    // so the test program's own shutdown happens once, in the parent.
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A normal end gives the body's value, of which the system keeps the low 8 bits; a death by
  // signal gives 128 plus its number, for example 137 for signal 9.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(DmStore, AChildsConnectIsSeenByTheParent) {
  ASSERT_EQ(connectService(false, "ZK5DMR00", "LOGDEV1", "1").rc, ZK5_DM_OK);
  // The return code is reduced to 0 or 1 inside the child, since an exit status is too narrow to
  // carry a 16-bit code.
  EXPECT_EQ(inChild([] { return connectService(true, "ZK5DMR00", "LOGDEV1", "CHILD").rc == ZK5_DM_OK ? 0 : 1; }), 0);
  // The parent repeats the child's connect, and CONNECTED_SAME can come back only if the child's
  // change reached the shared store.
  EXPECT_EQ(connectService(true, "ZK5DMR00", "LOGDEV1", "CHILD").rc, ZK5_DM_RC_CONNECTED_SAME);
  EXPECT_EQ(Status("LOGDEV1").answer.rc, ZK5_DM_OK);
}

TEST_F(DmStore, AProcessKilledWhileItWritesLeavesNoHalfDefinition) {
  // Closed before the fork so that parent and child each open a connection of their own.
  ZK5_envCloseStore();
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    ZK5_clockUseReal();
    // Replaces and adds definitions without end; tells the parent after the first hundred.
    for (int i = 0;; ++i) {
      // The names repeat after fifty rounds: KILL0 is written at i = 0, 50, 100 and so on. Later
      // rounds therefore replace existing definitions, each with a remove followed by an add.
      const std::string name = "KILL" + std::to_string(i % 50);
      remove("ZK5DMR00", zk5dml::kDevice, name);
      std::vector<uint8_t> d(40, 0);
      d[4] = 1;
      Add("ZK5DMR00", zk5dml::kDevice, name, d,
          {std::string(200, static_cast<char>('a' + i % 26)), "t1", "t2", "t3", "t4", "t5"});
      // By this round all fifty names have been written at least twice, so the parent's kill falls
      // among replacements and not while the set is still being built up.
      if (i == 100) {
        const char byte = 1;
        if (write(ready[1], &byte, 1) != 1) _exit(2);
      }
    }
  }
  // With the parent's copy of the write end closed, a child that dies early makes the read below
  // return 0 and fail the test instead of blocking it.
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  // SIGKILL cannot be caught, so the child gets no chance to finish or tidy up whatever write it
  // is in.
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  close(ready[0]);
  // Makes sure the child was really cut off by the signal; its own exit with status 2 would fail
  // here.
  ASSERT_TRUE(WIFSIGNALED(status));
  // Every definition there is reads whole: its record and all six texts.
  std::string names = browseAll("ZK5DMR00", zk5dml::kDevice);
  int seen = 0;
  // Walks the comma-separated list. The last name has no comma after it, so the end of the string
  // stands in and `at` moves past it, which ends the loop; an empty list is never entered.
  for (size_t at = 0; at < names.size();) {
    size_t comma = names.find(',', at);
    if (comma == std::string::npos) comma = names.size();
    const std::string name = names.substr(at, comma - at);
    at = comma + 1;
    if (name.rfind("KILL", 0) != 0) continue;
    ++seen;
    Read r("ZK5DMR00", zk5dml::kDevice, name, 256);
    ASSERT_EQ(r.answer.rc, ZK5_DM_OK) << name;
    EXPECT_EQ(r.text(0).size(), 200u);
    EXPECT_EQ(r.text(5), "t5");
    // The child set byte 4 to 1 and left byte 5 at 0, so the 16-bit value, low byte first, reads
    // back as 1.
    EXPECT_EQ(r.u16(4), 1);
  }
  EXPECT_GE(seen, 49);  // at most the one being replaced is missing
}

}  // namespace
