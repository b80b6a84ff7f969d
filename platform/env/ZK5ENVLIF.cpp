// Lifecycle requests for the node's environment resources: start, stop, halt and pause change the
// state word of the resource's header record (codes: the table in ZK5ENVREC.cpp). A resource with a
// start delay becomes active that long after a start answered 0: the due time is kept in the store
// and the next request that reads the state applies it, in whichever process it runs.
#include <optional>

#include "ZK5CLS02.h"
#include "ZK5CLS06.h"
#include "ZK5ENVFMT.h"
#include "ZK5ENVINT.h"
#include "ZK5ENVNAM.h"
#include "ZK5ENVPOST.h"
#include "ZK5ENVREC.h"
#include "ZK5ENVSTO.h"

namespace {

using zk5env::get32;
using zk5env::put32;

// The new state word, or the refusal.
struct Outcome {
  uint16_t rc;
  uint32_t state;
};

using Transition = Outcome (*)(uint32_t state);

constexpr uint32_t kRunning = ZK5_STATE_ACTIVE | ZK5_STATE_PAUSED;
constexpr uint32_t kLifecycle = ZK5_STATE_ACTIVE | ZK5_STATE_STOPPED | ZK5_STATE_PAUSED | ZK5_STATE_ENDING;

Outcome start(uint32_t state) {
  if ((state & ZK5_STATE_ENDING) != 0) return {ZK5_ENV_RC_WRONG_STATE, state};
  if ((state & kRunning) == ZK5_STATE_ACTIVE) return {ZK5_ENV_RC_WRONG_STATE, state};
  return {ZK5_ENV_OK, (state & ~kLifecycle) | ZK5_STATE_ACTIVE};
}

Outcome stop(uint32_t state) {
  if ((state & ZK5_STATE_ENDING) != 0) return {ZK5_ENV_RC_ENDING, state};
  if ((state & kRunning) == 0) return {ZK5_ENV_RC_NOT_STARTED, state};
  return {ZK5_ENV_OK, (state & ~kLifecycle) | ZK5_STATE_STOPPED};
}

Outcome pause(uint32_t state) {
  if ((state & ZK5_STATE_ENDING) != 0) return {ZK5_ENV_RC_ENDING, state};
  if ((state & ZK5_STATE_PAUSED) != 0) return {ZK5_ENV_RC_WRONG_STATE, state};
  if ((state & ZK5_STATE_ACTIVE) == 0) return {ZK5_ENV_RC_NOT_STARTED, state};
  return {ZK5_ENV_OK, (state & ~kLifecycle) | ZK5_STATE_PAUSED};
}

struct Header {
  std::string node;
  std::vector<uint8_t> data;
};

// The header record of the resource on the node its name names (zk5env::locateName: a node part
// that is a node of the store, or one of a node's texts, the local node's first); else on the local
// node, which also holds resources named after other nodes.
std::optional<Header> findHeader(ZK5_EnvStore& store, const zk5env::LocatedName& located) {
  ZK5_EnvStatementLease select =
      store.kept("SELECT data FROM zk5_record WHERE node = ?1 AND type = ?2 AND location = ?3 AND key = ?4");
  select->bind(1, located.node).bind(2, int64_t{ZK5_TYPE_HEADER}).bind(3, int64_t{ZK5_LOC_MEMORY});
  select->bind(4, located.key);
  if (!select->step()) return std::nullopt;
  std::vector<uint8_t> data = select->columnBlob(0);
  if (data.size() != ZK5_HEADER_SIZE) return std::nullopt;
  return Header{located.node, std::move(data)};
}

void writeHeader(ZK5_EnvStore& store, const Header& header, const std::string& key) {
  store
      .prepare("UPDATE zk5_record SET data = ?5 WHERE node = ?1 AND type = ?2 AND location = ?3 AND key = ?4")
      .bind(1, header.node)
      .bind(2, int64_t{ZK5_TYPE_HEADER})
      .bind(3, int64_t{ZK5_LOC_MEMORY})
      .bind(4, key)
      .bindBlob(5, header.data.data(), header.data.size())
      .run();
}

// Inside the caller's write transaction: every start whose due time has come makes its resource
// active.
void applyDueStartsIn(ZK5_EnvStore& store, int64_t now) {
  ZK5_EnvStatement due =
      store.prepare("SELECT node, key FROM zk5_start_delay WHERE due_ms IS NOT NULL AND due_ms <= ?1");
  due.bind(1, now);
  std::vector<zk5env::LocatedName> starting;
  while (due.step()) starting.push_back({due.columnText(0), due.columnText(1)});
  for (const zk5env::LocatedName& located : starting) {
    if (auto header = findHeader(store, located)) {
      const uint32_t state = get32(header->data.data(), ZK5_HEADER_STATE);
      put32(header->data.data(), ZK5_HEADER_STATE, (state & ~kLifecycle) | ZK5_STATE_ACTIVE);
      writeHeader(store, *header, located.key);
    }
  }
  store.prepare("UPDATE zk5_start_delay SET due_ms = NULL WHERE due_ms IS NOT NULL AND due_ms <= ?1")
      .bind(1, now)
      .run();
}

struct StartDelay {
  int64_t delayMs = 0;
  bool pending = false;  // a start was answered and the resource is not active yet
};

std::optional<StartDelay> startDelay(ZK5_EnvStore& store, const zk5env::LocatedName& located) {
  ZK5_EnvStatement select = store.prepare("SELECT delay_ms, due_ms FROM zk5_start_delay WHERE node = ?1 AND key = ?2");
  select.bind(1, located.node).bind(2, located.key);
  if (!select.step()) return std::nullopt;
  return StartDelay{select.columnInt(0), !select.columnIsNull(1)};
}

void setDue(ZK5_EnvStore& store, const zk5env::LocatedName& located, std::optional<int64_t> due) {
  ZK5_EnvStatement update = store.prepare("UPDATE zk5_start_delay SET due_ms = ?3 WHERE node = ?1 AND key = ?2");
  update.bind(1, located.node).bind(2, located.key);
  if (due) {
    update.bind(3, *due);
  } else {
    update.bindNull(3);
  }
  update.run();
}

// A resource of the local node by a name of any of its node texts.
zk5env::LocatedName onLocalNode(ZK5_EnvStore& store, const std::string& name) {
  const std::string local = zk5env::localNode(store);
  return {local, zk5env::keyFor(name, zk5env::nodeTexts(store, local))};
}

uint16_t change(ZK5_EnvStore& store, const std::string& name, Transition transition, bool isStart) {
  ZK5_EnvTransaction transaction(store);
  const int64_t now = ZK5_clockNowMs();
  applyDueStartsIn(store, now);
  zk5env::LocatedName located = zk5env::locateName(store, name);
  auto header = findHeader(store, located);
  if (!header && located.node != zk5env::localNode(store)) {
    // A resource of the local node may be named after another node.
    located = onLocalNode(store, name);
    header = findHeader(store, located);
  }
  const std::string& key = located.key;
  if (!header) {
    transaction.commit();
    return isStart ? ZK5_ENV_RC_NO_RUNTIME_RECORD : ZK5_ENV_RC_NOT_STARTED;
  }
  const auto delay = startDelay(store, located);
  if (delay && delay->pending) {
    // Starting, not active yet: a second start is out of order; a stop, halt or pause finds it not
    // running, and a stop or halt cancels the start.
    if (!isStart && transition != pause) setDue(store, located, std::nullopt);
    transaction.commit();
    return isStart ? ZK5_ENV_RC_WRONG_STATE : ZK5_ENV_RC_NOT_STARTED;
  }
  const Outcome outcome = transition(get32(header->data.data(), ZK5_HEADER_STATE));
  if (outcome.rc != ZK5_ENV_OK) {
    transaction.commit();
    return outcome.rc;
  }
  if (isStart && delay && delay->delayMs > 0) {
    setDue(store, located, now + delay->delayMs);
  } else {
    put32(header->data.data(), ZK5_HEADER_STATE, outcome.state);
    writeHeader(store, *header, key);
  }
  transaction.commit();
  return ZK5_ENV_OK;
}

uint16_t lifecycleRequest(const char* service, void* rds, bool blockMissing, Transition transition) {
  const std::string name = zk5env::rdsName(rds, ZK5_RDS_DESTINATION);
  if (auto fault = zk5env::takeFault(service)) {
    zk5env::journal(service, name, fault->rc);
    return zk5env::answer(rds, fault->rc, fault->osrc);
  }
  uint16_t rc = ZK5_ENV_OK;
  uint16_t osrc = 0;
  if (rds == nullptr || blockMissing) {
    rc = ZK5_ENV_RC_BAD_BLOCK;
  } else if (ZK5_EnvStore* store = zk5env::openedStore(&osrc); store == nullptr) {
    rc = ZK5_ENV_RC_STORE;
  } else if (!zk5env::resolve(name)) {  // after the opening, which names the local node
    rc = ZK5_ENV_RC_BAD_NAME;
  } else {
    try {
      rc = change(*store, name, transition, transition == start);
    } catch (const ZK5_EnvStoreError& error) {
      rc = zk5env::storeFailure(error, &osrc);
    }
  }
  zk5env::journal(service, name, rc);
  return zk5env::answer(rds, rc, osrc);
}

}  // namespace

uint16_t ZK5_START_REQ(void* rds, const void* requestBlock12) {
  return lifecycleRequest("ZK5_START_REQ", rds, requestBlock12 == nullptr, start);
}

uint16_t ZK5_STOP_REQ(void* rds, const void* requestBlock12) {
  return lifecycleRequest("ZK5_STOP_REQ", rds, requestBlock12 == nullptr, stop);
}

uint16_t ZK5_HALT_RES(void* rds) { return lifecycleRequest("ZK5_HALT_RES", rds, false, stop); }

uint16_t ZK5_PAUSE_RES(void* rds) { return lifecycleRequest("ZK5_PAUSE_RES", rds, false, pause); }

namespace zk5env {

bool startDue(ZK5_EnvStore& store, int64_t now) {
  // Looked at by every request that reads states: a kept statement, and no write when none is due.
  ZK5_EnvStatementLease any =
      store.kept("SELECT 1 FROM zk5_start_delay WHERE due_ms IS NOT NULL AND due_ms <= ?1 LIMIT 1");
  return any->bind(1, now).step();
}

void applyDueStarts(ZK5_EnvStore& store) {
  const int64_t now = ZK5_clockNowMs();
  if (!startDue(store, now)) return;
  ZK5_EnvTransaction transaction(store);
  applyDueStartsIn(store, now);
  transaction.commit();
}

}  // namespace zk5env

uint16_t ZK5_envResourceState(const char* name, uint32_t* state) {
  static constexpr const char* kService = "ZK5_envResourceState";
  const std::string text = name != nullptr ? std::string(name) : std::string();
  if (auto fault = zk5env::takeFault(kService)) {
    zk5env::journal(kService, text, fault->rc);
    return fault->rc;
  }
  uint16_t rc = ZK5_ENV_OK;
  uint16_t osrc = 0;
  if (name == nullptr || state == nullptr) {
    rc = ZK5_ENV_RC_BAD_BLOCK;
  } else if (ZK5_EnvStore* store = zk5env::openedStore(&osrc); store == nullptr) {
    rc = ZK5_ENV_RC_STORE;
  } else if (!zk5env::resolve(text)) {
    rc = ZK5_ENV_RC_BAD_NAME;
  } else {
    try {
      zk5env::applyDueStarts(*store);
      const auto header = findHeader(*store, onLocalNode(*store, text));
      if (!header) {
        rc = ZK5_ENV_RC_NO_RUNTIME_RECORD;
      } else {
        *state = get32(header->data.data(), ZK5_HEADER_STATE);
      }
    } catch (const ZK5_EnvStoreError& error) {
      rc = zk5env::storeFailure(error, &osrc);
    }
  }
  zk5env::journal(kService, text, rc);
  return rc;
}

uint16_t ZK5_envSetStartDelay(const char* name, uint32_t milliseconds) {
  uint16_t osrc = 0;
  if (name == nullptr) return ZK5_ENV_RC_BAD_BLOCK;
  ZK5_EnvStore* store = zk5env::openedStore(&osrc);
  if (store == nullptr) return ZK5_ENV_RC_STORE;
  if (!zk5env::resolve(name)) return ZK5_ENV_RC_BAD_NAME;
  try {
    ZK5_EnvTransaction transaction(*store);
    const zk5env::LocatedName located = onLocalNode(*store, name);
    const std::string& key = located.key;
    const std::string& node = located.node;
    if (milliseconds == 0) {
      store->prepare("DELETE FROM zk5_start_delay WHERE node = ?1 AND key = ?2").bind(1, node).bind(2, key).run();
    } else {
      store
          ->prepare(
              "INSERT INTO zk5_start_delay (node, key, delay_ms) VALUES (?1, ?2, ?3) "
              "ON CONFLICT (node, key) DO UPDATE SET delay_ms = excluded.delay_ms")
          .bind(1, node)
          .bind(2, key)
          .bind(3, int64_t{milliseconds})
          .run();
    }
    transaction.commit();
  } catch (const ZK5_EnvStoreError& error) {
    return zk5env::storeFailure(error, &osrc);
  }
  return ZK5_ENV_OK;
}
