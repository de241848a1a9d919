// Index name rules (see index_names.h).
#include "engine/index/index_names.h"

#include <cstdint>

#include "engine/index/index_format.h"

namespace varnex {

namespace {

// Only 'a'..'z' are raised; bytes 128 and up pass unchanged, so they must match exactly in name
// comparison.
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// Only the blank character ' ' is trimmed, not tabs. An empty or all-blank name gives an empty
// string. Example: "  Ab " has first 2 and last 3, giving "Ab".
std::string TrimIndexName(std::string_view name) {
  const size_t first = name.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const size_t last = name.find_last_not_of(' ');
  return std::string(name.substr(first, last - first + 1));
}

// Checks the untrimmed name, so a leading blank fails. Length is counted in bytes, and byte 255 is
// refused as a first character.
bool ValidIndexName(std::string_view name) {
  if (name.empty() || name.size() > index::kMaxIndexNameLength) return false;
  const auto c = static_cast<uint8_t>(name[0]);
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 128 && c <= 254);
}

// Both sides are trimmed, then compared with ASCII case folded. For example, " sys text" matches
// "Sys Text".
bool SameIndexName(std::string_view a, std::string_view b) {
  const std::string x = TrimIndexName(a);
  const std::string y = TrimIndexName(b);
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i) {
    if (UpperAscii(x[i]) != UpperAscii(y[i])) return false;
  }
  return true;
}

}  // namespace varnex
