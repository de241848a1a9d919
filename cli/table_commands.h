// verify, repair, optimize, upgrade, info and restore: the commands that run over
// the tables of their PATH arguments (batch_runner.h).
#pragma once

#include <memory>

#include "cli_options.h"
#include "command.h"

namespace varnex::cli {

std::unique_ptr<TCliCommand> MakeTableCommand(TTableCommand command);

}  // namespace varnex::cli
