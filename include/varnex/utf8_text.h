// Table texts (names, string values) are bytes of a Windows ANSI code page;
// JSON output must be UTF-8. TextAsUtf8 keeps a text that is already valid
// UTF-8 as it is and otherwise reads every byte as Latin-1 (byte b is code
// point U+00b), so the result is always valid UTF-8 and plain ASCII never
// changes. Exact bytes, where they matter, are written beside it as hex.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace varnex {

bool IsValidUtf8(std::string_view text);
std::string TextAsUtf8(std::string_view text);
// Lower-case hex, two digits per byte.
std::string HexText(std::span<const uint8_t> bytes);

}  // namespace varnex
