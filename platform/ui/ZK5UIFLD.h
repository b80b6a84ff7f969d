// Inside the user-interface server only: little-endian fields of blocks (byte-wise, blocks are
// not aligned) and the texts and blocks that far pointers name.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "ZK5BLK.h"
#include "ZK5FAR.h"

namespace zk5ui {

using zk5blk::get16;
using zk5blk::get32;
using zk5blk::getSigned32;
using zk5blk::put16;
using zk5blk::put32;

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
