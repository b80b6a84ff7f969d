#include "ZK5SHMCB.hpp"

namespace {

// Both records carry where the message runs at the same offsets.
constexpr uint16_t kCardNumber = 66;
constexpr uint16_t kProcessorType = 68;

}  // namespace

void ZK5_MessageResource::takeDefinition(const unsigned char* disk) { takeLocation(disk, kProcessorType, kCardNumber); }

void ZK5_MessageResource::copyFromRuntimeRecord(ZK5_RecordHolder& holder) {
  checkClass(holder.classId());
  takeLocation(holder.data(), kProcessorType, kCardNumber);
}
