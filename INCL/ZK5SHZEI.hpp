// ZEB dispatcher information: the dispatcher's table of sixteen 12-byte entries, 228-byte records.
#pragma once

#include <cstdint>

#include "ZK5SHNIS.hpp"

struct ZK5_ZEBDispatcherKind {
  static constexpr uint16_t kNibId = 34;
  static constexpr uint16_t kLength = 228;
  static constexpr ZK5_InformationHeader kHeader = ZK5_InformationHeader::long16;
  static constexpr char kClassName[] = "ZK5_ZEBDispatcherInformation";
  static constexpr char kModule[] = "zk5shzei";
};

// The header; the entry table follows at 16, and bytes 208-227 belong to no field.
#define ZK5_ZEB_DISPATCHER_FIELDS(F) \
  ZK5_INFORMATION_HEADER(F)

// The fields of one entry: offset in the entry of each 16-bit word; the word at 10 is the flag word.
#define ZK5_ZEB_ENTRY_FIELDS(E) E(0) E(2) E(4) E(6) E(8) E(10)

#define ZK5_ZEB_ENTRY_WORD(offset)                                                                        \
  uint16_t runtimeEntryWord##offset(uint16_t index) const {                                               \
    return entryWord(ZK5_InformationSide::runtime, index, offset);                                        \
  }                                                                                                       \
  void setRuntimeEntryWord##offset(uint16_t index, uint16_t value) {                                      \
    setEntryWord(ZK5_InformationSide::runtime, index, offset, value);                                     \
  }                                                                                                       \
  uint16_t diskEntryWord##offset(uint16_t index) const { return entryWord(ZK5_InformationSide::disk, index, offset); } \
  void setDiskEntryWord##offset(uint16_t index, uint16_t value) {                                         \
    setEntryWord(ZK5_InformationSide::disk, index, offset, value);                                        \
  }

using ZK5_ZEBDispatcherInformationDiskRecord = ZK5_InformationKind<ZK5_ZEBDispatcherKind>::DiskRecord;
using ZK5_ZEBDispatcherInformationRuntimeRecord = ZK5_InformationKind<ZK5_ZEBDispatcherKind>::RuntimeRecord;

class ZK5_ZEBDispatcherInformation final : public ZK5_InformationKind<ZK5_ZEBDispatcherKind> {
 public:
  explicit ZK5_ZEBDispatcherInformation(ZK5_ResourceOwner* owner);
  ~ZK5_ZEBDispatcherInformation() override;

  ZK5_ZEB_DISPATCHER_FIELDS(ZK5_INFORMATION_FIELD)
  ZK5_INFORMATION_DISK_FLAG_BIT(0)

  static constexpr uint16_t kEntryCount = 16;

  // Entry i (0 to 15) of either record: five numbers and a flag word whose bit 0 is the entry's
  // flag. An index of 16 or more is an internal error with the index as line; nothing outside the
  // record is touched.
  ZK5_ZEB_ENTRY_FIELDS(ZK5_ZEB_ENTRY_WORD)
  // Bit 0 of the flag word as 0 or 1; any non-zero flag sets it, bits 1-15 are kept.
  uint16_t runtimeEntryFlag(uint16_t index) const { return entryFlag(ZK5_InformationSide::runtime, index); }
  void setRuntimeEntryFlag(uint16_t index, uint16_t flag) { setEntryFlag(ZK5_InformationSide::runtime, index, flag); }
  uint16_t diskEntryFlag(uint16_t index) const { return entryFlag(ZK5_InformationSide::disk, index); }
  void setDiskEntryFlag(uint16_t index, uint16_t flag) { setEntryFlag(ZK5_InformationSide::disk, index, flag); }

 private:
  uint16_t entryWord(ZK5_InformationSide side, uint16_t index, uint16_t offset) const;
  void setEntryWord(ZK5_InformationSide side, uint16_t index, uint16_t offset, uint16_t value);
  uint16_t entryFlag(ZK5_InformationSide side, uint16_t index) const;
  void setEntryFlag(ZK5_InformationSide side, uint16_t index, uint16_t flag);
};

inline constexpr ZK5_InformationSpan ZK5_kZEBDispatcherLayout[] = {ZK5_ZEB_DISPATCHER_FIELDS(ZK5_INFORMATION_SPAN)};
static_assert(ZK5_informationLayoutFits(ZK5_kZEBDispatcherLayout, ZK5_ZEBDispatcherKind::kLength));
