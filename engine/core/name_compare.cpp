// Trimmed, case-insensitive name comparison.
#include "engine/core/name_compare.h"

#include <algorithm>
#include <cstddef>

namespace varnex {
namespace {

// Maps only the letters a to z; every other byte, including those above 127, is returned
// unchanged, so non-ASCII letters keep their case.
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// Strips only the space character, not tabs, and returns a view into the caller's text; an
// all-blank text gives an empty view.
std::string_view TrimmedName(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && text[begin] == ' ') ++begin;
  while (end > begin && text[end - 1] == ' ') --end;
  return text.substr(begin, end - begin);
}

// Bytes are compared unsigned, and a prefix sorts before the longer text: " ab" against "AB "
// gives 0, and "ab" against "ABC" gives -1.
int CompareNameText(std::string_view a, std::string_view b) {
  a = TrimmedName(a);
  b = TrimmedName(b);
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(UpperAscii(a[i]));
    const auto cb = static_cast<unsigned char>(UpperAscii(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// Neither text is trimmed here, and an empty suffix never matches.
bool EndsWithName(std::string_view text, std::string_view suffix) {
  if (suffix.empty() || text.size() < suffix.size()) return false;
  const std::string_view tail = text.substr(text.size() - suffix.size());
  for (size_t i = 0; i < suffix.size(); ++i) {
    if (UpperAscii(tail[i]) != UpperAscii(suffix[i])) return false;
  }
  return true;
}

}  // namespace varnex
