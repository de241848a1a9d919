// Errors of optimize name the user's table. The copy works on a temporary
// table whose name (a number) and files the user never sees; an error
// raised there is raised again with the same code and context, naming the
// table being optimized instead.
#pragma once

#include <string>

#include "engine/base/errors.h"

namespace varnex {

// True when the error names `table`, or a file of it (a path whose file
// name without extension is `table`).
bool NamesTable(const EVARNEXEngineError& error, const std::string& table);

// Raises the error again, naming `table`.
[[noreturn]] void RaiseNamingTable(const EVARNEXEngineError& error, const std::string& table);

}  // namespace varnex
