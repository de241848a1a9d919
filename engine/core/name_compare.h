// Name comparison of the object model: table names, directory names and
// directory paths are compared with surrounding blanks trimmed and without
// regard to (ASCII) case.
#pragma once

#include <string>
#include <string_view>

namespace varnex {

std::string_view TrimmedName(std::string_view text);
// <0, 0, >0 on the trimmed, upper-cased texts.
int CompareNameText(std::string_view a, std::string_view b);
inline bool SameNameText(std::string_view a, std::string_view b) {
  return CompareNameText(a, b) == 0;
}
// True when `text` ends with `suffix`, case ignored.
bool EndsWithName(std::string_view text, std::string_view suffix);

}  // namespace varnex
