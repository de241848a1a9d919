// A maintenance log for tests: keeps every line it is sent, in order.
#pragma once

#include <string>
#include <vector>

#include "engine/base/maintenance_log.h"

namespace varnex::testing {

class TRecordingLog : public TMaintenanceLog {
 public:
  std::vector<std::string> lines;
  void Log(const std::string& line) override { lines.push_back(line); }
};

// The repair form of verify lines that end in ", error fixed".
inline std::vector<std::string> FixedLines(const std::vector<std::string>& verify_lines) {
  std::vector<std::string> out;
  for (const std::string& line : verify_lines) out.push_back(line + ", error fixed");
  return out;
}

}  // namespace varnex::testing
