// Inside the user-interface server only: little-endian fields of blocks (byte-wise, blocks are
// not aligned) and the texts and blocks that far pointers name.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "ZK5FAR.h"

namespace zk5ui {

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

// The block that the far pointer at `offset` of `block` names; null for a null pointer or a
// selector never handed out.
inline void* blockAt(const void* block, uint32_t offset) {
  return ZK5_pointerFromFar(get32(block, offset));
}

// Longest text the server takes from the shell or keeps: the label reader's buffer holds 3131
// characters and its zero.
inline constexpr size_t kMaxText = 3131;

// The zero-terminated text at a host address, at most kMaxText characters (a longer text is cut);
// empty for null.
inline std::string textAt(const void* pointer) {
  if (pointer == nullptr) return {};
  const auto* p = static_cast<const char*>(pointer);
  return std::string(p, strnlen(p, kMaxText));
}

// The text that the far pointer at `offset` of `block` names.
inline std::string textAtField(const void* block, uint32_t offset) {
  return textAt(blockAt(block, offset));
}

}  // namespace zk5ui
