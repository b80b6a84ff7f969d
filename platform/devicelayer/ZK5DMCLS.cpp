// Device-layer services: the entry points, the route of a call to its data manager, the rows of
// the store, journal and faults.
//
// Codes, and when each is answered:
//
// | code | when |
// | --- | --- |
// | 0 | done |
// | 1005 | the node store cannot be opened or fails (osretcd: its code) |
// | 2001 | a null block or pointer the service needs; an unknown service or browse kind; a text |
// |      | without its zero within the limit (names 99, other texts 255); an area too small for a name |
// | 2021 | browse: no connection or device after the text to continue after |
// | 2022 | no such definition, variable, definition file or program image |
// | 2023 | compare: the device's program differs from the image |
// | 2025 | the device gave no answer within the wait (5000 ms) |
// | 2026 | connect: connected already, with the same parameter |
// | 2028 | the data manager does not run (its application resource is not active), or the name is |
// |      | of another node |
// | 2040 | disconnect of a connection that is not connected; a request over a destination |
// |      | connection that is down |
// | 2051 | no value from the device (none written yet), or no copy of it (copy mode 0 before any read) |
// | 2060 | a definition text does not fit its buffer (osretcd: the size needed); browse: more names |
// | 2087 | connect: connected already, the other parameter is kept |
// | 2090 | browse: no variable of that scope after the text to continue after |
// | 2093 | add refused (osretcd: the refused field's dump index); a value write whose descriptor or |
// |      | length does not fit the variable |
// | 2095 | delete of a connected connection, or of a device that a connected connection runs over |
// | 2099 | connect: the connection's dev_nm names no device |
// | 2300 | load with the keep option: definitions there were are kept, the others loaded |
#include "ZK5DMCLS.h"

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <tuple>

#include "ZK5CLS06.h"
#include "ZK5DMINT.h"
#include "ZK5DMPOST.h"
#include "ZK5ENVPOST.h"
#include "ZK5ENVREC.h"
#include "ZK5ENVSTO.h"

namespace {

using zk5dm::Bytes;
using zk5dm::Call;
using zk5dm::Definition;
using zk5dm::Refusal;
using zk5dm::refuse;

constexpr size_t kJournalLimit = 10000;
constexpr int64_t kDefaultWaitMs = 5000;

using DefinitionKey = std::tuple<std::string, std::string, uint16_t, std::string, std::string>;

struct LayerState {
  std::mutex lock;
  std::deque<ZK5_DmCall> calls;
  std::map<uint16_t, std::pair<Refusal, uint32_t>> faults;
  std::map<uint16_t, uint32_t> garbage;
  std::deque<std::string> browseReplies;
  std::map<DefinitionKey, Definition> deleted;
  int64_t waitMs = kDefaultWaitMs;
  ZK5_DmObserver observer;
};

LayerState& state() {
  static LayerState s;
  return s;
}

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool isNodeText(const zk5dm::Route& route, const std::string& node) {
  if (node.empty()) return true;
  for (const std::string& text : route.nodeTexts) {
    if (text == node) return true;
  }
  return false;
}

void requireRunning(const zk5dm::Route& route, const std::string& dm) {
  uint32_t word = 0;
  const std::string application = dm + "." + route.node;
  if (ZK5_envResourceState(application.c_str(), &word) != ZK5_ENV_OK || (word & ZK5_STATE_ACTIVE) == 0) {
    refuse(ZK5_DM_RC_NOT_RUNNING);
  }
}

// Opens the store, routes the call and runs the handler; answers in the rds and the journal.
uint16_t run(Call& call, const std::function<void(ZK5_EnvStore&, const zk5dm::Route&, Call&)>& handler) {
  uint16_t rc = ZK5_DM_OK;
  uint16_t osrc = 0;
  // The journal names the destination also of a call that is refused before it is routed.
  if (const void* descriptor = call.rds != nullptr ? zk5blk::farField(call.rds, ZK5_RDS_DESTINATION) : nullptr) {
    call.destination = zk5blk::farText(zk5blk::getFar(descriptor, ZK5_NAMEDESC_NAME), zk5dml::kNameLimit).value_or("");
  }
  try {
    if (auto fault = zk5dm::takeFault(call.service)) refuse(fault->rc, fault->osrc);
    if (!handler) refuse(ZK5_DM_RC_BAD_REQUEST);
    int osCode = 0;
    if (!ZK5_envOpenStore(&osCode).empty() || ZK5_envStore() == nullptr)
      refuse(ZK5_ENV_RC_STORE, static_cast<uint16_t>(osCode));
    ZK5_EnvStore& store = *ZK5_envStore();
    const zk5dm::Route route = zk5dm::route(store, call);
    handler(store, route, call);
  } catch (const Refusal& refusal) {
    rc = refusal.rc;
    osrc = refusal.osrc;
  } catch (const ZK5_EnvStoreError& error) {
    rc = ZK5_ENV_RC_STORE;
    osrc = static_cast<uint16_t>(error.osCode());
  }
  if (call.rds != nullptr) {
    zk5blk::put16(call.rds, ZK5_RDS_CNRETCD, rc);
    zk5blk::put16(call.rds, ZK5_RDS_OSRETCD, osrc);
  }
  zk5dm::journal(call, rc);
  return rc;
}

// The observer sees the blocks before the layer reads or writes any of them; it runs outside the
// lock, so it may ask the layer's side doors.
void observe(uint16_t service, const void* rds, const void* header, const void* reply) {
  ZK5_DmObserver observer;
  {
    LayerState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    observer = s.observer;
  }
  if (observer) observer(service, rds, header, reply);
}

Call callOf(uint16_t service, void* rds, void* header, void* reply) {
  observe(service, rds, header, reply);
  Call call;
  call.service = service;
  call.rds = rds;
  call.header = header;
  call.reply = reply;
  return call;
}

}  // namespace

namespace zk5dm {

std::string farTextOrRefuse(ZK5_FAR far, size_t limit) {
  auto text = zk5blk::farText(far, limit);
  if (!text) refuse(ZK5_DM_RC_BAD_REQUEST);
  return *text;
}

std::string nameAt(const void* block, uint32_t offset) {
  std::string name = trimmed(farTextOrRefuse(zk5blk::getFar(block, offset), zk5dml::kNameLimit));
  if (name.empty()) refuse(ZK5_DM_RC_BAD_REQUEST);
  return name;
}

std::string nameOfRecordAt(const void* block, uint32_t offset) {
  const void* record = need(zk5blk::farField(block, offset));
  return nameAt(record, ZK5_DM_NAME_RECORD_NAME);
}

Route route(ZK5_EnvStore& store, Call& call) {
  if (call.rds == nullptr) refuse(ZK5_DM_RC_BAD_REQUEST);
  const void* descriptor = need(zk5blk::farField(call.rds, ZK5_RDS_DESTINATION));
  call.destination = farTextOrRefuse(zk5blk::getFar(descriptor, ZK5_NAMEDESC_NAME), zk5dml::kNameLimit);
  const std::string destination = trimmed(call.destination);
  if (destination.empty()) refuse(ZK5_DM_RC_BAD_REQUEST);
  Route r;
  r.node = zk5env::localNode(store);
  r.nodeTexts = ZK5_envNodeTexts(r.node);
  if (const auto prefixed = zk5dml::dataManagerPrefix(destination)) {
    // Neighbours have no device layer.
    if (!isNodeText(r, prefixed->node)) refuse(ZK5_DM_RC_NOT_RUNNING);
    r.dataManager = prefixed->dataManager;
    r.connection = r.dataManager + "." + r.node;
    requireRunning(r, r.dataManager);
    return r;
  }
  const auto owner = connectionOwner(store, r.node, destination);
  if (!owner) refuse(ZK5_DM_RC_NOT_FOUND);
  r.dataManager = *owner;
  r.connection = destination;
  r.toDataManager = false;
  requireRunning(r, r.dataManager);
  // Requests travel over the destination connection only while it is up; connect and disconnect
  // name their connection in the header.
  if (call.service != ZK5_DM_CONNECT && call.service != ZK5_DM_DISCONNECT) {
    const auto connection = findDefinition(store, r.node, r.dataManager, zk5dml::kConnection, "", destination);
    if (!connection || !connection->connected) refuse(ZK5_DM_RC_NOT_CONNECTED);
  }
  return r;
}

Owned owned(const Route& route, const std::string& name) {
  const auto prefixed = zk5dml::dataManagerPrefix(name);
  if (!prefixed) return Owned{route.dataManager, name};
  if (!isNodeText(route, prefixed->node)) refuse(ZK5_DM_RC_NOT_RUNNING);
  return Owned{prefixed->dataManager, prefixed->dataManager + "." + route.node};
}

Key keyOf(const Route& route, uint16_t kind, const std::string& name) {
  if (kind == zk5dml::kVariable) return Key{route.dataManager, route.connection, name};
  const Owned o = owned(route, name);
  return Key{o.dataManager, "", o.name};
}

std::optional<Definition> deviceOf(ZK5_EnvStore& store, const Route& route, const Definition& connection) {
  const std::string& deviceName = connection.texts.at(0);
  if (deviceName.empty()) return std::nullopt;
  const auto prefixed = zk5dml::dataManagerPrefix(deviceName);
  if (!prefixed) return findDefinition(store, route.node, connection.dataManager, zk5dml::kDevice, "", deviceName);
  if (!isNodeText(route, prefixed->node)) return std::nullopt;
  return findDefinition(store, route.node, prefixed->dataManager, zk5dml::kDevice, "",
                        prefixed->dataManager + "." + route.node);
}

std::optional<std::string> connectionOwner(ZK5_EnvStore& store, const std::string& node, const std::string& name) {
  ZK5_EnvStatementLease select =
      store.kept("SELECT dm FROM zk5_dm_definition WHERE node = ?1 AND kind = ?2 AND name = ?3 AND connection = ''");
  select->bind(1, node).bind(2, int64_t{zk5dml::kConnection}).bind(3, name);
  if (!select->step()) return std::nullopt;
  return select->columnText(0);
}

int64_t waitMs() {
  LayerState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.waitMs;
}

DeviceAnswer deviceAnswers(const std::string& behaviour) {
  const auto b = zk5dml::parseBehaviour(behaviour).value_or(zk5dml::Behaviour{});
  const int64_t wait = waitMs();
  switch (b.way) {
    case zk5dml::Behaviour::Way::answers:
      return {};
    case zk5dml::Behaviour::Way::garbage:
      return {true};
    case zk5dml::Behaviour::Way::late:
      if (static_cast<int64_t>(b.lateMs) < wait) {
        ZK5_clockPause(b.lateMs);
        return {};
      }
      break;
    case zk5dml::Behaviour::Way::silent:
      break;
  }
  ZK5_clockPause(wait);
  refuse(ZK5_DM_RC_NO_ANSWER);
}

std::optional<Refusal> takeFault(uint16_t service) {
  LayerState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  auto found = s.faults.find(service);
  if (found == s.faults.end()) return std::nullopt;
  const Refusal fault = found->second.first;
  if (--found->second.second == 0) s.faults.erase(found);
  return fault;
}

std::optional<std::string> takeBrowseReply() {
  LayerState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.browseReplies.empty()) return std::nullopt;
  std::string reply = std::move(s.browseReplies.front());
  s.browseReplies.pop_front();
  return reply;
}

bool takeGarbage(uint16_t service) {
  LayerState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  auto found = s.garbage.find(service);
  if (found == s.garbage.end()) return false;
  if (--found->second == 0) s.garbage.erase(found);
  return true;
}

void journal(const Call& call, uint16_t rc) {
  LayerState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.calls.size() == kJournalLimit) s.calls.pop_front();
  s.calls.push_back(ZK5_DmCall{call.service, call.destination, call.key, call.texts, rc, call.record});
}

void rememberDeleted(const std::string& node, const Definition& d) {
  LayerState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.deleted[{node, d.dataManager, d.kind, d.connection, d.name}] = d;
}

std::optional<Definition> takeDeleted(const std::string& node, const std::string& dm, uint16_t kind,
                                      const std::string& connection, const std::string& name) {
  LayerState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  auto found = s.deleted.find({node, dm, kind, connection, name});
  if (found == s.deleted.end()) return std::nullopt;
  Definition d = std::move(found->second);
  s.deleted.erase(found);
  return d;
}

void resetDeleted() {
  LayerState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.deleted.clear();
}

}  // namespace zk5dm

uint16_t _issue_svc(uint16_t service, void* rds, void* header, void* reply) {
  Call call = callOf(service, rds, header, reply);
  zk5dm::Handler handler = zk5dm::definitionService(service);
  if (handler == nullptr) handler = zk5dm::deviceService(service);
  if (handler == nullptr) return run(call, {});
  return run(call, handler);
}

uint8_t _direct_data_copy(void* rds, void* header, void* reply) {
  Call call = callOf(ZK5_DM_DIRECT_COPY, rds, header, reply);
  bool onCard = false;
  // A data manager on a card leaves the copy to service 0x15; the node's own one answers itself.
  run(call, [&onCard](ZK5_EnvStore& store, const zk5dm::Route& r, Call& c) {
    if (r.dataManager != zk5dml::kNodeDataManager) {
      onCard = true;
      return;
    }
    zk5dm::readValue(store, r, c);
  });
  return onCard ? 0 : 1;
}

uint16_t _d_connect(void* rds, void* header, void* reply) {
  Call call = callOf(ZK5_DM_CONNECT, rds, header, reply);
  return run(call, zk5dm::connect);
}

uint16_t _d_disconnect(void* rds, void* header) {
  Call call = callOf(ZK5_DM_DISCONNECT, rds, header, nullptr);
  return run(call, zk5dm::disconnect);
}

std::vector<ZK5_DmCall> ZK5_dmJournal() {
  LayerState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  return {s.calls.begin(), s.calls.end()};
}

void ZK5_dmClearJournal() {
  LayerState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.calls.clear();
}

void ZK5_dmObserve(ZK5_DmObserver observer) {
  LayerState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.observer = std::move(observer);
}

void ZK5_dmInjectFault(uint16_t service, uint16_t rc, uint16_t osrc, uint32_t count) {
  LayerState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (count == 0) {
    s.faults.erase(service);
  } else {
    s.faults[service] = {Refusal{rc, osrc}, count};
  }
}

void ZK5_dmInjectGarbage(uint16_t service, uint32_t count) {
  LayerState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (count == 0) {
    s.garbage.erase(service);
  } else {
    s.garbage[service] = count;
  }
}

void ZK5_dmInjectBrowseReply(const char* text) {
  LayerState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.browseReplies.emplace_back(text != nullptr ? text : "");
}

uint16_t ZK5_dmSetBehaviour(const char* device, const char* behaviour) {
  if (device == nullptr || behaviour == nullptr || !zk5dml::parseBehaviour(behaviour)) return ZK5_DM_RC_BAD_REQUEST;
  int osCode = 0;
  if (!ZK5_envOpenStore(&osCode).empty() || ZK5_envStore() == nullptr) return ZK5_ENV_RC_STORE;
  ZK5_EnvStore& store = *ZK5_envStore();
  try {
    ZK5_EnvTransaction transaction(store);
    ZK5_EnvStatement update =
        store.prepare("UPDATE zk5_dm_definition SET behaviour = ?3 WHERE node = ?1 AND kind = ?4 AND name = ?2");
    update.bind(1, zk5env::localNode(store)).bind(2, std::string(device)).bind(3, std::string(behaviour));
    update.bind(4, int64_t{zk5dml::kDevice}).run();
    ZK5_EnvStatement changed = store.prepare("SELECT changes()");
    changed.step();
    const bool any = changed.columnInt(0) > 0;
    transaction.commit();
    return any ? ZK5_DM_OK : ZK5_DM_RC_NOT_FOUND;
  } catch (const ZK5_EnvStoreError&) {
    return ZK5_ENV_RC_STORE;
  }
}

void ZK5_dmSetWait(int64_t milliseconds) {
  LayerState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.waitMs = milliseconds < 0 ? 0 : milliseconds;
}

int64_t ZK5_dmWait() { return zk5dm::waitMs(); }

void ZK5_dmReset() {
  LayerState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.calls.clear();
  s.faults.clear();
  s.garbage.clear();
  s.browseReplies.clear();
  s.deleted.clear();
  s.waitMs = kDefaultWaitMs;
  s.observer = nullptr;
}
