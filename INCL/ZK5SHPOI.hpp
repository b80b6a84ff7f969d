// Pool information: the node's memory pools, 66-byte records. The pools' far addresses are known only
// in memory and only read; the sizes are kept in both records.
#pragma once

#include <cstdint>

#include "ZK5SHNIS.hpp"

struct ZK5_PoolKind {
  static constexpr uint16_t kNibId = 39;
  static constexpr uint16_t kLength = 66;
  static constexpr ZK5_InformationHeader kHeader = ZK5_InformationHeader::long16;
  static constexpr char kClassName[] = "ZK5_PoolInformation";
  static constexpr char kModule[] = "zk5shpoi";
};

// Type word, offset, width and records of every field; bytes 44-65 (and, in the stored record, the
// addresses' bytes) belong to no field and go back to the environment as they were read.
#define ZK5_POOL_FIELDS(F)    \
  ZK5_INFORMATION_HEADER(F)   \
  F(Long, 16, 4, runtimeRead) \
  F(Word, 20, 2, both)        \
  F(Long, 22, 4, runtimeRead) \
  F(Word, 26, 2, both)        \
  F(Long, 28, 4, runtimeRead) \
  F(Word, 32, 2, both)        \
  F(Long, 34, 4, runtimeRead) \
  F(Word, 38, 2, both)        \
  F(Long, 40, 4, runtimeRead)

using ZK5_PoolInformationDiskRecord = ZK5_InformationKind<ZK5_PoolKind>::DiskRecord;
using ZK5_PoolInformationRuntimeRecord = ZK5_InformationKind<ZK5_PoolKind>::RuntimeRecord;

class ZK5_PoolInformation final : public ZK5_InformationKind<ZK5_PoolKind> {
 public:
  explicit ZK5_PoolInformation(ZK5_ResourceOwner* owner);
  ~ZK5_PoolInformation() override;

  ZK5_POOL_FIELDS(ZK5_INFORMATION_FIELD)
  ZK5_INFORMATION_DISK_FLAG_BIT(0)
};

inline constexpr ZK5_InformationSpan ZK5_kPoolLayout[] = {ZK5_POOL_FIELDS(ZK5_INFORMATION_SPAN)};
static_assert(ZK5_informationLayoutFits(ZK5_kPoolLayout, ZK5_PoolKind::kLength));
