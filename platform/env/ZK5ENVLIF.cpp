// Lifecycle requests for the node's environment resources: start, stop, halt and pause change the
// state word of the resource's header record (codes: the table in ZK5ENVREC.cpp).
#include <optional>

#include "ZK5CLS02.h"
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

uint16_t change(ZK5_EnvStore& store, const std::string& name, Transition transition, bool isStart) {
  ZK5_EnvTransaction transaction(store);
  zk5env::LocatedName located = zk5env::locateName(store, name);
  auto header = findHeader(store, located);
  const std::string local = zk5env::localNode(store);
  if (!header && located.node != local) {
    // A resource of the local node may be named after another node.
    located = {local, zk5env::keyFor(name, zk5env::nodeTexts(store, local))};
    header = findHeader(store, located);
  }
  const std::string& key = located.key;
  if (!header) return isStart ? ZK5_ENV_RC_NO_RUNTIME_RECORD : ZK5_ENV_RC_NOT_STARTED;
  const Outcome outcome = transition(get32(header->data.data(), ZK5_HEADER_STATE));
  if (outcome.rc != ZK5_ENV_OK) return outcome.rc;
  put32(header->data.data(), ZK5_HEADER_STATE, outcome.state);
  store
      .prepare("UPDATE zk5_record SET data = ?5 WHERE node = ?1 AND type = ?2 AND location = ?3 AND key = ?4")
      .bind(1, header->node)
      .bind(2, int64_t{ZK5_TYPE_HEADER})
      .bind(3, int64_t{ZK5_LOC_MEMORY})
      .bind(4, key)
      .bindBlob(5, header->data.data(), header->data.size())
      .run();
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
