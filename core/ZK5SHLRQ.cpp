#include "ZK5SHLRQ.hpp"

#include <algorithm>

#include "ZK5SHCBM.hpp"
#include "ZK5SHFLD.hpp"
#include "ZK5SHNOD.hpp"
#include "ZK5SHRTC.hpp"

namespace {

// Lines of this module's error events.
constexpr uint32_t kLinePartTooShort = 131;
constexpr uint32_t kLineCountRunsPast = 152;

// The fields up to the block count must be there to place a part at all.
constexpr uint32_t kPartHead = ZK5_ListPart::kCount + 2;

void recordEvent(uint32_t line) {
  ZK5_ReturnCode rc;
  rc.newError(0, ZK5_String("ZK5SHLRQ"), line);
}

// Clears a pointer member when the scope that set it ends, on every path.
struct ClearOnExit {
  ZK5_Receiver*& pointer;
  ~ClearOnExit() { pointer = nullptr; }
};

}  // namespace

void ZK5_ListRequest::BufferRelease::operator()(unsigned char* buffer) const { ZK5_release(buffer); }

ZK5_ListRequest::ZK5_ListRequest(ZK5_NodeEntity* owner, uint16_t processorType, uint16_t cardNumber)
    : rqi_(owner, processorType, cardNumber),
      owner_(owner != nullptr ? owner->link() : ZK5_WeakLink<ZK5_NodeEntity>()) {}

ZK5_ListRequest::~ZK5_ListRequest() { ZK5_Receiver::removePendingRequest(this); }

ZK5_String ZK5_ListRequest::className() const { return ZK5_String("ZK5_ListRequest"); }

ZK5_String ZK5_ListRequest::destinationName() const { return destination_; }

ZK5_ReturnCode ZK5_ListRequest::getList(const ZK5_RequesterLink& target, ZK5_List<ZK5_ResourceType>& types) {
  return send(target, types);
}

ZK5_ReturnCode ZK5_ListRequest::getListAndWait(const ZK5_RequesterLink& target, ZK5_List<ZK5_ResourceType>& types) {
  waited_ = true;
  ZK5_ReturnCode rc = send(target, types);
  if (ended_) return rc;
  ZK5_Receiver nested;
  nestedReceiver_ = &nested;
  ClearOnExit clear{nestedReceiver_};
  nested.run();
  return rc;
}

ZK5_ReturnCode ZK5_ListRequest::send(const ZK5_RequesterLink& target, ZK5_List<ZK5_ResourceType>& types) {
  ZK5_ReturnCode rc;
  target_ = target;
  typeMask_ = ZK5_NodeEntity::typeMaskOf(types);
  if (!replyArea_) {
    replyArea_.reset(static_cast<unsigned char*>(ZK5_allocate(ZK5_ListPart::kReplyAreaSize)));
    if (!replyArea_) ZK5_outOfMemory("ZK5SHLRQ", __LINE__);
  }
  ZK5_Receiver::addPendingRequest(this);
  const uint16_t code = rqi_.sendListRequest(typeMask_, this, replyArea_.get(), ZK5_ListPart::kReplyAreaSize);
  destination_ = ZK5_String(rqi_.destination());
  // Only an accepted request is answered with parts: after any other code nothing will come, so
  // nothing is waited for (a tolerated code just records no event).
  if (code != 0) end();
  return rc;
}

uint16_t ZK5_ListRequest::buildFromList(unsigned char* buffer, uint32_t length) {
  if (ended_) return 1;
  if (length < kPartHead) {
    // Which part this was cannot be told: the list can never be complete.
    recordEvent(kLinePartTooShort);
    end();
    return 1;
  }
  const uint16_t sequence = ZK5_getU16(buffer, ZK5_ListPart::kSequence);
  // A part handled already (sent twice, or stray) changes nothing.
  if (sequence <= lastPart_) return 1;
  if (sequence != lastPart_ + 1) {
    const bool held = std::any_of(heldParts_.begin(), heldParts_.end(),
                                  [sequence](const HeldPart& part) { return part.sequence == sequence; });
    if (held) return 1;
    heldParts_.push_back(HeldPart{sequence, length, Buffer(buffer)});
    return 0;
  }
  handlePart(buffer, length);
  replayHeldParts();
  return 1;
}

void ZK5_ListRequest::replayHeldParts() {
  while (!ended_) {
    auto next = std::find_if(heldParts_.begin(), heldParts_.end(),
                             [this](const HeldPart& part) { return part.sequence == lastPart_ + 1; });
    if (next == heldParts_.end()) return;
    HeldPart part = std::move(*next);
    heldParts_.erase(next);
    handlePart(part.buffer.get(), part.length);
  }
}

void ZK5_ListRequest::walk(const unsigned char* part, uint32_t length, ZK5_RecordViewList& views) const {
  const uint16_t count = ZK5_getU16(part, ZK5_ListPart::kCount);
  uint32_t offset = ZK5_ListPart::kBlocks;
  for (uint16_t i = 0; i < count; ++i) {
    if (offset >= length) {
      recordEvent(kLineCountRunsPast);
      views.markIncomplete();
      return;
    }
    // Each block's length is known only from its type: a block that cannot be read ends the walk.
    std::unique_ptr<ZK5_RecordView> view(
        ZK5_ControlBlockRegistry::createFromControlBlock(part + offset, length - offset));
    if (!view) {
      views.markIncomplete();
      return;
    }
    offset += view->length();
    views.append(std::move(view));
  }
}

void ZK5_ListRequest::handlePart(const unsigned char* part, uint32_t length) {
  lastPart_ = ZK5_getU16(part, ZK5_ListPart::kSequence);
  const bool last = ZK5_getU16(part, ZK5_ListPart::kMore) == 0;
  ZK5_RecordViewList views;
  walk(part, length, views);
  ZK5_NodeEntity* entity = node();
  if (entity == nullptr) {
    end();
    return;
  }
  if (!last) {
    entity->buildResourceList(0, position_, typeMask_, views);
    return;
  }
  // The last part ends the reply, whatever is still held: parts numbered beyond it are strays. The
  // request is done with before the node hears of it, so that nothing the node sets off finds it
  // pending.
  end();
  entity->listComplete(target_, position_, typeMask_, views);
}

void ZK5_ListRequest::abortListRequest() {
  if (ended_) return;
  end();
  ZK5_NodeEntity* entity = node();
  if (entity == nullptr) return;
  entity->enterDirectReadMode();
  (void)entity->refreshAfterListLoss(target_, typeMask_);
}

void ZK5_ListRequest::end() {
  if (ended_) return;
  ended_ = true;
  ZK5_Receiver::removePendingRequest(this);
  heldParts_.clear();
  if (nestedReceiver_ != nullptr) {
    nestedReceiver_->stop();
  } else if (!waited_) {
    ZK5_queueForDeletion(this);
  }
}
