// Listing the tables of a directory on disk.
#pragma once

#include <string>
#include <vector>

namespace varnex {

// The names (without extension) of the regular files in `directory` whose
// name ends with `data_extension` (case ignored), sorted; empty when the
// directory cannot be read.
std::vector<std::string> ListTableNames(const std::string& directory,
                                        const std::string& data_extension);

}  // namespace varnex
