// Asks for a secret on the terminal: the question goes to stderr, the
// answer is read from stdin with echo off, and the terminal's settings are
// put back however the read ends, also when a signal (Ctrl-C) ends the
// process during the prompt.
#pragma once

#include <optional>
#include <ostream>
#include <string>

namespace varnex::cli {

// The line typed (without its end), or nothing at end of input.
std::optional<std::string> ReadHiddenLine(const std::string& question, std::ostream& err);

}  // namespace varnex::cli
