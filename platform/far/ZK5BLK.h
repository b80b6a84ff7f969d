// Little-endian fields of the blocks that cross between the shell and its platform layers, read and
// written byte-wise because blocks are packed and not aligned. Shared by every layer, so a block
// reads the same on both sides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "ZK5FAR.h"

namespace zk5blk {

inline uint8_t get8(const void* block, uint32_t offset) { return static_cast<const uint8_t*>(block)[offset]; }
inline void put8(void* block, uint32_t offset, uint8_t value) { static_cast<uint8_t*>(block)[offset] = value; }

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


// A 32-bit float field, in the byte order of its 32-bit pattern.
inline float getFloat(const void* block, uint32_t offset) {
  const uint32_t bits = get32(block, offset);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}
inline void putFloat(void* block, uint32_t offset, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  put32(block, offset, bits);
}

// A far-pointer field and the host address it names (null for 0 or a selector never handed out).
inline ZK5_FAR getFar(const void* block, uint32_t offset) { return get32(block, offset); }
inline void putFar(void* block, uint32_t offset, ZK5_FAR far) { put32(block, offset, far); }
inline void* farField(const void* block, uint32_t offset) { return ZK5_pointerFromFar(getFar(block, offset)); }

// The zero-terminated text that a far pointer names, when it has its zero within limit + 1 bytes
// (at most `limit` characters). Nothing for a null pointer or a text without zero: such a text comes
// from outside and is refused rather than read on.
inline std::optional<std::string> farText(ZK5_FAR far, size_t limit) {
  const auto* text = static_cast<const char*>(ZK5_pointerFromFar(far));
  if (text == nullptr) return std::nullopt;
  for (size_t length = 0; length <= limit; ++length) {
    if (text[length] == '\0') return std::string(text, length);
  }
  return std::nullopt;
}

}  // namespace zk5blk
