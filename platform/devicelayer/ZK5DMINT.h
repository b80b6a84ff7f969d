// Inside the device layer: one call as the services see it, its route to a data manager, the
// definitions as the store keeps them, and the journal and fault hooks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZK5BLK.h"
#include "ZK5ENVDML.h"

class ZK5_EnvStore;

namespace zk5dm {

using Bytes = std::vector<uint8_t>;

// Ends a service with a code: thrown by the checks, answered by the entry point.
struct Refusal {
  uint16_t rc;
  uint16_t osrc = 0;
};
[[noreturn]] inline void refuse(uint16_t rc, uint16_t osrc = 0) { throw Refusal{rc, osrc}; }

// One service call: what the journal records of it as the service decodes its blocks.
struct Call {
  uint16_t service = 0;
  void* rds = nullptr;
  void* header = nullptr;
  void* reply = nullptr;
  std::string destination;
  std::string key;
  std::string texts;
  std::vector<uint8_t> record;
  void note(const std::string& field, const std::string& value) {
    key += (key.empty() ? "" : " ") + field + "=" + value;
  }
  void noteText(const std::string& text) { texts += (texts.empty() ? "\"" : " \"") + text + "\""; }
};

// The texts a far pointer names, bounded (no zero within the limit, or null: 2001).
std::string farTextOrRefuse(ZK5_FAR far, size_t limit);
// A name: a text of at most 99 characters, surrounding blanks removed; empty: 2001.
std::string nameAt(const void* block, uint32_t offset);
// The name in the name record that a far-pointer field points at.
std::string nameOfRecordAt(const void* block, uint32_t offset);
// A block a service needs: null is 2001.
inline void* need(void* block) {
  if (block == nullptr) refuse(2001);
  return block;
}

// Where a call goes: the data manager that serves it and the connection it travels over (the data
// manager's own connection for a data-manager destination).
struct Route {
  std::string node;        // the local node's own name
  std::vector<std::string> nodeTexts;  // its four node texts
  std::string dataManager;  // "ZK5DMR00"
  std::string connection;   // its own connection, or the destination connection
  bool toDataManager = true;
};
// The route of the rds destination; 2028 for a data manager that does not run or another node,
// 2022 for a connection the node does not have.
Route route(ZK5_EnvStore& store, Call& call);

// A name as the layer keeps it, with the data manager it belongs to: a name with a data manager's
// prefix and one of the local node's texts belongs to that data manager (with the node's own name
// as its node part); another node part is 2028; any other name is the route's data manager's.
struct Owned {
  std::string dataManager;
  std::string name;
};
Owned owned(const Route& route, const std::string& name);

// The key of a definition of the kind that a call names: connections and devices by owned(), a
// variable among those of the route's connection.
struct Key {
  std::string dataManager;
  std::string connection;
  std::string name;
};
Key keyOf(const Route& route, uint16_t kind, const std::string& name);

using zk5dml::Definition;
using zk5dml::deleteDefinition;
using zk5dml::findDefinition;
using zk5dml::insertDefinition;
using zk5dml::updateDefinition;

// The device that a connection's dev_nm names (in the connection's data manager, or in the one
// its prefix names); nothing for a name of another node.
std::optional<Definition> deviceOf(ZK5_EnvStore& store, const Route& route, const Definition& connection);
// The data manager that holds a connection of that name on the node, if any.
std::optional<std::string> connectionOwner(ZK5_EnvStore& store, const std::string& node, const std::string& name);

// The wait of the layer, and a device's answer by its behaviour: a pause on the clock, then the
// answer, or 2025 once the wait is over. Run outside any transaction.
int64_t waitMs();
struct DeviceAnswer {
  bool garbage = false;
};
DeviceAnswer deviceAnswers(const std::string& behaviour);

// Journal, faults and garbage (ZK5DMPOST.h).
std::optional<Refusal> takeFault(uint16_t service);
bool takeGarbage(uint16_t service);
std::optional<std::string> takeBrowseReply();
void journal(const Call& call, uint16_t rc);

// A definition that this process deleted, kept until it adds the same name again: a refused add
// puts it back, an accepted one takes over its state.
void rememberDeleted(const std::string& node, const Definition& d);
std::optional<Definition> takeDeleted(const std::string& node, const std::string& dm, uint16_t kind,
                                      const std::string& connection, const std::string& name);
void resetDeleted();

// The services, each for a routed call: they return on success and refuse() otherwise.
using Handler = void (*)(ZK5_EnvStore& store, const Route& route, Call& call);
// The handler of an _issue_svc service (ZK5DMDEF.cpp and ZK5DMDEV.cpp); null for none.
Handler definitionService(uint16_t service);
Handler deviceService(uint16_t service);
void connect(ZK5_EnvStore& store, const Route& route, Call& call);
void disconnect(ZK5_EnvStore& store, const Route& route, Call& call);
void readValue(ZK5_EnvStore& store, const Route& route, Call& call);

}  // namespace zk5dm
