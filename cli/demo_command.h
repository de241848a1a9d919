// create-demo DIR: fills DIR with the demo database.
#pragma once

#include <memory>

#include "command.h"

namespace varnex::cli {

std::unique_ptr<TCliCommand> MakeDemoCommand();

}  // namespace varnex::cli
