// The process's message queue, ZK5_RECEIVE and its wait, and the operating-system stops.
//
// Waiting: on the real clock the wait sleeps in poll() on a wake pipe (written by every post and by
// the signal handler) and on the watched descriptors. On the simulated clock nothing sleeps: the
// idle hook may post, and a finite wait then passes by advancing the clock.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <utility>
#include <variant>
#include <vector>

#include "ZK5CLS06.h"
#include "ZK5ENVINT.h"
#include "ZK5ENVPOST.h"

namespace {

using zk5env::get32;
using zk5env::put16;

struct Message {
  uint16_t type = 0;
  std::string originator;   // resolved
  std::string destination;  // as the sender addressed it
  std::vector<unsigned char> data;
  bool fromSignal = false;
};

struct Watch {
  ZK5_EnvReadyCallback callback;
  void* context;
};

struct QueueState {
  std::mutex lock;
  std::deque<Message> messages;
  uint64_t postCount = 0;  // lets a waiter see whether a source posted anything
  ZK5_EnvIdleHook idleHook = nullptr;
  void* idleContext = nullptr;
  std::map<int, Watch> watches;
};

QueueState& state() {
  static QueueState s;
  return s;
}

// --- Wake pipe and signals. The signal handler touches only these atomics and wake().

static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

std::atomic<int> wakeRead{-1};
std::atomic<int> wakeWrite{-1};
std::atomic<int> signalStopsRaised{0};           // raised, not yet turned into messages
std::atomic<bool> signalStopOutstanding{false};  // a signal's stop is raised or queued, not yet received

struct SignalHandlers {
  bool installed = false;
  struct sigaction previousTerm {};
  struct sigaction previousInt {};
  struct sigaction previousAlarm {};
};

SignalHandlers& handlers() {
  static SignalHandlers h;
  return h;
}

void ensureWakePipe() {
  static std::once_flag once;
  std::call_once(once, [] {
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
      std::perror("ZK5CLS02: cannot create the wake pipe");
      return;
    }
    wakeRead.store(fds[0]);
    wakeWrite.store(fds[1]);
  });
}

void wake() {
  const int fd = wakeWrite.load();
  if (fd < 0) return;
  const char byte = 'w';
  // A full pipe already holds a wake-up; nothing is lost by dropping this one.
  [[maybe_unused]] ssize_t written = write(fd, &byte, 1);
}

void drainWakePipe() {
  const int fd = wakeRead.load();
  if (fd < 0) return;
  char bytes[64];
  while (read(fd, bytes, sizeof bytes) > 0) {
  }
}

// The forced end's reset bytes and terminal mode: written before use is published, read only by
// the handlers.
constexpr uint32_t kForcedEndMax = 256;
char forcedEndBytes[kForcedEndMax];
std::atomic<uint32_t> forcedEndLength{0};
std::atomic<int> forcedEndDescriptor{-1};
termios forcedEndMode{};
std::atomic<bool> forcedEndHasMode{false};

// The front-end's terminal writes, counted: odd while one is under way. A stop that meets one arms
// the watch on it; the watch ends the process when that same write is still under way.
constexpr unsigned kBlockedWriteSeconds = 2;
std::atomic<uint32_t> terminalWrites{0};
std::atomic<uint32_t> watchedWrite{0};
std::atomic<int> watchingFor{0};  // the signal whose stop the watch keeps; 0: no watch armed
std::atomic<int> lastStopSignal{SIGTERM};

// Only async-signal-safe calls: the terminal gets its output going again (a Ctrl-S may have held
// it) and its mode back, and the reset bytes only when it takes them at once.
[[noreturn]] void endForced(int signalNumber) {
  const int descriptor = forcedEndDescriptor.load();
  const uint32_t length = forcedEndLength.load();
  if (descriptor >= 0) {
    (void)tcflow(descriptor, TCOON);
    if (forcedEndHasMode.load()) (void)tcsetattr(descriptor, TCSANOW, &forcedEndMode);
    pollfd room{descriptor, POLLOUT, 0};
    if (length > 0 && poll(&room, 1, 0) == 1 && (room.revents & POLLOUT) != 0) {
      [[maybe_unused]] ssize_t written = write(descriptor, forcedEndBytes, length);
    }
  }
  _exit(128 + signalNumber);
}

void watchTerminalWrite(uint32_t writeCount, int signalNumber) {
  int none = 0;
  if (!watchingFor.compare_exchange_strong(none, signalNumber)) return;
  watchedWrite.store(writeCount);
  alarm(kBlockedWriteSeconds);
}

void onWatchExpired(int) {
  const int signalNumber = watchingFor.exchange(0);
  const uint32_t writeCount = terminalWrites.load();
  if (signalNumber != 0 && (writeCount & 1) != 0 && writeCount == watchedWrite.load()) endForced(signalNumber);
}

void onStopSignal(int signalNumber) {
  const int savedErrno = errno;
  if (signalStopOutstanding.exchange(true)) {
    if (forcedEndLength.load() > 0 && forcedEndDescriptor.load() >= 0) endForced(signalNumber);
    // The first stop was never received: the shell no longer listens, so end it the default way.
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
    errno = savedErrno;
    return;
  }
  signalStopsRaised.fetch_add(1);
  lastStopSignal.store(signalNumber);
  wake();
  // A terminal write that blocks for good would keep the shell from ever receiving the stop.
  const uint32_t writeCount = terminalWrites.load();
  if ((writeCount & 1) != 0 && forcedEndDescriptor.load() >= 0) watchTerminalWrite(writeCount, signalNumber);
  errno = savedErrno;
}

// --- Queue.

std::vector<unsigned char> controlMessage(uint16_t type, uint16_t ackWord) {
  std::vector<unsigned char> data(ZK5_CONTROL_MESSAGE_SIZE, 0);
  put16(data.data(), ZK5_CONTROL_TYPE, type);
  put16(data.data(), ZK5_CONTROL_ACK, ackWord);
  return data;
}

std::string supervisorName() { return zk5env::resolve(ZK5_ENV_SUPERVISOR).value_or(ZK5_ENV_SUPERVISOR); }

std::string cutName(std::string_view name) { return std::string(name.substr(0, ZK5_NAME_MAX)); }

// Turns the stops that signals raised into messages; the caller holds the lock. Names are built
// here, as the signal handler may not allocate.
void queueSignalStops(QueueState& s) {
  for (int raised = signalStopsRaised.exchange(0); raised > 0; --raised) {
    Message stop;
    stop.type = ZK5_MSG_STOP;
    stop.originator = supervisorName();
    stop.destination = zk5env::shellResourceName();
    stop.data = controlMessage(ZK5_MSG_STOP, 0);
    stop.fromSignal = true;
    s.messages.push_back(std::move(stop));
    ++s.postCount;
  }
}

// Removes and returns the first message from the sender (any sender when the filter is empty).
std::optional<Message> takeFirst(const std::string& filter) {
  QueueState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  queueSignalStops(s);
  auto found = std::find_if(s.messages.begin(), s.messages.end(),
                            [&](const Message& m) { return filter.empty() || m.originator == filter; });
  if (found == s.messages.end()) return std::nullopt;
  Message taken = std::move(*found);
  s.messages.erase(found);
  return taken;
}

uint64_t postCount() {
  QueueState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  queueSignalStops(s);
  return s.postCount;
}

// Sleeps until something is posted, a watched descriptor is ready or the time is up, and runs the
// callbacks of ready descriptors. timeoutMs -1 sleeps without limit.
void sleepOnce(int timeoutMs) {
  ensureWakePipe();
  std::vector<pollfd> fds;
  std::vector<std::pair<int, Watch>> watches;
  {
    QueueState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    watches.assign(s.watches.begin(), s.watches.end());
  }
  if (wakeRead.load() >= 0) fds.push_back(pollfd{wakeRead.load(), POLLIN, 0});
  for (const auto& [descriptor, watch] : watches) fds.push_back(pollfd{descriptor, POLLIN, 0});
  const int ready = poll(fds.data(), fds.size(), timeoutMs);
  if (ready <= 0) return;  // time-out, or a signal (EINTR) whose stop the next look finds
  drainWakePipe();
  const size_t first = wakeRead.load() >= 0 ? 1 : 0;
  for (size_t i = 0; i < watches.size(); ++i) {
    const short events = fds[first + i].revents;
    if (events & POLLNVAL) {
      ZK5_envUnwatchDescriptor(watches[i].first);
    } else if (events != 0) {
      watches[i].second.callback(watches[i].first, watches[i].second.context);
    }
  }
}

// The message for this receive, or the code when none came.
std::variant<Message, uint16_t> waitForMessage(const std::string& filter, int32_t wait) {
  const int64_t deadline = ZK5_clockNowMs() + (wait > 0 ? wait : 0);
  for (;;) {
    if (auto message = takeFirst(filter)) return std::move(*message);

    ZK5_EnvIdleHook hook;
    void* context;
    {
      QueueState& s = state();
      std::lock_guard<std::mutex> guard(s.lock);
      hook = s.idleHook;
      context = s.idleContext;
    }
    const uint64_t before = postCount();
    const bool mayPostLater = hook != nullptr && hook(context);
    if (postCount() != before) continue;

    if (ZK5_clockIsSimulated()) {
      if (wait < 0) {
        if (mayPostLater) continue;
        return ZK5_ENV_RC_NOTHING_CAN_COME;
      }
      ZK5_clockAdvance(deadline - ZK5_clockNowMs());
      if (auto message = takeFirst(filter)) return std::move(*message);
      return ZK5_ENV_RC_TIMEOUT;
    }

    if (wait < 0) {
      sleepOnce(-1);
      continue;
    }
    const int64_t remaining = deadline - ZK5_clockNowMs();
    if (remaining <= 0) return ZK5_ENV_RC_TIMEOUT;
    sleepOnce(static_cast<int>(std::min<int64_t>(remaining, INT_MAX)));
  }
}

void putName(unsigned char* field, const std::string& name) {
  std::memset(field, 0, ZK5_NAME_FIELD);
  std::memcpy(field, name.data(), std::min<size_t>(name.size(), ZK5_NAME_MAX));
}

}  // namespace

namespace zk5env {

void resetQueue() {
  QueueState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.messages.clear();
  s.idleHook = nullptr;
  s.idleContext = nullptr;
  s.watches.clear();
  signalStopsRaised.store(0);
  signalStopOutstanding.store(false);
  forcedEndLength.store(0);
  forcedEndDescriptor.store(-1);
  forcedEndHasMode.store(false);
  if (watchingFor.exchange(0) != 0) alarm(0);
}

}  // namespace zk5env

uint16_t ZK5_envPost(uint16_t type, const char* originator, const char* destination, const void* data,
                     uint32_t length) {
  if (originator == nullptr || (data == nullptr && length > 0)) return ZK5_ENV_RC_BAD_BLOCK;
  std::vector<unsigned char> payload;
  if (length > 0) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    payload.assign(bytes, bytes + length);
  }
  return ZK5_envPost(type, originator, destination, std::move(payload));
}

uint16_t ZK5_envPost(uint16_t type, const char* originator, const char* destination,
                     std::vector<unsigned char>&& data) {
  if (originator == nullptr) return ZK5_ENV_RC_BAD_BLOCK;
  Message message;
  message.type = type;
  message.originator = zk5env::resolve(originator).value_or(cutName(originator));
  message.destination = destination != nullptr ? cutName(destination) : zk5env::shellResourceName();
  message.data = std::move(data);
  {
    QueueState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    queueSignalStops(s);
    s.messages.push_back(std::move(message));
    ++s.postCount;
  }
  wake();
  return ZK5_ENV_OK;
}

uint16_t ZK5_envPostStart(uint16_t ackWord) {
  const auto data = controlMessage(ZK5_MSG_START, ackWord);
  return ZK5_envPost(ZK5_MSG_START, supervisorName().c_str(), nullptr, data.data(),
                     static_cast<uint32_t>(data.size()));
}

uint16_t ZK5_envPostStop(uint16_t ackWord) {
  const auto data = controlMessage(ZK5_MSG_STOP, ackWord);
  return ZK5_envPost(ZK5_MSG_STOP, supervisorName().c_str(), nullptr, data.data(),
                     static_cast<uint32_t>(data.size()));
}

uint16_t ZK5_envPostResourceGone(const char* resourceName) {
  if (resourceName == nullptr) return ZK5_ENV_RC_BAD_BLOCK;
  const auto data = controlMessage(ZK5_MSG_RESOURCE_GONE, 0);
  return ZK5_envPost(ZK5_MSG_RESOURCE_GONE, resourceName, nullptr, data.data(),
                     static_cast<uint32_t>(data.size()));
}

uint32_t ZK5_envQueueLength() {
  QueueState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  queueSignalStops(s);
  return static_cast<uint32_t>(s.messages.size());
}

void ZK5_envSetIdleHook(ZK5_EnvIdleHook hook, void* context) {
  QueueState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.idleHook = hook;
  s.idleContext = context;
}

void ZK5_envWatchDescriptor(int descriptor, ZK5_EnvReadyCallback callback, void* context) {
  if (descriptor < 0 || callback == nullptr) return;
  QueueState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.watches[descriptor] = Watch{callback, context};
}

void ZK5_envUnwatchDescriptor(int descriptor) {
  QueueState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.watches.erase(descriptor);
}

void ZK5_envInstallSignalHandlers() {
  SignalHandlers& h = handlers();
  if (h.installed) return;
  ensureWakePipe();
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, &h.previousTerm);
  sigaction(SIGINT, &action, &h.previousInt);
  struct sigaction watch {};
  watch.sa_handler = onWatchExpired;
  sigemptyset(&watch.sa_mask);
  watch.sa_flags = SA_RESTART;
  sigaction(SIGALRM, &watch, &h.previousAlarm);
  h.installed = true;
}

bool ZK5_envStopQueued() {
  QueueState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  queueSignalStops(s);
  return std::any_of(s.messages.begin(), s.messages.end(), [](const Message& m) { return m.type == ZK5_MSG_STOP; });
}

void ZK5_envSetForcedEndSequence(int descriptor, const char* bytes, uint32_t length) {
  forcedEndLength.store(0);
  if (bytes == nullptr || length == 0 || descriptor < 0) {
    forcedEndDescriptor.store(-1);
    return;
  }
  length = std::min(length, kForcedEndMax);
  std::memcpy(forcedEndBytes, bytes, length);
  forcedEndDescriptor.store(descriptor);
  forcedEndLength.store(length);
}

void ZK5_envSetForcedEndMode(const termios* mode) {
  forcedEndHasMode.store(false);
  if (mode == nullptr) return;
  forcedEndMode = *mode;
  forcedEndHasMode.store(true);
}

void ZK5_envBeginTerminalWrite() {
  const uint32_t writeCount = terminalWrites.fetch_add(1) + 1;
  // A stop that a signal raised waits to be received: this write must not keep it waiting for good.
  if (signalStopOutstanding.load() && forcedEndDescriptor.load() >= 0) watchTerminalWrite(writeCount, lastStopSignal.load());
}

void ZK5_envEndTerminalWrite() {
  terminalWrites.fetch_add(1);
  if (watchingFor.exchange(0) != 0) alarm(0);
}

void ZK5_envRestoreSignalHandlers() {
  SignalHandlers& h = handlers();
  if (!h.installed) return;
  if (watchingFor.exchange(0) != 0) alarm(0);
  sigaction(SIGTERM, &h.previousTerm, nullptr);
  sigaction(SIGINT, &h.previousInt, nullptr);
  sigaction(SIGALRM, &h.previousAlarm, nullptr);
  h.installed = false;
}

uint16_t ZK5_RECEIVE(void* rds, void* receiveBlock) {
  static constexpr const char* kService = "ZK5_RECEIVE";
  if (auto fault = zk5env::takeFault(kService)) {
    zk5env::journal(kService, "fault", fault->rc);
    return zk5env::answer(rds, fault->rc, fault->osrc);
  }
  if (rds == nullptr || receiveBlock == nullptr) {
    zk5env::journal(kService, "no block", ZK5_ENV_RC_BAD_BLOCK);
    return zk5env::answer(rds, ZK5_ENV_RC_BAD_BLOCK);
  }
  const int32_t wait = zk5env::getSigned32(rds, ZK5_RDS_TIMEOUT);
  const uint32_t length = get32(receiveBlock, ZK5_RECEIVE_LENGTH);
  auto* buffer = static_cast<unsigned char*>(ZK5_pointerFromFar(get32(receiveBlock, ZK5_RECEIVE_BUFFER)));
  auto* sender = static_cast<unsigned char*>(ZK5_pointerFromFar(get32(receiveBlock, ZK5_RECEIVE_SENDER)));
  const ZK5_FAR filterFar = get32(receiveBlock, ZK5_RECEIVE_FILTER);
  if ((buffer == nullptr && length > 0) || (filterFar != 0 && ZK5_pointerFromFar(filterFar) == nullptr)) {
    zk5env::journal(kService, "bad receive block", ZK5_ENV_RC_BAD_BLOCK);
    return zk5env::answer(rds, ZK5_ENV_RC_BAD_BLOCK);
  }
  const std::string filter = zk5env::textAtFar(filterFar, ZK5_NAME_MAX);
  const std::string filterKey = zk5env::resolve(filter).value_or(filter);

  std::string arguments = "wait=" + std::to_string(wait);
  if (!filter.empty()) arguments += " filter=" + filter;

  auto outcome = waitForMessage(filterKey, wait);
  if (const auto* rc = std::get_if<uint16_t>(&outcome)) {
    zk5env::journal(kService, arguments, *rc);
    return zk5env::answer(rds, *rc);
  }
  const Message& message = std::get<Message>(outcome);
  if (message.fromSignal) signalStopOutstanding.store(false);

  const size_t copied = std::min<size_t>(message.data.size(), length);
  if (copied > 0) std::memcpy(buffer, message.data.data(), copied);
  if (sender != nullptr) {
    putName(sender + ZK5_SENDER_ORIGINATOR, message.originator);
    putName(sender + ZK5_SENDER_DESTINATION, message.destination);
  }
  put16(rds, ZK5_RDS_MSGTYPE, message.type);
  // The delivered length, so that the receiver never walks past what arrived (at most 0xFFFF).
  put16(receiveBlock, ZK5_RECEIVE_DELIVERED,
        static_cast<uint16_t>(std::min<size_t>(copied, 0xFFFF)));
  const uint16_t rc = message.data.size() > length ? ZK5_ENV_RC_TRUNCATED : ZK5_ENV_OK;

  arguments += " -> type=" + std::to_string(message.type) + " from=" + message.originator +
               " length=" + std::to_string(message.data.size());
  zk5env::journal(kService, arguments, rc);
  return zk5env::answer(rds, rc);
}
