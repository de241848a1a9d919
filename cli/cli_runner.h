// The tool's commands on top of the component layer.
//
//  1. stdout carries the results: verify and repair log lines as the engine
//     produces them, "Optimized table NAME", the info listing, or with
//     --json one JSON document for the whole run.
//  2. stderr carries the progress bar (only when it is a terminal and not
//     --quiet) and the errors.
//  3. The exit status is the worst over all tables: 0 intact (or
//     optimized), 1 problems found (verify) or found and fixed (repair), 2 a
//     table could not be processed; 64 for a usage error.
//  4. A failure on one table ends that table only; the batch goes on.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace varnex::cli {

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           bool err_is_terminal);

}  // namespace varnex::cli
