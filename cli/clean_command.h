// varnex clean DIR...: settles interrupted optimize/upgrade swaps in each
// database directory and removes their staged files and the stale staging
// directories of dead processes (in the directory, the current directory
// and the temporary-files directory), printing one line per thing done.
// Backups, upgrade copies, repair files and loss lists are never touched.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "command.h"

namespace varnex::cli {

int RunClean(const std::vector<std::string>& paths, std::ostream& out, std::ostream& err);
std::unique_ptr<TCliCommand> MakeCleanCommand();

}  // namespace varnex::cli
