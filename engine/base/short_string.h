// ShortString: the engine's names, texts, callback texts and log lines are at
// most 255 characters; longer texts are cut.
//
// Texts are UTF-8 on this platform. A cut never splits a character: it goes
// back to the start of the character that would not fit whole, so the result
// is at most the limit in bytes and is valid UTF-8 whenever the input was.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace varnex {

inline constexpr size_t kShortStringMax = 255;

// The longest prefix of text of at most max_bytes bytes that ends on a
// character boundary.
inline std::string_view CutAtCharacter(std::string_view text, size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  size_t cut = max_bytes;
  // Step back over continuation bytes (10xxxxxx) to the character's start.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0u) == 0x80u) --cut;
  return text.substr(0, cut);
}

inline std::string ToShortString(std::string_view text) {
  return std::string(CutAtCharacter(text, kShortStringMax));
}

}  // namespace varnex
