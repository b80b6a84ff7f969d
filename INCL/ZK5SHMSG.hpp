// Message context: the two resource names and the request descriptor (rds) that every environment
// and user-interface service takes first, and the thin wrappers of those services. The 110-byte
// block is what the services see, so its layout is exact.
#pragma once

#include <cstdint>

#include "ZK5CLS02.h"
#include "ZK5SHSTR.hpp"

class ZK5_Message {
 public:
  // The block's layout is the environment's (ZK5CLS02.h); these are its names in the shell.
  static constexpr uint16_t kSize = ZK5_MESSAGE_SIZE;
  static constexpr uint16_t kOriginatorName = ZK5_MESSAGE_ORIGINATOR_NAME;
  static constexpr uint16_t kDestinationName = ZK5_MESSAGE_DESTINATION_NAME;
  static constexpr uint16_t kRds = ZK5_MESSAGE_RDS;
  static constexpr uint16_t kOriginatorDescriptor = ZK5_MESSAGE_ORIGINATOR_DESC;
  static constexpr uint16_t kDestinationDescriptor = ZK5_MESSAGE_DESTINATION_DESC;
  // Offsets inside the rds.
  static constexpr uint16_t kAck = ZK5_RDS_ACK;
  static constexpr uint16_t kTimeout = ZK5_RDS_TIMEOUT;
  static constexpr uint16_t kPriority = ZK5_RDS_PRIORITY;
  static constexpr uint16_t kCnRetCode = ZK5_RDS_CNRETCD;
  static constexpr uint16_t kOsRetCode = ZK5_RDS_OSRETCD;
  static constexpr uint16_t kMessageType = ZK5_RDS_MSGTYPE;
  static constexpr uint16_t kUserBlock = ZK5_RDS_USERBLOCK;

  ZK5_Message(const char* originator, const char* destination);
  // The descriptors point into this block: a copy would point into the original.
  ZK5_Message(const ZK5_Message&) = delete;
  ZK5_Message& operator=(const ZK5_Message&) = delete;

  void setOriginator(const char* name);
  void setDestination(const char* name);
  void requestAck();
  void setTimeout(int32_t wait);
  void clearTimeout() { setTimeout(0); }
  uint16_t cnRetCode() const;
  uint16_t osRetCode() const;
  uint16_t messageType() const;
  void* rds() { return block_ + kRds; }
  const char* originatorName() const { return reinterpret_cast<const char*>(block_ + kOriginatorName); }
  const char* destinationName() const { return reinterpret_cast<const char*>(block_ + kDestinationName); }
  ZK5_String destinationString() const { return ZK5_String(destinationName()); }
  void dump(const char* label) const;

 private:
  unsigned char block_[kSize];
};
static_assert(sizeof(ZK5_Message) == ZK5_Message::kSize);

// The receive block of ZK5_RECEIVE, one for the process.
unsigned char* ZK5_receiveBlock();
constexpr uint16_t ZK5_kReceiveBlockSize = ZK5_RECEIVE_BLOCK_SIZE;
constexpr uint16_t ZK5_kSenderAreaSize = ZK5_SENDER_AREA_SIZE;
unsigned char* ZK5_senderArea();

// Service wrappers: the message context's rds first; the service's result unchanged.
uint16_t ZK5_init(ZK5_Message& context);
uint16_t ZK5_initializeResource(ZK5_Message& context);
uint16_t ZK5_startResource(ZK5_Message& context, const unsigned char* receiveBlock);
uint16_t ZK5_stopResource(ZK5_Message& context);
uint16_t ZK5_purgeResource(ZK5_Message& context);
uint16_t ZK5_receive(ZK5_Message& context, unsigned char* receiveBlock);
uint16_t ZK5_uiProcess(ZK5_Message& context, uint32_t* receiveBlockFar);
// Lifecycle of the environment resource that the context's destination names; requestBlock12 is
// 12 zero bytes.
uint16_t ZK5_startRequest(ZK5_Message& context, const unsigned char* requestBlock12);
uint16_t ZK5_stopRequest(ZK5_Message& context, const unsigned char* requestBlock12);
uint16_t ZK5_haltResource(ZK5_Message& context);
uint16_t ZK5_pauseResource(ZK5_Message& context);
// Whether the environment takes the text as a resource name (its own check, ZK5_RESOLVE_RES):
// no record of a name it refuses can be stored.
bool ZK5_isResourceName(const ZK5_String& text);
// Acknowledges a start or stop message when its sender asked for it.
uint16_t ZK5_acknowledgeRequest(ZK5_Message& context, const unsigned char* receiveBlock);
// Shuts the user-interface connection down: the given connection block, or the program-wide
// connection (none: 0). Answers the QEL return code of an error the disconnect recorded.
uint16_t ZK5_uiShutdown(ZK5_Message& context, void* connectionBlock);

// The program-wide user-interface connection, as far as the shut-down needs it; the window
// framework fills it in when it creates the connection.
struct ZK5_UIShutdownHook {
  void* connection = nullptr;
  void (*disconnect)(void* connection) = nullptr;
};
ZK5_UIShutdownHook& ZK5_uiShutdownHook();
