// Base logger information: where and how the node logs, 122-byte records.
#pragma once

#include <cstdint>

#include "ZK5SHNIS.hpp"

struct ZK5_BaseLoggerKind {
  static constexpr uint16_t kNibId = 40;
  static constexpr uint16_t kLength = 122;
  static constexpr ZK5_InformationHeader kHeader = ZK5_InformationHeader::long16;
  static constexpr char kClassName[] = "ZK5_BaseLoggerInformation";
  static constexpr char kModule[] = "zk5shbli";
};

// Type word, offset, width and records of every field; bytes 102-121
// belong to no field and go back to the environment as they were read.
#define ZK5_BASE_LOGGER_FIELDS(F) \
  ZK5_INFORMATION_HEADER(F)       \
  F(Text, 16, 12, both)           \
  F(Text, 28, 12, both)           \
  F(Text, 40, 12, both)           \
  F(Text, 52, 12, both)           \
  F(Byte, 64, 1, both)            \
  F(Byte, 65, 1, both)            \
  F(Text, 66, 17, both)           \
  F(Text, 83, 17, both)           \
  F(Word, 100, 2, both)

using ZK5_BaseLoggerInformationDiskRecord = ZK5_InformationKind<ZK5_BaseLoggerKind>::DiskRecord;
using ZK5_BaseLoggerInformationRuntimeRecord = ZK5_InformationKind<ZK5_BaseLoggerKind>::RuntimeRecord;

class ZK5_BaseLoggerInformation final : public ZK5_InformationKind<ZK5_BaseLoggerKind> {
 public:
  explicit ZK5_BaseLoggerInformation(ZK5_ResourceOwner* owner);
  ~ZK5_BaseLoggerInformation() override;

  ZK5_BASE_LOGGER_FIELDS(ZK5_INFORMATION_FIELD)
  ZK5_INFORMATION_DISK_FLAG_BIT(0)
  ZK5_INFORMATION_DISK_FLAG_BIT(1)
};

inline constexpr ZK5_InformationSpan ZK5_kBaseLoggerLayout[] = {ZK5_BASE_LOGGER_FIELDS(ZK5_INFORMATION_SPAN)};
static_assert(ZK5_informationLayoutFits(ZK5_kBaseLoggerLayout, ZK5_BaseLoggerKind::kLength));
