#include "ZK5SHCCB.hpp"

namespace {

constexpr uint16_t kDiskFlags = 6;
constexpr uint32_t kLeadsToNode = 0x20;
constexpr uint16_t kDiskWord82 = 82;

}  // namespace

void ZK5_CommunicationResource::takeDefinition(const unsigned char* disk) {
  cachedWord82_ = ZK5_getU16(disk, kDiskWord82);
  cachedFlag20_ = (ZK5_getU32(disk, kDiskFlags) & kLeadsToNode) != 0 ? 1 : 0;
}
