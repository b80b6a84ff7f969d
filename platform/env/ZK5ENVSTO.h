// The node store: one SQLite file shared by the environment and the device layer (and by every shell
// on the machine that uses the same file). Statements take outside values only as bound parameters;
// every change runs inside one ZK5_EnvTransaction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <memory>
#include <stdexcept>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
class ZK5_EnvChangeCount;
class ZK5_EnvStore;

// A store failure. The text names the file; osCode is the errno or the store's own result code.
class ZK5_EnvStoreError : public std::runtime_error {
 public:
  ZK5_EnvStoreError(const std::string& text, int osCode) : std::runtime_error(text), osCode_(osCode) {}
  int osCode() const { return osCode_; }

 private:
  int osCode_;
};

// One prepared statement. Parameters count from 1, columns from 0.
class ZK5_EnvStatement {
 public:
  ZK5_EnvStatement(ZK5_EnvStore& store, std::string_view sql);
  ~ZK5_EnvStatement();
  ZK5_EnvStatement(ZK5_EnvStatement&& other) noexcept;
  ZK5_EnvStatement(const ZK5_EnvStatement&) = delete;
  ZK5_EnvStatement& operator=(const ZK5_EnvStatement&) = delete;
  ZK5_EnvStatement& operator=(ZK5_EnvStatement&&) = delete;

  ZK5_EnvStatement& bind(int index, int64_t value);
  ZK5_EnvStatement& bind(int index, std::string_view text);
  // The same for a text that stays where it is, unchanged, until the statement is reset: bound
  // without a copy.
  ZK5_EnvStatement& bindUnchanged(int index, std::string_view text);
  ZK5_EnvStatement& bindBlob(int index, const void* data, size_t length);
  ZK5_EnvStatement& bindNull(int index);

  // Runs one step: true when a row is ready, false when the statement is done.
  bool step();
  // Runs to the end (for statements that return no rows).
  void run();
  void reset();

  int64_t columnInt(int column) const;
  std::string columnText(int column) const;
  std::vector<uint8_t> columnBlob(int column) const;
  // The same where the statement holds them, without a copy: valid until the next step or reset.
  std::string_view columnTextView(int column) const;
  std::span<const uint8_t> columnBlobView(int column) const;
  bool columnIsNull(int column) const;

 private:
  [[noreturn]] void fail(const char* what, int code) const;

  ZK5_EnvStore* store_;
  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
  const std::string* file_;
};

// A statement the store keeps prepared, lent for one use: reset (and its bindings cleared) when the
// lease ends, so it holds no read of the store between uses. A statement that is lent already is
// lent as a fresh one.
class ZK5_EnvStatementLease {
 public:
  ZK5_EnvStatementLease(ZK5_EnvStatement& kept, bool* busy) : statement_(&kept), busy_(busy) { *busy_ = true; }
  explicit ZK5_EnvStatementLease(std::unique_ptr<ZK5_EnvStatement> fresh)
      : own_(std::move(fresh)), statement_(own_.get()) {}
  ~ZK5_EnvStatementLease();
  ZK5_EnvStatementLease(const ZK5_EnvStatementLease&) = delete;
  ZK5_EnvStatementLease& operator=(const ZK5_EnvStatementLease&) = delete;

  ZK5_EnvStatement* operator->() const { return statement_; }
  ZK5_EnvStatement& operator*() const { return *statement_; }

 private:
  std::unique_ptr<ZK5_EnvStatement> own_;
  ZK5_EnvStatement* statement_;
  bool* busy_ = nullptr;
};

// BEGIN IMMEDIATE on construction (a read transaction: BEGIN, one consistent view of the store
// without its write lock); rolled back on destruction unless committed, so an exception that passes
// through leaves nothing half-written. Inside a unit of the store (ZK5_EnvStore::beginUnit) it is a
// savepoint of the unit instead: its commit keeps its changes for the unit's one commit, and its
// roll-back takes back only its own.
class ZK5_EnvTransaction {
 public:
  enum class Mode { write, read };
  explicit ZK5_EnvTransaction(class ZK5_EnvStore& store, Mode mode = Mode::write);
  ~ZK5_EnvTransaction();
  ZK5_EnvTransaction(const ZK5_EnvTransaction&) = delete;
  ZK5_EnvTransaction& operator=(const ZK5_EnvTransaction&) = delete;
  void commit();

 private:
  ZK5_EnvStore& store_;
  bool inUnit_;
  bool open_ = true;
};

// The parts of a description that a store gets when its schema is brought up.
struct ZK5_EnvSeedParts {
  bool recordStore = true;
  bool deviceLayer = true;
  bool directory = true;
  bool tablesAndQueues = true;
};

// An open store at the current schema version.
class ZK5_EnvStore {
 public:
  // The schema version this program writes. Each version adds tables in one step (ZK5ENVSTO.cpp).
  static int currentSchemaVersion();

  // Fills the parts of the store that the schema steps just created (the record store of a new
  // store, the device layer of a store brought past its step), inside the transaction of the steps.
  using Seeder = std::function<void(ZK5_EnvStore&, ZK5_EnvSeedParts)>;

  // Opens or creates the file (and its directories) and brings its schema to the current version;
  // when that creates the record store or the device layer, the seeder fills it in the same
  // transaction. Throws ZK5_EnvStoreError with a text naming the file when it cannot, when the file
  // holds a schema version this program does not know, or when the check of its pages finds it
  // damaged (the text then says how to recover); nothing of a failed creation stays in the file.
  // Several processes may create and open one new file at once.
  explicit ZK5_EnvStore(std::string path, Seeder seeder = {});
  ~ZK5_EnvStore();
  ZK5_EnvStore(const ZK5_EnvStore&) = delete;
  ZK5_EnvStore& operator=(const ZK5_EnvStore&) = delete;

  const std::string& path() const { return path_; }
  // The version the file holds (0: a file without tables); throws for a file that is not a node
  // store or holds a version this program does not know.
  int schemaVersion();
  ZK5_EnvStatement prepare(std::string_view sql) { return ZK5_EnvStatement(*this, sql); }
  // The statement of this fixed SQL text of the program (a literal: it is known by its address),
  // prepared once per store: for the requests that run once per record.
  ZK5_EnvStatementLease kept(const char* sql);
  // Runs fixed SQL text of this program (never outside input).
  void execute(const char* sql);
  // A number that changes with every commit to the file, by this connection or any other. Asked
  // inside a read, it tells whether the store holds the data it held when it was asked before.
  uint32_t dataVersion();
  // The store's change count (ZK5ENVCHG.h), shared by every connection of this layer to the file:
  // while it answers the same settled value, no commit has been made to the store.
  uint64_t changeCount() const;
  static bool changesSettled(uint64_t count);
  // How long a statement waits for another connection's write lock.
  void setBusyWait(int milliseconds);
  // The check that opening an existing store runs: every page read and its structure checked,
  // every index compared with its table. Throws the error that says the store is damaged.
  void checkWhole();
  // A unit: one write transaction, held from beginUnit to endUnit, that every transaction made
  // meanwhile joins. endUnit commits it (true) or rolls it back; a unit whose transaction the store
  // lost on a failure (SQLite rolls back on a full disk, for one) is no longer alive, and ending it
  // keeps nothing. Units do not nest.
  void beginUnit();
  void endUnit(bool commit);
  bool inUnit() const { return inUnit_; }
  bool unitAlive() const;

 private:
  friend class ZK5_EnvTransaction;
  friend class ZK5_EnvStatement;
  // Every commit on the connection raises the change count: to odd in SQLite's commit hook, before
  // the commit can be seen, and to even once the call that ran it has returned.
  static int onCommit(void* store);
  void commitEnded() noexcept;
  void bringSchemaUp(const Seeder& seeder);
  void executeWhileBusy(const char* sql);
  ZK5_EnvStoreError damaged(const std::string& what) const;
  void rollbackQuietly() noexcept;
  void rollbackToSavepoint() noexcept;

  struct KeptStatement {
    std::unique_ptr<ZK5_EnvStatement> statement;
    bool busy = false;
  };

  std::string path_;
  sqlite3* db_ = nullptr;
  std::unique_ptr<ZK5_EnvChangeCount> changes_;
  int busyWaitMs_;
  bool inUnit_ = false;
  std::unordered_map<const char*, KeptStatement> kept_;
};

// The process's store, opened by ZK5_INIT (and by the first record request). A new store is
// filled from the node description (ZK5_envSeedPath); opening sets the node's name from the store's
// local node. Open answers an empty text on success (also when it is open already), else the error
// text naming the file (and the description's file and line), with the errno or store code in
// *osCode. A log that is one of the store's files, or a link, is refused before the store is
// touched (ZK5_envRefuseSharedFiles, ZK5ENVFIL.h).
std::string ZK5_envOpenStore(int* osCode = nullptr);
ZK5_EnvStore* ZK5_envStore();
void ZK5_envCloseStore();
