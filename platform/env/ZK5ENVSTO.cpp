// The node store: opening, schema versions, statements and transactions.
#include "ZK5ENVSTO.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>

#include "ZK5ENVCHG.h"
#include "ZK5ENVDIR.h"
#include "ZK5ENVFIL.h"
#include "ZK5ENVINT.h"
#include "ZK5ENVNAM.h"
#include "ZK5ENVPOST.h"
#include "ZK5ENVREC.h"
#include "ZK5ENVSEED.h"

namespace {

// One step per schema version, run in order inside one transaction when a store is below it:
// its SQL, then its program step (for what SQL alone cannot do, such as rewriting fields inside
// records). A step only adds or brings records to a newer form: a store written by an older
// program stays readable.
struct SchemaStep {
  int version;
  const char* sql;
  void (*program)(ZK5_EnvStore&) = nullptr;
};

constexpr SchemaStep kSchemaSteps[] = {
    {1, "CREATE TABLE zk5_schema (version INTEGER NOT NULL)"},
    // The record store: the nodes, their cards, every record by node, type, location and key,
    // and the locks of stored definitions with the process that holds each (pid and start identity).
    {2,
     "CREATE TABLE zk5_node (name TEXT PRIMARY KEY, processor_type INTEGER NOT NULL, "
     "  is_local INTEGER NOT NULL);"
     "CREATE TABLE zk5_card (node TEXT NOT NULL REFERENCES zk5_node (name), card INTEGER NOT NULL, "
     "  PRIMARY KEY (node, card));"
     "CREATE TABLE zk5_record (node TEXT NOT NULL REFERENCES zk5_node (name), type INTEGER NOT NULL, "
     "  location INTEGER NOT NULL, key TEXT NOT NULL, data BLOB NOT NULL, "
     "  PRIMARY KEY (node, type, location, key));"
     "CREATE TABLE zk5_lock (node TEXT NOT NULL, type INTEGER NOT NULL, key TEXT NOT NULL, "
     "  pid INTEGER NOT NULL, identity TEXT NOT NULL, PRIMARY KEY (node, type, key));"},
    // Records and locks clustered by their keys: a node's rows lie together, by resource name and
    // then type and location, the order in which a node's resources are listed, and are read in
    // one sequential pass instead of one index probe per row. The index serves the walks of one
    // type in key order. An existing store is copied over in the step's transaction.
    {3,
     "CREATE TABLE zk5_record_clustered (node TEXT NOT NULL REFERENCES zk5_node (name), "
     "  type INTEGER NOT NULL, location INTEGER NOT NULL, key TEXT NOT NULL, data BLOB NOT NULL, "
     "  PRIMARY KEY (node, key, type, location)) WITHOUT ROWID;"
     "INSERT INTO zk5_record_clustered (node, type, location, key, data) "
     "  SELECT node, type, location, key, data FROM zk5_record;"
     "DROP TABLE zk5_record;"
     "ALTER TABLE zk5_record_clustered RENAME TO zk5_record;"
     "CREATE INDEX zk5_record_by_type ON zk5_record (node, type, location, key);"
     "CREATE TABLE zk5_lock_clustered (node TEXT NOT NULL, type INTEGER NOT NULL, key TEXT NOT NULL, "
     "  pid INTEGER NOT NULL, identity TEXT NOT NULL, PRIMARY KEY (node, type, key)) WITHOUT ROWID;"
     "INSERT INTO zk5_lock_clustered (node, type, key, pid, identity) "
     "  SELECT node, type, key, pid, identity FROM zk5_lock;"
     "DROP TABLE zk5_lock;"
     "ALTER TABLE zk5_lock_clustered RENAME TO zk5_lock;"},
    // Name fields: stored definitions and run-time records in the node-part form of the resource's
    // processor type, header records in the resolved form (ZK5ENVNAM.cpp).
    {4, "", zk5env::bringNamesToStoredForm},
    // The device layer: each definition by node, data manager, kind, connection (variables) and
    // name, its record with pointer slots 0 and its texts beside it, and the state that goes with its
    // kind (connection: connected and parameter; device: status, status text, program and
    // behaviour; variable: the device's value and the layer's copy of it). Definition files and
    // program images are rows too, never host files. Start delays of environment resources.
    {5,
     "CREATE TABLE zk5_dm_definition (node TEXT NOT NULL, dm TEXT NOT NULL, kind INTEGER NOT NULL, "
     "  connection TEXT NOT NULL, name TEXT NOT NULL, record BLOB NOT NULL, texts BLOB NOT NULL, "
     "  connected INTEGER NOT NULL DEFAULT 0, parameter TEXT NOT NULL DEFAULT '', "
     "  status INTEGER NOT NULL DEFAULT 0, status_text BLOB NOT NULL DEFAULT x'', program BLOB, "
     "  behaviour TEXT NOT NULL DEFAULT 'answers', value BLOB, cache BLOB, "
     "  PRIMARY KEY (node, dm, kind, connection, name));"
     "CREATE INDEX zk5_dm_definition_by_name ON zk5_dm_definition (node, kind, name);"
     "CREATE TABLE zk5_dm_file (node TEXT NOT NULL, name TEXT NOT NULL, PRIMARY KEY (node, name));"
     "CREATE TABLE zk5_dm_file_definition (node TEXT NOT NULL, file TEXT NOT NULL, kind INTEGER NOT NULL, "
     "  connection TEXT NOT NULL, name TEXT NOT NULL, record BLOB NOT NULL, texts BLOB NOT NULL, value BLOB, "
     "  PRIMARY KEY (node, file, kind, connection, name));"
     "CREATE TABLE zk5_dm_image (node TEXT NOT NULL, dm TEXT NOT NULL, device TEXT NOT NULL, "
     "  file TEXT NOT NULL, program BLOB NOT NULL, PRIMARY KEY (node, dm, device, file));"
     "CREATE TABLE zk5_start_delay (node TEXT NOT NULL, key TEXT NOT NULL, delay_ms INTEGER NOT NULL, "
     "  due_ms INTEGER, PRIMARY KEY (node, key));"},
    // The resource directory of a node: each line by node and resource name, with the node the
    // resource lives on, its card and its state.
    {6,
     "CREATE TABLE zk5_directory (node TEXT NOT NULL, name TEXT NOT NULL, target TEXT NOT NULL, "
     "  card INTEGER NOT NULL, state INTEGER NOT NULL, PRIMARY KEY (node, name));"},
    // Tables and queues: each resource's store by node, type and key (its description, entries, the
    // count its archive holds or NULL for none, the online-maintenance interval or NULL) and the
    // locations of its archive.
    {7,
     "CREATE TABLE zk5_tq_store (node TEXT NOT NULL, type INTEGER NOT NULL, key TEXT NOT NULL, "
     "  description BLOB NOT NULL, entries INTEGER NOT NULL DEFAULT 0, archived INTEGER, interval INTEGER, "
     "  PRIMARY KEY (node, type, key));"
     "CREATE TABLE zk5_tq_archive (node TEXT NOT NULL, type INTEGER NOT NULL, key TEXT NOT NULL, "
     "  location TEXT NOT NULL, PRIMARY KEY (node, type, key, location));"},
    // The walks of one type and location (READ_NXT) read their own rows in key order, each with its
    // record, from one range of this index: the table, ordered by name, holds a node's other types
    // between them, and the index before it needed a look into the table for every record. Type and
    // location lead so that the index serves only requests that name both: a node's whole read and
    // the lookups by full key keep the table's own order. A store that has the index already (one
    // whose version was set back by hand) keeps it.
    {8,
     "DROP INDEX IF EXISTS zk5_record_by_type;"
     "CREATE INDEX IF NOT EXISTS zk5_record_by_walk ON zk5_record (type, location, node, key, data);"},
};

// The versions whose steps create the record store, the device layer, the resource directory and
// the table and queue stores: a store below one of them gets that part of its description when it
// is brought up.
constexpr int kRecordStoreVersion = 2;
constexpr int kDeviceLayerVersion = 5;
constexpr int kDirectoryVersion = 6;
constexpr int kTablesAndQueuesVersion = 7;

// Page cache of one connection, in KiB: the records of a node of 50 000 resources (about 13 MiB of
// records, keys and tree pages) stay in memory once read, with room for the node's other tables,
// so a second pass reads no page from the file again.
constexpr int kPageCacheKiB = 32 * 1024;

constexpr int kDefaultBusyWaitMs = 5000;  // another shell on the same store holds its write lock
std::atomic<int> busyWaitMs{kDefaultBusyWaitMs};

std::string prefix(const std::string& path) { return "node store " + path + ": "; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Statements.

ZK5_EnvStatement::ZK5_EnvStatement(ZK5_EnvStore& store, std::string_view sql)
    : store_(&store), db_(store.db_), file_(&store.path_) {
  if (sql.size() > static_cast<size_t>(INT_MAX)) fail("statement too long", SQLITE_TOOBIG);
  const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr);
  if (rc != SQLITE_OK) fail("cannot prepare a statement", rc);
}

// A statement that ends a write of its own before it has run to its end commits it here.
ZK5_EnvStatement::~ZK5_EnvStatement() {
  sqlite3_finalize(statement_);
  store_->commitEnded();
}

ZK5_EnvStatement::ZK5_EnvStatement(ZK5_EnvStatement&& other) noexcept
    : store_(other.store_), db_(other.db_), statement_(other.statement_), file_(other.file_) {
  other.statement_ = nullptr;
}

void ZK5_EnvStatement::fail(const char* what, int code) const {
  std::string text = prefix(*file_) + what;
  const char* detail = sqlite3_errmsg(db_);
  if (detail != nullptr && code != SQLITE_TOOBIG) text += std::string(": ") + detail;
  throw ZK5_EnvStoreError(text, code);
}

ZK5_EnvStatement& ZK5_EnvStatement::bind(int index, int64_t value) {
  const int rc = sqlite3_bind_int64(statement_, index, value);
  if (rc != SQLITE_OK) fail("cannot bind a value", rc);
  return *this;
}

ZK5_EnvStatement& ZK5_EnvStatement::bind(int index, std::string_view text) {
  if (text.size() > static_cast<size_t>(INT_MAX)) fail("text too long", SQLITE_TOOBIG);
  const int rc =
      sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) fail("cannot bind a text", rc);
  return *this;
}

ZK5_EnvStatement& ZK5_EnvStatement::bindUnchanged(int index, std::string_view text) {
  if (text.size() > static_cast<size_t>(INT_MAX)) fail("text too long", SQLITE_TOOBIG);
  const int rc = sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
  if (rc != SQLITE_OK) fail("cannot bind a text", rc);
  return *this;
}

ZK5_EnvStatement& ZK5_EnvStatement::bindBlob(int index, const void* data, size_t length) {
  if (length > static_cast<size_t>(INT_MAX)) fail("block too long", SQLITE_TOOBIG);
  // A zero-length block is stored as an empty blob, not as null.
  const int rc = length == 0
                     ? sqlite3_bind_zeroblob(statement_, index, 0)
                     : sqlite3_bind_blob(statement_, index, data, static_cast<int>(length), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) fail("cannot bind a block", rc);
  return *this;
}

ZK5_EnvStatement& ZK5_EnvStatement::bindNull(int index) {
  const int rc = sqlite3_bind_null(statement_, index);
  if (rc != SQLITE_OK) fail("cannot bind null", rc);
  return *this;
}

bool ZK5_EnvStatement::step() {
  const int rc = sqlite3_step(statement_);
  store_->commitEnded();
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail("statement failed", rc);
}

void ZK5_EnvStatement::run() {
  while (step()) {
  }
}

void ZK5_EnvStatement::reset() {
  sqlite3_reset(statement_);
  store_->commitEnded();
  sqlite3_clear_bindings(statement_);
}

int64_t ZK5_EnvStatement::columnInt(int column) const { return sqlite3_column_int64(statement_, column); }

std::string ZK5_EnvStatement::columnText(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  if (text == nullptr) return {};
  return std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement_, column)));
}

std::vector<uint8_t> ZK5_EnvStatement::columnBlob(int column) const {
  const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(statement_, column));
  const int length = sqlite3_column_bytes(statement_, column);
  if (data == nullptr || length <= 0) return {};
  return std::vector<uint8_t>(data, data + length);
}

std::string_view ZK5_EnvStatement::columnTextView(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  if (text == nullptr) return {};
  return std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(statement_, column)));
}

std::span<const uint8_t> ZK5_EnvStatement::columnBlobView(int column) const {
  const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(statement_, column));
  const int length = sqlite3_column_bytes(statement_, column);
  if (data == nullptr || length <= 0) return {};
  return std::span<const uint8_t>(data, static_cast<size_t>(length));
}

bool ZK5_EnvStatement::columnIsNull(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

// ---------------------------------------------------------------------------------------------
// Transactions.

ZK5_EnvTransaction::ZK5_EnvTransaction(ZK5_EnvStore& store, Mode mode) : store_(store), inUnit_(store.inUnit()) {
  if (!inUnit_) {
    store_.kept(mode == Mode::write ? "BEGIN IMMEDIATE" : "BEGIN")->run();
    return;
  }
  // Outside the unit's transaction a savepoint would begin (and its release commit) one of its own.
  if (!store_.unitAlive()) {
    throw ZK5_EnvStoreError(prefix(store_.path()) + "the unit of requests was rolled back after a failure",
                            SQLITE_ABORT);
  }
  store_.kept("SAVEPOINT zk5_request")->run();
}

ZK5_EnvTransaction::~ZK5_EnvTransaction() {
  if (!open_) return;
  if (inUnit_) store_.rollbackToSavepoint();
  else store_.rollbackQuietly();
}

void ZK5_EnvTransaction::commit() {
  store_.kept(inUnit_ ? "RELEASE zk5_request" : "COMMIT")->run();
  open_ = false;
}

// ---------------------------------------------------------------------------------------------
// The store.

int ZK5_EnvStore::currentSchemaVersion() { return std::end(kSchemaSteps)[-1].version; }

ZK5_EnvStore::ZK5_EnvStore(std::string path, Seeder seeder) : path_(std::move(path)), busyWaitMs_(busyWaitMs.load()) {
  if (path_.empty()) {
    throw ZK5_EnvStoreError("no node store: set ZK5_STORE, XDG_DATA_HOME or HOME", ENOENT);
  }
  if (const std::string kind = ZK5_envNotAPlainFile(path_); !kind.empty()) {
    throw ZK5_EnvStoreError(prefix(path_) + kind, EINVAL);
  }
  const std::filesystem::path directory = std::filesystem::path(path_).parent_path();
  if (const int error = directory.empty() ? 0 : ZK5_envMakeFolders(directory.string()); error != 0) {
    throw ZK5_EnvStoreError(
        prefix(path_) + "cannot create its directory " + directory.string() + ": " + std::strerror(error), error);
  }
  // A new store is made here, so that it is the user's own whatever the umask; its journals and
  // its change count take its mode. A file that exists is never opened here: closing it would
  // drop the locks that another connection of this process holds on it. What cannot be made so is
  // left to the opening to name.
  if (const int made = ZK5_envOpenOwnFile(path_, O_RDWR | O_EXCL | O_NOCTTY); made >= 0) ::close(made);
  const int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  try {
    if (rc != SQLITE_OK) {
      const int os = db_ != nullptr ? sqlite3_system_errno(db_) : 0;
      throw ZK5_EnvStoreError(prefix(path_) + "cannot open: " + (db_ ? sqlite3_errmsg(db_) : "no memory"),
                              os != 0 ? os : rc);
    }
    if (sqlite3_db_readonly(db_, "main") == 1) {
      throw ZK5_EnvStoreError(prefix(path_) + "cannot be written", EACCES);
    }
    sqlite3_busy_timeout(db_, busyWaitMs_);
    execute("PRAGMA foreign_keys = ON");
    execute(("PRAGMA cache_size = -" + std::to_string(kPageCacheKiB)).c_str());
    // A file that is no node store, or a damaged one, is refused before anything is written to it.
    if (schemaVersion() > 0) checkWhole();
    // The change count is there before anything is written, so that every commit raises it (and
    // is not made beside a file refused above).
    struct stat file {};
    if (stat(path_.c_str(), &file) != 0) {
      throw ZK5_EnvStoreError(prefix(path_) + "cannot be looked at: " + std::strerror(errno), errno);
    }
    changes_ = std::make_unique<ZK5_EnvChangeCount>(path_, file.st_mode & 0666);
    sqlite3_commit_hook(db_, &ZK5_EnvStore::onCommit, this);
    // An answer 0 is on disk: every commit is synced. Readers see the last commit while a writer
    // works. A file system without shared memory keeps the rollback journal, synced as well.
    executeWhileBusy("PRAGMA journal_mode = WAL");
    execute("PRAGMA synchronous = FULL");
    bringSchemaUp(seeder);
  } catch (const ZK5_EnvStoreError& refusal) {
    // What SQLite itself found (not this program's refusals): the file's pages or header are bad.
    const int found = db_ != nullptr ? sqlite3_errcode(db_) & 0xFF : SQLITE_OK;
    kept_.clear();  // finalized before the connection closes
    sqlite3_close(db_);
    db_ = nullptr;
    commitEnded();
    if (found == SQLITE_CORRUPT || found == SQLITE_NOTADB) throw damaged(refusal.what());
    throw;
  } catch (...) {
    kept_.clear();  // finalized before the connection closes
    sqlite3_close(db_);
    db_ = nullptr;
    commitEnded();
    throw;
  }
}

ZK5_EnvStore::~ZK5_EnvStore() {
  kept_.clear();  // finalized before the connection closes
  sqlite3_close(db_);
  commitEnded();
}

int ZK5_EnvStore::onCommit(void* store) {
  auto* self = static_cast<ZK5_EnvStore*>(store);
  self->changes_->beginCommit(self->busyWaitMs_);
  return 0;
}

void ZK5_EnvStore::commitEnded() noexcept {
  if (changes_ && changes_->committing()) changes_->endCommit();
}

uint64_t ZK5_EnvStore::changeCount() const { return changes_->now(); }

bool ZK5_EnvStore::changesSettled(uint64_t count) { return ZK5_EnvChangeCount::settled(count); }

ZK5_EnvStatementLease ZK5_EnvStore::kept(const char* sql) {
  auto found = kept_.find(sql);
  if (found == kept_.end()) {
    found = kept_.emplace(sql, KeptStatement{std::make_unique<ZK5_EnvStatement>(*this, sql), false}).first;
  }
  if (found->second.busy) return ZK5_EnvStatementLease(std::make_unique<ZK5_EnvStatement>(*this, sql));
  return ZK5_EnvStatementLease(*found->second.statement, &found->second.busy);
}

ZK5_EnvStatementLease::~ZK5_EnvStatementLease() {
  statement_->reset();
  if (busy_ != nullptr) *busy_ = false;
}

void ZK5_EnvStore::execute(const char* sql) {
  char* message = nullptr;
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
  commitEnded();
  if (rc == SQLITE_OK) return;
  const std::string detail = message != nullptr ? message : sqlite3_errstr(rc);
  sqlite3_free(message);
  throw ZK5_EnvStoreError(prefix(path_) + detail, rc);
}

// A new file that several shells open at once: switching it to WAL answers busy at once, without
// waiting for the busy time-out, while another connection creates or switches it. The switch is
// tried again within the same wait.
void ZK5_EnvStore::executeWhileBusy(const char* sql) {
  constexpr int kPauseMs = 5;
  int waited = 0;
  for (;;) {
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    commitEnded();
    if (rc == SQLITE_OK) return;
    if ((rc & 0xFF) != SQLITE_BUSY || waited >= busyWaitMs.load()) break;
    sqlite3_sleep(kPauseMs);
    waited += kPauseMs;
  }
  execute(sql);  // once more, to report the failure with its text
}

// Every page of every table and index is read and its structure checked, and every index is
// compared with its table row by row: damage that no start-up read touches would otherwise show
// only later, as a failing request, and an index that differs from its table (the walks of one
// type read through one) would hand out records the table does not hold and miss others.
void ZK5_EnvStore::checkWhole() {
  ZK5_EnvStatement check = prepare("PRAGMA integrity_check(1)");
  if (!check.step()) throw ZK5_EnvStoreError(prefix(path_) + "the store check answered nothing", SQLITE_CORRUPT);
  std::string verdict = check.columnText(0);
  if (verdict == "ok") return;
  // The check's answer is lines of its own: the first names the database, the next the damage.
  constexpr std::string_view kDatabaseLine = "*** in database main ***\n";
  if (verdict.rfind(kDatabaseLine, 0) == 0) verdict.erase(0, kDatabaseLine.size());
  for (char& c : verdict) {
    if (c == '\n') c = ' ';
  }
  throw damaged(prefix(path_) + verdict);
}

ZK5_EnvStoreError ZK5_EnvStore::damaged(const std::string& what) const {
  const std::string detail = what.size() > prefix(path_).size() ? what.substr(prefix(path_).size()) : what;
  return ZK5_EnvStoreError(prefix(path_) + "is damaged (" + detail +
                               "); restore it from a copy, or remove it to start again from the node description",
                           SQLITE_CORRUPT);
}

void ZK5_EnvStore::rollbackQuietly() noexcept {
  sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  commitEnded();
}

void ZK5_EnvStore::rollbackToSavepoint() noexcept {
  // A unit whose transaction is gone has no savepoint left to go back to.
  if (sqlite3_get_autocommit(db_) != 0) return;
  sqlite3_exec(db_, "ROLLBACK TO zk5_request; RELEASE zk5_request", nullptr, nullptr, nullptr);
}

void ZK5_EnvStore::beginUnit() {
  kept("BEGIN IMMEDIATE")->run();
  inUnit_ = true;
}

void ZK5_EnvStore::endUnit(bool commit) {
  const bool alive = unitAlive();
  inUnit_ = false;
  if (!alive) {
    throw ZK5_EnvStoreError(prefix(path_) + "the unit of requests was rolled back after a failure", SQLITE_ABORT);
  }
  if (!commit) {
    rollbackQuietly();
    return;
  }
  try {
    kept("COMMIT")->run();
  } catch (const ZK5_EnvStoreError&) {
    // A commit that failed keeps nothing of the unit.
    if (sqlite3_get_autocommit(db_) == 0) rollbackQuietly();
    throw;
  }
}

bool ZK5_EnvStore::unitAlive() const { return inUnit_ && sqlite3_get_autocommit(db_) == 0; }

void ZK5_EnvStore::setBusyWait(int milliseconds) {
  busyWaitMs_ = milliseconds;
  sqlite3_busy_timeout(db_, milliseconds);
}

uint32_t ZK5_EnvStore::dataVersion() {
  unsigned int version = 0;
  const int rc = sqlite3_file_control(db_, "main", SQLITE_FCNTL_DATA_VERSION, &version);
  if (rc != SQLITE_OK) throw ZK5_EnvStoreError(prefix(path_) + "cannot read its data version", rc);
  return version;
}

// The version the file holds: 0 for a file without any table (a new store); throws for a file
// that is not a node store or whose version this program does not know.
int ZK5_EnvStore::schemaVersion() {
  ZK5_EnvStatement tables = prepare("SELECT count(*) FROM sqlite_master WHERE type = 'table'");
  tables.step();
  if (tables.columnInt(0) == 0) return 0;

  ZK5_EnvStatement hasVersion =
      prepare("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'zk5_schema'");
  hasVersion.step();
  if (hasVersion.columnInt(0) == 0) {
    throw ZK5_EnvStoreError(prefix(path_) + "not a node store (it has tables but no schema version)",
                            SQLITE_NOTADB);
  }
  ZK5_EnvStatement versions = prepare("SELECT version FROM zk5_schema");
  int64_t version = -1;
  int rows = 0;
  while (versions.step()) {
    version = versions.columnInt(0);
    ++rows;
  }
  if (rows != 1) {
    throw ZK5_EnvStoreError(prefix(path_) + "not a node store (its schema table holds " + std::to_string(rows) +
                                " version rows, a node store holds one)",
                            SQLITE_NOTADB);
  }
  if (version < 1 || version > currentSchemaVersion()) {
    const std::string shown = std::to_string(version);
    throw ZK5_EnvStoreError(prefix(path_) + "unknown schema version " + shown + " (this program knows 1 to " +
                                std::to_string(currentSchemaVersion()) + ")",
                            SQLITE_NOTADB);
  }
  return static_cast<int>(version);
}

void ZK5_EnvStore::bringSchemaUp(const Seeder& seeder) {
  if (schemaVersion() == currentSchemaVersion()) return;
  ZK5_EnvTransaction transaction(*this);
  // Looked at again under the write lock: another shell may have brought it up meanwhile.
  const int version = schemaVersion();
  if (version == currentSchemaVersion()) return;
  for (const SchemaStep& step : kSchemaSteps) {
    if (step.version <= version) continue;
    execute(step.sql);
    // A new store gets its records from the seeder, already in the newest form.
    if (step.program != nullptr && version >= kRecordStoreVersion) step.program(*this);
  }
  ZK5_EnvStatement write = prepare(version == 0 ? "INSERT INTO zk5_schema (version) VALUES (?1)"
                                                : "UPDATE zk5_schema SET version = ?1");
  write.bind(1, static_cast<int64_t>(currentSchemaVersion())).run();
  if (seeder && version < kTablesAndQueuesVersion) {
    seeder(*this, ZK5_EnvSeedParts{version < kRecordStoreVersion, version < kDeviceLayerVersion,
                                   version < kDirectoryVersion, version < kTablesAndQueuesVersion});
  }
  transaction.commit();
}

// ---------------------------------------------------------------------------------------------
// The process's store.

namespace {

struct ProcessStore {
  std::mutex lock;
  std::unique_ptr<ZK5_EnvStore> store;
};

ProcessStore& processStore() {
  static ProcessStore s;
  return s;
}

}  // namespace

std::string ZK5_envStorePath() {
  const char* configured = std::getenv("ZK5_STORE");
  if (configured != nullptr && configured[0] != '\0') return configured;
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  std::filesystem::path base;
  // A relative XDG_DATA_HOME is invalid and ignored.
  if (dataHome != nullptr && dataHome[0] == '/') {
    base = dataHome;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') return {};
    base = std::filesystem::path(home) / ".local" / "share";
  }
  return (base / "zk5" / "node.db").string();
}

std::string ZK5_envSeedPath() {
  const char* configured = std::getenv("ZK5_SEED");
  if (configured != nullptr && configured[0] != '\0') return configured;
  return (std::filesystem::path(ZK5_envDataFolder("seed", ZK5_SEED_DIR)) / "DEMO01.node").string();
}

std::string ZK5_envOpenStore(int* osCode) {
  ProcessStore& s = processStore();
  std::lock_guard<std::mutex> guard(s.lock);
  if (osCode != nullptr) *osCode = 0;
  if (s.store) return {};
  // A log or another setting's file that is one of the store's would overwrite it.
  if (std::string refusal = ZK5_envRefuseSharedFiles({}); !refusal.empty()) {
    if (osCode != nullptr) *osCode = EINVAL;
    return refusal;
  }
  const std::string path = ZK5_envStorePath();
  const auto seeder = [&path](ZK5_EnvStore& store, ZK5_EnvSeedParts parts) {
    try {
      ZK5_envSeedStore(store, ZK5_envReadNodeDescription(ZK5_envSeedPath()), parts);
    } catch (const ZK5_EnvDescriptionError& error) {
      throw ZK5_EnvStoreError(prefix(path) + "cannot fill it from the node description: " + error.what(),
                              EINVAL);
    }
  };
  try {
    auto store = std::make_unique<ZK5_EnvStore>(path, seeder);
    ZK5_EnvStatement local = store->prepare("SELECT name FROM zk5_node WHERE is_local = 1");
    if (local.step()) ZK5_envSetNodeName(local.columnText(0).c_str());
    s.store = std::move(store);
  } catch (const ZK5_EnvStoreError& error) {
    if (osCode != nullptr) *osCode = error.osCode();
    return error.what();
  }
  return {};
}

void ZK5_envSetStoreBusyWait(int milliseconds) {
  busyWaitMs.store(milliseconds);
  ProcessStore& s = processStore();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.store) s.store->setBusyWait(milliseconds);
}

namespace zk5env {

void resetStoreSettings() { busyWaitMs.store(kDefaultBusyWaitMs); }

}  // namespace zk5env

ZK5_EnvStore* ZK5_envStore() {
  ProcessStore& s = processStore();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.store.get();
}

void ZK5_envCloseStore() {
  {
    ProcessStore& s = processStore();
    std::lock_guard<std::mutex> guard(s.lock);
    s.store.reset();
    zk5env::forgetWalks();
  }
  zk5env::forgetDirectory();
}
