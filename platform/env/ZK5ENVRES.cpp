// The shell's life as a resource of the node, and the names of the node.
#include <cstdio>
#include <mutex>

#include "ZK5ENVFIL.h"
#include "ZK5ENVINT.h"
#include "ZK5ENVPOST.h"
#include "ZK5ENVSTO.h"

namespace {

using State = ZK5_EnvResourceState;

// Compared in resolved form at each call, so a node name set after the registration still finds it.
struct ShellResource {
  std::string addressedAs;  // the name as the shell gave it, e.g. "ZK5SHELL.ZK5NODE"
  State state = State::registered;
};

struct ResourceState {
  std::mutex lock;
  std::optional<ShellResource> shell;
};

ResourceState& state() {
  static ResourceState s;
  return s;
}

// Its own lock: names are resolved while the resource state is held.
struct NodeName {
  std::mutex lock;
  std::string name = ZK5_ENV_NODE_ALIAS;
};

NodeName& localNode() {
  static NodeName n;
  return n;
}

bool isShell(const ResourceState& s, const std::optional<std::string>& resolved) {
  return s.shell && resolved && resolved == zk5env::resolve(s.shell->addressedAs);
}

constexpr size_t kPartMax = 8;

// A part holds no blank, control character or dot, and neither wildcard of the folders' name
// patterns: a name "*" could not be told from the pattern that matches every name.
bool isNamePart(std::string_view part) {
  if (part.empty() || part.size() > kPartMax) return false;
  for (const char c : part) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F || c == '.' || c == '*' || c == '?') return false;
  }
  return true;
}

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// One lifecycle service: which states it may start from and where it leaves the resource.
struct Transition {
  const char* service;
  bool (*allowed)(State);
  std::optional<State> next;  // nothing: the registration ends
};

uint16_t lifecycle(void* rds, const Transition& t) {
  const std::string name = zk5env::rdsName(rds, ZK5_RDS_ORIGINATOR);
  if (auto fault = zk5env::takeFault(t.service)) {
    zk5env::journal(t.service, name, fault->rc);
    return zk5env::answer(rds, fault->rc, fault->osrc);
  }
  const auto resolved = zk5env::resolve(name);
  uint16_t rc = ZK5_ENV_OK;
  bool initialised = false;
  bool purged = false;
  {
    ResourceState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (rds == nullptr) {
      rc = ZK5_ENV_RC_BAD_BLOCK;
    } else if (!isShell(s, resolved)) {
      rc = ZK5_ENV_RC_NOT_REGISTERED;
    } else if (!t.allowed(s.shell->state)) {
      rc = s.shell->state == State::stopped && t.next == State::stopped ? ZK5_ENV_RC_NOT_STARTED
                                                                        : ZK5_ENV_RC_WRONG_STATE;
    } else if (t.next) {
      s.shell->state = *t.next;
      initialised = *t.next == State::initialised;
    } else {
      s.shell.reset();
      purged = true;
    }
  }
  zk5env::journal(t.service, name, rc);
  // As a node starts the resources it has initialised.
  if (initialised) ZK5_envPostStart(1);
  // No resource is left for a signal's stop to reach.
  if (purged) ZK5_envRestoreSignalHandlers();
  return zk5env::answer(rds, rc);
}

uint16_t acknowledge(const char* service, void* rds, const void* ackBlock) {
  const std::string from = zk5env::rdsName(rds, ZK5_RDS_ORIGINATOR);
  const std::string arguments = from + " -> " + zk5env::rdsName(rds, ZK5_RDS_DESTINATION);
  if (auto fault = zk5env::takeFault(service)) {
    zk5env::journal(service, arguments, fault->rc);
    return zk5env::answer(rds, fault->rc, fault->osrc);
  }
  const auto resolved = zk5env::resolve(from);
  uint16_t rc = ZK5_ENV_OK;
  {
    ResourceState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (rds == nullptr || ackBlock == nullptr) {
      rc = ZK5_ENV_RC_BAD_BLOCK;
    } else if (!isShell(s, resolved)) {
      rc = ZK5_ENV_RC_NOT_REGISTERED;
    }
  }
  zk5env::journal(service, arguments, rc);
  return zk5env::answer(rds, rc);
}

}  // namespace

namespace zk5env {

std::optional<std::string> resolveFor(std::string_view name, std::string_view nodeName) {
  name = trimBlanks(name);
  const size_t dot = name.find('.');
  const std::string_view resource = name.substr(0, dot);
  std::string_view node = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (!isNamePart(resource)) return std::nullopt;
  if (dot != std::string_view::npos && !isNamePart(node)) return std::nullopt;
  std::string result(resource);
  result += '.';
  result += node.empty() || node == ZK5_ENV_NODE_ALIAS ? nodeName : node;
  return result;
}

std::optional<std::string> resolve(std::string_view name) { return resolveFor(name, ZK5_envNodeName()); }

bool isNodeName(std::string_view name) { return isNamePart(name); }

std::string shellResourceName() {
  ResourceState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.shell ? s.shell->addressedAs : std::string(ZK5_ENV_SHELL);
}

void resetResources() {
  {
    ResourceState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.shell.reset();
  }
  NodeName& n = localNode();
  std::lock_guard<std::mutex> guard(n.lock);
  n.name = ZK5_ENV_NODE_ALIAS;
}

}  // namespace zk5env

bool ZK5_envSetNodeName(const char* nodeName) {
  if (nodeName == nullptr || !isNamePart(nodeName)) return false;
  NodeName& n = localNode();
  std::lock_guard<std::mutex> guard(n.lock);
  n.name = nodeName;
  return true;
}

std::string ZK5_envNodeName() {
  NodeName& n = localNode();
  std::lock_guard<std::mutex> guard(n.lock);
  return n.name;
}

ZK5_EnvResourceState ZK5_envShellState() {
  ResourceState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.shell ? s.shell->state : State::absent;
}

uint16_t ZK5_INIT(void* rds) {
  static constexpr const char* kService = "ZK5_INIT";
  const std::string name = zk5env::rdsName(rds, ZK5_RDS_ORIGINATOR);
  if (auto fault = zk5env::takeFault(kService)) {
    zk5env::journal(kService, name, fault->rc);
    return zk5env::answer(rds, fault->rc, fault->osrc);
  }
  const auto resolved = zk5env::resolve(name);
  uint16_t rc = ZK5_ENV_OK;
  uint16_t osrc = 0;
  if (rds == nullptr) {
    rc = ZK5_ENV_RC_BAD_BLOCK;
  } else if (!resolved) {
    rc = ZK5_ENV_RC_BAD_NAME;
  } else if (ZK5_envShellState() != State::absent) {
    rc = ZK5_ENV_RC_REGISTERED;
  } else {
    int osCode = 0;
    const std::string failure = ZK5_envOpenStore(&osCode);
    if (!failure.empty()) {
      std::fprintf(stderr, "ZK5_INIT: %s\n", ZK5_envPrintable(failure).c_str());
      rc = ZK5_ENV_RC_STORE;
      osrc = static_cast<uint16_t>(osCode);
    }
  }
  if (rc == ZK5_ENV_OK) {
    ResourceState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.shell) {
      rc = ZK5_ENV_RC_REGISTERED;
    } else {
      s.shell = ShellResource{name, State::registered};
    }
  }
  if (rc == ZK5_ENV_OK) ZK5_envInstallSignalHandlers();
  zk5env::journal(kService, name, rc);
  return zk5env::answer(rds, rc, osrc);
}

uint16_t ZK5_INITIALIZE_RES(void* rds) {
  return lifecycle(
      rds, {"ZK5_INITIALIZE_RES", [](State s) { return s == State::registered; }, State::initialised});
}

uint16_t ZK5_START_RES(void* rds) {
  // A start message may come again after a stop: the resource starts again.
  return lifecycle(rds, {"ZK5_START_RES", [](State s) { return s != State::registered; }, State::started});
}

uint16_t ZK5_STOP_RES(void* rds) {
  // Also a resource that never started: the shell stops itself at its end whatever came before.
  return lifecycle(rds, {"ZK5_STOP_RES", [](State s) { return s != State::stopped; }, State::stopped});
}

uint16_t ZK5_PURGE_RES(void* rds) {
  return lifecycle(rds, {"ZK5_PURGE_RES", [](State s) { return s == State::stopped; }, std::nullopt});
}

uint16_t ZK5_START_ACK(void* rds, const void* ackBlock12) {
  return acknowledge("ZK5_START_ACK", rds, ackBlock12);
}

uint16_t ZK5_STOP_ACK(void* rds, const void* ackBlock12) {
  return acknowledge("ZK5_STOP_ACK", rds, ackBlock12);
}

uint16_t ZK5_RESOLVE_RES(const char* name, char* result18, uint32_t reserved1, uint32_t reserved2) {
  static constexpr const char* kService = "ZK5_RESOLVE_RES";
  // Names are at most 17 characters; blank padding of a fixed-width field is allowed for.
  constexpr size_t kLongest = 64;
  const std::string given = name != nullptr ? std::string(name, strnlen(name, kLongest + 1)) : std::string();
  if (result18 != nullptr) std::memset(result18, 0, ZK5_NAME_FIELD);
  if (auto fault = zk5env::takeFault(kService)) {
    zk5env::journal(kService, given, fault->rc);
    return fault->rc;
  }
  if (name == nullptr || result18 == nullptr) {
    zk5env::journal(kService, given, ZK5_ENV_RC_BAD_BLOCK);
    return ZK5_ENV_RC_BAD_BLOCK;
  }
  const auto resolved = given.size() > kLongest ? std::nullopt : zk5env::resolve(given);
  if (!resolved) {
    zk5env::journal(kService, given, ZK5_ENV_RC_BAD_NAME);
    return ZK5_ENV_RC_BAD_NAME;
  }
  std::memcpy(result18, resolved->data(), resolved->size());  // at most 8 + 1 + 8 characters
  zk5env::journal(kService, given + " -> " + *resolved, ZK5_ENV_OK);
  return ZK5_ENV_OK;
}
