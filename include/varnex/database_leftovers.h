// Cleaning a database directory of the leftovers of interrupted table
// rewrites, with the engine component's table extensions: swap intent files
// and staged files in the directory are settled as opening the table would
// settle them, and the staging directories of dead processes are removed
// from the private directories (the database directory itself, the current
// directory and the temporary-files directory). Backups, upgrade copies and
// repair files are never touched.
#pragma once

#include <string>
#include <vector>

namespace varnex {

// `directory` is an absolute path with a trailing '/'. Returns one line per
// thing done (empty when there were no leftovers); engine failures pass
// through as EVARNEXEngineError.
std::vector<std::string> CleanDatabaseLeftovers(const std::string& directory);

}  // namespace varnex
