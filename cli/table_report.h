// What the tool found out about one table, for the text and JSON output.
#pragma once

#include <string>
#include <vector>

namespace varnex::cli {

struct TTableReport {
  std::string name;
  std::string path;
  std::string version;
  // "intact", "problems", "fixed", "optimized", "listed", "upgraded",
  // "not upgraded" or "error".
  std::string result;
  std::vector<std::string> log;
  std::string error;  // empty when the table was processed
  std::string loss_list;  // where repair saved the records it removed
  int status = 0;     // the exit status this table asks for
};

}  // namespace varnex::cli
