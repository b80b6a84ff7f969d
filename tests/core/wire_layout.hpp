// Blocks as the shell hands them to the device layer, against their wire layout written field by
// field: plain fields compare byte for byte, a far-pointer slot by what it points at (a text, a
// nested block, a place inside the outer block, or null).
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ZK5SHFLD.hpp"

namespace wire {

struct Field {
  enum class Kind { bytes, text, null, block, into };
  Kind kind = Kind::bytes;
  std::vector<uint8_t> bytes;
  std::string text;
  std::vector<Field> fields;  // block: the layout of what the pointer names
  size_t offset = 0;          // into: where inside the outer block it points
  size_t width() const { return kind == Kind::bytes ? bytes.size() : 4; }
};
using Layout = std::vector<Field>;

inline Field u8(uint8_t v) { return {Field::Kind::bytes, {v}, {}, {}, 0}; }
inline Field u16(uint16_t v) {
  return {Field::Kind::bytes, {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}, {}, {}, 0};
}
inline Field u32(uint32_t v) {
  return {Field::Kind::bytes,
          {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
           static_cast<uint8_t>(v >> 24)},
          {},
          {},
          0};
}
inline Field raw(std::vector<uint8_t> bytes) { return {Field::Kind::bytes, std::move(bytes), {}, {}, 0}; }
inline Field zeros(size_t n) { return raw(std::vector<uint8_t>(n, 0)); }
// A far pointer to a zero-terminated text.
inline Field text(std::string t) { return {Field::Kind::text, {}, std::move(t), {}, 0}; }
inline Field null() { return {Field::Kind::null, {}, {}, {}, 0}; }
// A far pointer to a block of that layout.
inline Field to(Layout layout) { return {Field::Kind::block, {}, {}, std::move(layout), 0}; }
// A far pointer to the outer block's own bytes at that offset.
inline Field into(size_t offset) { return {Field::Kind::into, {}, {}, {}, offset}; }

inline size_t sizeOf(const Layout& layout) {
  size_t size = 0;
  for (const Field& f : layout) size += f.width();
  return size;
}

namespace detail {

inline void compare(const uint8_t* block, const Layout& layout, const uint8_t* outer, const std::string& where,
                    std::ostringstream& out) {
  size_t at = 0;
  for (const Field& f : layout) {
    const std::string here = where + "@" + std::to_string(at);
    if (f.kind == Field::Kind::bytes) {
      for (size_t i = 0; i < f.bytes.size(); ++i) {
        if (block[at + i] != f.bytes[i]) {
          out << here << "+" << i << ": " << int{block[at + i]} << ", not " << int{f.bytes[i]} << "\n";
        }
      }
    } else {
      const auto* target = static_cast<const uint8_t*>(ZK5_getPointer(block, at));
      if (f.kind == Field::Kind::null) {
        if (target != nullptr) out << here << ": a pointer, not null\n";
      } else if (target == nullptr) {
        out << here << ": null\n";
      } else if (f.kind == Field::Kind::text) {
        const auto* t = reinterpret_cast<const char*>(target);
        const size_t length = strnlen(t, f.text.size() + 1);
        if (std::string(t, length) != f.text) out << here << ": \"" << std::string(t, length) << "\", not \"" << f.text << "\"\n";
      } else if (f.kind == Field::Kind::into) {
        if (target != outer + f.offset) out << here << ": not the block's own " << f.offset << "\n";
      } else {
        compare(target, f.fields, outer, here + "->", out);
      }
    }
    at += f.width();
  }
}

}  // namespace detail

// One line per byte or pointer that differs from the layout; empty when the block matches. A
// missing block is expected only where the layout is none. `into` fields name places in `outer`
// (a reply names its header's area), by default the block itself.
inline std::string differences(const void* block, const std::optional<Layout>& layout, const void* outer = nullptr) {
  if (!layout) return block == nullptr ? std::string() : "a block where none belongs\n";
  if (block == nullptr) return "no block\n";
  std::ostringstream out;
  const auto* bytes = static_cast<const uint8_t*>(block);
  detail::compare(bytes, *layout, outer != nullptr ? static_cast<const uint8_t*>(outer) : bytes, "", out);
  return out.str();
}

}  // namespace wire
