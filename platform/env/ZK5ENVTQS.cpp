// Tables and queues of the node's resources: the initialisation services (ZK5_TABLE_INIT,
// ZK5_QUEUE_INIT), online maintenance (ZK5_TQ_ONL_MAINT) and resource maintenance
// (ZK5_TQ_RES_MAINT). A store belongs to a table (type 5) or queue (type 6) resource of the node,
// keyed by node, type and resolved name (ZK5ENVNAM.h), and holds the description (the type part
// from byte 18: 336 bytes for a table, 128 for a queue), a count of entries, the count its archive
// holds (none: no archive), the archive locations and the online-maintenance interval.
//
// What the layer answers (cnretcd):
//
//  code  service, function                 when
//  ----  --------------------------------  ------------------------------------------------------
//     0  any                               done; a change is committed to the store's file
//   402  any                               the node has no table (queue) resource of that name
//                                          (INIT 3: and no store of that name either)
//  1523  INIT 2, 3, 4; RES_MAINT 1-5;      the resource has no store
//        ONL_MAINT
//  1540  INIT 4                            the contents are archived (the description is given)
//  1695  INIT 1                            the store exists
//  1547  RES_MAINT 1                       an archive is at that location already
//  1548  RES_MAINT 2                       no archive at that location
//  1549  RES_MAINT 3, 4                    the store is empty
//  1533  RES_MAINT 3, 4                    no archive at that location
//  1550  RES_MAINT 5                       the store is empty
//  1549  RES_MAINT 6                       no archive to restore
//  1533  RES_MAINT 6                       no store
//  1001  any                               null rds or block
//  1005  any                               the store cannot be opened or fails
//  1008  ONL_MAINT, RES_MAINT              the destination is no resource name
//  1009  INIT                              a function other than 1-4, or 2 for a queue
//  1009  ONL_MAINT, RES_MAINT              a function other than 6, or 1-6
//  1011  INIT                              the destination's node is not in the store
//  1012  INIT                              the destination is not ZK5SURA0
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "ZK5CLS02.h"
#include "ZK5ENVINT.h"
#include "ZK5ENVNAM.h"
#include "ZK5ENVREC.h"
#include "ZK5ENVSTO.h"

namespace {

using zk5env::get16;
using zk5env::put16;

constexpr uint16_t kTable = 5;
constexpr uint16_t kQueue = 6;
constexpr uint16_t kNoInterval = 0xFFFF;

uint32_t descriptionLength(uint16_t type) {
  return (type == kTable ? ZK5_TABLE_PART_SIZE : ZK5_QUEUE_PART_SIZE) - ZK5_TQ_DESCRIPTION;
}

struct Store {
  std::vector<uint8_t> description;
  int64_t entries = 0;
  std::optional<int64_t> archived;
  std::optional<int64_t> interval;
};

// A table or queue resource of a node, with its store when it has one.
class Subject {
 public:
  Subject(ZK5_EnvStore& store, std::string node, uint16_t type, std::string key)
      : store_(store), node_(std::move(node)), type_(type), key_(std::move(key)) {}

  uint16_t type() const { return type_; }
  const std::string& key() const { return key_; }

  bool exists() {
    ZK5_EnvStatementLease select =
        store_.kept("SELECT 1 FROM zk5_record WHERE node = ?1 AND type = ?2 AND key = ?3 LIMIT 1");
    select->bind(1, node_).bind(2, int64_t{type_}).bind(3, key_);
    return select->step();
  }

  std::optional<Store> find() {
    ZK5_EnvStatementLease select = store_.kept(
        "SELECT description, entries, archived, interval FROM zk5_tq_store WHERE node = ?1 AND type = ?2 "
        "AND key = ?3");
    select->bind(1, node_).bind(2, int64_t{type_}).bind(3, key_);
    if (!select->step()) return std::nullopt;
    Store s;
    s.description = select->columnBlob(0);
    s.description.resize(descriptionLength(type_), 0);
    s.entries = select->columnInt(1);
    if (!select->columnIsNull(2)) s.archived = select->columnInt(2);
    if (!select->columnIsNull(3)) s.interval = select->columnInt(3);
    return s;
  }

  void write(const Store& s) {
    ZK5_EnvStatementLease insert = store_.kept(
        "INSERT OR REPLACE INTO zk5_tq_store (node, type, key, description, entries, archived, interval) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    insert->bind(1, node_).bind(2, int64_t{type_}).bind(3, key_);
    insert->bindBlob(4, s.description.data(), s.description.size()).bind(5, s.entries);
    if (s.archived) {
      insert->bind(6, *s.archived);
    } else {
      insert->bindNull(6);
    }
    if (s.interval) {
      insert->bind(7, *s.interval);
    } else {
      insert->bindNull(7);
    }
    insert->run();
  }

  void drop() {
    store_.kept("DELETE FROM zk5_tq_store WHERE node = ?1 AND type = ?2 AND key = ?3")
        ->bind(1, node_)
        .bind(2, int64_t{type_})
        .bind(3, key_)
        .run();
    dropArchives();
  }

  bool hasArchiveAt(const std::string& location) {
    ZK5_EnvStatementLease select = store_.kept(
        "SELECT 1 FROM zk5_tq_archive WHERE node = ?1 AND type = ?2 AND key = ?3 AND location = ?4");
    select->bind(1, node_).bind(2, int64_t{type_}).bind(3, key_).bind(4, location);
    return select->step();
  }

  void addArchive(const std::string& location) {
    store_.kept("INSERT INTO zk5_tq_archive (node, type, key, location) VALUES (?1, ?2, ?3, ?4)")
        ->bind(1, node_)
        .bind(2, int64_t{type_})
        .bind(3, key_)
        .bind(4, location)
        .run();
  }

  // True when another location still holds an archive.
  bool dropArchive(const std::string& location) {
    store_.kept("DELETE FROM zk5_tq_archive WHERE node = ?1 AND type = ?2 AND key = ?3 AND location = ?4")
        ->bind(1, node_)
        .bind(2, int64_t{type_})
        .bind(3, key_)
        .bind(4, location)
        .run();
    ZK5_EnvStatementLease any =
        store_.kept("SELECT 1 FROM zk5_tq_archive WHERE node = ?1 AND type = ?2 AND key = ?3 LIMIT 1");
    any->bind(1, node_).bind(2, int64_t{type_}).bind(3, key_);
    return any->step();
  }

  void dropArchives() {
    store_.kept("DELETE FROM zk5_tq_archive WHERE node = ?1 AND type = ?2 AND key = ?3")
        ->bind(1, node_)
        .bind(2, int64_t{type_})
        .bind(3, key_)
        .run();
  }

 private:
  ZK5_EnvStore& store_;
  std::string node_;
  uint16_t type_;
  std::string key_;
};

// The zero-terminated or blank-padded text of a fixed field.
std::string fieldText(const unsigned char* field, size_t width) {
  const auto* text = reinterpret_cast<const char*>(field);
  std::string s(text, strnlen(text, width));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(s.begin());
  return s;
}

uint16_t initialise(ZK5_EnvStore& store, uint16_t type, const std::string& destination, unsigned char* part,
                    std::string& key) {
  const auto resolved = zk5env::resolve(destination);
  if (!resolved) return ZK5_ENV_RC_NO_SERVER;
  const size_t dot = resolved->find('.');
  if (resolved->substr(0, dot) != "ZK5SURA0") return ZK5_ENV_RC_NO_SERVER;
  const std::string node = resolved->substr(dot + 1);
  const uint8_t function = part[ZK5_TQ_FUNCTION];
  if (function < 1 || function > 4 || (function == 2 && type == kQueue)) return ZK5_ENV_RC_BAD_REQUEST;
  ZK5_EnvTransaction transaction(store);
  if (!zk5env::nodeKnown(store, node)) return ZK5_ENV_RC_UNKNOWN_NODE;
  key = zk5env::keyFor(fieldText(part + ZK5_TQ_NAME, ZK5_TQ_DESCRIPTION - ZK5_TQ_NAME),
                       zk5env::nodeTexts(store, node));
  Subject subject(store, node, type, key);
  auto current = subject.find();
  // A store goes after its resource's records: its deletion needs only the store.
  if (!subject.exists() && !(function == 3 && current)) return ZK5_ENV_RC_NO_TQ_RESOURCE;
  const uint32_t length = descriptionLength(type);
  uint16_t rc = ZK5_ENV_OK;
  switch (function) {
    case 1: {
      if (current) return ZK5_ENV_RC_RECORD_EXISTS;
      Store s;
      s.description.assign(part + ZK5_TQ_DESCRIPTION, part + ZK5_TQ_DESCRIPTION + length);
      subject.write(s);
      break;
    }
    case 2:
      if (!current) return ZK5_ENV_RC_NO_STORE;
      current->description.assign(part + ZK5_TQ_DESCRIPTION, part + ZK5_TQ_DESCRIPTION + length);
      subject.write(*current);
      break;
    case 3:
      if (!current) return ZK5_ENV_RC_NO_STORE;
      subject.drop();
      break;
    default:
      if (!current) return ZK5_ENV_RC_NO_STORE;
      std::memcpy(part + ZK5_TQ_DESCRIPTION, current->description.data(), length);
      if (current->archived) rc = ZK5_ENV_RC_ARCHIVED;
      break;
  }
  transaction.commit();
  return rc;
}

// The table, else the queue, of the name the destination gives.
std::optional<Subject> namedSubject(ZK5_EnvStore& store, const std::string& destination) {
  const zk5env::LocatedName located = zk5env::locateName(store, destination);
  for (const uint16_t type : {kTable, kQueue}) {
    Subject subject(store, located.node, type, located.key);
    if (subject.exists()) return subject;
  }
  return std::nullopt;
}

uint16_t onlineMaintenance(ZK5_EnvStore& store, const std::string& destination, unsigned char* part) {
  if (get16(part, ZK5_TQ_MAINT_FUNCTION) != 6) return ZK5_ENV_RC_BAD_REQUEST;
  ZK5_EnvTransaction transaction(store, ZK5_EnvTransaction::Mode::read);
  auto subject = namedSubject(store, destination);
  if (!subject) return ZK5_ENV_RC_NO_TQ_RESOURCE;
  const auto current = subject->find();
  if (!current) return ZK5_ENV_RC_NO_STORE;
  put16(part, ZK5_TQ_MAINT_ENTRIES, static_cast<uint16_t>(std::clamp<int64_t>(current->entries, 0, 0xFFFF)));
  put16(part, ZK5_TQ_MAINT_INTERVAL,
        current->interval ? static_cast<uint16_t>(std::clamp<int64_t>(*current->interval, 0, 0xFFFF)) : kNoInterval);
  return ZK5_ENV_OK;
}

uint16_t resourceMaintenance(ZK5_EnvStore& store, const std::string& destination, const unsigned char* block) {
  const uint16_t function = get16(block, ZK5_TQ_RES_FUNCTION);
  if (function < 1 || function > 6) return ZK5_ENV_RC_BAD_REQUEST;
  const std::string location = fieldText(block + ZK5_TQ_RES_TEXT, ZK5_TQ_RES_TEXT_SIZE);
  ZK5_EnvTransaction transaction(store);
  auto subject = namedSubject(store, destination);
  if (!subject) return ZK5_ENV_RC_NO_TQ_RESOURCE;
  auto current = subject->find();
  if (!current) return function == 6 ? ZK5_ENV_RC_NO_ARCHIVE_THERE : ZK5_ENV_RC_NO_STORE;
  switch (function) {
    case 1:
      if (subject->hasArchiveAt(location)) return ZK5_ENV_RC_ARCHIVE_EXISTS;
      subject->addArchive(location);
      current->archived = current->entries;
      break;
    case 2:
      if (!subject->hasArchiveAt(location)) return ZK5_ENV_RC_NO_ARCHIVE;
      if (!subject->dropArchive(location)) current->archived.reset();
      break;
    case 3:
    case 4:
      // Reorganising rewrites the entries in place: nothing the store keeps changes.
      if (current->entries == 0) return ZK5_ENV_RC_NOTHING_TO_DO;
      if (!subject->hasArchiveAt(location)) return ZK5_ENV_RC_NO_ARCHIVE_THERE;
      break;
    case 5:
      if (current->entries == 0) return ZK5_ENV_RC_STORE_EMPTY;
      current->entries = 0;
      break;
    default:
      if (!current->archived) return ZK5_ENV_RC_NOTHING_TO_DO;
      current->entries = *current->archived;
      current->archived.reset();
      subject->dropArchives();
      break;
  }
  subject->write(*current);
  transaction.commit();
  return ZK5_ENV_OK;
}

enum class Service { table, queue, online, resource };

uint16_t serve(const char* name, Service service, void* rds, void* block) {
  const std::string destination = zk5env::rdsName(rds, ZK5_RDS_DESTINATION);
  std::string arguments = "to=" + destination;
  auto* bytes = static_cast<unsigned char*>(block);
  if (bytes != nullptr && (service == Service::table || service == Service::queue)) {
    arguments += " function=" + std::to_string(bytes[0]);
  } else if (bytes != nullptr && service == Service::resource) {
    arguments += " function=" + std::to_string(get16(bytes, ZK5_TQ_RES_FUNCTION)) +
                 " text=" + fieldText(bytes + ZK5_TQ_RES_TEXT, ZK5_TQ_RES_TEXT_SIZE);
  }
  if (auto fault = zk5env::takeFault(name)) {
    zk5env::journal(name, arguments, fault->rc);
    return zk5env::answer(rds, fault->rc, fault->osrc);
  }
  uint16_t rc = ZK5_ENV_OK;
  uint16_t osrc = 0;
  if (rds == nullptr || block == nullptr) {
    rc = ZK5_ENV_RC_BAD_BLOCK;
  } else if (ZK5_EnvStore* store = zk5env::openedStore(&osrc); store == nullptr) {
    rc = ZK5_ENV_RC_STORE;
  } else {
    try {
      switch (service) {
        case Service::table:
        case Service::queue: {
          std::string key;
          rc = initialise(*store, service == Service::table ? kTable : kQueue, destination, bytes, key);
          if (!key.empty()) arguments += " key=" + key;
          break;
        }
        case Service::online:
          rc = zk5env::resolve(destination) ? onlineMaintenance(*store, destination, bytes) : ZK5_ENV_RC_BAD_NAME;
          break;
        case Service::resource:
          rc = zk5env::resolve(destination) ? resourceMaintenance(*store, destination, bytes) : ZK5_ENV_RC_BAD_NAME;
          break;
      }
    } catch (const ZK5_EnvStoreError& error) {
      rc = zk5env::storeFailure(error, &osrc);
    }
  }
  zk5env::journal(name, arguments, rc);
  return zk5env::answer(rds, rc, osrc);
}

}  // namespace

uint16_t ZK5_TABLE_INIT(void* rds, void* typePart354) {
  return serve("ZK5_TABLE_INIT", Service::table, rds, typePart354);
}

uint16_t ZK5_QUEUE_INIT(void* rds, void* typePart146) {
  return serve("ZK5_QUEUE_INIT", Service::queue, rds, typePart146);
}

uint16_t ZK5_TQ_ONL_MAINT(void* rds, void* maintenancePart50) {
  return serve("ZK5_TQ_ONL_MAINT", Service::online, rds, maintenancePart50);
}

uint16_t ZK5_TQ_RES_MAINT(void* rds, void* block130) {
  return serve("ZK5_TQ_RES_MAINT", Service::resource, rds, block130);
}
