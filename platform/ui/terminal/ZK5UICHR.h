// Characters between the server's ISO 8859-1 texts and the terminal. Only LC_CTYPE says what the
// terminal takes: UTF-8, ISO 8859-1, or anything else (then only ASCII is trusted).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zk5ui::term {

enum class Charset { utf8, latin1, ascii };

// The character set of a LC_CTYPE locale name or codeset ("en_US.UTF-8", "C", "ISO-8859-1").
Charset charsetOf(const std::string& codeset);

// The code point that shows the byte: control bytes (below 0x20, 0x7F to 0x9F) never reach the
// terminal and show as '?', as does everything above 0x7E on a terminal that is neither UTF-8
// nor ISO 8859-1.
uint32_t shownCodePoint(uint8_t byte, Charset charset);
// The bytes the terminal receives for it (UTF-8 encoded on a UTF-8 terminal).
std::string terminalBytes(uint8_t byte, Charset charset);

// The byte that a typed character becomes: U+0020 to U+007E and U+00A0 to U+00FF (on an ASCII
// terminal only the first range); nothing for anything else, which the front-end refuses.
std::optional<uint8_t> typedByte(uint32_t codePoint, Charset charset);

}  // namespace zk5ui::term
