// Network management information: the node's management partners and their settings, 152-byte
// records.
#pragma once

#include <cstdint>

#include "ZK5SHNIS.hpp"

struct ZK5_NetworkManagementKind {
  static constexpr uint16_t kNibId = 43;
  static constexpr uint16_t kLength = 152;
  static constexpr ZK5_InformationHeader kHeader = ZK5_InformationHeader::long16;
  static constexpr char kClassName[] = "ZK5_NetworkManagementInformation";
  static constexpr char kModule[] = "zk5shnmi";
};

// Type word, offset, width and records of every field; byte 17 and bytes 132-151
// belong to no field and go back to the environment as they were read.
#define ZK5_NETWORK_MANAGEMENT_FIELDS(F) \
  ZK5_INFORMATION_HEADER(F)              \
  F(Byte, 16, 1, both)                   \
  F(Word, 18, 2, both)                   \
  F(Word, 20, 2, both)                   \
  F(Text, 22, 17, both)                  \
  F(Text, 39, 17, both)                  \
  F(Text, 56, 17, both)                  \
  F(Text, 73, 17, both)                  \
  F(Text, 90, 17, both)                  \
  F(Text, 107, 17, both)                 \
  F(Text, 124, 8, both)

using ZK5_NetworkManagementInformationDiskRecord = ZK5_InformationKind<ZK5_NetworkManagementKind>::DiskRecord;
using ZK5_NetworkManagementInformationRuntimeRecord = ZK5_InformationKind<ZK5_NetworkManagementKind>::RuntimeRecord;

class ZK5_NetworkManagementInformation final : public ZK5_InformationKind<ZK5_NetworkManagementKind> {
 public:
  explicit ZK5_NetworkManagementInformation(ZK5_ResourceOwner* owner);
  ~ZK5_NetworkManagementInformation() override;

  ZK5_NETWORK_MANAGEMENT_FIELDS(ZK5_INFORMATION_FIELD)
  ZK5_INFORMATION_DISK_FLAG_BIT(0)
};

inline constexpr ZK5_InformationSpan ZK5_kNetworkManagementLayout[] =
    {ZK5_NETWORK_MANAGEMENT_FIELDS(ZK5_INFORMATION_SPAN)};
static_assert(ZK5_informationLayoutFits(ZK5_kNetworkManagementLayout, ZK5_NetworkManagementKind::kLength));
