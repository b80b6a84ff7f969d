// Configuration information: the node's names, servers and sizes, 158-byte records. The node entity
// takes its alias texts from the stored texts at 138 and 146.
#pragma once

#include <cstdint>

#include "ZK5SHNIS.hpp"

struct ZK5_ConfigurationKind {
  static constexpr uint16_t kNibId = 32;
  static constexpr uint16_t kLength = 158;
  static constexpr ZK5_InformationHeader kHeader = ZK5_InformationHeader::long16;
  static constexpr char kClassName[] = "ZK5_ConfigurationInformation";
  static constexpr char kModule[] = "zk5shcni";
};

// Type word, offset, width and records of every field; byte 133 and bytes 154-157
// belong to no field and go back to the environment as they were read.
#define ZK5_CONFIGURATION_FIELDS(F) \
  ZK5_INFORMATION_HEADER(F)         \
  F(Word, 16, 2, both)              \
  F(Text, 18, 8, both)              \
  F(Text, 26, 8, both)              \
  F(Text, 34, 8, both)              \
  F(Text, 42, 8, both)              \
  F(Text, 50, 8, both)              \
  F(Long, 58, 4, both)              \
  F(Long, 62, 4, both)              \
  F(Text, 66, 1, both)              \
  F(Text, 67, 32, both)             \
  F(Text, 99, 17, both)             \
  F(Text, 116, 17, both)            \
  F(Word, 134, 2, both)             \
  F(Word, 136, 2, both)             \
  F(Text, 138, 8, both)             \
  F(Text, 146, 8, both)

using ZK5_ConfigurationInformationDiskRecord = ZK5_InformationKind<ZK5_ConfigurationKind>::DiskRecord;
using ZK5_ConfigurationInformationRuntimeRecord = ZK5_InformationKind<ZK5_ConfigurationKind>::RuntimeRecord;

class ZK5_ConfigurationInformation final : public ZK5_InformationKind<ZK5_ConfigurationKind> {
 public:
  explicit ZK5_ConfigurationInformation(ZK5_ResourceOwner* owner);
  ~ZK5_ConfigurationInformation() override;

  ZK5_CONFIGURATION_FIELDS(ZK5_INFORMATION_FIELD)
  ZK5_INFORMATION_DISK_FLAG_BIT(0)
  ZK5_INFORMATION_DISK_FLAG_BIT(1)
  ZK5_INFORMATION_DISK_FLAG_BIT(2)
  ZK5_INFORMATION_DISK_FLAG_BIT(3)
};

inline constexpr ZK5_InformationSpan ZK5_kConfigurationLayout[] = {ZK5_CONFIGURATION_FIELDS(ZK5_INFORMATION_SPAN)};
static_assert(ZK5_informationLayoutFits(ZK5_kConfigurationLayout, ZK5_ConfigurationKind::kLength));
