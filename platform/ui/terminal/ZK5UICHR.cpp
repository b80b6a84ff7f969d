/*
 * Maps bytes to what the terminal shows and typed code points back to bytes, by range checks
 * alone, because an ISO 8859-1 byte has the same value as its code point.
 */
#include "ZK5UICHR.h"

#include <algorithm>
#include <cctype>

namespace zk5ui::term {

Charset charsetOf(const std::string& codeset) {
  std::string name;
  // Dropping punctuation and case makes "UTF-8" and "utf8" compare equal, and turns "ISO-8859-1"
  // into "iso88591".
  for (char c : codeset)
    if (std::isalnum(static_cast<unsigned char>(c))) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name.find("utf8") != std::string::npos) return Charset::utf8;
  if (name == "iso88591" || name == "latin1") return Charset::latin1;
  return Charset::ascii;
}

uint32_t shownCodePoint(uint8_t byte, Charset charset) {
  if (byte < 0x20 || (byte >= 0x7F && byte < 0xA0)) return '?';
  if (byte > 0x7E && charset == Charset::ascii) return '?';
  return byte;
}

std::string terminalBytes(uint8_t byte, Charset charset) {
  const uint32_t c = shownCodePoint(byte, charset);
  if (charset != Charset::utf8 || c < 0x80) return std::string(1, static_cast<char>(c));
  // No code point here exceeds 0xFF, so two bytes suffice: 0xE9 becomes 0xC3 0xA9.
  return {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
}

std::optional<uint8_t> typedByte(uint32_t codePoint, Charset charset) {
  if (codePoint >= 0x20 && codePoint <= 0x7E) return static_cast<uint8_t>(codePoint);
  if (charset != Charset::ascii && codePoint >= 0xA0 && codePoint <= 0xFF) return static_cast<uint8_t>(codePoint);
  return std::nullopt;
}

}  // namespace zk5ui::term
