/*
 * Builds the request block that the environment's C calls work on and wraps those calls, passing
 * their return codes on unchanged. A message context holds both names, their descriptors and the
 * request structure in one byte block linked by internal pointers. Callers set names and options,
 * make a call and then read the return codes and message type from the same context. The user,
 * receive and sender areas exist once per process and are shared by all contexts. Acknowledgements
 * are sent from a second context with the two names exchanged.
 */
#include "ZK5SHMSG.hpp"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>

#include "ZK5CLS02.h"
#include "ZK5CLS05.h"
#include "ZK5SHFLD.hpp"
#include "ZK5SHRTC.hpp"

namespace {

// One user block for the whole process; every new message context resets it.
unsigned char* userBlock() {
  static unsigned char block[ZK5_USERBLOCK_SIZE];
  return block;
}

// Clearing the whole field first means that a null name leaves it empty and a shorter name leaves
// no rest of the previous one. Longer names are cut to ZK5_NAME_MAX bytes.
void copyName(unsigned char* field, const char* name) {
  std::memset(field, 0, ZK5_NAME_FIELD);
  if (name == nullptr) return;
  const std::size_t length = strnlen(name, ZK5_NAME_MAX);
  std::memcpy(field, name, length);
}

}  // namespace

// The descriptors and the request structure receive addresses inside block_ itself, so the object
// must stay where it is: a bytewise copy would still point into the first one.
ZK5_Message::ZK5_Message(const char* originator, const char* destination) {
  std::memset(block_, 0, kSize);
  copyName(block_ + kOriginatorName, originator);
  copyName(block_ + kDestinationName, destination);
  ZK5_setPointer(block_, kOriginatorDescriptor + ZK5_NAMEDESC_NAME, block_ + kOriginatorName);
  ZK5_setPointer(block_, kDestinationDescriptor + ZK5_NAMEDESC_NAME, block_ + kDestinationName);
  unsigned char* rds = block_ + kRds;
  ZK5_setPointer(rds, ZK5_RDS_ORIGINATOR, block_ + kOriginatorDescriptor);
  ZK5_setPointer(rds, ZK5_RDS_DESTINATION, block_ + kDestinationDescriptor);
  ZK5_setI32(rds, kTimeout, -1);
  ZK5_setU16(rds, kPriority, 20);
  unsigned char* user = userBlock();
  // Contexts built earlier point to this same block, so they see the reset too.
  std::memset(user, 0, ZK5_USERBLOCK_SIZE);
  ZK5_setU16(user, ZK5_USERBLOCK_WORD14, 1);
  ZK5_setU16(user, ZK5_USERBLOCK_WORD16, 1);
  ZK5_setPointer(rds, kUserBlock, user);
}

// Rewrites the bytes in place; the descriptor's pointer to the name stays valid, so a context can
// be readdressed between calls.
void ZK5_Message::setOriginator(const char* name) { copyName(block_ + kOriginatorName, name); }
void ZK5_Message::setDestination(const char* name) { copyName(block_ + kDestinationName, name); }
void ZK5_Message::requestAck() { ZK5_setU16(block_ + kRds, kAck, 1); }
void ZK5_Message::setTimeout(int32_t wait) { ZK5_setI32(block_ + kRds, kTimeout, wait); }
uint16_t ZK5_Message::cnRetCode() const { return ZK5_getU16(block_ + kRds, kCnRetCode); }
uint16_t ZK5_Message::osRetCode() const { return ZK5_getU16(block_ + kRds, kOsRetCode); }
uint16_t ZK5_Message::messageType() const { return ZK5_getU16(block_ + kRds, kMessageType); }

void ZK5_Message::dump(const char* label) const {
  const unsigned char* rds = block_ + kRds;
  // Passing null to %s is undefined, hence the empty text instead.
  std::printf("label = %s\n", label != nullptr ? label : "");
  std::printf("originator.rsname = %s\n", originatorName());
  std::printf("destination.rsname = %s\n", destinationName());
  std::printf("rds.ack = %d\n", static_cast<int>(ZK5_getI16(rds, kAck)));
  std::printf("rds.timeout = %" PRId32 "\n", ZK5_getI32(rds, kTimeout));
  std::printf("rds.priority = %d\n", static_cast<int>(ZK5_getI16(rds, kPriority)));
  std::printf("rds.cnretcd = %u\n", static_cast<unsigned>(ZK5_getU16(rds, kCnRetCode)));
  std::printf("rds.osretcd = %u\n", static_cast<unsigned>(ZK5_getU16(rds, kOsRetCode)));
}

// Each call returns the same storage, so a later receive into it replaces the earlier contents.
unsigned char* ZK5_receiveBlock() {
  static unsigned char block[ZK5_kReceiveBlockSize];
  return block;
}

unsigned char* ZK5_senderArea() {
  static unsigned char area[ZK5_kSenderAreaSize];
  return area;
}

uint16_t ZK5_init(ZK5_Message& context) { return ZK5_INIT(context.rds()); }
uint16_t ZK5_initializeResource(ZK5_Message& context) { return ZK5_INITIALIZE_RES(context.rds()); }

// The acknowledgement goes out before the start call. Its code is discarded, so the start is
// attempted even when none was due or sending it failed.
uint16_t ZK5_startResource(ZK5_Message& context, const unsigned char* receiveBlock) {
  (void)ZK5_acknowledgeRequest(context, receiveBlock);
  return ZK5_START_RES(context.rds());
}

uint16_t ZK5_stopResource(ZK5_Message& context) { return ZK5_STOP_RES(context.rds()); }
uint16_t ZK5_purgeResource(ZK5_Message& context) { return ZK5_PURGE_RES(context.rds()); }
uint16_t ZK5_receive(ZK5_Message& context, unsigned char* receiveBlock) {
  return ZK5_RECEIVE(context.rds(), receiveBlock);
}
uint16_t ZK5_uiProcess(ZK5_Message& context, uint32_t* receiveBlockFar) {
  return ZK5_UI_PROCESS(context.rds(), receiveBlockFar);
}
uint16_t ZK5_startRequest(ZK5_Message& context, const unsigned char* requestBlock12) {
  return ZK5_START_REQ(context.rds(), requestBlock12);
}
uint16_t ZK5_stopRequest(ZK5_Message& context, const unsigned char* requestBlock12) {
  return ZK5_STOP_REQ(context.rds(), requestBlock12);
}
uint16_t ZK5_haltResource(ZK5_Message& context) { return ZK5_HALT_RES(context.rds()); }
uint16_t ZK5_pauseResource(ZK5_Message& context) { return ZK5_PAUSE_RES(context.rds()); }
// Lets the environment decide whether the text is a name; the resolved form is only scratch
// output. Empty texts are refused before the call.
bool ZK5_isResourceName(const ZK5_String& text) {
  if (text.length() == 0) return false;
  char resolved[ZK5_NAME_FIELD];
  // A zero byte inside would cut the name short of what would be stored.
  const auto* bytes = static_cast<const char*>(text);
  if (bytes == nullptr || std::memchr(bytes, 0, text.length()) != nullptr) return false;
  return ZK5_RESOLVE_RES(bytes, resolved, 0, 0) == ZK5_ENV_OK;
}
// Answers a start or stop message only if its acknowledgement word is 1. A result of 0 does not
// prove that a reply was sent: it is also returned when none was requested or the receive block
// lacks the needed data.
uint16_t ZK5_acknowledgeRequest(ZK5_Message& context, const unsigned char* receiveBlock) {
  if (receiveBlock == nullptr) return 0;
  const auto* message = static_cast<const unsigned char*>(ZK5_getPointer(receiveBlock, ZK5_RECEIVE_BUFFER));
  // The buffer must hold the control message's words up to its acknowledgement word.
  if (message == nullptr || ZK5_getU32(receiveBlock, ZK5_RECEIVE_LENGTH) < ZK5_CONTROL_ACK + 2) return 0;
  if (ZK5_getU16(message, ZK5_CONTROL_ACK) != 1) return 0;
  const auto* sender = static_cast<const unsigned char*>(ZK5_getPointer(receiveBlock, ZK5_RECEIVE_SENDER));
  if (sender == nullptr) return 0;
  // Names in the sender area are zero-terminated within their 18 bytes.
  char from[ZK5_NAME_FIELD] = {}, to[ZK5_NAME_FIELD] = {};
  std::memcpy(from, sender + ZK5_SENDER_ORIGINATOR, ZK5_NAME_MAX);
  std::memcpy(to, sender + ZK5_SENDER_DESTINATION, ZK5_NAME_MAX);
  const unsigned char ack[ZK5_ACK_BLOCK_SIZE] = {};
  // The names change places: a request from A to B is answered by B to A.
  auto reply = std::make_unique<ZK5_Message>(to, from);
  // The type comes from the receiving context, not from the message buffer, so context must still
  // hold the result of that receive.
  switch (context.messageType()) {
    case ZK5_MSG_START: return ZK5_START_ACK(reply->rds(), ack);
    case ZK5_MSG_STOP: return ZK5_STOP_ACK(reply->rds(), ack);
    default: return 0;
  }
}

ZK5_UIShutdownHook& ZK5_uiShutdownHook() {
  static ZK5_UIShutdownHook hook;
  return hook;
}

// A given connection block is disconnected directly; otherwise the registered hook does it, and a
// hook lacking its connection or its function means there is nothing to close.
uint16_t ZK5_uiShutdown(ZK5_Message& context, void* connectionBlock) {
  ZK5_ReturnCode rc;
  const uint32_t before = rc.errorCount();
  if (connectionBlock != nullptr) return ZK5_UI_DISCONNECT(context.rds(), connectionBlock);
  ZK5_UIShutdownHook& hook = ZK5_uiShutdownHook();
  if (hook.connection == nullptr || hook.disconnect == nullptr) return 0;
  hook.disconnect(hook.connection);
  // The hook's failure shows only as a growing event count: 2 before and 3 after returns the event
  // code, 2 and 2 returns 0.
  if (rc.errorCount() > before) return static_cast<uint16_t>(rc.qelReturnCode());
  return 0;
}
