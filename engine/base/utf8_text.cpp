/*
 * Checks whether bytes are well-formed UTF-8, and turns arbitrary bytes into UTF-8 text or into
 * lowercase hex. IsValidUtf8 decodes one character at a time from its lead byte. TextAsUtf8
 * returns valid input unchanged and otherwise re-encodes every byte on its own. HexText needs no
 * validation at all.
 */
#include "varnex/utf8_text.h"

#include <cstdint>

namespace varnex {

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<uint8_t>(text[i]);
    size_t length = 0;
    uint32_t code = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // Leads 0xC0 and 0xC1 fall through to rejection because they could only start overlong
    // two-byte forms, so two-byte values need no range check later.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07u;
    } else {
      return false;
    }
    // A character cut off by the end of the text is rejected before any byte past the end is read.
    if (i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<uint8_t>(text[i + k]);
      if ((next & 0xC0u) != 0x80u) return false;
      code = (code << 6) | (next & 0x3Fu);
    }
    // Overlong forms, surrogates and code points beyond U+10FFFF.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

std::string TextAsUtf8(std::string_view text) {
  // The fallback below runs only on invalid input, so valid UTF-8 is never re-encoded twice.
  if (IsValidUtf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() * 2);
  for (const char c : text) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x80) {
      out.push_back(c);
    } else {
      // Each byte 0x80-0xFF becomes the two-byte form of the code point with the same value; for
      // example, 0xE9 gives 0xC3 0xA9.
      out.push_back(static_cast<char>(0xC0u | (byte >> 6)));
      out.push_back(static_cast<char>(0x80u | (byte & 0x3Fu)));
    }
  }
  return out;
}

std::string HexText(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const uint8_t byte : bytes) {
    // The high nibble comes first, so byte 0x3A gives "3a".
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 0x0Fu]);
  }
  return out;
}

}  // namespace varnex
