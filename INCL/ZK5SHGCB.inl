// The fields of both records of a group of the node: one row per field,
// F(record, kind, getter, setter, offset, width or bit). Bytes no row names travel unchanged.
#pragma once

#define ZK5_GROUP_FIELDS(F) \
  F(disk, Word, diskWord0, setDiskWord0, 0, 0) \
  F(disk, Long, diskLong2, setDiskLong2, 2, 0) \
  F(disk, Long, diskLong6, setDiskLong6, 6, 0) \
  F(disk, Bit, diskFlagBit7, setDiskFlagBit7, 6, 7) \
  F(disk, Bit, diskFlagBit8, setDiskFlagBit8, 6, 8) \
  F(disk, Bit, diskFlagBit16, setDiskFlagBit16, 6, 16) \
  F(disk, Bit, diskFlagBit17, setDiskFlagBit17, 6, 17) \
  F(disk, Bit, diskFlagBit18, setDiskFlagBit18, 6, 18) \
  F(disk, Bit, diskFlagBit19, setDiskFlagBit19, 6, 19) \
  F(disk, Bit, diskFlagBit20, setDiskFlagBit20, 6, 20) \
  F(disk, Text, diskField10, setDiskField10, 10, 17) \
  F(disk, Text, diskField28, setDiskField28, 28, 17) \
  F(runtime, Word, memoryWord0, setMemoryWord0, 0, 0) \
  F(runtime, Long, memoryLong2, setMemoryLong2, 2, 0) \
  F(runtime, Long, memoryLong6, setMemoryLong6, 6, 0) \
  F(runtime, Text, memoryField10, setMemoryField10, 10, 17) \
  F(runtime, Text, memoryField28, setMemoryField28, 28, 17)
