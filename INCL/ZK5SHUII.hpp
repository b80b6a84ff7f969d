// User-interface information: the node's user-interface servers and their settings, 252-byte records.
#pragma once

#include <cstdint>

#include "ZK5SHNIS.hpp"

struct ZK5_UserInterfaceKind {
  static constexpr uint16_t kNibId = 44;
  static constexpr uint16_t kLength = 252;
  static constexpr ZK5_InformationHeader kHeader = ZK5_InformationHeader::long16;
  static constexpr char kClassName[] = "ZK5_UserInterfaceInformation";
  static constexpr char kModule[] = "zk5shuii";
};

// Type word, offset, width and records of every field; bytes 154-157, byte 179 and bytes 216-251
// belong to no field and go back to the environment as they were read.
#define ZK5_USER_INTERFACE_FIELDS(F) \
  ZK5_INFORMATION_HEADER(F)          \
  F(Word, 16, 2, both)               \
  F(Word, 18, 2, both)               \
  F(Word, 20, 2, both)               \
  F(Text, 22, 32, both)              \
  F(Text, 54, 12, both)              \
  F(Text, 66, 32, both)              \
  F(Text, 98, 12, both)              \
  F(Text, 110, 32, both)             \
  F(Text, 142, 12, both)             \
  F(Text, 158, 21, both)             \
  F(Text, 180, 18, both)             \
  F(Text, 198, 18, both)

using ZK5_UserInterfaceInformationDiskRecord = ZK5_InformationKind<ZK5_UserInterfaceKind>::DiskRecord;
using ZK5_UserInterfaceInformationRuntimeRecord = ZK5_InformationKind<ZK5_UserInterfaceKind>::RuntimeRecord;

class ZK5_UserInterfaceInformation final : public ZK5_InformationKind<ZK5_UserInterfaceKind> {
 public:
  explicit ZK5_UserInterfaceInformation(ZK5_ResourceOwner* owner);
  ~ZK5_UserInterfaceInformation() override;

  ZK5_USER_INTERFACE_FIELDS(ZK5_INFORMATION_FIELD)
  ZK5_INFORMATION_DISK_FLAG_BIT(0)

 protected:
  uint32_t textCheckLine(ZK5_InformationSide side, uint16_t offset) const override;
};

inline constexpr ZK5_InformationSpan ZK5_kUserInterfaceLayout[] = {ZK5_USER_INTERFACE_FIELDS(ZK5_INFORMATION_SPAN)};
static_assert(ZK5_informationLayoutFits(ZK5_kUserInterfaceLayout, ZK5_UserInterfaceKind::kLength));
