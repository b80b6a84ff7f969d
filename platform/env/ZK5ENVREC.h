// What the record-store modules (record requests and lifecycle requests) share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class ZK5_EnvStore;
class ZK5_EnvStoreError;

namespace zk5env {

// The process's store, opened on first use; null when it cannot be opened (osrc: the errno or
// the store's code).
ZK5_EnvStore* openedStore(uint16_t* osrc);

bool nodeKnown(ZK5_EnvStore& store, const std::string& node);
bool cardKnown(ZK5_EnvStore& store, const std::string& node, uint16_t card);
// The store's local node (the first of its description).
std::string localNode(ZK5_EnvStore& store);

// The store key of a name field or name text (zk5env::keyOf for the local node), where a node part
// that is one of the local node's aliases for processor types 1 and 2 (its configuration's stored
// texts at 138 and 146) also means the local node, unless a node of that name is in the store.
std::string storeKey(ZK5_EnvStore& store, std::string_view text);

// Makes active every resource whose delayed start has come (its own write transaction, only when
// one has). Requests that read states run it first.
void applyDueStarts(ZK5_EnvStore& store);

// The answer to a store failure: ZK5_ENV_RC_STORE, with the store's code in *osrc.
uint16_t storeFailure(const ZK5_EnvStoreError& error, uint16_t* osrc);

}  // namespace zk5env
