// Fields of fixed-layout records and blocks: little-endian words at a byte offset, read and written
// through memcpy so that no field is ever reached by a misaligned cast. Every record kind names its
// offsets once, in its own table, and uses these accessors; nowhere else is a record read by offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ZK5FAR.h"

namespace zk5_detail {
template <typename T>
inline T loadLittle(const void* block, std::size_t offset) {
  unsigned char bytes[sizeof(T)];
  std::memcpy(bytes, static_cast<const unsigned char*>(block) + offset, sizeof(T));
  using U = std::make_unsigned_t<T>;
  U value = 0;
  for (std::size_t i = sizeof(T); i-- > 0;) value = static_cast<U>((value << 8) | bytes[i]);
  return static_cast<T>(value);
}
template <typename T>
inline void storeLittle(void* block, std::size_t offset, T value) {
  using U = std::make_unsigned_t<T>;
  auto bits = static_cast<U>(value);
  unsigned char bytes[sizeof(T)];
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    bytes[i] = static_cast<unsigned char>(bits & 0xFFu);
    bits = static_cast<U>(bits >> 8);
  }
  std::memcpy(static_cast<unsigned char*>(block) + offset, bytes, sizeof(T));
}
}  // namespace zk5_detail

inline uint8_t ZK5_getU8(const void* block, std::size_t offset) {
  return static_cast<const uint8_t*>(block)[offset];
}
inline void ZK5_setU8(void* block, std::size_t offset, uint8_t value) {
  static_cast<uint8_t*>(block)[offset] = value;
}
inline uint16_t ZK5_getU16(const void* block, std::size_t offset) {
  return zk5_detail::loadLittle<uint16_t>(block, offset);
}
inline int16_t ZK5_getI16(const void* block, std::size_t offset) {
  return zk5_detail::loadLittle<int16_t>(block, offset);
}
inline uint32_t ZK5_getU32(const void* block, std::size_t offset) {
  return zk5_detail::loadLittle<uint32_t>(block, offset);
}
inline int32_t ZK5_getI32(const void* block, std::size_t offset) {
  return zk5_detail::loadLittle<int32_t>(block, offset);
}
inline void ZK5_setU16(void* block, std::size_t offset, uint16_t value) {
  zk5_detail::storeLittle(block, offset, value);
}
inline void ZK5_setI16(void* block, std::size_t offset, int16_t value) {
  zk5_detail::storeLittle(block, offset, value);
}
inline void ZK5_setU32(void* block, std::size_t offset, uint32_t value) {
  zk5_detail::storeLittle(block, offset, value);
}
inline void ZK5_setI32(void* block, std::size_t offset, int32_t value) {
  zk5_detail::storeLittle(block, offset, value);
}

// A far pointer field: 4 bytes, offset word then selector word.
inline ZK5_FAR ZK5_getFar(const void* block, std::size_t offset) { return ZK5_getU32(block, offset); }
inline void ZK5_setFar(void* block, std::size_t offset, ZK5_FAR far) { ZK5_setU32(block, offset, far); }
inline void* ZK5_getPointer(const void* block, std::size_t offset) {
  return ZK5_pointerFromFar(ZK5_getFar(block, offset));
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
