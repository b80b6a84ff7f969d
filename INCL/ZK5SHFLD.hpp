// Fields of fixed-layout records and blocks: little-endian words at a byte offset, read and written
// byte-wise (the accessors every platform layer shares) so that no field is ever reached by a
// misaligned cast. Every record kind names its
// offsets once, in its own table, and uses these accessors; nowhere else is a record read by offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ZK5BLK.h"
#include "ZK5FAR.h"

inline uint8_t ZK5_getU8(const void* block, std::size_t offset) {
  return zk5blk::get8(block, static_cast<uint32_t>(offset));
}
inline void ZK5_setU8(void* block, std::size_t offset, uint8_t value) {
  zk5blk::put8(block, static_cast<uint32_t>(offset), value);
}
inline uint16_t ZK5_getU16(const void* block, std::size_t offset) {
  return zk5blk::get16(block, static_cast<uint32_t>(offset));
}
inline int16_t ZK5_getI16(const void* block, std::size_t offset) {
  return static_cast<int16_t>(zk5blk::get16(block, static_cast<uint32_t>(offset)));
}
inline uint32_t ZK5_getU32(const void* block, std::size_t offset) {
  return zk5blk::get32(block, static_cast<uint32_t>(offset));
}
inline int32_t ZK5_getI32(const void* block, std::size_t offset) {
  return zk5blk::getSigned32(block, static_cast<uint32_t>(offset));
}
inline void ZK5_setU16(void* block, std::size_t offset, uint16_t value) {
  zk5blk::put16(block, static_cast<uint32_t>(offset), value);
}
inline void ZK5_setI16(void* block, std::size_t offset, int16_t value) {
  zk5blk::put16(block, static_cast<uint32_t>(offset), static_cast<uint16_t>(value));
}
inline void ZK5_setU32(void* block, std::size_t offset, uint32_t value) {
  zk5blk::put32(block, static_cast<uint32_t>(offset), value);
}
inline void ZK5_setI32(void* block, std::size_t offset, int32_t value) {
  zk5blk::put32(block, static_cast<uint32_t>(offset), static_cast<uint32_t>(value));
}
inline float ZK5_getFloat(const void* block, std::size_t offset) {
  return zk5blk::getFloat(block, static_cast<uint32_t>(offset));
}
inline void ZK5_setFloat(void* block, std::size_t offset, float value) {
  zk5blk::putFloat(block, static_cast<uint32_t>(offset), value);
}

// A far pointer field: 4 bytes, offset word then selector word.
inline ZK5_FAR ZK5_getFar(const void* block, std::size_t offset) {
  return zk5blk::getFar(block, static_cast<uint32_t>(offset));
}
inline void ZK5_setFar(void* block, std::size_t offset, ZK5_FAR far) {
  zk5blk::putFar(block, static_cast<uint32_t>(offset), far);
}
inline void* ZK5_getPointer(const void* block, std::size_t offset) {
  return zk5blk::farField(block, static_cast<uint32_t>(offset));
}
inline void ZK5_setPointer(void* block, std::size_t offset, const void* pointer) {
  ZK5_setFar(block, offset, ZK5_farFromPointer(pointer));
}

// Raw bytes of a field.
inline void ZK5_getBytes(const void* block, std::size_t offset, void* to, std::size_t count) {
  std::memcpy(to, static_cast<const unsigned char*>(block) + offset, count);
}
inline void ZK5_setBytes(void* block, std::size_t offset, const void* from, std::size_t count) {
  std::memcpy(static_cast<unsigned char*>(block) + offset, from, count);
}
