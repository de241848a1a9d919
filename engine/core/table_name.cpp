// A caller's table name or path reduced to the table's name.
#include "engine/core/table_name.h"

#include "engine/base/short_string.h"
#include "engine/core/name_compare.h"

namespace varnex {

// rfind takes the last slash, so "a/b/t.dat" splits into "a/b/" and "t.dat". With no slash the
// directory is empty and the whole path is the file name.
TTablePathParts SplitTablePath(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {{}, path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

std::string TableNameOf(std::string_view path, std::string_view data_extension) {
  std::string_view name = TrimmedName(SplitTablePath(path).file_name);
  // The size test keeps a name that equals the extension from being cut to nothing.
  if (EndsWithName(name, data_extension) && name.size() > data_extension.size()) {
    name = TrimmedName(name.substr(0, name.size() - data_extension.size()));
  }
  return std::string(CutAtCharacter(name, kMaxTableNameLength));
}

}  // namespace varnex
