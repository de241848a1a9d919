// The log lines and step names of verify and repair, exactly as users read
// them.
//
//  1. Numbers are plain decimal, without grouping; the table name is
//     inserted without quotes.
//  2. A repair line is the verify line followed by ", error fixed", except
//     where a line states its own ending.
//  3. The start and end lines carry the local date and time of the moment
//     they are written, as short date + " " + long time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varnex {

// Step names, verify / repair.
inline constexpr std::string_view kStepVerifyHeaders = "Verifying headers";
inline constexpr std::string_view kStepRepairHeaders = "Repairing headers";
inline constexpr std::string_view kStepVerifyRecords = "Verifying record, index, and BLOB data";
inline constexpr std::string_view kStepRepairRecords = "Repairing record, index, and BLOB data";
inline constexpr std::string_view kStepVerifyIndexes = "Verifying index data";
inline constexpr std::string_view kStepRepairIndexes = "Repairing index data";
inline constexpr std::string_view kStepRepairRebuild = "Repairing indexes";
inline constexpr std::string_view kStepForcedRebuild = "Rebuilding indexes";

// Line parts.
inline constexpr std::string_view kMsgErrorFixed = ", error fixed";
inline constexpr std::string_view kMsgVerificationOf = "Verification of table ";
inline constexpr std::string_view kMsgRepairOf = "Repair of table ";
inline constexpr std::string_view kMsgStartedAt = "started at ";
inline constexpr std::string_view kMsgCompletedAt = "completed at ";

// Text indexing parameters.
inline constexpr std::string_view kMsgTextParameters =
    "Invalid or corrupt text indexing parameters in index";

// Per physical record; each is followed by the record number.
inline constexpr std::string_view kMsgInvalidBlobOffsetIntoFile =
    "Invalid BLOB offset into BLOB file for physical record # ";
inline constexpr std::string_view kMsgInvalidBlobOffsetInFile =
    "Invalid BLOB offset in BLOB file for physical record # ";
inline constexpr std::string_view kMsgBlobSizeMismatch =
    "BLOB size mismatch in BLOB file for physical record # ";
inline constexpr std::string_view kMsgInvalidBlockSize =
    "Invalid block size in BLOB file for physical record # ";
inline constexpr std::string_view kMsgInvalidIntraBlockPointer =
    "Invalid intra-block pointer in BLOB file for physical record # ";
inline constexpr std::string_view kMsgRecursiveIntraBlockPointer =
    "Recursive intra-block pointer in BLOB file for physical record # ";

// The BLOB file's free block chain, after the records.
inline constexpr std::string_view kMsgFreeBlobChainInvalid = "Free BLOB block chain is invalid";

// Indexes.
inline constexpr std::string_view kMsgIndexesInvalid =
    "Indexes do not match record data and are invalid";
inline constexpr std::string_view kMsgStartingToFix = ", starting to fix indexes";
inline constexpr std::string_view kMsgIndexesFixed = "Invalid indexes fixed";
inline constexpr std::string_view kMsgRebuildKeyError =
    "Error rebuilding index keys for physical record # ";
inline constexpr std::string_view kMsgRecordDeleted = ", error fixed but physical record deleted";

// Counters; each is followed by the stored value.
inline constexpr std::string_view kMsgInvalidNextRecordID = "Invalid next available record ID of ";
inline constexpr std::string_view kMsgInvalidNextAutoInc =
    "Invalid next available auto-increment value of ";
inline constexpr std::string_view kMsgInvalidRecordCount = "Invalid total record count of ";
// After the end line of a repair that removed records: where they were
// saved (loss_list.h).
inline constexpr std::string_view kMsgLossList = "Removed records were saved to ";

// prefix + record number, + ", error fixed" in repair.
std::string RecordLine(std::string_view prefix, int64_t record_no, bool verify);
// "Logical record ID <id> for physical record # <r> is invalid[, error fixed]".
std::string RecordIDLine(int32_t record_id, int32_t record_no, bool verify);
// "Checksum for logical record # <r> (logical record ID of <id>) is invalid
// and the data is most likely corrupted[, error fixed]".
std::string ChecksumLine(int32_t record_no, int32_t record_id, bool verify);
// "Unexpected error '<message>' during verification for physical record #
// <r>, continuing with verification" (repair: "during repair ... repair").
std::string UnexpectedRecordErrorLine(std::string_view message, int32_t record_no, bool verify);
// "Unexpected error '<message>' during rebuild of index keys for physical
// record # <r>, continuing with repair".
std::string UnexpectedRebuildErrorLine(std::string_view message, int32_t record_no);
// "<Verification|Repair> of table <name> <started|completed> at <now>".
std::string StartLine(std::string_view table, bool verify);
std::string EndLine(std::string_view table, bool verify);
// "Backup of table <name> kept in <file>, <file>, <file>" (file names
// without their directory).
std::string BackupLine(std::string_view table, const std::vector<std::string>& backup_files);
// After a failed repair: "Repair of table <name> failed, the table was
// restored from its backup", or, when that failed too, "Repair of table
// <name> failed and its backup could not be put back; restore it with
// varnex restore".
std::string RestoredLine(std::string_view table);
std::string NotRestoredLine(std::string_view table);
// The local date and time of now: short date and long time.
std::string NowText();

}  // namespace varnex
