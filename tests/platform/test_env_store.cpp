// The node store: where it lies, creating it with its schema version, refusing files it cannot use,
// statements with bound values and all-or-nothing transactions, and the change count that every
// commit raises.
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ZK5ENVCHG.h"
#include "ZK5ENVSTO.h"
#include "test_env_support.h"

namespace {

using envtest::EnvTest;

using EnvStore = EnvTest;

// Runs SQL on the file with the library itself, as another program would see the store.
int64_t queryNumber(const std::string& file, const char* sql) {
  // The read-only flag keeps a check from creating a missing file: the open fails instead of
  // giving an empty database that would answer.
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  // SQLite usually hands out a handle even when the open fails, so it is closed on every way out.
  // The guard closes after sqlite3_finalize has run, since sqlite3_close refuses a connection that
  // still has a statement.
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> guard(db, sqlite3_close);
  sqlite3_stmt* statement = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  // Stays -1 when the query gives no row, so a missing row never passes for a count of 0.
  int64_t value = -1;
  if (sqlite3_step(statement) == SQLITE_ROW) value = sqlite3_column_int64(statement, 0);
  sqlite3_finalize(statement);
  return value;
}

// Opens for writing and creates the file when it is missing, which is how the tests make their
// prepared databases. The function returns void because ASSERT_EQ needs that; a failed open leaves
// only this function, and the calling test goes on.
void runSql(const std::string& file, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  // sqlite3_exec runs every statement in the string, one after the other. It allocates the message
  // itself, so sqlite3_free must release it, and a null message is fine there.
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
  sqlite3_free(message);
  sqlite3_close(db);
}

// The rows go from the strongest setting to none. ZK5_STORE wins; unset or empty, it gives way to
// XDG_DATA_HOME, which counts only as an absolute path ("relative" falls through to HOME); with
// nothing set, both paths are empty. Without a log setting of its own the log lies in the store's
// folder: /s/node.db gives /s/zk5.log.
TEST_F(EnvStore, PathFollowsTheSettings) {
  struct Case {
    const char* store;
    const char* dataHome;
    const char* home;
    const char* path;
    const char* log;
  } cases[] = {
      {"/s/node.db", "/x", "/h", "/s/node.db", "/s/zk5.log"},
      {nullptr, "/x", "/h", "/x/zk5/node.db", "/x/zk5/zk5.log"},
      {"", "/x", "/h", "/x/zk5/node.db", "/x/zk5/zk5.log"},
      {nullptr, nullptr, "/h", "/h/.local/share/zk5/node.db", "/h/.local/share/zk5/zk5.log"},
      {nullptr, "relative", "/h", "/h/.local/share/zk5/node.db", "/h/.local/share/zk5/zk5.log"},
      {nullptr, nullptr, nullptr, "", ""},
  };
  const char* savedHome = std::getenv("HOME");
  // The text is copied because the setenv calls below may invalidate what getenv returned.
  // Afterwards savedHome is only tested for null, never read.
  const std::string home = savedHome ? savedHome : "";
  // The fixture sets this, and it would hide the log path derived from the store's.
  unsetenv("ZK5_LOG_FILE");
  // Null and "" are different cases here: null removes the variable, "" leaves it set but empty.
  const auto set = [](const char* name, const char* value) {
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  };
  for (const Case& c : cases) {
    set("ZK5_STORE", c.store);
    set("XDG_DATA_HOME", c.dataHome);
    set("HOME", c.home);
    EXPECT_EQ(ZK5_envStorePath(), c.path);
    EXPECT_EQ(ZK5_envLogPath(), c.log);
  }
  // The last row left no store path at all, so this also shows that the log's own setting needs
  // none.
  setenv("ZK5_LOG_FILE", "/elsewhere/my.log", 1);
  EXPECT_EQ(ZK5_envLogPath(), "/elsewhere/my.log");
  // The fixture's TearDown clears only the ZK5_ settings, so this variable and HOME are put back
  // here for the tests that follow. If HOME was unset at the start, the last row has already left
  // it so.
  unsetenv("XDG_DATA_HOME");
  if (savedHome) setenv("HOME", home.c_str(), 1);
}

TEST_F(EnvStore, NewStoreIsCreatedWithItsDirectoriesAndSchemaVersion) {
  const std::string file = (dir / "a" / "b" / "node.db").string();
  setenv("ZK5_STORE", file.c_str(), 1);
  // An empty string means success; otherwise the text is the error. Neither "a" nor "b" exists
  // yet, so the open has to make both levels.
  ASSERT_EQ(ZK5_envOpenStore(), "");
  ASSERT_NE(ZK5_envStore(), nullptr);
  EXPECT_EQ(ZK5_envStore()->path(), file);
  EXPECT_EQ(ZK5_envOpenStore(), "") << "open already";
  ZK5_envCloseStore();

  EXPECT_EQ(queryNumber(file, "SELECT version FROM zk5_schema"), ZK5_EnvStore::currentSchemaVersion());
  ASSERT_EQ(ZK5_envOpenStore(), "") << "an existing store opens again";
  ZK5_envCloseStore();
  // Opening an existing store must not add a second version row: a table with two rows is refused
  // as no node store.
  EXPECT_EQ(queryNumber(file, "SELECT count(*) FROM zk5_schema"), 1);
}

TEST_F(EnvStore, FilesThatAreNoUsableStoreAreRefusedNamingTheFile) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> prepare;
    const char* reason;
  };
  const Case cases[] = {
      {"unknown schema version",
       [](const std::string& f) {
         runSql(f, "CREATE TABLE zk5_schema (version INTEGER NOT NULL); INSERT INTO zk5_schema VALUES (99)");
       },
       "unknown schema version 99"},
      {"version table without row",
       [](const std::string& f) { runSql(f, "CREATE TABLE zk5_schema (version INTEGER NOT NULL)"); },
       "its schema table holds 0 version rows, a node store holds one"},
      {"two version rows",
       [](const std::string& f) {
         runSql(f, "CREATE TABLE zk5_schema (version INTEGER NOT NULL); INSERT INTO zk5_schema VALUES (2), (2)");
       },
       "its schema table holds 2 version rows, a node store holds one"},
      {"foreign database", [](const std::string& f) { runSql(f, "CREATE TABLE accounts (id INTEGER)"); },
       "not a node store"},
      {"not a database", [](const std::string& f) { std::ofstream(f) << std::string(4096, 'z'); },
       "not a database"},
      {"a folder", [](const std::string& f) { std::filesystem::create_directories(f); }, "is a folder"},
  };
  // Each case's name is also its file's name, so every case starts from a file that does not
  // exist, and the first one can be found again after the loop.
  for (const Case& c : cases) {
    const std::string file = (dir / (std::string(c.what) + ".db")).string();
    c.prepare(file);
    setenv("ZK5_STORE", file.c_str(), 1);
    int osCode = 0;
    const std::string error = ZK5_envOpenStore(&osCode);
    // A refusal has to give four things together: the file's name, the reason, a non-zero code,
    // and no store left open behind it.
    EXPECT_NE(error.find(file), std::string::npos) << c.what << ": " << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    EXPECT_NE(osCode, 0) << c.what;
    EXPECT_EQ(ZK5_envStore(), nullptr) << c.what;
  }
  // Refusing changed nothing in the file.
  EXPECT_EQ(queryNumber((dir / "unknown schema version.db").string(), "SELECT version FROM zk5_schema"), 99);
}

// Without a front-end to refuse it first: a log that would write into the store is refused before
// the store is made or opened.
TEST_F(EnvStore, ALogThatIsOneOfTheStoresFilesIsRefusedBeforeTheStoreIsTouched) {
  const std::string file = (dir / "node.db").string();
  setenv("ZK5_STORE", file.c_str(), 1);
  // The store itself, SQLite's write-ahead log beside it and the change count file: log lines in
  // any of them would damage what the store relies on.
  for (const std::string& log : {file, file + "-wal", file + "-changes"}) {
    SCOPED_TRACE(log);
    setenv("ZK5_LOG_FILE", log.c_str(), 1);
    int osCode = 0;
    // rfind with position 0 can match only at the start, so the message must begin with the log's
    // path.
    EXPECT_EQ(ZK5_envOpenStore(&osCode).rfind(log + ": is the node store", 0), 0u);
    EXPECT_EQ(osCode, EINVAL);
    EXPECT_EQ(ZK5_envStore(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(file));
  }
}

// The store's folders, the store and every file beside it are the user's own whatever the umask:
// its journals, which exist while it is open, take the store's mode.
TEST_F(EnvStore, ANewStoreAndItsFilesAreTheUsersOwnWhateverTheUmask) {
  // Mask 0 takes no permission away, so there the modes come wholly from the code that creates the
  // files; 022 would still let others read.
  for (const mode_t mask : {mode_t{0}, mode_t{022}}) {
    SCOPED_TRACE(mask);
    // The number is written in decimal: 022 gives the folder "mask18". Separate folders make each
    // round create everything anew.
    const std::filesystem::path folder = dir / ("mask" + std::to_string(mask));
    const std::string file = (folder / "a" / "b" / "node.db").string();
    setenv("ZK5_STORE", file.c_str(), 1);
    // The umask belongs to the whole process, so it is put back before the assertion, which could
    // leave the test early.
    const mode_t before = umask(mask);
    const std::string error = ZK5_envOpenStore();
    umask(before);
    ASSERT_EQ(error, "");
    const auto mode = [](const std::filesystem::path& path) {
      struct stat status {};
      // A path that cannot be examined answers 07777, which equals none of the expected modes, so
      // a missing file fails the check.
      return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : mode_t{07777};
    };
    EXPECT_EQ(mode(folder / "a"), 0700u);
    EXPECT_EQ(mode(folder / "a" / "b"), 0700u);
    // Checked before the close, because SQLite normally removes -wal and -shm when the last
    // connection goes. The empty suffix is the store itself.
    for (const char* suffix : {"", "-wal", "-shm", "-changes"}) {
      EXPECT_EQ(mode(file + suffix), 0600u) << "node.db" << suffix;
    }
    ZK5_envCloseStore();
  }
}

TEST_F(EnvStore, DirectoryThatCannotBeCreatedIsNamed) {
  // A plain file stands where a folder is needed, so creating "zk5" below it fails with ENOTDIR,
  // whoever runs the test.
  std::ofstream(dir / "file") << "x";
  const std::string file = (dir / "file" / "zk5" / "node.db").string();
  setenv("ZK5_STORE", file.c_str(), 1);
  int osCode = 0;
  const std::string error = ZK5_envOpenStore(&osCode);
  EXPECT_NE(error.find(file), std::string::npos) << error;
  EXPECT_NE(error.find("cannot create its directory"), std::string::npos) << error;
  EXPECT_EQ(osCode, ENOTDIR);
}

// The rows of a table in key order, one text per row, as another program reads them.
std::vector<std::string> dump(const std::string& file, const char* sql) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> guard(db, sqlite3_close);
  sqlite3_stmt* statement = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  std::vector<std::string> rows;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    std::string row;
    for (int c = 0; c < sqlite3_column_count(statement); ++c) {
      // Asking for the blob first turns a number into its text, and the byte count then measures
      // that text: the values APP.OLDNODE, 3, 1 become "APP.OLDNODE|3|1|". The explicit length
      // keeps zero bytes inside a value. SQLite returns null for an empty blob, so empty and NULL
      // read alike here.
      const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, c));
      row += std::string(bytes != nullptr ? bytes : "", static_cast<size_t>(sqlite3_column_bytes(statement, c)));
      row += '|';
    }
    rows.push_back(row);
  }
  sqlite3_finalize(statement);
  return rows;
}

// A store as the program wrote it at schema version 2: record and lock tables with rowids.
void writeVersionTwoStore(const std::string& file, const char* extra = "") {
  // The schema is spelled out here and not taken from the store's code, so it stays at version 2
  // when the current one moves on. The records cover bytes with zeros and 0xFF, an empty blob and
  // a run of 166 zeros, and location 2 goes in before location 1. The text in extra runs last,
  // after the tables exist.
  const std::string sql =
      std::string(
          "CREATE TABLE zk5_schema (version INTEGER NOT NULL);"
          "CREATE TABLE zk5_node (name TEXT PRIMARY KEY, processor_type INTEGER NOT NULL, "
          "  is_local INTEGER NOT NULL);"
          "CREATE TABLE zk5_card (node TEXT NOT NULL REFERENCES zk5_node (name), card INTEGER NOT NULL, "
          "  PRIMARY KEY (node, card));"
          "CREATE TABLE zk5_record (node TEXT NOT NULL REFERENCES zk5_node (name), type INTEGER NOT NULL, "
          "  location INTEGER NOT NULL, key TEXT NOT NULL, data BLOB NOT NULL, "
          "  PRIMARY KEY (node, type, location, key));"
          "CREATE TABLE zk5_lock (node TEXT NOT NULL, type INTEGER NOT NULL, key TEXT NOT NULL, "
          "  pid INTEGER NOT NULL, identity TEXT NOT NULL, PRIMARY KEY (node, type, key));"
          "INSERT INTO zk5_schema VALUES (2);"
          "INSERT INTO zk5_node VALUES ('OLDNODE', 1, 1), ('NEIGHBOUR', 2, 0);"
          "INSERT INTO zk5_card VALUES ('OLDNODE', 3);"
          "INSERT INTO zk5_record VALUES ('OLDNODE', 13, 1, 'PAYROLL.OLDNODE', x'00015041590000ff');"
          "INSERT INTO zk5_record VALUES ('OLDNODE', 3, 2, 'APP.OLDNODE', x'');"
          "INSERT INTO zk5_record VALUES ('OLDNODE', 3, 1, 'APP.OLDNODE', zeroblob(166));"
          "INSERT INTO zk5_record VALUES ('NEIGHBOUR', 3, 1, 'APP.NEIGHBOUR', x'41');"
          "INSERT INTO zk5_lock VALUES ('OLDNODE', 13, 'PAYROLL.OLDNODE', 4242, '4242/99');") +
      extra;
  runSql(file, sql.c_str());
}

// Named columns and a full sort make the dump independent of how the table is stored, so dumps
// from before and after the bring-up can be compared directly.
constexpr const char* kRecords =
    "SELECT node, type, location, key, data FROM zk5_record ORDER BY node, type, location, key";
constexpr const char* kLocks = "SELECT node, type, key, pid, identity FROM zk5_lock ORDER BY node, type, key";

TEST_F(EnvStore, AStoreOfTheEarlierSchemaIsBroughtUpAndReadsTheSameRecords) {
  const std::string file = (dir / "old.db").string();
  writeVersionTwoStore(file);
  const std::vector<std::string> records = dump(file, kRecords);
  const std::vector<std::string> locks = dump(file, kLocks);
  // Without this, two empty dumps would compare equal and prove nothing.
  ASSERT_EQ(records.size(), 4u);
  setenv("ZK5_STORE", file.c_str(), 1);
  ASSERT_EQ(ZK5_envOpenStore(), "");
  ZK5_envCloseStore();

  EXPECT_EQ(queryNumber(file, "SELECT version FROM zk5_schema"), ZK5_EnvStore::currentSchemaVersion());
  EXPECT_EQ(dump(file, kRecords), records);
  EXPECT_EQ(dump(file, kLocks), locks);
  EXPECT_EQ(queryNumber(file, "SELECT count(*) FROM zk5_node"), 2);
  // Both tables are clustered by their keys now.
  for (const char* table : {"zk5_record", "zk5_lock"}) {
    SCOPED_TRACE(table);
    // sqlite_master keeps the text of each CREATE statement, the plain place to see how a table is
    // laid out.
    const std::vector<std::string> sql =
        dump(file, (std::string("SELECT sql FROM sqlite_master WHERE name = '") + table + "'").c_str());
    ASSERT_EQ(sql.size(), 1u);
    EXPECT_NE(sql[0].find("WITHOUT ROWID"), std::string::npos) << sql[0];
  }
  // The bring-up's working tables carry "clustered" in their names; none may remain once it is
  // done.
  EXPECT_EQ(queryNumber(file, "SELECT count(*) FROM sqlite_master WHERE name LIKE '%clustered%'"), 0);
  // A node's rows come out of one pass by name, then type and location.
  EXPECT_EQ(dump(file, "SELECT key, type, location FROM zk5_record WHERE node = 'OLDNODE'"),
            (std::vector<std::string>{"APP.OLDNODE|3|1|", "APP.OLDNODE|3|2|", "PAYROLL.OLDNODE|13|1|"}));
}

TEST_F(EnvStore, ABringUpThatFailsLeavesTheEarlierStoreAsItWas) {
  const std::string file = (dir / "old.db").string();
  // A table in the way of the step's copy: the step fails half way.
  writeVersionTwoStore(file, "CREATE TABLE zk5_lock_clustered (x);");
  const std::vector<std::string> records = dump(file, kRecords);
  setenv("ZK5_STORE", file.c_str(), 1);
  // The path with its prefix and colon must appear in the error, so the user can tell which store
  // could not be brought up.
  EXPECT_NE(ZK5_envOpenStore().find("node store " + file + ": "), std::string::npos);
  EXPECT_EQ(queryNumber(file, "SELECT version FROM zk5_schema"), 2);
  EXPECT_EQ(dump(file, kRecords), records);
  // Creating a table is part of a SQLite transaction too, so undoing the failed step must also
  // take away a copy already made for the records, not just its rows.
  EXPECT_EQ(queryNumber(file, "SELECT count(*) FROM sqlite_master WHERE name = 'zk5_record_clustered'"), 0);
  // Neither table may have been replaced by its new form: version, layout and rows change together
  // or not at all.
  EXPECT_EQ(queryNumber(file, "SELECT count(*) FROM sqlite_master WHERE sql LIKE '%WITHOUT ROWID%'"), 0);
}

TEST_F(EnvStore, TransactionKeepsAllOrNothingAndValuesStayValues) {
  ASSERT_EQ(ZK5_envOpenStore(), "");
  ZK5_EnvStore& store = *ZK5_envStore();
  store.execute("CREATE TABLE probe (name TEXT, data BLOB)");
  // Pasted into the SQL, this text would end the literal and drop the table. Bound as a value, it
  // must come back character for character.
  const std::string hostile = "x'); DROP TABLE probe; --";

  EXPECT_THROW(
      {
        ZK5_EnvTransaction transaction(store);
        store.prepare("INSERT INTO probe VALUES (?1, ?2)").bind(1, "lost").bindBlob(2, "ab", 2).run();
        throw std::runtime_error("from a callback");
      },
      std::runtime_error);
  {
    // The block before left its transaction by an exception without a commit, so its row "lost"
    // must be gone; this one commits. Parameters count from 1, the columns read below from 0.
    ZK5_EnvTransaction transaction(store);
    const unsigned char bytes[] = {0, 1, 0xFF};
    store.prepare("INSERT INTO probe VALUES (?1, ?2)").bind(1, hostile).bindBlob(2, bytes, 3).run();
    transaction.commit();
  }
  ZK5_EnvStatement read = store.prepare("SELECT name, data FROM probe");
  ASSERT_TRUE(read.step());
  EXPECT_EQ(read.columnText(0), hostile);
  EXPECT_EQ(read.columnBlob(1), (std::vector<uint8_t>{0, 1, 0xFF}));
  EXPECT_FALSE(read.step()) << "the rolled-back row is not there";

  // Faulty SQL is reported when it is prepared, before any step.
  EXPECT_THROW(store.prepare("SELECT nonsense FROM nowhere"), ZK5_EnvStoreError);
}

// --- The change count.

TEST_F(EnvStore, EveryCommitRaisesTheChangeCountThatEveryConnectionSees) {
  const std::string file = (dir / "changes.db").string();
  // Two connections to one file: all writes go through the first and all counts are read through
  // the second, so a raise seen only by the writer would fail.
  ZK5_EnvStore writer(file);
  ZK5_EnvStore reader(file);  // another shell's connection
  writer.execute("CREATE TABLE probe (x INTEGER)");
  struct Case {
    const char* what;
    std::function<void(ZK5_EnvStore&)> write;
    uint64_t raised;  // by 2 for each call that commits
  };
  const Case cases[] = {
      {"a statement run on its own", [](ZK5_EnvStore& s) { s.prepare("INSERT INTO probe VALUES (1)").run(); }, 2},
      {"a kept statement", [](ZK5_EnvStore& s) { s.kept("DELETE FROM probe WHERE x = 1")->run(); }, 2},
      {"SQL of two statements run whole: odd from the first commit to the call's end",
       [](ZK5_EnvStore& s) { s.execute("INSERT INTO probe VALUES (2); INSERT INTO probe VALUES (3)"); }, 2},
      {"a transaction of two changes",
       [](ZK5_EnvStore& s) {
         // The destructor runs when the lambda ends and undoes whatever was not committed. Both
         // changes share one commit, so the count goes up by 2, not 4.
         ZK5_EnvTransaction transaction(s);
         s.prepare("INSERT INTO probe VALUES (4)").run();
         s.prepare("UPDATE probe SET x = 5 WHERE x = 4").run();
         transaction.commit();
       },
       2},
      {"a statement left before its end, committed when reset",
       [](ZK5_EnvStore& s) {
         // SQLite makes all changes of a RETURNING statement before it gives the first row, so 6
         // and 7 are both in after one step. The commit waits until the statement ends, here at
         // the reset.
         ZK5_EnvStatement insert = s.prepare("INSERT INTO probe VALUES (6), (7) RETURNING x");
         ASSERT_TRUE(insert.step());
         insert.reset();
       },
       2},
      {"a statement left before its end, committed when dropped",
       [](ZK5_EnvStore& s) {
         // The same without a reset: the statement's destructor at the end of the lambda ends it,
         // and the count must rise there as well.
         ZK5_EnvStatement insert = s.prepare("INSERT INTO probe VALUES (8), (9) RETURNING x");
         ASSERT_TRUE(insert.step());
       },
       2},
      {"a transaction rolled back",
       [](ZK5_EnvStore& s) {
         // No commit follows, so the insert is undone on leaving and the count must stay where it
         // was.
         ZK5_EnvTransaction transaction(s);
         s.prepare("INSERT INTO probe VALUES (10)").run();
       },
       0},
      {"a read", [](ZK5_EnvStore& s) { s.prepare("SELECT count(*) FROM probe").run(); }, 0},
      {"a read transaction",
       [](ZK5_EnvStore& s) {
         ZK5_EnvTransaction transaction(s, ZK5_EnvTransaction::Mode::read);
         s.prepare("SELECT count(*) FROM probe").run();
         transaction.commit();
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint64_t before = reader.changeCount();
    // Each case must start from a settled, even count; otherwise a difference of 2 could end on an
    // odd one.
    ASSERT_TRUE(ZK5_EnvStore::changesSettled(before));
    c.write(writer);
    const uint64_t after = reader.changeCount();
    EXPECT_EQ(after - before, c.raised) << "odd while a commit is made, even once it is";
    EXPECT_TRUE(ZK5_EnvStore::changesSettled(after));
  }
  // Traced through the cases: 1 is inserted and deleted, 2 and 3 stay, 4 becomes 5, 6 to 9 come
  // from the two unfinished statements, and 10 is rolled back.
  ZK5_EnvStatement rows = reader.prepare("SELECT group_concat(x, ',') FROM (SELECT x FROM probe ORDER BY x)");
  ASSERT_TRUE(rows.step());
  EXPECT_EQ(rows.columnText(0), "2,3,5,6,7,8,9");
}

// A writer that dies inside its commit, or holds the writers' lock past another's wait, leaves the
// count promising nothing; the next commit that gets the lock sets it right.
TEST_F(EnvStore, AChangeCountLeftByAWriterThatDiedOrHungIsSetRightByTheNextCommit) {
  const std::string file = (dir / "writers.db").string();
  ZK5_EnvStore store(file);
  store.execute("CREATE TABLE probe (x INTEGER)");
  // Keeps the round with the hung writer short, as the insert there has to wait this long for a
  // lock it will not get.
  store.setBusyWait(50);
  for (const bool dies : {true, false}) {
    SCOPED_TRACE(dies ? "the writer died" : "the writer hung");
    // The child writes one byte once its commit has begun, so the parent never looks at the count
    // too early.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t writer = fork();
    if (writer == 0) {
      close(ready[0]);
      // The child opens the count file for itself instead of using the store it inherited, since
      // SQLite connections must not be carried across a fork.
      ZK5_EnvChangeCount count(file, 0600);
      count.beginCommit(0);
      const char byte = 1;
      [[maybe_unused]] ssize_t written = write(ready[1], &byte, 1);
      // _exit skips destructors and exit handlers, so nothing ends the commit in an orderly way,
      // and the child does not run on into the rest of the tests.
      if (dies) _exit(0);  // no end of its commit
      for (;;) pause();
    }
    // With the parent's copy of the write end closed, a child that ends before writing makes the
    // read return 0 instead of blocking forever.
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    // Waiting for the end makes sure the dead writer's lock is gone before the insert below; a
    // hung writer keeps its lock.
    if (dies) waitpid(writer, nullptr, 0);
    const uint64_t left = store.changeCount();
    EXPECT_FALSE(ZK5_EnvStore::changesSettled(left));

    store.prepare("INSERT INTO probe VALUES (1)").run();  // waits 50 ms at most for a hung writer
    const uint64_t after = store.changeCount();
    EXPECT_NE(after, left);
    // After a death the lock is free, so the insert gets it and settles the count. Against a hung
    // writer the insert goes through without the lock: the count changes but stays unsettled.
    EXPECT_EQ(ZK5_EnvStore::changesSettled(after), dies) << "a writer that still holds the lock may yet commit";
    if (!dies) {
      // SIGKILL cannot be caught, so the lock is surely released. The next insert then gets it and
      // settles the count.
      kill(writer, SIGKILL);
      waitpid(writer, nullptr, 0);
      store.prepare("INSERT INTO probe VALUES (2)").run();
      EXPECT_TRUE(ZK5_EnvStore::changesSettled(store.changeCount()));
    }
  }
  // One row from the round with the dead writer and two from the round with the hung one.
  EXPECT_EQ(queryNumber(file, "SELECT count(*) FROM probe"), 3) << "no commit was refused";
}

TEST_F(EnvStore, TheChangeCountIsAPlainFileWithTheStoresPermissions) {
  const auto storeFile = [this](const std::string& name) { return (dir / (name + ".db")).string(); };
  // Whoever may write the store may write its count, whatever the umask.
  const std::string shared = storeFile("shared");
  // An empty file is taken as a new store. Its mode is set with chmod, which the umask does not
  // touch, so it is exactly 0666 before the store opens.
  std::ofstream(shared).close();
  ASSERT_EQ(chmod(shared.c_str(), 0666), 0);
  { ZK5_EnvStore store(shared); }
  struct stat count {};
  // The store is closed by now, so the count file outlives the connection that made it.
  ASSERT_EQ(stat(ZK5_EnvChangeCount::pathFor(shared).c_str(), &count), 0);
  EXPECT_TRUE(S_ISREG(count.st_mode));
  EXPECT_EQ(count.st_mode & 0777, 0666u);

  struct Case {
    const char* what;
    std::function<void(const std::string& countFile)> prepare;
    const char* reason;
  };
  const std::string target = (dir / "elsewhere").string();
  std::ofstream(target) << "keep";
  const Case cases[] = {
      {"a link", [&target](const std::string& f) { ASSERT_EQ(symlink(target.c_str(), f.c_str()), 0); }, "is a link"},
      {"a folder", [](const std::string& f) { std::filesystem::create_directories(f); }, "is not a plain file"},
      {"a FIFO", [](const std::string& f) { ASSERT_EQ(mkfifo(f.c_str(), 0600), 0); }, "is not a plain file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The store file itself does not exist yet; only the path of its count is occupied, so the
    // refusal can come from nothing else.
    const std::string file = storeFile(c.what);
    const std::string countFile = ZK5_EnvChangeCount::pathFor(file);
    c.prepare(countFile);
    // Made directly, the store reports failure by an exception, where ZK5_envOpenStore returns a
    // text.
    try {
      ZK5_EnvStore store(file);
      ADD_FAILURE() << "opened";
    } catch (const ZK5_EnvStoreError& error) {
      const std::string text = error.what();
      EXPECT_NE(text.find(countFile), std::string::npos) << text;
      EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    }
  }
  // The link pointed at this file, so opening the count through it could have overwritten the
  // word.
  std::ifstream kept(target);
  std::string contents;
  kept >> contents;
  EXPECT_EQ(contents, "keep") << "nothing written through the link";
}

}  // namespace
