// The table a path names, for the front ends: the engine's one table-name
// parser (directory part up to the last "/", blanks and a trailing data
// extension dropped with case ignored, cut to 60 characters), so a front end
// reports a table under the name the engine opens it by.
#pragma once

#include <string>

namespace varnex {

// Up to and including the last "/"; empty when the path has none.
std::string TableDirectoryOf(const std::string& path);
// The name of the table `path` stands for.
std::string TableNameOfPath(const std::string& path, const std::string& data_extension);

}  // namespace varnex
