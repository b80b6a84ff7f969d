// Call journal, fault injection and reset of the environment layer, and the block helpers that
// every service uses.
#include <atomic>
#include <deque>
#include <map>
#include <mutex>

#include "ZK5ENVINT.h"
#include "ZK5ENVPOST.h"
#include "ZK5ENVLST.h"
#include "ZK5ENVSTO.h"

namespace {

// Records service calls and hands out armed faults, and holds the helpers that read names through
// far pointers and write return codes. One shared state keeps journal and faults under a single
// lock. A fault is armed with a count, used up by the service calls that ask for it, and the
// journal keeps the latest calls up to this limit.
constexpr size_t kJournalLimit = 10000;

struct JournalState {
  std::mutex lock;
  std::deque<ZK5_EnvCall> calls;
  // By service name, the fault and how many more calls get it. std::less<> allows a lookup by
  // string_view without building a string.
  std::map<std::string, std::pair<zk5env::Fault, uint32_t>, std::less<>> faults;
  std::atomic<bool> armed{false};  // faults is not empty; read without the lock
};

JournalState& state() {
  // Made on first use, which the language makes safe between threads and independent of the
  // start-up order of other globals.
  static JournalState s;
  return s;
}

}  // namespace

namespace zk5env {

// Stops at limit without reading the character there, so a full field without a closing zero is
// fine.
std::string textAtFar(ZK5_FAR far, size_t limit) {
  const auto* text = static_cast<const char*>(ZK5_pointerFromFar(far));
  if (text == nullptr) return {};
  size_t length = 0;
  while (length < limit && text[length] != '\0') ++length;
  return std::string(text, length);
}

std::string rdsName(const void* rds, uint32_t field) {
  if (rds == nullptr) return {};
  // Two steps: the field holds a far pointer to a descriptor, which holds a far pointer to the
  // text.
  const void* descriptor = ZK5_pointerFromFar(get32(rds, field));
  if (descriptor == nullptr) return {};
  return textAtFar(get32(descriptor, ZK5_NAMEDESC_NAME), ZK5_NAME_MAX);
}

uint16_t answer(void* rds, uint16_t rc, uint16_t osrc) {
  if (rds != nullptr) {
    put16(rds, ZK5_RDS_CNRETCD, rc);
    put16(rds, ZK5_RDS_OSRETCD, osrc);
  }
  return rc;
}

std::optional<Fault> takeFault(const char* service) {
  JournalState& s = state();
  // With nothing armed, a service call passes here without taking the lock.
  if (!s.armed.load(std::memory_order_acquire)) return std::nullopt;
  std::lock_guard<std::mutex> guard(s.lock);
  auto found = s.faults.find(std::string_view(service));
  if (found == s.faults.end()) return std::nullopt;
  // Copied before the erase below, which destroys the entry. With count 2, the first call leaves
  // 1, the second removes the entry and the third finds nothing.
  const Fault fault = found->second.first;
  if (--found->second.second == 0) s.faults.erase(found);
  s.armed.store(!s.faults.empty(), std::memory_order_release);
  return fault;
}

bool faultArmed() { return state().armed.load(std::memory_order_acquire); }

void journal(const char* service, std::string arguments, uint16_t rc) {
  JournalState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  // The oldest call makes room for the new one.
  if (s.calls.size() == kJournalLimit) s.calls.pop_front();
  s.calls.push_back(ZK5_EnvCall{service, std::move(arguments), rc});
}

void resetJournalAndFaults() {
  JournalState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.calls.clear();
  s.faults.clear();
  s.armed.store(false, std::memory_order_release);
}

}  // namespace zk5env

std::vector<ZK5_EnvCall> ZK5_envJournal() {
  JournalState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  return {s.calls.begin(), s.calls.end()};
}

void ZK5_envClearJournal() {
  JournalState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.calls.clear();
}

void ZK5_envInjectFault(const char* service, uint16_t rc, uint16_t osrc, uint32_t count) {
  if (service == nullptr) return;
  JournalState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (count == 0) {
    s.faults.erase(std::string(service));
  } else {
    // Replaces both codes and count of an earlier fault for this service; counts do not add up.
    s.faults[service] = {zk5env::Fault{rc, osrc}, count};
  }
  // Set under the lock after each change, so the flag agrees with the map whenever the lock is
  // free.
  s.armed.store(!s.faults.empty(), std::memory_order_release);
}

void ZK5_envClearFaults() {
  JournalState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.faults.clear();
  s.armed.store(false, std::memory_order_release);
}

void ZK5_envReset() {
  ZK5_envRestoreSignalHandlers();
  zk5env::resetQueue();
  zk5env::resetResources();
  ZK5_envCloseStore();
  zk5env::resetStoreSettings();
  zk5env::resetDirectory();
  // After the store is closed and the modules are reset, so calls journaled up to here are cleared
  // too. It takes the lock itself, so a caller must not hold it.
  zk5env::resetJournalAndFaults();
  ZK5_envListReset();
}
