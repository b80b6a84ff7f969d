// The fields of both records of a message resource of the node: one row per field,
// F(record, kind, getter, setter, offset, width or bit). Bytes no row names travel unchanged.
#pragma once

#define ZK5_MESSAGE_FIELDS(F) \
  F(disk, Word, diskWord0, setDiskWord0, 0, 0) \
  F(disk, Long, diskLong2, setDiskLong2, 2, 0) \
  F(disk, Long, diskLong18, setDiskLong18, 18, 0) \
  F(disk, Long, diskLong44, setDiskLong44, 44, 0) \
  F(disk, Bit, diskFlagBit6, setDiskFlagBit6, 44, 6) \
  F(disk, Bit, diskFlagBit7, setDiskFlagBit7, 44, 7) \
  F(disk, Bit, diskFlagBit8, setDiskFlagBit8, 44, 8) \
  F(disk, Bit, diskFlagBit16, setDiskFlagBit16, 44, 16) \
  F(disk, Bit, diskFlagBit17, setDiskFlagBit17, 44, 17) \
  F(disk, Bit, diskFlagBit18, setDiskFlagBit18, 44, 18) \
  F(disk, Bit, diskFlagBit19, setDiskFlagBit19, 44, 19) \
  F(disk, Bit, diskFlagBit20, setDiskFlagBit20, 44, 20) \
  F(disk, Bit, diskFlagBit23, setDiskFlagBit23, 44, 23) \
  F(disk, Bit, diskFlagBit24, setDiskFlagBit24, 44, 24) \
  F(disk, Bit, diskFlagBit25, setDiskFlagBit25, 44, 25) \
  F(disk, Word, diskCardNumber, setDiskCardNumber, 66, 0) \
  F(disk, Word, diskProcessorType, setDiskProcessorType, 68, 0) \
  F(disk, Word, diskWord74, setDiskWord74, 74, 0) \
  F(runtime, Word, memoryWord0, setMemoryWord0, 0, 0) \
  F(runtime, Long, memoryLong2, setMemoryLong2, 2, 0) \
  F(runtime, Bit, memoryStatusFlag0, setMemoryStatusFlag0, 2, 0) \
  F(runtime, Bit, memoryStatusFlag1, setMemoryStatusFlag1, 2, 1) \
  F(runtime, Long, memoryLong6, setMemoryLong6, 6, 0) \
  F(runtime, Long, memoryLong10, setMemoryLong10, 10, 0) \
  F(runtime, Long, memoryLong14, setMemoryLong14, 14, 0) \
  F(runtime, Long, memoryLong18, setMemoryLong18, 18, 0) \
  F(runtime, Word, memoryWord22, setMemoryWord22, 22, 0) \
  F(runtime, Word, memoryWord24, setMemoryWord24, 24, 0) \
  F(runtime, Text, memoryField26, setMemoryField26, 26, 17) \
  F(runtime, Long, memoryLong44, setMemoryLong44, 44, 0) \
  F(runtime, Text, memoryField48, setMemoryField48, 48, 17) \
  F(runtime, Word, runtimeCardNumber, setRuntimeCardNumber, 66, 0) \
  F(runtime, Word, runtimeProcessorType, setRuntimeProcessorType, 68, 0) \
  F(runtime, Long, memoryLong70, setMemoryLong70, 70, 0)
