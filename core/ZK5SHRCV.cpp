/*
 * Runs a receive loop that takes messages from the environment and handles them by type:
 * user-interface events, list parts for pending requests, start, stop, and the loss of a resource.
 * The first receiver sets the environment up and the last one to go takes it down, with a
 * process-wide count telling them apart. The receivers also share one list of pending requests,
 * and a list part reaches a request only while it is listed there. A stop message ends the loops
 * through a shared flag, while running_ ends a single one.
 */
#include "ZK5SHRCV.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "ZK5CLS02.h"
#include "ZK5CLS05.h"
#include "ZK5SHEXC.hpp"
#include "ZK5SHFLD.hpp"

uint16_t ZK5_debugFlag = 0;

namespace {

uint16_t receiverCountValue = 0;
bool stopReceived = false;
uint32_t uiProcessArgument = 0;

ZK5_List<ZK5_PendingRequest>& pendingList() {
  static auto* list = new ZK5_List<ZK5_PendingRequest>(false);
  return *list;
}

struct BufferRelease {
  void operator()(unsigned char* buffer) const { ZK5_release(buffer); }
};
using MessageBuffer = std::unique_ptr<unsigned char, BufferRelease>;

MessageBuffer newBuffer() {
  return MessageBuffer(static_cast<unsigned char*>(ZK5_allocate(ZK5_Receiver::kBufferSize)));
}

// An exit status taken from a 16-bit code, mapped into 1..255 so that a failure never reads as 0.
int exitStatusOf(uint16_t code) {
  // Code 300 gives 44; code 512 gives 0 and so becomes 255.
  const int status = code % 256;
  return status == 0 ? 255 : status;
}

}  // namespace

ZK5_ReceiverBase::~ZK5_ReceiverBase() = default;

ZK5_Receiver::ZK5_Receiver() : message_(ZK5_nodeFileName, ZK5_nodeFileName) {
  // Must come before connect, which raises the count that guardWhenFirst compares with 0.
  guardWhenFirst();
  connect();
}

ZK5_Receiver::ZK5_Receiver(int32_t receiveWait) : message_(ZK5_nodeFileName, ZK5_nodeFileName) {
  guardWhenFirst();
  connect();
  message_.setTimeout(receiveWait);
}

ZK5_Receiver::ZK5_Receiver(const char* ownName) : message_(ownName, ownName) {
  // message_ is already built by now, which is why it takes ownName itself and not
  // ZK5_nodeFileName.
  ZK5_setNodeFileName(ownName);
  guardWhenFirst();
  connect();
}

void ZK5_Receiver::guardWhenFirst() {
  // Only the main receiver, living on the program entry's stack, is guarded: a raise that reaches
  // the top ends it (stop and purge) before the program entry handles the code.
  if (receiverCountValue == 0 && this != ZK5_Object::lastAllocation && excp_current_context != nullptr) {
    excp_guard(this);
  }
}

void ZK5_Receiver::connect() {
  running_ = 1;
  if (receiverCountValue == 0) {
    // Lets a new first receiver run after an earlier one was stopped.
    stopReceived = false;
    lastReturnCode_ = ZK5_init(message_);
    if (lastReturnCode_ != ZK5_ENV_OK) {
      std::printf("ZK5_INIT error rc=(%d,%d)\n", static_cast<int>(message_.cnRetCode()),
                  static_cast<int>(message_.osRetCode()));
      std::fflush(stdout);
      std::exit(exitStatusOf(lastReturnCode_));
    }
    lastReturnCode_ = ZK5_initializeResource(message_);
    // With ZK5_debugFlag at 0 a failure here stays in lastReturnCode_ and construction goes on.
    if (lastReturnCode_ != ZK5_ENV_OK && ZK5_debugFlag != 0) {
      std::fflush(stdout);
      std::exit(1);
    }
  }
  ++receiverCountValue;
}

ZK5_Receiver::~ZK5_Receiver() {
  // Receivers may overlap: the others merely count down, and the one that brings the count to 0
  // takes the environment down, purging only after a stop that succeeded.
  --receiverCountValue;
  if (receiverCountValue != 0) return;
  (void)ZK5_uiShutdown(message_, nullptr);
  if (ZK5_stopResource(message_) == ZK5_ENV_OK) (void)ZK5_purgeResource(message_);
}

void ZK5_Receiver::run() {
  MessageBuffer buffer = newBuffer();
  if (!buffer) {
    std::printf("Error occurred allocating Receive Msg struc.\n");
    std::fflush(stdout);
    return;
  }
  unsigned char* block = ZK5_receiveBlock();
  while (running_ == 1 && !stopReceived) {
    // The block is filled anew for each receive, because the buffer may have been swapped and
    // dispatch reads the delivered length from the receive block.
    std::memset(block, 0, ZK5_kReceiveBlockSize);
    ZK5_setU32(block, ZK5_RECEIVE_LENGTH, kBufferSize);
    ZK5_setPointer(block, ZK5_RECEIVE_BUFFER, buffer.get());
    ZK5_setPointer(block, ZK5_RECEIVE_SENDER, ZK5_senderArea());
    ZK5_setU16(block, ZK5_RECEIVE_MODE, 1);
    ZK5_setPointer(block, ZK5_RECEIVE_FILTER,
                   senderFilter_.length() != 0 ? static_cast<const char*>(senderFilter_) : nullptr);
    const uint16_t rc = ZK5_receive(message_, block);
    // A truncated message still goes to dispatch, since the outcome depends on its type: a UI
    // event ends the loop, a list part is dropped.
    if (rc == ZK5_ENV_OK || rc == ZK5_ENV_RC_TRUNCATED) {
      unsigned char* current = buffer.get();
      if (!dispatch(rc, current)) {
        (void)buffer.release();  // a held part keeps it
        break;
      }
      if (current != buffer.get()) {
        (void)buffer.release();  // held by its request
        buffer.reset(current);
      }
    } else if (rc == ZK5_ENV_RC_TIMEOUT) {
      ZK5_deleteQueuedObjects();
      ZK5_runQueuedCall();
    } else {
      std::printf("ZK5_RECEIVE error rc=(%d,%d)\n", static_cast<int>(message_.cnRetCode()),
                  static_cast<int>(message_.osRetCode()));
      std::fflush(stdout);
      running_ = 0;
    }
  }
}

// Returns false only when the request kept the buffer and no replacement could be allocated. A
// changed buffer on return means that the old one now belongs to the request.
bool ZK5_Receiver::dispatch(uint16_t rc, unsigned char*& buffer) {
  unsigned char* block = ZK5_receiveBlock();
  const uint16_t type = message_.messageType();
  switch (type) {
    case ZK5_MSG_UI_EVENT: {
      if (rc == ZK5_ENV_RC_TRUNCATED) {
        std::printf("ZK5_RECEIVE Buffer too small\n");
        std::fflush(stdout);
        running_ = 0;
        return true;
      }
      uiProcessArgument = ZK5_farFromPointer(block);
      if (ZK5_uiProcess(message_, &uiProcessArgument) != ZK5_UI_OK) {
        std::printf("ZK5_UI_PROCESS error rc=(%d,%d)\n", static_cast<int>(message_.cnRetCode()),
                    static_cast<int>(message_.osRetCode()));
        std::fflush(stdout);
      }
      return true;
    }
    case ZK5_MSG_LIST_PART: {
      if (rc == ZK5_ENV_RC_TRUNCATED) return true;  // a part that did not fit is dropped
      auto* request = static_cast<ZK5_PendingRequest*>(ZK5_getPointer(buffer, ZK5_PART_REQUEST));
      // The pointer comes back in the message and may outlive its request. isPending compares
      // addresses without touching the object, so a stale one is dropped here.
      if (request == nullptr || !isPending(request)) return true;
      // The environment leaves the length it delivered in the receive block.
      const uint16_t delivered = ZK5_getU16(block, ZK5_RECEIVE_DELIVERED);
      // An answer of 1 leaves the buffer with the loop for reuse; other values mean that the
      // request holds it. A delivered length of 0 is taken as a full buffer.
      if (request->takePart(buffer, delivered != 0 ? delivered : kBufferSize) == 1) return true;
      // The request keeps this buffer; the loop goes on with a fresh one.
      MessageBuffer fresh = newBuffer();
      if (!fresh) {
        std::printf("Error occurred allocating Receive Msg struc.\n");
        std::fflush(stdout);
        running_ = 0;
        buffer = nullptr;
        return false;
      }
      buffer = fresh.release();
      return true;
    }
    case ZK5_MSG_START:
      (void)ZK5_startResource(message_, block);
      return true;
    case ZK5_MSG_STOP:
      (void)ZK5_acknowledgeRequest(message_, block);
      // running_ ends this loop; stopReceived also ends an outer receiver's loop once control
      // returns to it.
      running_ = 0;
      stopReceived = true;
      return true;
    case ZK5_MSG_IGNORED:
      return true;
    case ZK5_MSG_RESOURCE_GONE: {
      char gone[ZK5_NAME_FIELD] = {};
      std::memcpy(gone, ZK5_senderArea() + ZK5_SENDER_ORIGINATOR, ZK5_NAME_MAX);
      abortRequestsOf(gone);
      return true;
    }
    default:
      std::printf("Unknown Message!? = %d\n", static_cast<int>(type));
      std::fflush(stdout);
      return true;
  }
}

void ZK5_Receiver::abortRequestsOf(const char* gone) {
  // Aborting removes entries (and may add some): walk a copy.
  std::vector<ZK5_PendingRequest*> requests;
  ZK5_List<ZK5_PendingRequest>& list = pendingList();
  for (ZK5_PendingRequest* request = list.first(); request != nullptr; request = list.next()) {
    requests.push_back(request);
  }
  for (ZK5_PendingRequest* request : requests) {
    // An earlier abort may have removed this request, so it is looked up again before it is
    // dereferenced.
    if (!isPending(request)) continue;
    const ZK5_String destination = request->destinationName();
    char resolved[ZK5_NAME_FIELD] = {};
    (void)ZK5_RESOLVE_RES(static_cast<const char*>(destination), resolved, 0, 0);
    if (std::strncmp(resolved, gone, ZK5_NAME_FIELD) == 0) request->abortRequest();
  }
}

void ZK5_Receiver::addPendingRequest(ZK5_PendingRequest* request) {
  ZK5_List<ZK5_PendingRequest>& list = pendingList();
  list.toLast();
  (void)list.append(request);
}

void ZK5_Receiver::removePendingRequest(ZK5_PendingRequest* request) {
  ZK5_List<ZK5_PendingRequest>& list = pendingList();
  // The walk's position is kept in the list itself, so walks must not be nested; removeCurrent
  // acts on the entry just found. A request that is not listed changes nothing.
  for (ZK5_PendingRequest* entry = list.first(); entry != nullptr; entry = list.next()) {
    if (entry == request) {
      (void)list.removeCurrent();
      return;
    }
  }
}

bool ZK5_Receiver::isPending(const ZK5_PendingRequest* request) {
  ZK5_List<ZK5_PendingRequest>& list = pendingList();
  for (ZK5_PendingRequest* entry = list.first(); entry != nullptr; entry = list.next()) {
    if (entry == request) return true;
  }
  return false;
}

uint32_t ZK5_Receiver::pendingCount() { return pendingList().count(); }
uint16_t ZK5_Receiver::receiverCount() { return receiverCountValue; }
bool ZK5_Receiver::stopRequested() { return stopReceived; }
