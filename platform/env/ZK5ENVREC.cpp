// The record store of the node: control-block and node-information requests (ZK5_UTIL), the
// node-information segments (ZK5_LOCNIB_SEG), and the locks of stored definitions.
//
// Names (ZK5ENVNAM.h): each record of the node that the destination names is keyed by its resolved
// name for that node (a node part that is one of the node's four texts becomes its own name). Stored
// definitions and run-time records are kept byte for byte as written, name field included, and
// READ_NXT hands them back so; ADD_CD and CHG_CD of a header record write the key into its name
// field. The node's texts are read once per request.
//
// What the layer answers, and when (cnretcd; osretcd is 0 unless said):
//
//  code  request                           when
//  ----  --------------------------------  ------------------------------------------------------
//     0  any                               done; a change is committed to the store's file
//   154  any                               the destination is the task of a card the node lacks
//   171  STOP_REQ, HALT_RES, PAUSE_RES     the resource is not running (no header record, or its
//                                          state is neither active nor paused)
//   172  STOP_REQ, HALT_RES, PAUSE_RES     the resource is ending (header state ZK5_STATE_ENDING)
//   911  READ_NXT, DISK                    no stored definition of the type follows the key
//   925  BWS_CD, CHG_CD, DEL_CD, WRITE     DISK: no stored definition of that key
//   946  READ_LOCK, WRITE, CHG_CD, DEL_CD  DISK: another process that still runs holds the lock
//   951  WRITE                             DISK: nobody holds the lock (CHG_CD changes it then)
//   951  REL_LOCK                          DISK: the caller holds no lock on the record (whether
//                                          another process holds it, or nobody, or the record is
//                                          gone); node-information records: another process holds it
//  1615  READ_NXT, MEMORY                  no record of the type follows the key
//  1628  BWS_CD, MEMORY                    the run-time record of a resource that is ending
//  1636  BWS_CD, CHG_CD, DEL_CD, MEMORY    no record of that key in memory
//  1636  START_REQ                         the resource has no header record: it is not loaded
//  1687  CHG_CD, MEMORY                    the run-time record takes no change now: its resource
//                                          is ending; of a node-information record: the change would
//                                          leave it byte for byte as it is (nothing to change)
//  1695  ADD_CD                            a record of that key exists at the location
//  1723  READ_LOCK                         no stored definition of that key: nothing to lock
//  1740  REL_LOCK                          a node-information record that no process holds locked
//  1001  any                               null rds, request record, data pointer, key pointer of a
//                                          control-block or header request, lifecycle block
//  1004  START_REQ, PAUSE_RES              start of an active or ending resource, pause of a paused one
//  1004  DEL_CD                            the resource runs (its header: active, paused or
//                                          ending): neither its stored definition nor its header
//                                          goes
//  1005  any                               the store cannot be opened or fails; osretcd: the errno or
//                                          the store's code (5: another process held its write lock
//                                          beyond the busy wait)
//  1008  ADD_CD; lifecycle requests        the key (the destination) is no resource name
//  1009  any                               no request the store serves: a type that is none of 1-7,
//                                          9-15, 90 and the twelve NIB ids; a location other than
//                                          MEMORY and DISK; a header on DISK; an action other than
//                                          ADD_CD, CHG_CD, DEL_CD, BWS_CD, READ_LOCK, REL_LOCK,
//                                          READ_NXT, WRITE; READ_LOCK, REL_LOCK or WRITE on MEMORY;
//                                          READ_NXT of a node-information record
//  1010  any                               the length is not the type's record length there
//  1011  any                               the destination's node is not in the store
//  1012  any                               the destination is neither ZK5CBR00 nor a card task
//
// A lock belongs to a process, known by its pid and its start identity (boot id and start time),
// so a pid that the system has given to a new process does not inherit an old lock. A lock whose
// process has ended is released by the first request that meets it.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <sstream>
#include <tuple>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "ZK5CLS02.h"
#include "ZK5CLS06.h"
#include "ZK5ENVFIL.h"
#include "ZK5ENVFMT.h"
#include "ZK5ENVINT.h"
#include "ZK5ENVNAM.h"
#include "ZK5ENVPOST.h"
#include "ZK5ENVREC.h"
#include "ZK5ENVSTO.h"

namespace {

using zk5env::get16;
using zk5env::get32;
using zk5env::put32;
using zk5env::RecordKind;
using Mode = ZK5_EnvTransaction::Mode;

// --- Process identity.

std::optional<std::string> readSmallFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[1024];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
    if (text.size() > 16384) break;
  }
  close(fd);
  return text;
}

struct ProcessStat {
  char state;
  std::string startTicks;
};

// Fields of /proc/<pid>/stat after the command name, which may itself hold blanks and parentheses.
std::optional<ProcessStat> processStat(int64_t pid) {
  const auto text = readSmallFile("/proc/" + std::to_string(pid) + "/stat");
  if (!text) return std::nullopt;
  const size_t close = text->rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(text->substr(close + 1));
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) fields.push_back(field);
  constexpr size_t kStartTime = 19;  // field 22 of the line, the 20th after the name
  if (fields.size() <= kStartTime || fields[0].empty()) return std::nullopt;
  return ProcessStat{fields[0][0], fields[kStartTime]};
}

const std::string& bootId() {
  static const std::string id = [] {
    std::string text = readSmallFile("/proc/sys/kernel/random/boot_id").value_or("");
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
  }();
  return id;
}

std::string identityOf(const ProcessStat& stat) { return bootId() + "/" + stat.startTicks; }

struct Owner {
  int64_t pid = 0;
  std::string identity;
};

// This process; computed again in a child after fork.
Owner self() {
  static std::mutex lock;
  static Owner cached;
  std::lock_guard<std::mutex> guard(lock);
  const int64_t pid = getpid();
  if (cached.pid != pid) {
    const auto stat = processStat(pid);
    cached = Owner{pid, stat ? identityOf(*stat) : std::string("?")};
  }
  return cached;
}

bool isAlive(const Owner& owner) {
  if (owner.pid <= 0) return false;
  const auto stat = processStat(owner.pid);
  if (!stat) {
    // Without /proc only the pid can be asked.
    if (self().identity == "?") return kill(static_cast<pid_t>(owner.pid), 0) == 0 || errno == EPERM;
    return false;
  }
  if (stat->state == 'Z' || stat->state == 'X') return false;
  return owner.identity == identityOf(*stat);
}

// --- Requests.

struct Request {
  uint16_t type = 0;
  uint16_t action = 0;
  uint16_t location = 0;
  uint16_t processorType = 0;
  uint16_t cardNumber = 0;
  unsigned char* keyField = nullptr;
  unsigned char* data = nullptr;
  uint32_t length = 0;
  bool keyPointerSet = false;
  bool dataPointerSet = false;
  std::string destination;
};

Request decode(const void* rds, const void* record) {
  Request r;
  if (record != nullptr) {
    r.type = get16(record, ZK5_UTIL_TYPE);
    r.action = get16(record, ZK5_UTIL_ACTION);
    r.location = get16(record, ZK5_UTIL_LOCATION);
    r.processorType = get16(record, ZK5_UTIL_PROCESSOR_TYPE);
    r.cardNumber = get16(record, ZK5_UTIL_CARD_NUMBER);
    r.keyPointerSet = get32(record, ZK5_UTIL_KEY) != 0;
    r.dataPointerSet = get32(record, ZK5_UTIL_DATA) != 0;
    r.keyField = static_cast<unsigned char*>(ZK5_pointerFromFar(get32(record, ZK5_UTIL_KEY)));
    r.data = static_cast<unsigned char*>(ZK5_pointerFromFar(get32(record, ZK5_UTIL_DATA)));
    r.length = get32(record, ZK5_UTIL_LENGTH);
  }
  r.destination = zk5env::rdsName(rds, ZK5_RDS_DESTINATION);
  return r;
}

std::string fieldText(const unsigned char* field) {
  if (field == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(field), zk5env::kNameWidth);
}

bool hasKey(uint16_t type) { return zk5env::recordKind(type) != RecordKind::information; }

// The key as the layer resolved it for the node addressed; before that (a fault, a refusal) as
// resolved for the local node.
std::string journalText(const Request& r, const std::string& key) {
  // Built in place, in one allocation: one entry per record request, so a walk writes one per record.
  const bool keyed = hasKey(r.type) && r.keyField != nullptr;
  const std::string shownKey =
      keyed && key.empty() ? zk5env::keyOf(fieldText(r.keyField), ZK5_envNodeName()) : std::string();
  const std::string& keyText = key.empty() ? shownKey : key;
  char type[8];
  const size_t typeLength = static_cast<size_t>(std::to_chars(type, type + sizeof type, r.type).ptr - type);
  constexpr size_t kFixedParts = 48;  // the longest action and location names, the number and the labels
  std::string text;
  text.reserve(kFixedParts + keyText.size() + r.destination.size());
  zk5env::appendActionName(text, r.action);
  text.append(" ");
  zk5env::appendLocationName(text, r.location);
  text.append(" type=").append(type, typeLength);
  if (keyed) text.append(" key=").append(keyText);
  text.append(" to=").append(r.destination);
  return text;
}

// The request's validity apart from the store: 0 or the code.
uint16_t check(const void* rds, const void* record, const Request& r) {
  if (rds == nullptr || record == nullptr) return ZK5_ENV_RC_BAD_BLOCK;
  const RecordKind kind = zk5env::recordKind(r.type);
  if (kind == RecordKind::none) return ZK5_ENV_RC_BAD_REQUEST;
  const uint16_t length = zk5env::recordLength(r.type, r.location);
  if (length == 0) return ZK5_ENV_RC_BAD_REQUEST;
  switch (r.action) {
    case ZK5_UTIL_ADD_CD:
    case ZK5_UTIL_CHG_CD:
    case ZK5_UTIL_DEL_CD:
    case ZK5_UTIL_BWS_CD:
      break;
    case ZK5_UTIL_READ_LOCK:
    case ZK5_UTIL_REL_LOCK:
    case ZK5_UTIL_WRITE:
      if (r.location != ZK5_LOC_DISK) return ZK5_ENV_RC_BAD_REQUEST;
      break;
    case ZK5_UTIL_READ_NXT:
      if (kind == RecordKind::information) return ZK5_ENV_RC_BAD_REQUEST;
      break;
    default:
      return ZK5_ENV_RC_BAD_REQUEST;
  }
  if (r.length != length) return ZK5_ENV_RC_BAD_LENGTH;
  if (r.data == nullptr) return ZK5_ENV_RC_BAD_BLOCK;
  if (kind != RecordKind::information && r.keyField == nullptr) return ZK5_ENV_RC_BAD_BLOCK;
  return ZK5_ENV_OK;
}

// The bits of a header's state word that only the environment's lifecycle commands change.
constexpr uint32_t kLifecycleBits = ZK5_STATE_ACTIVE | ZK5_STATE_STOPPED | ZK5_STATE_PAUSED | ZK5_STATE_ENDING;

struct Server {
  std::string node;
  std::optional<uint16_t> card;  // a card task
};

// "ZK5CBR00.node" or "ZK5CBT0c.node", c the card in hexadecimal.
std::optional<Server> serverOf(const std::string& destination) {
  const auto resolved = zk5env::resolve(destination);
  if (!resolved) return std::nullopt;
  const size_t dot = resolved->find('.');
  const std::string resource = resolved->substr(0, dot);
  Server server{resolved->substr(dot + 1), std::nullopt};
  if (resource == "ZK5CBR00") return server;
  constexpr std::string_view kCardTask = "ZK5CBT0";
  if (resource.size() == kCardTask.size() + 1 && resource.compare(0, kCardTask.size(), kCardTask) == 0) {
    const char digit = resource.back();
    if (digit >= '0' && digit <= '9') server.card = static_cast<uint16_t>(digit - '0');
    if (digit >= 'A' && digit <= 'F') server.card = static_cast<uint16_t>(digit - 'A' + 10);
    if (server.card) return server;
  }
  return std::nullopt;
}

// --- Read-ahead of READ_NXT walks.

// The rows that followed a walk step's key, read with it: a walk (node, type, location) then takes
// its next steps from them while the store holds the same data. Every commit to the file, by this
// connection or any other, changes the store's data version, and the next step reads again. A step
// outside any transaction needs no read at all while the store's change count stands where it stood
// before the rows were read (or last found current), and no delayed start has come since.
// The rows read ahead lie in one buffer, keys and records one after the other, so reading 64 of
// them costs no allocation per row.
class WalkRowSet {
 public:
  void reserve(size_t rows, size_t bytes) {
    spans_.reserve(rows);
    bytes_.reserve(bytes);
  }
  void add(std::string_view key, std::span<const uint8_t> data) {
    spans_.push_back(Span{bytes_.size(), key.size(), data.size()});
    bytes_.insert(bytes_.end(), key.begin(), key.end());
    bytes_.insert(bytes_.end(), data.begin(), data.end());
  }
  size_t size() const { return spans_.size(); }
  bool empty() const { return spans_.empty(); }
  std::string_view key(size_t row) const {
    return {reinterpret_cast<const char*>(bytes_.data()) + spans_[row].at, spans_[row].keyLength};
  }
  std::span<const uint8_t> data(size_t row) const {
    return {bytes_.data() + spans_[row].at + spans_[row].keyLength, spans_[row].dataLength};
  }
  // The first row whose key follows `after` (size() when none does).
  size_t firstAfter(std::string_view after) const {
    size_t low = 0;
    size_t high = spans_.size();
    while (low < high) {
      const size_t middle = low + (high - low) / 2;
      if (after < key(middle)) {
        high = middle;
      } else {
        low = middle + 1;
      }
    }
    return low;
  }

 private:
  struct Span {
    size_t at;
    size_t keyLength;
    size_t dataLength;
  };
  std::vector<Span> spans_;
  std::vector<uint8_t> bytes_;
};
using WalkRows = std::shared_ptr<const WalkRowSet>;  // in key order
// One of the rows, shared with the read-ahead: a step copies nothing but the record it delivers.
struct WalkRowAt {
  WalkRows rows;
  size_t index = 0;
  std::string_view key() const { return rows->key(index); }
  std::span<const uint8_t> data() const { return rows->data(index); }
};
struct ReadAhead {
  uint32_t version = 0;
  uint64_t changes = 0;        // the change count before the read that found the rows current
  std::string after;           // the rows are the first ones whose key follows this one
  WalkRows rows;
  bool complete = false;       // and no row follows the last of them
  size_t given = 0;            // the row answered last: a walk's next step names its key
};
constexpr size_t kReadAheadRows = 64;
using WalkId = std::tuple<std::string, uint16_t, uint16_t>;  // node, type, location

std::mutex readAheadLock;
std::map<WalkId, ReadAhead, std::less<>>& readAheads() {
  static auto* kept = new std::map<WalkId, ReadAhead, std::less<>>;
  return *kept;
}

// The earliest due time of a delayed start, as a read found it, with the change count before that
// read: while the count stands, no start comes due before it.
struct NextDue {
  uint64_t changes = 0;
  std::optional<int64_t> due;
};
std::optional<NextDue>& nextDue() {
  static std::optional<NextDue> known;
  return known;
}

void keepReadAhead(const WalkId& walk, ReadAhead ahead) {
  std::lock_guard<std::mutex> guard(readAheadLock);
  readAheads()[walk] = std::move(ahead);
}

void keepNextDue(uint64_t changes, std::optional<int64_t> due) {
  std::lock_guard<std::mutex> guard(readAheadLock);
  nextDue() = NextDue{changes, due};
}

// Whether no delayed start has come by `now` and no commit has been made since that was read.
bool noStartDueUnchanged(uint64_t changes, int64_t now) {
  std::lock_guard<std::mutex> guard(readAheadLock);
  const std::optional<NextDue>& known = nextDue();
  return known && known->changes == changes && (!known->due || *known->due > now);
}

// Which rows read ahead may answer a step: those of the step's data version (asked inside the
// step's read, which began after the count answered `changes`, so the rows are current as of that
// count from then on), or, without a read, those last found current at the change count that
// stands.
struct Current {
  std::optional<uint32_t> version;
  uint64_t changes = 0;
};

// The answer of the rows read ahead for a step after `key`: the row, or no row when none follows;
// nothing when the rows do not tell.
std::optional<std::optional<WalkRowAt>> answerFromReadAhead(const WalkId& walk, const Current& current,
                                                          const std::string& key) {
  std::lock_guard<std::mutex> guard(readAheadLock);
  const auto found = readAheads().find(walk);
  if (found == readAheads().end()) return std::nullopt;
  ReadAhead& ahead = found->second;
  if (key < ahead.after) return std::nullopt;
  if (current.version) {
    if (ahead.version != *current.version) return std::nullopt;
    ahead.changes = current.changes;
  } else if (!ZK5_EnvStore::changesSettled(current.changes) || ahead.changes != current.changes) {
    return std::nullopt;
  }
  const WalkRowSet& rows = *ahead.rows;
  const bool afterGiven = ahead.given < rows.size() && rows.key(ahead.given) == key;
  const size_t next = afterGiven ? ahead.given + 1 : rows.firstAfter(key);
  std::optional<std::optional<WalkRowAt>> answer;
  if (next != rows.size()) {
    answer.emplace(WalkRowAt{ahead.rows, next});
    ahead.given = next;
  } else if (ahead.complete) {
    answer.emplace();
  }
  return answer;
}

void forgetReadAheads() {
  std::lock_guard<std::mutex> guard(readAheadLock);
  readAheads().clear();
  nextDue().reset();
}

// One request on the store, with the record it addresses.
class RecordRequest {
 public:
  // The key resolved with the node's texts, or one known already (a walk's next step).
  RecordRequest(ZK5_EnvStore& store, const Request& r, std::string node, const zk5env::NodeTexts& texts)
      : store_(store), r_(r), node_(std::move(node)), kind_(zk5env::recordKind(r.type)) {
    if (hasKey(r.type)) key_ = zk5env::keyFor(fieldText(r.keyField), texts);
  }
  // dueStartsInStep: a walk's step that runs outside any transaction and finds the due starts
  // itself.
  RecordRequest(ZK5_EnvStore& store, const Request& r, std::string node, std::string key, bool dueStartsInStep)
      : store_(store),
        r_(r),
        node_(std::move(node)),
        kind_(zk5env::recordKind(r.type)),
        key_(std::move(key)),
        dueStartsInStep_(dueStartsInStep) {}

  const std::string& key() const { return key_; }
  // The change count before the request's read transaction began.
  void changesSeenBefore(uint64_t changes) { changesSeen_ = changes; }

  uint16_t run() {
    switch (r_.action) {
      case ZK5_UTIL_ADD_CD:
        return add();
      case ZK5_UTIL_CHG_CD:
        return change();
      case ZK5_UTIL_DEL_CD:
        return remove();
      case ZK5_UTIL_BWS_CD:
        return browse();
      case ZK5_UTIL_READ_LOCK:
        return readAndLock();
      case ZK5_UTIL_REL_LOCK:
        return releaseLock();
      case ZK5_UTIL_READ_NXT:
        return readNext();
      case ZK5_UTIL_WRITE:
        return write();
      default:
        return ZK5_ENV_RC_BAD_REQUEST;
    }
  }

 private:
  enum class Holder { nobody, caller, other };

  bool onDisk() const { return r_.location == ZK5_LOC_DISK; }
  uint16_t notFound() const { return onDisk() ? ZK5_ENV_RC_NO_STORED_RECORD : ZK5_ENV_RC_NO_RUNTIME_RECORD; }

  std::optional<std::vector<uint8_t>> find(uint16_t type, const std::string& key) {
    ZK5_EnvStatementLease select = store_.kept(
        "SELECT data FROM zk5_record WHERE node = ?1 AND type = ?2 AND location = ?3 AND key = ?4");
    select->bind(1, node_).bind(2, int64_t{type}).bind(3, int64_t{type == ZK5_TYPE_HEADER ? ZK5_LOC_MEMORY : r_.location});
    select->bind(4, key);
    if (!select->step()) return std::nullopt;
    std::vector<uint8_t> data = select->columnBlob(0);
    if (data.size() != zk5env::recordLength(type, type == ZK5_TYPE_HEADER ? ZK5_LOC_MEMORY : r_.location)) {
      throw ZK5_EnvStoreError("node store " + store_.path() + ": record " + std::string(key) + " of type " +
                                  std::to_string(type) + " has a wrong length",
                              EINVAL);
    }
    return data;
  }
  std::optional<std::vector<uint8_t>> find() { return find(r_.type, key_); }

  // The record as given; a header record with its key in the name field.
  void store(bool insert, const uint8_t* data) {
    ZK5_EnvStatementLease statement = store_.kept(
        insert ? "INSERT INTO zk5_record (node, type, location, key, data) VALUES (?1, ?2, ?3, ?4, ?5)"
               : "UPDATE zk5_record SET data = ?5 WHERE node = ?1 AND type = ?2 AND location = ?3 AND key = ?4");
    statement->bind(1, node_).bind(2, int64_t{r_.type}).bind(3, int64_t{r_.location}).bind(4, key_);
    statement->bindBlob(5, data, r_.length).run();
  }
  void store(bool insert) {
    if (kind_ != RecordKind::header) return store(insert, r_.data);
    std::vector<uint8_t> data(r_.data, r_.data + r_.length);
    withKeyAsName(data);
    // A resource new to memory is not running, whatever the copy it was made from said.
    if (insert) put32(data.data(), ZK5_HEADER_STATE, get32(data.data(), ZK5_HEADER_STATE) & ~kLifecycleBits);
    store(insert, data.data());
  }
  void withKeyAsName(std::vector<uint8_t>& data) const { zk5env::putName(data, ZK5_HEADER_NAME, key_); }

  void deliver(std::span<const uint8_t> data) const { std::memcpy(r_.data, data.data(), data.size()); }

  // The state word of the resource's header record, when it has one.
  std::optional<uint32_t> headerState() {
    const auto header = find(ZK5_TYPE_HEADER, key_);
    if (!header) return std::nullopt;
    return get32(header->data(), ZK5_HEADER_STATE);
  }

  static bool runs(std::optional<uint32_t> state) {
    constexpr uint32_t kRunning = ZK5_STATE_ACTIVE | ZK5_STATE_PAUSED | ZK5_STATE_ENDING;
    return state && (*state & kRunning) != 0;
  }

  bool resourceEnding() {
    if (kind_ != RecordKind::controlBlock || onDisk()) return false;
    const auto state = headerState();
    return state && (*state & ZK5_STATE_ENDING) != 0;
  }

  // Who holds the stored definition's lock; a holder that has ended loses it here.
  Holder lockHolder() {
    Owner owner;
    {
      ZK5_EnvStatementLease select =
          store_.kept("SELECT pid, identity FROM zk5_lock WHERE node = ?1 AND type = ?2 AND key = ?3");
      select->bind(1, node_).bind(2, int64_t{r_.type}).bind(3, key_);
      if (!select->step()) return Holder::nobody;
      owner = Owner{select->columnInt(0), select->columnText(1)};
    }
    const Owner me = self();
    if (owner.pid == me.pid && owner.identity == me.identity) return Holder::caller;
    if (isAlive(owner)) return Holder::other;
    dropLock();
    return Holder::nobody;
  }

  void dropLock() {
    store_.prepare("DELETE FROM zk5_lock WHERE node = ?1 AND type = ?2 AND key = ?3")
        .bind(1, node_)
        .bind(2, int64_t{r_.type})
        .bind(3, key_)
        .run();
  }

  void takeLock() {
    const Owner me = self();
    store_.prepare("INSERT OR REPLACE INTO zk5_lock (node, type, key, pid, identity) VALUES (?1, ?2, ?3, ?4, ?5)")
        .bind(1, node_)
        .bind(2, int64_t{r_.type})
        .bind(3, key_)
        .bind(4, me.pid)
        .bind(5, me.identity)
        .run();
  }

  uint16_t add() {
    if (kind_ != RecordKind::information && (key_.empty() || !zk5env::resolveFor(key_, ZK5_envNodeName()))) {
      return ZK5_ENV_RC_BAD_NAME;
    }
    ZK5_EnvTransaction transaction(store_);
    if (find()) return ZK5_ENV_RC_RECORD_EXISTS;
    store(true);
    transaction.commit();
    return ZK5_ENV_OK;
  }

  uint16_t change() {
    ZK5_EnvTransaction transaction(store_);
    const auto current = find();
    if (!current) return notFound();
    if (onDisk()) {
      if (lockHolder() == Holder::other) return ZK5_ENV_RC_LOCKED_ELSEWHERE;
    } else if (kind_ == RecordKind::information && std::equal(current->begin(), current->end(), r_.data)) {
      return ZK5_ENV_RC_RUNTIME_FIXED;
    } else if (resourceEnding()) {
      return ZK5_ENV_RC_RUNTIME_FIXED;
    }
    if (kind_ == RecordKind::header) {
      // The lifecycle bits are the environment's: a shell's older copy of the header does not undo
      // a start or stop that happened since it read it.
      constexpr uint32_t kLifecycle = kLifecycleBits;
      const uint32_t given = get32(r_.data, ZK5_HEADER_STATE);
      const uint32_t kept = get32(current->data(), ZK5_HEADER_STATE);
      std::vector<uint8_t> data(r_.data, r_.data + r_.length);
      put32(data.data(), ZK5_HEADER_STATE, (given & ~kLifecycle) | (kept & kLifecycle));
      withKeyAsName(data);
      store(false, data.data());
    } else {
      store(false);
    }
    transaction.commit();
    return ZK5_ENV_OK;
  }

  uint16_t remove() {
    ZK5_EnvTransaction transaction(store_);
    const auto current = find();
    if (!current) return notFound();
    if (onDisk()) {
      if (lockHolder() == Holder::other) return ZK5_ENV_RC_LOCKED_ELSEWHERE;
      // No caller half-deletes a running resource: its definition goes only once it has stopped.
      if (kind_ == RecordKind::controlBlock && runs(headerState())) return ZK5_ENV_RC_WRONG_STATE;
      dropLock();
    }
    if (kind_ == RecordKind::header) {
      if (runs(get32(current->data(), ZK5_HEADER_STATE))) return ZK5_ENV_RC_WRONG_STATE;
      // The resource leaves the node's memory: its header and its run-time record.
      store_.prepare("DELETE FROM zk5_record WHERE node = ?1 AND location = ?2 AND key = ?3 AND (type < 16 OR type = ?4)")
          .bind(1, node_)
          .bind(2, int64_t{ZK5_LOC_MEMORY})
          .bind(3, key_)
          .bind(4, int64_t{ZK5_TYPE_HEADER})
          .run();
    } else {
      store_.prepare("DELETE FROM zk5_record WHERE node = ?1 AND type = ?2 AND location = ?3 AND key = ?4")
          .bind(1, node_)
          .bind(2, int64_t{r_.type})
          .bind(3, int64_t{r_.location})
          .bind(4, key_)
          .run();
    }
    transaction.commit();
    return ZK5_ENV_OK;
  }

  // Inside the read transaction of the request (serve).
  uint16_t browse() {
    const auto current = find();
    if (!current) return notFound();
    if (resourceEnding()) return ZK5_ENV_RC_RUNTIME_UNAVAILABLE;
    deliver(*current);
    return ZK5_ENV_OK;
  }

  uint16_t readAndLock() {
    ZK5_EnvTransaction transaction(store_);
    const auto current = find();
    if (!current) return ZK5_ENV_RC_NOTHING_TO_LOCK;
    const Holder holder = lockHolder();
    if (holder == Holder::other) {
      transaction.commit();  // keeps the release of an ended holder's lock, if any
      return ZK5_ENV_RC_LOCKED_ELSEWHERE;
    }
    if (holder == Holder::nobody) takeLock();
    transaction.commit();
    deliver(*current);
    return ZK5_ENV_OK;
  }

  uint16_t releaseLock() {
    ZK5_EnvTransaction transaction(store_);
    const Holder holder = find() ? lockHolder() : Holder::nobody;
    uint16_t rc = ZK5_ENV_OK;
    if (holder == Holder::caller) {
      dropLock();
    } else if (kind_ == RecordKind::information && holder == Holder::nobody) {
      rc = ZK5_ENV_RC_LOCK_RELEASED;
    } else {
      rc = ZK5_ENV_RC_NOT_LOCKED;
    }
    transaction.commit();
    return rc;
  }

  // The first record of the walk after the key, inside the step's view of the store (at that data
  // version): from the rows read ahead at that version when they reach past the key, else from
  // the store, with the rows that follow it read ahead.
  std::optional<WalkRowAt> nextRow(uint32_t version) {
    const WalkId walk{node_, r_.type, r_.location};
    // Inside a unit the rows may hold changes that are not committed yet: none is kept ahead.
    const bool keepAhead = !store_.inUnit();
    if (keepAhead) {
      if (auto answered = answerFromReadAhead(walk, Current{version, changesSeen_}, key_)) return *answered;
    }
    auto rows = std::make_shared<WalkRowSet>();
    rows->reserve(kReadAheadRows, kReadAheadRows * (size_t{r_.length} + zk5env::kNameWidth));
    {
      ZK5_EnvStatementLease select = store_.kept(
          "SELECT key, data FROM zk5_record WHERE node = ?1 AND type = ?2 AND location = ?3 AND key > ?4 "
          "ORDER BY key LIMIT ?5");
      select->bindUnchanged(1, node_).bind(2, int64_t{r_.type}).bind(3, int64_t{r_.location});
      select->bindUnchanged(4, key_).bind(5, int64_t{kReadAheadRows});
      while (select->step()) rows->add(select->columnTextView(0), select->columnBlobView(1));
    }
    const bool complete = rows->size() < kReadAheadRows;
    std::optional<WalkRowAt> first;
    if (!rows->empty()) first = WalkRowAt{rows, 0};
    if (keepAhead) keepReadAhead(walk, ReadAhead{version, changesSeen_, key_, std::move(rows), complete});
    return first;
  }

  // A step outside any transaction: answered without the store while nothing has been committed
  // since the rows and the next due start were read. Else its view of the store is opened by a
  // look at the due starts, held while the step reads; when a start has come (and the step finds
  // them itself), it is applied first and the step looks again.
  std::optional<WalkRowAt> nextInOwnView() {
    for (bool lookForDueStarts = true;;) {
      changesSeen_ = store_.changeCount();
      const int64_t now = ZK5_clockNowMs();
      if (lookForDueStarts && noStartDueUnchanged(changesSeen_, now)) {
        const WalkId walk{node_, r_.type, r_.location};
        if (auto answered = answerFromReadAhead(walk, Current{std::nullopt, changesSeen_}, key_)) return *answered;
      }
      bool due = false;
      std::optional<WalkRowAt> next;
      {
        ZK5_EnvStatementLease view =
            store_.kept("SELECT MIN(due_ms) FROM zk5_start_delay WHERE due_ms IS NOT NULL");
        view->step();
        std::optional<int64_t> nextDue;
        if (!view->columnIsNull(0)) nextDue = view->columnInt(0);
        keepNextDue(changesSeen_, nextDue);
        due = lookForDueStarts && nextDue && *nextDue <= now;
        if (!due) next = nextRow(store_.dataVersion());
      }
      if (!due) return next;
      zk5env::applyDueStarts(store_);
      lookForDueStarts = false;
    }
  }

  // The record as stored, name field included. A key field that lies outside the record gets a
  // copy of the record's name field.
  uint16_t readNext() {
    const std::optional<WalkRowAt> next = dueStartsInStep_ ? nextInOwnView() : nextRow(store_.dataVersion());
    if (!next) return onDisk() ? ZK5_ENV_RC_NO_NEXT_STORED : ZK5_ENV_RC_NO_NEXT_RUNTIME;
    const std::string_view key = next->key();
    const std::span<const uint8_t> data = next->data();
    if (data.size() != r_.length || key.size() > zk5env::kNameWidth) {
      throw ZK5_EnvStoreError("node store " + store_.path() + ": record " + std::string(key) + " of type " +
                                  std::to_string(r_.type) + " has a wrong length",
                              EINVAL);
    }
    deliver(data);
    const unsigned char* name = data.data() + zk5env::nameOffset(r_.type, r_.location);
    if (r_.keyField != r_.data + (name - data.data())) std::memcpy(r_.keyField, name, zk5env::kNameWidth);
    zk5env::rememberWalk(node_, r_.type, r_.location, name, key);
    return ZK5_ENV_OK;
  }

  uint16_t write() {
    ZK5_EnvTransaction transaction(store_);
    if (!find()) return ZK5_ENV_RC_NO_STORED_RECORD;
    const Holder holder = lockHolder();
    if (holder == Holder::other) return ZK5_ENV_RC_LOCKED_ELSEWHERE;
    if (holder == Holder::nobody) {
      transaction.commit();
      return ZK5_ENV_RC_NOT_LOCKED;
    }
    store(false);
    transaction.commit();
    return ZK5_ENV_OK;
  }

  ZK5_EnvStore& store_;
  const Request& r_;
  std::string node_;
  RecordKind kind_;
  std::string key_;
  bool dueStartsInStep_ = false;
  uint64_t changesSeen_ = 1;  // odd: promises nothing until a read sets it
};

// The most specific fault of the request: for its action at its location, its action, the service.
std::optional<zk5env::Fault> takeUtilFault(const Request& r) {
  if (!zk5env::faultArmed()) return std::nullopt;
  const std::string action = std::string("ZK5_UTIL ") + zk5env::actionName(r.action);
  if (auto fault = zk5env::takeFault((action + " " + zk5env::locationName(r.location)).c_str())) return fault;
  if (auto fault = zk5env::takeFault(action.c_str())) return fault;
  return zk5env::takeFault("ZK5_UTIL");
}

uint16_t serve(void* rds, void* record, const Request& r, uint16_t* osrc, std::string& key) {
  if (const uint16_t rc = check(rds, record, r); rc != ZK5_ENV_OK) return rc;
  // Opened first: the store names the local node that the destination resolves with.
  ZK5_EnvStore* store = zk5env::openedStore(osrc);
  if (store == nullptr) return ZK5_ENV_RC_STORE;
  const auto server = serverOf(r.destination);
  // Due starts are applied before the request reads anything. A read looks for them in its own
  // view of the store (below), which spares it a transaction of their own.
  const bool reads = r.action == ZK5_UTIL_BWS_CD || r.action == ZK5_UTIL_READ_NXT;
  if (!reads || !server) zk5env::applyDueStarts(*store);
  if (!server) return ZK5_ENV_RC_NO_SERVER;
  // The next step of a walk names the record given last: its key is known, and so is its node (the
  // store never loses a node).
  std::optional<std::string> walking;
  if (r.action == ZK5_UTIL_READ_NXT) walking = zk5env::walkedKey(server->node, r.type, r.location, r.keyField);
  // A read sees one state of the store in one transaction (a change opens its own, with the write
  // lock, once the node is known); a walk's step on the node's own records reads in the view its
  // first statement opens, without a transaction of its own.
  std::optional<ZK5_EnvTransaction> reading;
  const bool stepInOwnView = walking && !server->card && !store->inUnit();
  uint64_t changes = store->changeCount();
  if (reads && !stepInOwnView) {
    reading.emplace(*store, Mode::read);
    if (zk5env::startDue(*store, ZK5_clockNowMs())) {
      // Applying them writes: the view read so far ends first.
      reading->commit();
      reading.reset();
      zk5env::applyDueStarts(*store);
      changes = store->changeCount();
      reading.emplace(*store, Mode::read);
    }
  }
  std::optional<zk5env::NodeTexts> texts;
  if (!walking) {
    texts = zk5env::knownNodeTexts(*store, server->node);
    if (!texts) return ZK5_ENV_RC_UNKNOWN_NODE;
  }
  if (server->card && !zk5env::cardKnown(*store, server->node, *server->card)) return ZK5_ENV_RC_NO_CARD;
  RecordRequest request = walking ? RecordRequest(*store, r, server->node, std::move(*walking), stepInOwnView)
                                  : RecordRequest(*store, r, server->node, *texts);
  key = request.key();
  request.changesSeenBefore(changes);
  const uint16_t rc = request.run();
  if (reading) reading->commit();
  return rc;
}

}  // namespace

namespace zk5env {

ZK5_EnvStore* openedStore(uint16_t* osrc) {
  if (ZK5_EnvStore* store = ZK5_envStore()) return store;
  int osCode = 0;
  const std::string failure = ZK5_envOpenStore(&osCode);
  if (!failure.empty()) {
    if (osrc != nullptr) *osrc = static_cast<uint16_t>(osCode);
    return nullptr;
  }
  return ZK5_envStore();
}

bool nodeKnown(ZK5_EnvStore& store, const std::string& node) {
  ZK5_EnvStatementLease select = store.kept("SELECT 1 FROM zk5_node WHERE name = ?1");
  return select->bind(1, node).step();
}

bool cardKnown(ZK5_EnvStore& store, const std::string& node, uint16_t card) {
  ZK5_EnvStatementLease select = store.kept("SELECT 1 FROM zk5_card WHERE node = ?1 AND card = ?2");
  return select->bind(1, node).bind(2, int64_t{card}).step();
}

std::string localNode(ZK5_EnvStore& store) {
  ZK5_EnvStatementLease select = store.kept("SELECT name FROM zk5_node WHERE is_local = 1");
  return select->step() ? select->columnText(0) : ZK5_envNodeName();
}

namespace {

// The last record each READ_NXT walk (node, type, location) was given: the next step names it by
// its stored name, which resolves to its key unless the node's texts changed since it was written;
// the key remembered then keeps the walk going forward.
struct WalkStep {
  std::string name;
  std::string key;
};
using Walk = std::tuple<std::string, uint16_t, uint16_t>;  // node, type, location
std::mutex walkLock;
std::map<Walk, WalkStep, std::less<>>& walks() {
  static auto* steps = new std::map<Walk, WalkStep, std::less<>>;
  return *steps;
}

}  // namespace

void rememberWalk(const std::string& node, uint16_t type, uint16_t location, const unsigned char* name,
                  std::string_view key) {
  std::lock_guard<std::mutex> guard(walkLock);
  WalkStep& step = walks()[Walk{node, type, location}];
  step.name.assign(reinterpret_cast<const char*>(name), kNameWidth);
  step.key = key;
}

std::optional<std::string> walkedKey(const std::string& node, uint16_t type, uint16_t location,
                                     const unsigned char* keyField) {
  std::lock_guard<std::mutex> guard(walkLock);
  const auto found = walks().find(Walk{node, type, location});
  if (found == walks().end() || keyField == nullptr ||
      std::memcmp(found->second.name.data(), keyField, kNameWidth) != 0) {
    return std::nullopt;
  }
  return found->second.key;
}

void forgetWalks() {
  {
    std::lock_guard<std::mutex> guard(walkLock);
    walks().clear();
  }
  forgetReadAheads();
}

uint16_t storeFailure(const ZK5_EnvStoreError& error, uint16_t* osrc) {
  *osrc = static_cast<uint16_t>(error.osCode());
  return ZK5_ENV_RC_STORE;
}

}  // namespace zk5env

uint16_t ZK5_UTIL(void* rds, void* requestRecord42) {
  static constexpr const char* kService = "ZK5_UTIL";
  const Request r = decode(rds, requestRecord42);
  if (auto fault = takeUtilFault(r)) {
    const std::string arguments = requestRecord42 != nullptr ? journalText(r, {}) : std::string("no record");
    zk5env::journal(kService, arguments, fault->rc);
    return zk5env::answer(rds, fault->rc, fault->osrc);
  }
  uint16_t osrc = 0;
  uint16_t rc;
  std::string key;
  try {
    rc = serve(rds, requestRecord42, r, &osrc, key);
  } catch (const ZK5_EnvStoreError& error) {
    rc = zk5env::storeFailure(error, &osrc);
  }
  zk5env::journal(kService, requestRecord42 != nullptr ? journalText(r, key) : std::string("no record"), rc);
  return zk5env::answer(rds, rc, osrc);
}

uint16_t ZK5_envReportNodeInformation(uint16_t nibId, const char* what) {
  if (zk5env::recordKind(nibId) != RecordKind::information) return 0;
  try {
    ZK5_EnvStore* store = zk5env::openedStore(nullptr);
    if (store == nullptr) return 0;
    const std::string node = zk5env::localNode(*store);
    std::string wrong;
    for (const auto& [location, name] : {std::pair{ZK5_LOC_DISK, "stored"}, std::pair{ZK5_LOC_MEMORY, "run-time"}}) {
      ZK5_EnvStatement select = store->prepare(
          "SELECT length(data) FROM zk5_record WHERE node = ?1 AND type = ?2 AND location = ?3 AND key = ''");
      select.bind(1, node).bind(2, int64_t{nibId}).bind(3, int64_t{location});
      const uint16_t length = zk5env::recordLength(nibId, location);
      std::string found;
      if (!select.step()) {
        found = std::string("no ") + name + " record";
      } else if (const int64_t bytes = select.columnInt(0); bytes != length) {
        found = std::string("a ") + name + " record of " + std::to_string(bytes) + " bytes, not " + std::to_string(length);
      }
      if (found.empty()) continue;
      wrong += (wrong.empty() ? "" : " and ") + found;
    }
    if (wrong.empty()) return 0;
    const std::string line = "node store " + store->path() + ": the " + (what != nullptr ? what : "record") +
                             " of node " + node + " (node information " + std::to_string(nibId) + ") has " + wrong;
    std::fprintf(stderr, "%s\n", ZK5_envPrintable(line).c_str());
    return 1;
  } catch (const ZK5_EnvStoreError&) {
    return 0;
  }
}

uint16_t ZK5_UNIT_BEGIN() {
  static constexpr const char* kService = "ZK5_UNIT_BEGIN";
  if (auto fault = zk5env::takeFault(kService)) {
    zk5env::journal(kService, {}, fault->rc);
    return fault->rc;
  }
  uint16_t osrc = 0;
  uint16_t rc = ZK5_ENV_OK;
  try {
    ZK5_EnvStore* store = zk5env::openedStore(&osrc);
    if (store == nullptr) {
      rc = ZK5_ENV_RC_STORE;
    } else if (store->inUnit()) {
      rc = ZK5_ENV_RC_WRONG_STATE;
    } else {
      store->beginUnit();
    }
  } catch (const ZK5_EnvStoreError& error) {
    rc = zk5env::storeFailure(error, &osrc);
  }
  zk5env::journal(kService, {}, rc);
  return rc;
}

uint16_t ZK5_UNIT_END(uint16_t commit) {
  static constexpr const char* kService = "ZK5_UNIT_END";
  const std::string arguments = commit != 0 ? "commit" : "roll back";
  ZK5_EnvStore* store = ZK5_envStore();
  if (store == nullptr || !store->inUnit()) {
    zk5env::journal(kService, arguments, ZK5_ENV_RC_WRONG_STATE);
    return ZK5_ENV_RC_WRONG_STATE;
  }
  // A fault stands for a commit that fails: the unit ends all the same, and keeps nothing.
  const auto fault = zk5env::takeFault(kService);
  uint16_t osrc = 0;
  uint16_t rc = ZK5_ENV_OK;
  try {
    store->endUnit(commit != 0 && !fault);
  } catch (const ZK5_EnvStoreError& error) {
    rc = zk5env::storeFailure(error, &osrc);
  }
  if (fault) rc = fault->rc;
  zk5env::journal(kService, arguments, rc);
  return rc;
}

uint16_t ZK5_LOCNIB_SEG(uint16_t nibId, ZK5_FAR* segment) {
  static constexpr const char* kService = "ZK5_LOCNIB_SEG";
  const std::string arguments = "nib=" + std::to_string(nibId);
  if (auto fault = zk5env::takeFault(kService)) {
    zk5env::journal(kService, arguments, fault->rc);
    return fault->rc;
  }
  // Segments live for the process, so a far pointer handed out stays valid.
  static auto* segments = new std::map<uint16_t, std::unique_ptr<unsigned char[]>>;
  uint16_t osrc = 0;
  uint16_t rc = ZK5_ENV_OK;
  try {
    ZK5_EnvStore* store = nullptr;
    if (segment == nullptr) {
      rc = ZK5_ENV_RC_BAD_BLOCK;
    } else if (zk5env::recordKind(nibId) != RecordKind::information) {
      rc = ZK5_ENV_RC_BAD_REQUEST;
    } else if ((store = zk5env::openedStore(&osrc)) == nullptr) {
      rc = ZK5_ENV_RC_STORE;
    } else {
      const uint16_t length = zk5env::recordLength(nibId, ZK5_LOC_MEMORY);
      ZK5_EnvStatement select = store->prepare(
          "SELECT data FROM zk5_record WHERE node = ?1 AND type = ?2 AND location = ?3 AND key = ''");
      select.bind(1, zk5env::localNode(*store)).bind(2, int64_t{nibId}).bind(3, int64_t{ZK5_LOC_MEMORY});
      if (!select.step()) {
        rc = ZK5_ENV_RC_NO_RUNTIME_RECORD;
      } else {
        const std::vector<uint8_t> data = select.columnBlob(0);
        auto& block = (*segments)[nibId];
        if (!block) block = std::make_unique<unsigned char[]>(length);
        std::memset(block.get(), 0, length);
        std::memcpy(block.get(), data.data(), std::min<size_t>(data.size(), length));
        *segment = ZK5_farFromPointer(block.get());
      }
    }
  } catch (const ZK5_EnvStoreError& error) {
    rc = zk5env::storeFailure(error, &osrc);
  }
  zk5env::journal(kService, arguments, rc);
  return rc;
}
