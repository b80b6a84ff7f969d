// What the record-store modules (record requests and lifecycle requests) share.
#pragma once

#include <cstdint>
#include <optional>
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

// READ_NXT walks: the record a walk of the node's type at the location was given last (its name
// field and key), and the key a step goes on from when its name field is the one given last. That
// key is not resolved again: the name's resolved form may differ, when the node's texts changed after
// it was written, and would move the walk back or skip records.
void rememberWalk(const std::string& node, uint16_t type, uint16_t location, const unsigned char* name,
                  std::string_view key);
std::optional<std::string> walkedKey(const std::string& node, uint16_t type, uint16_t location,
                                     const unsigned char* keyField);
// Forgets every walk (the store they walked has closed).
void forgetWalks();

// Makes active every resource whose delayed start has come (its own write transaction, only when
// one has). Requests that read states run it first.
void applyDueStarts(ZK5_EnvStore& store);
// Whether a delayed start has come by `now` (ZK5_clockNowMs). Inside a read, it adds no
// transaction of its own: a read finds in its own view of the store whether it must let
// applyDueStarts run first.
bool startDue(ZK5_EnvStore& store, int64_t now);

// The answer to a store failure: ZK5_ENV_RC_STORE, with the store's code in *osrc.
uint16_t storeFailure(const ZK5_EnvStoreError& error, uint16_t* osrc);

}  // namespace zk5env
