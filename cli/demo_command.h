// create-demo DIR: fills DIR with the demo database.
#pragma once

#include <ostream>
#include <string>

namespace varnex::cli {

// Returns the exit status.
int RunCreateDemo(const std::string& directory, std::ostream& out, std::ostream& err);

}  // namespace varnex::cli
