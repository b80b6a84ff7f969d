// The fields of both records of a line of the node: one row per field,
// F(record, kind, getter, setter, offset, width or bit). Bytes no row names travel unchanged.
#pragma once

#define ZK5_LINE_FIELDS(F) \
  F(disk, Word, diskWord0, setDiskWord0, 0, 0) \
  F(disk, Long, diskLong2, setDiskLong2, 2, 0) \
  F(disk, Bit, diskStatusFlag0, setDiskStatusFlag0, 2, 0) \
  F(disk, Long, diskLong6, setDiskLong6, 6, 0) \
  F(disk, Bit, diskFlagBit6, setDiskFlagBit6, 6, 6) \
  F(disk, Bit, diskFlagBit7, setDiskFlagBit7, 6, 7) \
  F(disk, Bit, diskFlagBit8, setDiskFlagBit8, 6, 8) \
  F(disk, Bit, diskFlagBit16, setDiskFlagBit16, 6, 16) \
  F(disk, Bit, diskFlagBit17, setDiskFlagBit17, 6, 17) \
  F(disk, Bit, diskFlagBit18, setDiskFlagBit18, 6, 18) \
  F(disk, Bit, diskFlagBit19, setDiskFlagBit19, 6, 19) \
  F(disk, Bit, diskFlagBit20, setDiskFlagBit20, 6, 20) \
  F(disk, Text, diskField10, setDiskField10, 10, 17) \
  F(disk, Text, diskField27, setDiskField27, 27, 17) \
  F(disk, Word, diskWord44, setDiskWord44, 44, 0) \
  F(disk, Word, diskWord46, setDiskWord46, 46, 0) \
  F(disk, Word, diskWord48, setDiskWord48, 48, 0) \
  F(disk, Word, diskWord50, setDiskWord50, 50, 0) \
  F(disk, Word, diskWord52, setDiskWord52, 52, 0) \
  F(disk, Text, diskField54, setDiskField54, 54, 17) \
  F(disk, Text, diskField72, setDiskField72, 72, 17) \
  F(disk, Word, diskWord90, setDiskWord90, 90, 0) \
  F(disk, Word, diskWord92, setDiskWord92, 92, 0) \
  F(disk, Text, diskUserData, setDiskUserData, 94, 28) \
  F(disk, Word, diskWord122, setDiskWord122, 122, 0) \
  F(disk, Long, diskLong124, setDiskLong124, 124, 0) \
  F(disk, Long, diskLong128, setDiskLong128, 128, 0) \
  F(runtime, Word, memoryWord0, setMemoryWord0, 0, 0) \
  F(runtime, Long, memoryLong2, setMemoryLong2, 2, 0) \
  F(runtime, Bit, memoryStatusFlag0, setMemoryStatusFlag0, 2, 0) \
  F(runtime, Long, memoryLong6, setMemoryLong6, 6, 0) \
  F(runtime, Text, memoryField10, setMemoryField10, 10, 17) \
  F(runtime, Text, memoryField27, setMemoryField27, 27, 17) \
  F(runtime, Word, memoryWord44, setMemoryWord44, 44, 0) \
  F(runtime, Word, memoryWord46, setMemoryWord46, 46, 0) \
  F(runtime, Word, memoryWord48, setMemoryWord48, 48, 0) \
  F(runtime, Word, memoryWord50, setMemoryWord50, 50, 0) \
  F(runtime, Word, memoryWord52, setMemoryWord52, 52, 0) \
  F(runtime, Text, memoryField54, setMemoryField54, 54, 17) \
  F(runtime, Text, memoryField72, setMemoryField72, 72, 17) \
  F(runtime, Word, memoryWord90, setMemoryWord90, 90, 0) \
  F(runtime, Word, memoryWord92, setMemoryWord92, 92, 0) \
  F(runtime, Text, memoryField94, setMemoryField94, 94, 28) \
  F(runtime, Word, memoryWord122, setMemoryWord122, 122, 0) \
  F(runtime, Long, memoryLong124, setMemoryLong124, 124, 0) \
  F(runtime, Long, memoryLong128, setMemoryLong128, 128, 0)
