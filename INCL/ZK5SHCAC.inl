// The fields of both records of an access to communication: one row per field,
// F(record, kind, getter, setter, offset, width or bit). Bytes no row names travel unchanged.
#pragma once

#define ZK5_COMMUNICATIONACCESS_FIELDS(F) \
  F(disk, Word, diskWord0, setDiskWord0, 0, 0) \
  F(disk, Long, diskLong2, setDiskLong2, 2, 0) \
  F(disk, Bit, diskStatusBit0, setDiskStatusBit0, 2, 0) \
  F(disk, Bit, diskStatusBit1, setDiskStatusBit1, 2, 1) \
  F(disk, Long, diskLong6, setDiskLong6, 6, 0) \
  F(disk, Bit, diskFlagBit6, setDiskFlagBit6, 6, 6) \
  F(disk, Bit, diskFlagBit7, setDiskFlagBit7, 6, 7) \
  F(disk, Bit, diskFlagBit8, setDiskFlagBit8, 6, 8) \
  F(disk, Bit, diskFlagBit16, setDiskFlagBit16, 6, 16) \
  F(disk, Bit, diskFlagBit17, setDiskFlagBit17, 6, 17) \
  F(disk, Bit, diskFlagBit18, setDiskFlagBit18, 6, 18) \
  F(disk, Bit, diskFlagBit19, setDiskFlagBit19, 6, 19) \
  F(disk, Bit, diskFlagBit20, setDiskFlagBit20, 6, 20) \
  F(disk, Text, diskName, setDiskName, 10, 17) \
  F(disk, Text, diskText28, setDiskText28, 28, 17) \
  F(disk, Word, diskWord46, setDiskWord46, 46, 0) \
  F(disk, Word, diskWord48, setDiskWord48, 48, 0) \
  F(disk, Word, diskWord50, setDiskWord50, 50, 0) \
  F(disk, Word, diskWord52, setDiskWord52, 52, 0) \
  F(runtime, Word, memoryWord0, setMemoryWord0, 0, 0) \
  F(runtime, Long, memoryLong2, setMemoryLong2, 2, 0) \
  F(runtime, Bit, memoryLong2Bit0, setMemoryLong2Bit0, 2, 0) \
  F(runtime, Bit, memoryLong2Bit1, setMemoryLong2Bit1, 2, 1) \
  F(runtime, Long, memoryLong6, setMemoryLong6, 6, 0) \
  F(runtime, Long, memoryLong10, setMemoryLong10, 10, 0) \
  F(runtime, Long, memoryLong14, setMemoryLong14, 14, 0) \
  F(runtime, Long, memoryLong18, setMemoryLong18, 18, 0) \
  F(runtime, Word, memoryWord22, setMemoryWord22, 22, 0) \
  F(runtime, Word, memoryWord24, setMemoryWord24, 24, 0) \
  F(runtime, Text, memoryText26, setMemoryText26, 26, 17) \
  F(runtime, Long, memoryLong44, setMemoryLong44, 44, 0) \
  F(runtime, Text, memoryName, setMemoryName, 48, 17) \
  F(runtime, Word, memoryWord66, setMemoryWord66, 66, 0) \
  F(runtime, Word, memoryWord68, setMemoryWord68, 68, 0) \
  F(runtime, Word, memoryWord70, setMemoryWord70, 70, 0) \
  F(runtime, Long, memoryLong72, setMemoryLong72, 72, 0) \
  F(runtime, Short, memoryShort76, setMemoryShort76, 76, 0) \
  F(runtime, Long, memoryLong78, setMemoryLong78, 78, 0) \
  F(runtime, Long, memoryLong82, setMemoryLong82, 82, 0) \
  F(runtime, Long, memoryLong86, setMemoryLong86, 86, 0) \
  F(runtime, Word, memoryWord90, setMemoryWord90, 90, 0) \
  F(runtime, Long, memoryLong92, setMemoryLong92, 92, 0) \
  F(runtime, Word, memoryWord96, setMemoryWord96, 96, 0) \
  F(runtime, Word, memoryWord98, setMemoryWord98, 98, 0) \
  F(runtime, Word, memoryWord100, setMemoryWord100, 100, 0) \
  F(runtime, Word, memoryWord102, setMemoryWord102, 102, 0) \
  F(runtime, Word, memoryWord104, setMemoryWord104, 104, 0) \
  F(runtime, Long, memoryLong106, setMemoryLong106, 106, 0) \
  F(runtime, Long, memoryLong110, setMemoryLong110, 110, 0) \
  F(runtime, Long, memoryLong114, setMemoryLong114, 114, 0) \
  F(runtime, Word, memoryWord118, setMemoryWord118, 118, 0)
