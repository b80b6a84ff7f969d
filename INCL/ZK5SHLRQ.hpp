// Control-block list requests: how the node entity learns its node's resources. One request asks
// the environment for the control blocks of some types; the reply comes as numbered parts through
// the receive loop, possibly out of order. The request puts the parts back in order, turns their
// blocks into record views and hands each part to the node entity, which merges it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ZK5SHLST.hpp"
#include "ZK5SHRCV.hpp"
#include "ZK5SHRQI.hpp"

class ZK5_NodeEntity;
class ZK5_RecordViewList;
class ZK5_ResourceType;

// Who is told when a list is complete (its hook14): a folder model or window.
using ZK5_RequesterLink = ZK5_WeakLink<ZK5_Object>;

// Where the merge of one reply stands between its parts: the name of the last resource it handled
// (none before the first part), and whether blocks after that one could not be read, so that the
// resources up to the next readable block are left as they are.
struct ZK5_MergePosition {
  ZK5_QELResourceName name;
  bool named = false;
  bool gap = false;

  void advanceTo(const ZK5_QELResourceName& handled) {
    if (!named || handled > name) name = handled;
    named = true;
    gap = false;
  }
};

// One control-block list request. A request made on the heap and sent with getList deletes itself
// (deferred) once its reply has ended; one that a caller waits for lives on the caller's stack.
// Owns the parts it holds back and its reply area; leaves the pending list when it is destroyed.
class ZK5_ListRequest final : public ZK5_PendingRequest {
 public:
  ZK5_ListRequest(ZK5_NodeEntity* owner, uint16_t processorType, uint16_t cardNumber);
  ZK5_ListRequest(const ZK5_ListRequest&) = delete;
  ZK5_ListRequest& operator=(const ZK5_ListRequest&) = delete;
  ~ZK5_ListRequest() override;

  ZK5_String className() const override;

  // Registers the request as pending and sends it for the listed types; the target hears hook14
  // when the list is complete. A refused request leaves the pending list at once.
  ZK5_ReturnCode getList(const ZK5_RequesterLink& target, ZK5_List<ZK5_ResourceType>& types);
  // getList, then a nested receive loop until the reply has ended: complete, its sender gone, or
  // the loop ended by a stop or a receive failure.
  ZK5_ReturnCode getListAndWait(const ZK5_RequesterLink& target, ZK5_List<ZK5_ResourceType>& types);

  // One reply part of `length` delivered bytes: 1 when the buffer is used up, 0 when the request
  // holds it back until its turn. The receive loop's takePart.
  uint16_t buildFromList(unsigned char* part, uint32_t length);
  // The control-block resource has gone: the node reads its records directly from now on. The
  // receive loop's abortRequest.
  void abortListRequest();

  uint16_t takePart(unsigned char* buffer, uint32_t length) override { return buildFromList(buffer, length); }
  void abortRequest() override { abortListRequest(); }
  ZK5_String destinationName() const override;

  uint32_t typeMask() const { return typeMask_; }
  uint16_t lastPart() const { return lastPart_; }
  uint32_t heldCount() const { return static_cast<uint32_t>(heldParts_.size()); }
  // The reply has ended (complete, aborted, refused, or beyond completing).
  bool hasEnded() const { return ended_; }

 private:
  struct BufferRelease {
    void operator()(unsigned char* buffer) const;
  };
  using Buffer = std::unique_ptr<unsigned char, BufferRelease>;
  struct HeldPart {
    uint16_t sequence;
    uint32_t length;
    Buffer buffer;
  };

  ZK5_ReturnCode send(const ZK5_RequesterLink& target, ZK5_List<ZK5_ResourceType>& types);
  void handlePart(const unsigned char* part, uint32_t length);
  void walk(const unsigned char* part, uint32_t length, ZK5_RecordViewList& views) const;
  void replayHeldParts();
  // Leaves the pending list, drops the held parts and ends the wait: the waiting loop stops, a
  // request of its own queues itself for deletion.
  void end();
  ZK5_NodeEntity* node() const { return owner_.get(); }

  ZK5_RequestInterface rqi_;
  ZK5_WeakLink<ZK5_NodeEntity> owner_;
  uint16_t lastPart_ = 0;
  uint32_t typeMask_ = 0;
  std::vector<HeldPart> heldParts_;
  ZK5_Receiver* nestedReceiver_ = nullptr;
  ZK5_MergePosition position_;
  ZK5_RequesterLink target_;
  ZK5_String destination_;
  Buffer replyArea_;
  bool waited_ = false;
  bool ended_ = false;
};
