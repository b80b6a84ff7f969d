#include "ZK5SHRVW.hpp"

ZK5_RecordView::ZK5_RecordView(const unsigned char* block, uint16_t diskLength) {
  if (block == nullptr) return;
  header_ = block;
  disk_ = block + ZK5_kControlBlockHeaderSize;
  runtime_ = disk_ + diskLength;
}

ZK5_RecordView::~ZK5_RecordView() = default;

ZK5_RecordView* ZK5_RecordView::createView(const unsigned char*) const { return nullptr; }
