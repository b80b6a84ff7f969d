// Node control information: how the node starts and stops, 82-byte records behind the short header
// with its 16-bit status word.
#pragma once

#include <cstdint>

#include "ZK5SHNIS.hpp"

struct ZK5_NodeControlKind {
  static constexpr uint16_t kNibId = 36;
  static constexpr uint16_t kLength = 82;
  static constexpr ZK5_InformationHeader kHeader = ZK5_InformationHeader::short14;
  static constexpr char kClassName[] = "ZK5_NodeControlInformation";
  static constexpr char kModule[] = "zk5shnci";
};

// Type word, offset, width and records of every field; bytes 48-55 and 62-81
// belong to no field and go back to the environment as they were read.
#define ZK5_NODE_CONTROL_FIELDS(F) \
  ZK5_INFORMATION_SHORT_HEADER(F)  \
  F(Long, 14, 4, both)             \
  F(Word, 18, 2, both)             \
  F(Text, 20, 12, both)            \
  F(Text, 32, 12, both)            \
  F(Word, 44, 2, both)             \
  F(Word, 46, 2, both)             \
  F(Long, 56, 4, both)             \
  F(Word, 60, 2, both)

using ZK5_NodeControlInformationDiskRecord = ZK5_InformationKind<ZK5_NodeControlKind>::DiskRecord;
using ZK5_NodeControlInformationRuntimeRecord = ZK5_InformationKind<ZK5_NodeControlKind>::RuntimeRecord;

class ZK5_NodeControlInformation final : public ZK5_InformationKind<ZK5_NodeControlKind> {
 public:
  explicit ZK5_NodeControlInformation(ZK5_ResourceOwner* owner);
  ~ZK5_NodeControlInformation() override;

  ZK5_NODE_CONTROL_FIELDS(ZK5_INFORMATION_FIELD)
  ZK5_INFORMATION_DISK_FLAG_BIT(0)
  ZK5_INFORMATION_DISK_FLAG_BIT(1)
  ZK5_INFORMATION_DISK_FLAG_BIT(2)
  ZK5_INFORMATION_DISK_FLAG_BIT(3)
};

inline constexpr ZK5_InformationSpan ZK5_kNodeControlLayout[] = {ZK5_NODE_CONTROL_FIELDS(ZK5_INFORMATION_SPAN)};
static_assert(ZK5_informationLayoutFits(ZK5_kNodeControlLayout, ZK5_NodeControlKind::kLength));
