// The engine's table-name parser, published to the front ends.
#include "varnex/table_path.h"

#include "engine/core/table_name.h"

namespace varnex {

std::string TableDirectoryOf(const std::string& path) {
  return std::string(SplitTablePath(path).directory);
}

std::string TableNameOfPath(const std::string& path, const std::string& data_extension) {
  return TableNameOf(path, data_extension);
}

}  // namespace varnex
