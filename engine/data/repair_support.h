// Helpers shared by the header checks of verify and repair of the three
// table files (data, index, BLOB).
//
//  1. A finding is reported as its verify line in verify mode and as the
//     repair line in repair mode; ReportFinding picks the line and sends it.
//  2. CutFile truncates a file to a whole number of units: it is the only
//     disk change a header check makes itself (everything else goes through
//     the header image); it is flushed at once when the session's
//     ForceBufferFlush setting is on.
#pragma once

#include <cstdint>
#include <string>

#include "engine/base/maintenance_log.h"
#include "engine/file/buffered_file.h"

namespace varnex {

// The suffix of a repair line for a problem that was fixed.
inline constexpr const char* kErrorFixed = ", error fixed";

// Sends `verify_line` in verify mode and `repair_line` in repair mode.
void ReportFinding(TMaintenanceLog* log, bool verify, const std::string& verify_line,
                   const std::string& repair_line);
// Sends `line` in verify mode and `line` + ", error fixed" in repair mode.
void ReportFinding(TMaintenanceLog* log, bool verify, const std::string& line);

// Truncates `file` to `size` bytes (flushed when the owner's
// ForceBufferFlush is on) and tells the owner the file was written.
void CutFile(TBufferedFile& file, int64_t size);

// The first `count` characters of `text`.
std::string FirstChars(const std::string& text, size_t count);

}  // namespace varnex
