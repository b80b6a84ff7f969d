// Communication information: the node's communication setting, 50-byte records.
#pragma once

#include <cstdint>

#include "ZK5SHNIS.hpp"

struct ZK5_CommunicationKind {
  static constexpr uint16_t kNibId = 41;
  static constexpr uint16_t kLength = 50;
  static constexpr ZK5_InformationHeader kHeader = ZK5_InformationHeader::long16;
  static constexpr char kClassName[] = "ZK5_CommunicationInformation";
  static constexpr char kModule[] = "zk5shcoi";
};

// Type word, offset, width and records of every field; bytes 18-49
// belong to no field and go back to the environment as they were read.
#define ZK5_COMMUNICATION_FIELDS(F) \
  ZK5_INFORMATION_HEADER(F)         \
  F(Word, 16, 2, both)

using ZK5_CommunicationInformationDiskRecord = ZK5_InformationKind<ZK5_CommunicationKind>::DiskRecord;
using ZK5_CommunicationInformationRuntimeRecord = ZK5_InformationKind<ZK5_CommunicationKind>::RuntimeRecord;

class ZK5_CommunicationInformation final : public ZK5_InformationKind<ZK5_CommunicationKind> {
 public:
  explicit ZK5_CommunicationInformation(ZK5_ResourceOwner* owner);
  ~ZK5_CommunicationInformation() override;

  ZK5_COMMUNICATION_FIELDS(ZK5_INFORMATION_FIELD)
  ZK5_INFORMATION_DISK_FLAG_BIT(0)
};

inline constexpr ZK5_InformationSpan ZK5_kCommunicationLayout[] = {ZK5_COMMUNICATION_FIELDS(ZK5_INFORMATION_SPAN)};
static_assert(ZK5_informationLayoutFits(ZK5_kCommunicationLayout, ZK5_CommunicationKind::kLength));
