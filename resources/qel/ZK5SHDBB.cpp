#include "ZK5SHDBB.hpp"

namespace {

constexpr uint16_t kDiskText28 = 28;
constexpr uint16_t kDiskText28Width = 17;

}  // namespace

void ZK5_DatabaseResource::takeText(const unsigned char* disk) {
  cachedText_ = ZK5_readTextField(disk, kDiskText28, kDiskText28Width);
}

void ZK5_DatabaseResource::copyFromControlBlock(ZK5_RecordHolder& holder) {
  checkClass(holder.classId());
  ZK5_QELResource::copyFromControlBlock(holder);
  takeText(holder.data());
}

void ZK5_DatabaseResource::copyFromControlBlockView(const ZK5_RecordView& view) {
  checkClass(view.classId());
  ZK5_QELResource::copyFromControlBlockView(view);
  takeText(view.diskPart());
}
