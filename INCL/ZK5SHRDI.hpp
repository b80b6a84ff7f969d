// Resource directory information: where the node's resource directory lies and how big it is,
// 46-byte records. Its two far addresses are kept in memory only.
#pragma once

#include <cstdint>

#include "ZK5SHNIS.hpp"

struct ZK5_ResourceDirectoryKind {
  static constexpr uint16_t kNibId = 33;
  static constexpr uint16_t kLength = 46;
  static constexpr ZK5_InformationHeader kHeader = ZK5_InformationHeader::long16;
  static constexpr char kClassName[] = "ZK5_ResourceDirectoryInformation";
  static constexpr char kModule[] = "zk5shrdi";
};

// Type word, offset, width and records of every field; bytes 26-45 (and, in the stored record, bytes
// 16-23) belong to no field and go back to the environment as they were read.
#define ZK5_RESOURCE_DIRECTORY_FIELDS(F) \
  ZK5_INFORMATION_HEADER(F)              \
  F(Long, 16, 4, runtime)                \
  F(Long, 20, 4, runtime)                \
  F(Word, 24, 2, both)

using ZK5_ResourceDirectoryInformationDiskRecord = ZK5_InformationKind<ZK5_ResourceDirectoryKind>::DiskRecord;
using ZK5_ResourceDirectoryInformationRuntimeRecord = ZK5_InformationKind<ZK5_ResourceDirectoryKind>::RuntimeRecord;

class ZK5_ResourceDirectoryInformation final : public ZK5_InformationKind<ZK5_ResourceDirectoryKind> {
 public:
  explicit ZK5_ResourceDirectoryInformation(ZK5_ResourceOwner* owner);
  ~ZK5_ResourceDirectoryInformation() override;

  ZK5_RESOURCE_DIRECTORY_FIELDS(ZK5_INFORMATION_FIELD)
  ZK5_INFORMATION_DISK_FLAG_BIT(0)
};

inline constexpr ZK5_InformationSpan ZK5_kResourceDirectoryLayout[] =
    {ZK5_RESOURCE_DIRECTORY_FIELDS(ZK5_INFORMATION_SPAN)};
static_assert(ZK5_informationLayoutFits(ZK5_kResourceDirectoryLayout, ZK5_ResourceDirectoryKind::kLength));
