// The --json document of a table command: one object for the whole run.
//
//   {"command": "verify", "exit_status": 1,
//    "tables": [{"name", "path", "version", "result", "error",
//                "log": [exact lines...],
//                "findings": [{"text", "code", "fixed", ...}]}]}
//
//  1. "log" holds every line as written; "findings" the lines that report
//     a problem, each with its code and the numbers and names it carries
//     (finding_codes.h). The shape is docs/varnex-report.schema.json.
//  2. The output is always valid JSON, in ASCII: bytes of a name or line
//     that are not UTF-8 are read as Latin-1 (byte 0xE9 becomes U+00E9)
//     and every character beyond ASCII is written as a \u escape.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "table_report.h"

namespace varnex::cli {

// `bytes` as UTF-8: valid sequences kept, every other byte taken as the
// Latin-1 character of that value.
std::string ValidUtf8(std::string_view bytes);

void WriteJsonReport(std::ostream& out, const std::string& command,
                     const std::vector<TTableReport>& reports, int exit_status);

}  // namespace varnex::cli
