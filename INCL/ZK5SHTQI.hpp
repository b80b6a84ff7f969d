// Tables-and-queues information: where the node keeps its tables and queues, 146-byte records.
#pragma once

#include <cstdint>

#include "ZK5SHNIS.hpp"

struct ZK5_TablesAndQueuesKind {
  static constexpr uint16_t kNibId = 38;
  static constexpr uint16_t kLength = 146;
  static constexpr ZK5_InformationHeader kHeader = ZK5_InformationHeader::long16;
  static constexpr char kClassName[] = "ZK5_TablesAndQueuesInformation";
  static constexpr char kModule[] = "zk5shtqi";
};

// Type word, offset, width and records of every field; bytes 126-145
// belong to no field and go back to the environment as they were read.
#define ZK5_TABLES_AND_QUEUES_FIELDS(F) \
  ZK5_INFORMATION_HEADER(F)             \
  F(Text, 16, 32, both)                 \
  F(Text, 48, 32, both)                 \
  F(Text, 80, 32, both)                 \
  F(Text, 112, 12, both)                \
  F(Word, 124, 2, both)

using ZK5_TablesAndQueuesInformationDiskRecord = ZK5_InformationKind<ZK5_TablesAndQueuesKind>::DiskRecord;
using ZK5_TablesAndQueuesInformationRuntimeRecord = ZK5_InformationKind<ZK5_TablesAndQueuesKind>::RuntimeRecord;

class ZK5_TablesAndQueuesInformation final : public ZK5_InformationKind<ZK5_TablesAndQueuesKind> {
 public:
  explicit ZK5_TablesAndQueuesInformation(ZK5_ResourceOwner* owner);
  ~ZK5_TablesAndQueuesInformation() override;

  ZK5_TABLES_AND_QUEUES_FIELDS(ZK5_INFORMATION_FIELD)
  ZK5_INFORMATION_DISK_FLAG_BIT(0)
  ZK5_INFORMATION_DISK_FLAG_BIT(1)
};

inline constexpr ZK5_InformationSpan ZK5_kTablesAndQueuesLayout[] =
    {ZK5_TABLES_AND_QUEUES_FIELDS(ZK5_INFORMATION_SPAN)};
static_assert(ZK5_informationLayoutFits(ZK5_kTablesAndQueuesLayout, ZK5_TablesAndQueuesKind::kLength));
