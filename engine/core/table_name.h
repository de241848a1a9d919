// The one parser of table names: how a name or path a caller gives becomes
// the name of a table in its directory. Every layer (cursor, directory,
// table component, command line) addresses a table through it.
//
//  1. The directory part is everything up to and including the last "/";
//     every other byte, "\" included, belongs to the file name.
//  2. Blanks around the file name are dropped.
//  3. A trailing data extension (case ignored) is removed when something is
//     left before it, and the blanks before it are dropped too; any other
//     extension stays.
//  4. The result is cut to kMaxTableNameLength bytes, never inside a UTF-8
//     character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace varnex {

inline constexpr size_t kMaxTableNameLength = 60;

struct TTablePathParts {
  std::string_view directory;  // up to and including the last "/"; empty when none
  std::string_view file_name;  // the rest, as given
};

TTablePathParts SplitTablePath(std::string_view path);

// The table name `path` stands for (rules 1-4).
std::string TableNameOf(std::string_view path, std::string_view data_extension);

}  // namespace varnex
