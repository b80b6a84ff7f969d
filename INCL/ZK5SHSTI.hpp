// System trace information: what the node traces and where to, 98-byte records. The word at 76
// selects which of the two file texts is in use.
#pragma once

#include <cstdint>

#include "ZK5SHNIS.hpp"

struct ZK5_SystemTraceKind {
  static constexpr uint16_t kNibId = 35;
  static constexpr uint16_t kLength = 98;
  static constexpr ZK5_InformationHeader kHeader = ZK5_InformationHeader::long16;
  static constexpr char kClassName[] = "ZK5_SystemTraceInformation";
  static constexpr char kModule[] = "zk5shsti";
};

// Type word, offset, width and records of every field; byte 37 and bytes 78-97
// belong to no field and go back to the environment as they were read.
#define ZK5_SYSTEM_TRACE_FIELDS(F) \
  ZK5_INFORMATION_HEADER(F)        \
  F(Long, 16, 4, both)             \
  F(Text, 20, 17, both)            \
  F(Text, 38, 8, both)             \
  F(Long, 46, 4, both)             \
  F(Text, 50, 12, both)            \
  F(Text, 62, 12, both)            \
  F(Word, 74, 2, both)             \
  F(Word, 76, 2, both)

using ZK5_SystemTraceInformationDiskRecord = ZK5_InformationKind<ZK5_SystemTraceKind>::DiskRecord;
using ZK5_SystemTraceInformationRuntimeRecord = ZK5_InformationKind<ZK5_SystemTraceKind>::RuntimeRecord;

class ZK5_SystemTraceInformation final : public ZK5_InformationKind<ZK5_SystemTraceKind> {
 public:
  explicit ZK5_SystemTraceInformation(ZK5_ResourceOwner* owner);
  ~ZK5_SystemTraceInformation() override;

  ZK5_SYSTEM_TRACE_FIELDS(ZK5_INFORMATION_FIELD)
  ZK5_INFORMATION_DISK_FLAG_BIT(0)
  ZK5_INFORMATION_DISK_FLAG_BIT(1)
  ZK5_INFORMATION_DISK_FLAG_BIT(2)
};

inline constexpr ZK5_InformationSpan ZK5_kSystemTraceLayout[] = {ZK5_SYSTEM_TRACE_FIELDS(ZK5_INFORMATION_SPAN)};
static_assert(ZK5_informationLayoutFits(ZK5_kSystemTraceLayout, ZK5_SystemTraceKind::kLength));
