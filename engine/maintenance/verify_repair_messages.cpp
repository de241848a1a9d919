/*
 * Builds the verify and repair log lines by joining the header's constant text pieces with table
 * names, record numbers and error messages. The verify flag picks the wording. Ending adds ",
 * error fixed" only for a repair. Stamped picks "Verification of table " or "Repair of table " and
 * appends the current local time from NowText. No state is shared, and each function returns a new
 * string.
 */
#include "engine/maintenance/verify_repair_messages.h"

#include <ctime>

namespace varnex {

namespace {

// Empty in verify mode, so the line ends at the number; e.g. RecordLine(kMsgBlobSizeMismatch, 7,
// false) ends "...physical record # 7, error fixed".
std::string Ending(bool verify) { return verify ? std::string() : std::string(kMsgErrorFixed); }

// `when` is kMsgStartedAt or kMsgCompletedAt, which already end in a space, giving e.g. "Repair of
// table T started at <now>".
std::string Stamped(std::string_view table, bool verify, std::string_view when) {
  std::string line(verify ? kMsgVerificationOf : kMsgRepairOf);
  line.append(table).append(" ").append(when).append(NowText());
  return line;
}

}  // namespace

std::string BackupLine(std::string_view table, const std::vector<std::string>& backup_files) {
  std::string line = "Backup of table ";
  line.append(table).append(" kept in ");
  for (size_t i = 0; i < backup_files.size(); ++i) {
    if (i > 0) line += ", ";
    const std::string& path = backup_files[i];
    // Only the last path component is kept: "/data/t.bak" yields "t.bak", and a name without '/'
    // is used whole. An empty vector leaves the line ending at "kept in ".
    const size_t slash = path.find_last_of('/');
    line += slash == std::string::npos ? path : path.substr(slash + 1);
  }
  return line;
}

std::string RestoredLine(std::string_view table) {
  return std::string(kMsgRepairOf) + std::string(table) +
         " failed, the table was restored from its backup";
}

std::string NotRestoredLine(std::string_view table) {
  return std::string(kMsgRepairOf) + std::string(table) +
         " failed and its backup could not be put back; restore it with varnex restore";
}

std::string RecordLine(std::string_view prefix, int64_t record_no, bool verify) {
  return std::string(prefix) + std::to_string(record_no) + Ending(verify);
}

std::string RecordIDLine(int32_t record_id, int32_t record_no, bool verify) {
  return "Logical record ID " + std::to_string(record_id) + " for physical record # " +
         std::to_string(record_no) + " is invalid" + Ending(verify);
}

std::string ChecksumLine(int32_t record_no, int32_t record_id, bool verify) {
  return "Checksum for logical record # " + std::to_string(record_no) +
         " (logical record ID of " + std::to_string(record_id) + ") is invalid and " +
         "the data is most likely corrupted" + Ending(verify);
}

std::string UnexpectedRecordErrorLine(std::string_view message, int32_t record_no, bool verify) {
  // The same word fills both slots, so "during verification ... continuing with verification"
  // always match.
  const std::string what = verify ? "verification" : "repair";
  return "Unexpected error '" + std::string(message) + "'" + " during " + what +
         " for physical record # " + std::to_string(record_no) + ", continuing with " + what;
}

std::string UnexpectedRebuildErrorLine(std::string_view message, int32_t record_no) {
  return "Unexpected error '" + std::string(message) + "'" +
         " during rebuild of index keys for physical record # " + std::to_string(record_no) +
         ", continuing with repair";
}

std::string StartLine(std::string_view table, bool verify) {
  return Stamped(table, verify, kMsgStartedAt);
}

std::string EndLine(std::string_view table, bool verify) {
  return Stamped(table, verify, kMsgCompletedAt);
}

std::string NowText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the caller's own tm, so concurrent calls never share the static buffer that
  // localtime uses.
  localtime_r(&now, &local);
  char text[64];
  // "%x %X" is the locale's date and time representation. n is the character count without the
  // terminator; strftime returns 0 when the text does not fit in 64 bytes, giving an empty string.
  const size_t n = std::strftime(text, sizeof(text), "%x %X", &local);
  return std::string(text, n);
}

}  // namespace varnex
