#include "ZK5SHCCB.hpp"

namespace {

constexpr uint16_t kDiskFlags = 6;
constexpr uint32_t kLeadsToNode = 0x20;
constexpr uint16_t kDiskWord82 = 82;

}  // namespace

void ZK5_CommunicationResource::takeLink(const unsigned char* disk) {
  cachedWord82_ = ZK5_getU16(disk, kDiskWord82);
  cachedFlag20_ = (ZK5_getU32(disk, kDiskFlags) & kLeadsToNode) != 0 ? 1 : 0;
}

void ZK5_CommunicationResource::copyFromControlBlock(ZK5_RecordHolder& holder) {
  checkClass(holder.classId());
  ZK5_QELResource::copyFromControlBlock(holder);
  takeLink(holder.data());
}

void ZK5_CommunicationResource::copyFromControlBlockView(const ZK5_RecordView& view) {
  checkClass(view.classId());
  ZK5_QELResource::copyFromControlBlockView(view);
  takeLink(view.diskPart());
}
