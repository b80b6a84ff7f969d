#include "ZK5SHMCB.hpp"

namespace {

// Both records carry where the message runs at the same offsets.
constexpr uint16_t kCardNumber = 66;
constexpr uint16_t kProcessorType = 68;

}  // namespace

void ZK5_MessageResource::copyFromControlBlock(ZK5_RecordHolder& holder) {
  checkClass(holder.classId());
  ZK5_QELResource::copyFromControlBlock(holder);
  takeLocation(holder.data(), kProcessorType, kCardNumber);
}

void ZK5_MessageResource::copyFromRuntimeRecord(ZK5_RecordHolder& holder) {
  checkClass(holder.classId());
  takeLocation(holder.data(), kProcessorType, kCardNumber);
}

void ZK5_MessageResource::copyFromControlBlockView(const ZK5_RecordView& view) {
  checkClass(view.classId());
  ZK5_QELResource::copyFromControlBlockView(view);
  takeLocation(view.diskPart(), kProcessorType, kCardNumber);
}
