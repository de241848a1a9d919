/*
 * Passes the arguments after the program name to RunCli, together with the standard streams,
 * terminal flags for stderr and stdin, and an environment reader, and returns its status.
 */
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "cli_runner.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  varnex::cli::TCliContext context{std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1,
                                   ::isatty(STDIN_FILENO) == 1,
                                   [](const char* name) { return std::getenv(name); }};
  return varnex::cli::RunCli(args, context);
}
