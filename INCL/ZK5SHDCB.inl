// The fields of both records of a device of the environment (not of the device layer): one row per field,
// F(record, kind, getter, setter, offset, width or bit). Bytes no row names travel unchanged.
#pragma once

#define ZK5_DEVICE_FIELDS(F) \
  F(disk, Word, diskWord0, setDiskWord0, 0, 0) \
  F(disk, Long, diskLong2, setDiskLong2, 2, 0) \
  F(disk, Bit, diskLong2Bit0, setDiskLong2Bit0, 2, 0) \
  F(disk, Bit, diskLong2Bit1, setDiskLong2Bit1, 2, 1) \
  F(disk, Bit, diskLong2Bit2, setDiskLong2Bit2, 2, 2) \
  F(disk, Bit, diskLong2Bit3, setDiskLong2Bit3, 2, 3) \
  F(disk, Long, diskLong6, setDiskLong6, 6, 0) \
  F(disk, Long, diskLong10, setDiskLong10, 10, 0) \
  F(disk, Long, diskLong14, setDiskLong14, 14, 0) \
  F(disk, Long, diskLong18, setDiskLong18, 18, 0) \
  F(disk, Word, diskWord24, setDiskWord24, 24, 0) \
  F(disk, Text, diskText26, setDiskText26, 26, 17) \
  F(disk, Long, diskLong44, setDiskLong44, 44, 0) \
  F(disk, Bit, diskLong44Bit6, setDiskLong44Bit6, 44, 6) \
  F(disk, Bit, diskLong44Bit7, setDiskLong44Bit7, 44, 7) \
  F(disk, Bit, diskLong44Bit8, setDiskLong44Bit8, 44, 8) \
  F(disk, Bit, diskLong44Bit16, setDiskLong44Bit16, 44, 16) \
  F(disk, Bit, diskLong44Bit17, setDiskLong44Bit17, 44, 17) \
  F(disk, Bit, diskLong44Bit18, setDiskLong44Bit18, 44, 18) \
  F(disk, Bit, diskLong44Bit19, setDiskLong44Bit19, 44, 19) \
  F(disk, Bit, diskLong44Bit20, setDiskLong44Bit20, 44, 20) \
  F(disk, Text, diskName, setDiskName, 48, 17) \
  F(disk, Text, diskText65, setDiskText65, 65, 17) \
  F(disk, Text, diskText82, setDiskText82, 82, 17) \
  F(disk, Word, diskWord100, setDiskWord100, 100, 0) \
  F(disk, Text, diskUserData, setDiskUserData, 102, 28) \
  F(disk, Long, diskLong130, setDiskLong130, 130, 0) \
  F(runtime, Word, memoryWord0, setMemoryWord0, 0, 0) \
  F(runtime, Long, memoryLong2, setMemoryLong2, 2, 0) \
  F(runtime, Bit, memoryLong2Bit0, setMemoryLong2Bit0, 2, 0) \
  F(runtime, Bit, memoryLong2Bit1, setMemoryLong2Bit1, 2, 1) \
  F(runtime, Bit, memoryLong2Bit2, setMemoryLong2Bit2, 2, 2) \
  F(runtime, Bit, memoryLong2Bit3, setMemoryLong2Bit3, 2, 3) \
  F(runtime, Long, memoryLong6, setMemoryLong6, 6, 0) \
  F(runtime, Long, memoryLong10, setMemoryLong10, 10, 0) \
  F(runtime, Long, memoryLong14, setMemoryLong14, 14, 0) \
  F(runtime, Long, memoryLong18, setMemoryLong18, 18, 0) \
  F(runtime, Word, memoryWord22, setMemoryWord22, 22, 0) \
  F(runtime, Word, memoryWord24, setMemoryWord24, 24, 0) \
  F(runtime, Text, memoryText26, setMemoryText26, 26, 17) \
  F(runtime, Long, memoryLong44, setMemoryLong44, 44, 0) \
  F(runtime, Text, memoryName, setMemoryName, 48, 17) \
  F(runtime, Text, memoryText65, setMemoryText65, 65, 17) \
  F(runtime, Text, memoryText82, setMemoryText82, 82, 17) \
  F(runtime, Word, memoryWord100, setMemoryWord100, 100, 0) \
  F(runtime, Text, memoryUserData, setMemoryUserData, 102, 28) \
  F(runtime, Long, memoryLong130, setMemoryLong130, 130, 0)
