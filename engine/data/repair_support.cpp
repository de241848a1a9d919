/*
 * Small helpers for header checks: choosing the verify or repair line of a finding, and cutting a
 * file to a size.
 */
#include "engine/data/repair_support.h"

namespace varnex {

void ReportFinding(TMaintenanceLog* log, bool verify, const std::string& verify_line,
                   const std::string& repair_line) {
  LogLine(log, verify ? verify_line : repair_line);
}

void ReportFinding(TMaintenanceLog* log, bool verify, const std::string& line) {
  ReportFinding(log, verify, line, line + kErrorFixed);
}

void CutFile(TBufferedFile& file, int64_t size) {
  {
    // The lock covers only the seek and the zero-length write at `size`; the flush and the written
    // mark come after it is released.
    TFileLockGuard lock(file);
    file.Seek(platform::TSeekOrigin::kBegin, size);
    file.WriteBuffer(nullptr, 0);
  }
  if (file.Owner().ForceBufferFlush()) file.FlushFile();
  file.Owner().MarkWritten();
}

std::string FirstChars(const std::string& text, size_t count) { return text.substr(0, count); }

}  // namespace varnex
