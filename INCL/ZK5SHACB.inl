// The fields of both records of an application program of the node: one row per field,
// F(record, kind, getter, setter, offset, width or bit). Bytes no row names travel unchanged.
#pragma once

#define ZK5_APPLICATION_FIELDS(F) \
  F(disk, Word, diskWord0, setDiskWord0, 0, 0) \
  F(disk, Long, diskLong2, setDiskLong2, 2, 0) \
  F(disk, Bit, diskLong2Bit2, setDiskLong2Bit2, 2, 2) \
  F(disk, Bit, diskLong2Bit3, setDiskLong2Bit3, 2, 3) \
  F(disk, Bit, diskLong2Bit4, setDiskLong2Bit4, 2, 4) \
  F(disk, Bit, diskLong2Bit5, setDiskLong2Bit5, 2, 5) \
  F(disk, Bit, diskLong2Bit6, setDiskLong2Bit6, 2, 6) \
  F(disk, Long, diskLong6, setDiskLong6, 6, 0) \
  F(disk, Bit, diskLong6Bit4, setDiskLong6Bit4, 6, 4) \
  F(disk, Bit, diskLong6Bit7, setDiskLong6Bit7, 6, 7) \
  F(disk, Bit, diskLong6Bit8, setDiskLong6Bit8, 6, 8) \
  F(disk, Bit, diskLong6Bit16, setDiskLong6Bit16, 6, 16) \
  F(disk, Bit, diskLong6Bit17, setDiskLong6Bit17, 6, 17) \
  F(disk, Bit, diskLong6Bit18, setDiskLong6Bit18, 6, 18) \
  F(disk, Bit, diskLong6Bit19, setDiskLong6Bit19, 6, 19) \
  F(disk, Bit, diskLong6Bit20, setDiskLong6Bit20, 6, 20) \
  F(disk, Bit, diskLong6Bit23, setDiskLong6Bit23, 6, 23) \
  F(disk, Bit, diskLong6Bit24, setDiskLong6Bit24, 6, 24) \
  F(disk, Bit, diskLong6Bit25, setDiskLong6Bit25, 6, 25) \
  F(disk, Text, diskText28, setDiskText28, 28, 64) \
  F(disk, Word, diskCardNumber, setDiskCardNumber, 92, 0) \
  F(disk, Word, diskProcessorType, setDiskProcessorType, 94, 0) \
  F(disk, Text, diskText96, setDiskText96, 96, 32) \
  F(disk, Text, diskText128, setDiskText128, 128, 8) \
  F(disk, Word, diskWord136, setDiskWord136, 136, 0) \
  F(disk, Word, diskWord138, setDiskWord138, 138, 0) \
  F(disk, Word, diskWord140, setDiskWord140, 140, 0) \
  F(disk, Word, diskWord142, setDiskWord142, 142, 0) \
  F(disk, Word, diskWord144, setDiskWord144, 144, 0) \
  F(runtime, Word, memoryWord0, setMemoryWord0, 0, 0) \
  F(runtime, Long, memoryLong2, setMemoryLong2, 2, 0) \
  F(runtime, Bit, memoryLong2Bit0, setMemoryLong2Bit0, 2, 0) \
  F(runtime, Bit, memoryLong2Bit1, setMemoryLong2Bit1, 2, 1) \
  F(runtime, Bit, memoryLong2Bit2, setMemoryLong2Bit2, 2, 2) \
  F(runtime, Bit, memoryLong2Bit3, setMemoryLong2Bit3, 2, 3) \
  F(runtime, Bit, memoryLong2Bit4, setMemoryLong2Bit4, 2, 4) \
  F(runtime, Bit, memoryLong2Bit5, setMemoryLong2Bit5, 2, 5) \
  F(runtime, Bit, memoryLong2Bit6, setMemoryLong2Bit6, 2, 6) \
  F(runtime, Bit, memoryLong2Bit7, setMemoryLong2Bit7, 2, 7) \
  F(runtime, Long, memoryLong6, setMemoryLong6, 6, 0) \
  F(runtime, Long, memoryLong10, setMemoryLong10, 10, 0) \
  F(runtime, Long, memoryLong14, setMemoryLong14, 14, 0) \
  F(runtime, Long, memoryLong18, setMemoryLong18, 18, 0) \
  F(runtime, Word, memoryWord22, setMemoryWord22, 22, 0) \
  F(runtime, Word, memoryWord24, setMemoryWord24, 24, 0) \
  F(runtime, Text, memoryText26, setMemoryText26, 26, 17) \
  F(runtime, Long, memoryLong44, setMemoryLong44, 44, 0) \
  F(runtime, Long, memoryLong48, setMemoryLong48, 48, 0) \
  F(runtime, Text, memoryName, setMemoryName, 52, 17) \
  F(runtime, Word, runtimeCardNumber, setRuntimeCardNumber, 70, 0) \
  F(runtime, Word, runtimeProcessorType, setRuntimeProcessorType, 72, 0) \
  F(runtime, Word, memoryWord74, setMemoryWord74, 74, 0) \
  F(runtime, Long, memoryLong76, setMemoryLong76, 76, 0)
