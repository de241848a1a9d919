// TMaintenanceLog: where the maintenance routines (verify, repair) send
// their log lines. The cursor that runs a maintenance operation implements
// it and hands the lines on to its log handler; the file classes take it
// instead of the cursor, so that they do not depend on the cursor module.
//
// Contract:
//  1. Log(line) receives one finished line; numbers in it are plain decimal.
//     Cutting over-long lines to 255 characters is the receiver's business.
//  2. Log never changes the table's files.
#pragma once

#include <string>

namespace varnex {

class TMaintenanceLog {
 public:
  virtual ~TMaintenanceLog() = default;
  virtual void Log(const std::string& line) = 0;
};

// Sends a line to `log` when there is one.
inline void LogLine(TMaintenanceLog* log, const std::string& line) {
  if (log != nullptr) log->Log(line);
}

}  // namespace varnex
