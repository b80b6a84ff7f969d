#include "ZK5SHRVW.hpp"

#include "ZK5SHCBM.hpp"
#include "ZK5SHFLD.hpp"

ZK5_RecordView::ZK5_RecordView(const unsigned char* block, uint16_t diskLength) {
  if (block == nullptr) return;
  // A block whose header type word is 0 has no header record: its type and name come from the
  // stored definition, and there is no state to take over.
  if (ZK5_getU16(block, ZK5_ControlBlock::kType) != 0) header_ = block;
  disk_ = block + ZK5_kControlBlockHeaderSize;
  runtime_ = disk_ + diskLength;
}

ZK5_RecordView::~ZK5_RecordView() = default;

ZK5_RecordView* ZK5_RecordView::createView(const unsigned char*) const { return nullptr; }
