#include "ZK5SHDBB.hpp"

namespace {

constexpr uint16_t kDiskText28 = 28;
constexpr uint16_t kDiskText28Width = 17;

}  // namespace

void ZK5_DatabaseResource::takeDefinition(const unsigned char* disk) {
  cachedText_ = ZK5_readTextField(disk, kDiskText28, kDiskText28Width);
}
