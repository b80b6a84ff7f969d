// The fields of both records of a communication resource, the way to a partner node: one row per field,
// F(record, kind, getter, setter, offset, width or bit). Bytes no row names travel unchanged.
#pragma once

#define ZK5_COMMUNICATION_FIELDS(F) \
  F(disk, Word, diskWord0, setDiskWord0, 0, 0) \
  F(disk, Long, diskLong2, setDiskLong2, 2, 0) \
  F(disk, Bit, diskStatusBit0, setDiskStatusBit0, 2, 0) \
  F(disk, Long, diskLong6, setDiskLong6, 6, 0) \
  F(disk, Bit, diskFlagBit5, setDiskFlagBit5, 6, 5) \
  F(disk, Bit, diskFlagBit6, setDiskFlagBit6, 6, 6) \
  F(disk, Bit, diskFlagBit7, setDiskFlagBit7, 6, 7) \
  F(disk, Bit, diskFlagBit8, setDiskFlagBit8, 6, 8) \
  F(disk, Bit, diskFlagBit9, setDiskFlagBit9, 6, 9) \
  F(disk, Bit, diskFlagBit16, setDiskFlagBit16, 6, 16) \
  F(disk, Bit, diskFlagBit17, setDiskFlagBit17, 6, 17) \
  F(disk, Bit, diskFlagBit18, setDiskFlagBit18, 6, 18) \
  F(disk, Bit, diskFlagBit19, setDiskFlagBit19, 6, 19) \
  F(disk, Bit, diskFlagBit20, setDiskFlagBit20, 6, 20) \
  F(disk, Text, diskName, setDiskName, 10, 17) \
  F(disk, Text, diskText28, setDiskText28, 28, 17) \
  F(disk, Text, diskText46, setDiskText46, 46, 17) \
  F(disk, Text, diskText64, setDiskText64, 64, 17) \
  F(disk, Word, diskWord82, setDiskWord82, 82, 0) \
  F(disk, Text, diskText84, setDiskText84, 84, 8) \
  F(disk, Word, diskWord92, setDiskWord92, 92, 0) \
  F(disk, Word, diskWord94, setDiskWord94, 94, 0) \
  F(disk, Word, diskWord96, setDiskWord96, 96, 0) \
  F(disk, Text, diskText98, setDiskText98, 98, 17) \
  F(disk, Text, diskText116, setDiskText116, 116, 12) \
  F(disk, Word, diskWord128, setDiskWord128, 128, 0) \
  F(disk, Text, diskText130, setDiskText130, 130, 17) \
  F(disk, Text, diskText148, setDiskText148, 148, 10) \
  F(disk, Text, diskText158, setDiskText158, 158, 10) \
  F(runtime, Word, memoryWord0, setMemoryWord0, 0, 0) \
  F(runtime, Long, memoryLong2, setMemoryLong2, 2, 0) \
  F(runtime, Bit, memoryLong2Bit0, setMemoryLong2Bit0, 2, 0) \
  F(runtime, Long, memoryLong6, setMemoryLong6, 6, 0) \
  F(runtime, Text, memoryName, setMemoryName, 10, 17) \
  F(runtime, Long, memoryLong28, setMemoryLong28, 28, 0) \
  F(runtime, Text, memoryText32, setMemoryText32, 32, 17) \
  F(runtime, Long, memoryLong50, setMemoryLong50, 50, 0) \
  F(runtime, Text, memoryText54, setMemoryText54, 54, 17) \
  F(runtime, Long, memoryLong72, setMemoryLong72, 72, 0) \
  F(runtime, Text, memoryText76, setMemoryText76, 76, 8) \
  F(runtime, Word, memoryWord84, setMemoryWord84, 84, 0) \
  F(runtime, Word, memoryWord86, setMemoryWord86, 86, 0) \
  F(runtime, Word, memoryWord88, setMemoryWord88, 88, 0) \
  F(runtime, Text, memoryText90, setMemoryText90, 90, 8) \
  F(runtime, Word, memoryWord98, setMemoryWord98, 98, 0) \
  F(runtime, Long, memoryLong100, setMemoryLong100, 100, 0) \
  F(runtime, Word, memoryWord104, setMemoryWord104, 104, 0) \
  F(runtime, Text, memoryText106, setMemoryText106, 106, 16) \
  F(runtime, Text, memoryText122, setMemoryText122, 122, 16) \
  F(runtime, Text, memoryText138, setMemoryText138, 138, 32) \
  F(runtime, Text, memoryText170, setMemoryText170, 170, 20) \
  F(runtime, Word, memoryWord190, setMemoryWord190, 190, 0) \
  F(runtime, Word, memoryWord192, setMemoryWord192, 192, 0) \
  F(runtime, Text, memoryText194, setMemoryText194, 194, 14) \
  F(runtime, Word, memoryWord208, setMemoryWord208, 208, 0) \
  F(runtime, Word, memoryWord210, setMemoryWord210, 210, 0) \
  F(runtime, Text, memoryText212, setMemoryText212, 212, 17) \
  F(runtime, Long, memoryLong230, setMemoryLong230, 230, 0) \
  F(runtime, Text, memoryText234, setMemoryText234, 234, 17) \
  F(runtime, Text, memoryText252, setMemoryText252, 252, 10) \
  F(runtime, Text, memoryText262, setMemoryText262, 262, 10)
