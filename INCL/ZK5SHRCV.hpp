// Receiver: owner of one receive loop. The first receiver of the process registers the shell with
// the environment and, when the last one goes, stops and purges it; nested receivers run the loops
// of modal windows and of list requests that wait for their reply.
#pragma once

#include <cstdint>

#include "ZK5SHLST.hpp"
#include "ZK5SHMSG.hpp"
#include "ZK5SHOBJ.hpp"
#include "ZK5SHSTR.hpp"

// A request that waits for the numbered parts of its reply (the control-block list requests).
class ZK5_PendingRequest : public ZK5_Object {
 public:
  // Takes one reply part of `length` bytes: 1 when the buffer was consumed (the loop reuses it),
  // 0 when the request keeps it (the loop takes a fresh one).
  virtual uint16_t takePart(unsigned char* buffer, uint32_t length) = 0;
  // Its sender has gone: the request ends without its reply.
  virtual void abortRequest() = 0;
  // The resource that the request addresses, as its request descriptor names it.
  virtual ZK5_String destinationName() const = 0;
};

class ZK5_ReceiverBase : public ZK5_Object {
 public:
  ~ZK5_ReceiverBase() override;
};

class ZK5_Receiver : public ZK5_ReceiverBase {
 public:
  static constexpr uint32_t kBufferSize = 0xEFFF;

  ZK5_Receiver();
  explicit ZK5_Receiver(int32_t receiveWait);
  explicit ZK5_Receiver(const char* ownName);
  ~ZK5_Receiver() override;
  ZK5_Receiver(const ZK5_Receiver&) = delete;
  ZK5_Receiver& operator=(const ZK5_Receiver&) = delete;

  void connect();
  void run();
  void stop() { running_ = 0; }
  uint16_t isRunning() const { return running_; }
  void setSenderFilter(const ZK5_String& name) { senderFilter_ = name; }
  const ZK5_String& senderFilter() const { return senderFilter_; }
  void setReceiveWait(int32_t wait) { message_.setTimeout(wait); }
  void clearReceiveWait() { message_.clearTimeout(); }
  uint16_t lastReturnCode() const { return lastReturnCode_; }
  ZK5_Message& message() { return message_; }

  static void addPendingRequest(ZK5_PendingRequest* request);
  static void removePendingRequest(ZK5_PendingRequest* request);
  static bool isPending(const ZK5_PendingRequest* request);
  static uint32_t pendingCount();
  static uint16_t receiverCount();
  // A stop message reached a receiver: every loop outside it ends too.
  static bool stopRequested();

 private:
  void guardWhenFirst();
  // Handles one received message; false when the loop's buffer could not be replaced.
  bool dispatch(uint16_t rc, unsigned char*& buffer);
  void abortRequestsOf(const char* gone);

  uint16_t lastReturnCode_ = 0;
  ZK5_Message message_;
  ZK5_String senderFilter_;
  uint16_t running_ = 0;
};

// Debug flag of the program: set when the second argument is "Debug".
extern uint16_t ZK5_debugFlag;
