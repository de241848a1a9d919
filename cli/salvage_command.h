// salvage PATH OUT_DIR [--like TABLE] [--password PW]... [--json]: copies
// every record with a sound checksum of a table that cannot be opened or
// repaired into a new table of the same name in OUT_DIR; the source files
// are only read. Prints what was saved, skipped (bad checksum) and lost.
//
// Exit status: 0 everything was saved, 1 some records or BLOBs could not be
// saved, 2 nothing could be salvaged (the error is on stderr), 64 usage.
#pragma once

#include "command.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace varnex::cli {

struct TSalvageCommand {
  std::string path;     // the damaged table's data file
  std::string out_dir;  // an existing directory
  std::string like;     // a sound table of the same shape, or empty
  std::vector<std::string> passwords;
  bool json = false;
};

int RunSalvage(const TSalvageCommand& command, std::ostream& out, std::ostream& err);

// The command as the tool registers it.
std::unique_ptr<TCliCommand> MakeSalvageCommand();

}  // namespace varnex::cli
