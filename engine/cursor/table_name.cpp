/*
 * Turns a path or file name into the name a cursor uses for its table. It drops everything up to
 * the last "/", removes a trailing data extension, and cuts the result with CutAtCharacter to
 * kMaxCursorTableName.
 */
#include "engine/cursor/table_name.h"
#include "engine/base/short_string.h"

#include <cctype>

#include "engine/cursor/cursor_format.h"

namespace varnex {

namespace {

bool EndsWithIgnoreCase(std::string_view text, std::string_view suffix) {
  // An empty suffix never matches, so an empty data extension leaves the name whole.
  if (suffix.empty() || suffix.size() > text.size()) return false;
  const std::string_view tail = text.substr(text.size() - suffix.size());
  for (size_t i = 0; i < suffix.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(tail[i])) !=
        std::toupper(static_cast<unsigned char>(suffix[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string NormaliseTableName(std::string_view name, std::string_view data_extension) {
  const size_t slash = name.rfind('/');
  if (slash != std::string_view::npos) name = name.substr(slash + 1);
  if (EndsWithIgnoreCase(name, data_extension)) {
    name = name.substr(0, name.size() - data_extension.size());
  }
  return std::string(CutAtCharacter(name, kMaxCursorTableName));
}

}  // namespace varnex
