// Database information: the node's database settings, 150-byte records, with a flag word at 140 whose
// bits 0 and 2 have accessors of their own.
#pragma once

#include <cstdint>

#include "ZK5SHNIS.hpp"

struct ZK5_DatabaseKind {
  static constexpr uint16_t kNibId = 42;
  static constexpr uint16_t kLength = 150;
  static constexpr ZK5_InformationHeader kHeader = ZK5_InformationHeader::long16;
  static constexpr char kClassName[] = "ZK5_DatabaseInformation";
  static constexpr char kModule[] = "zk5shdbi";
};

// Type word, offset, width and records of every field; byte 75, byte 133 and bytes 142-149
// belong to no field and go back to the environment as they were read.
#define ZK5_DATABASE_FIELDS(F) \
  ZK5_INFORMATION_HEADER(F)    \
  F(Long, 16, 4, both)         \
  F(Long, 20, 4, both)         \
  F(Word, 24, 2, both)         \
  F(Word, 26, 2, both)         \
  F(Word, 28, 2, both)         \
  F(Word, 30, 2, both)         \
  F(Long, 32, 4, both)         \
  F(Long, 36, 4, both)         \
  F(Long, 40, 4, both)         \
  F(Long, 44, 4, both)         \
  F(Long, 48, 4, both)         \
  F(Word, 52, 2, both)         \
  F(Word, 54, 2, both)         \
  F(Word, 56, 2, both)         \
  F(Text, 58, 17, both)        \
  F(Text, 76, 32, both)        \
  F(Text, 108, 8, both)        \
  F(Text, 116, 17, both)       \
  F(Text, 134, 2, both)        \
  F(Long, 136, 4, both)        \
  F(Word, 140, 2, both)

using ZK5_DatabaseInformationDiskRecord = ZK5_InformationKind<ZK5_DatabaseKind>::DiskRecord;
using ZK5_DatabaseInformationRuntimeRecord = ZK5_InformationKind<ZK5_DatabaseKind>::RuntimeRecord;

class ZK5_DatabaseInformation final : public ZK5_InformationKind<ZK5_DatabaseKind> {
 public:
  explicit ZK5_DatabaseInformation(ZK5_ResourceOwner* owner);
  ~ZK5_DatabaseInformation() override;

  ZK5_DATABASE_FIELDS(ZK5_INFORMATION_FIELD)
  ZK5_INFORMATION_DISK_FLAG_BIT(0)
  // Bits 0 and 2 of the flag word at 140.
  ZK5_INFORMATION_FIELD_BIT(Word, 140, 0)
  ZK5_INFORMATION_FIELD_BIT(Word, 140, 2)
};

inline constexpr ZK5_InformationSpan ZK5_kDatabaseLayout[] = {ZK5_DATABASE_FIELDS(ZK5_INFORMATION_SPAN)};
static_assert(ZK5_informationLayoutFits(ZK5_kDatabaseLayout, ZK5_DatabaseKind::kLength));
