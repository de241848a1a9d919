// A table command over every table its PATH arguments stand for.
//
//  1. The tables run on up to `jobs` threads (default: the number of
//     cores), each table in a session of its own that holds the run's
//     passwords; the output is grouped per table in table order
//     (ordered_output.h) and the exit status is the worst of all tables: 0
//     intact (or optimized), 1 problems found (verify) or found and fixed
//     (repair; upgrade: converted), 2 a table could not be processed.
//  2. When an encrypted table needs a password none of the given ones
//     opens and stdin is a terminal, the password is asked for without
//     echo (one prompt at a time); a password typed there is offered to the
//     tables that start later too. With stdin not a terminal nobody is
//     asked and the table fails.
//  3. With --json nothing but one JSON document goes to stdout.
#pragma once

#include <string>
#include <vector>

#include "cli_options.h"
#include "command.h"

namespace varnex::cli {

int RunBatch(const TBatchOptions& options, const std::vector<std::string>& passwords,
             TCliContext& context);

}  // namespace varnex::cli
