// The fields of both records of a second name of another environment resource: one row per field,
// F(record, kind, getter, setter, offset, width or bit). Bytes no row names travel unchanged.
#pragma once

#define ZK5_ALIASNAME_FIELDS(F) \
  F(disk, Word, diskWord0, setDiskWord0, 0, 0) \
  F(disk, Long, diskLong2, setDiskLong2, 2, 0) \
  F(disk, Long, diskLong6, setDiskLong6, 6, 0) \
  F(disk, Bit, diskFlagBit7, setDiskFlagBit7, 6, 7) \
  F(disk, Bit, diskFlagBit8, setDiskFlagBit8, 6, 8) \
  F(disk, Text, diskName, setDiskName, 10, 17) \
  F(disk, Text, diskTargetName, setDiskTargetName, 27, 17)
