// Little-endian fields of the blocks that cross between the shell and its platform layers, read and
// written byte-wise because blocks are packed and not aligned. Shared by every layer, so a block
// reads the same on both sides.
#pragma once

#include <cstdint>
#include <cstring>

namespace zk5blk {

inline uint16_t get16(const void* block, uint32_t offset) {
  const auto* b = static_cast<const unsigned char*>(block) + offset;
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
inline uint32_t get32(const void* block, uint32_t offset) {
  const auto* b = static_cast<const unsigned char*>(block) + offset;
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
         (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}
inline int32_t getSigned32(const void* block, uint32_t offset) {
  const uint32_t value = get32(block, offset);
  int32_t result;
  std::memcpy(&result, &value, sizeof result);
  return result;
}
inline void put16(void* block, uint32_t offset, uint16_t value) {
  auto* b = static_cast<unsigned char*>(block) + offset;
  b[0] = static_cast<unsigned char>(value & 0xFF);
  b[1] = static_cast<unsigned char>(value >> 8);
}
inline void put32(void* block, uint32_t offset, uint32_t value) {
  auto* b = static_cast<unsigned char*>(block) + offset;
  for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
}

}  // namespace zk5blk
