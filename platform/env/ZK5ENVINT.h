// Inside the environment layer only: field accessors, the journal and fault hooks of the services,
// and what the modules of the layer ask of each other.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "ZK5BLK.h"
#include "ZK5CLS02.h"

namespace zk5env {

// Little-endian fields of blocks: the accessors every layer shares.
using zk5blk::get16;
using zk5blk::get32;
using zk5blk::getSigned32;
using zk5blk::put16;
using zk5blk::put32;

// The zero-terminated text that a far pointer names, at most `limit` characters; empty for null or
// a selector never handed out.
std::string textAtFar(ZK5_FAR far, size_t limit);

// The name that the rds originator (ZK5_RDS_ORIGINATOR) or destination descriptor names; empty
// when a pointer on the way is null.
std::string rdsName(const void* rds, uint32_t field);

// cnretcd and osretcd of the rds; returns rc for the caller's return statement.
uint16_t answer(void* rds, uint16_t rc, uint16_t osrc = 0);

// The "NAME.NODE" form of a name, or nothing when the name does not resolve.
std::optional<std::string> resolve(std::string_view name);
// The same for a node of that name: a name without node, or with ZK5NODE, gets nodeName.
std::optional<std::string> resolveFor(std::string_view name, std::string_view nodeName);
// A text that can be a node part (or a resource part) of a name: 1 to 8 characters, no dot,
// blank, control character or wildcard ('*', '?').
bool isNodeName(std::string_view name);

// The resolved name the shell registered with, or the default shell name when none is registered.
std::string shellResourceName();

// Journal and faults. A service asks for its fault first and, when there is one, answers it and
// does nothing else; every service call ends with one journal entry.
struct Fault {
  uint16_t rc;
  uint16_t osrc;
};
std::optional<Fault> takeFault(const char* service);
// Whether any fault is armed: a service that builds the names of its faults asks this first.
bool faultArmed();
void journal(const char* service, std::string arguments, uint16_t rc);

// Resets of the modules, run by ZK5_envReset.
void resetQueue();
void resetResources();
void resetJournalAndFaults();
void resetStoreSettings();
void resetDirectory();

}  // namespace zk5env
