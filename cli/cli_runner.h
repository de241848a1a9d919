// The tool's command line: "varnex COMMAND [OPTIONS] ARGS", parsed with
// CLI11 against the commands of the registry (command.h).
//
//  1. stdout carries the results, stderr the progress bar (only on a
//     terminal, never with --quiet) and the errors.
//  2. "varnex --help", "varnex help [COMMAND]" and "varnex COMMAND --help"
//     print help to stdout and exit 0; "varnex --version" prints the
//     version.
//  3. A command line the parser refuses is a usage error: the reason and
//     the usage lines go to stderr, exit status 64.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "command.h"

namespace varnex::cli {

int RunCli(const std::vector<std::string>& args, TCliContext& context);
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           bool err_is_terminal);

// The usage lines of every command.
std::string UsageText();

// Every command with the names of its options ("--json", "-j", ...), for
// checking the manual page and the shell completion against them.
struct TCommandOptions {
  std::string command;
  std::vector<std::string> options;
};
std::vector<TCommandOptions> AllCommandOptions();

}  // namespace varnex::cli
