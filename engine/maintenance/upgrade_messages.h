// The log lines and step names of the upgrade. Every line names the table;
// numbers are plain decimal.
//
//  1. An already current or a newer table ends the upgrade with one line
//     ending in ", upgrade aborted"; so does a table this engine cannot
//     convert (the line says why).
//  2. A converted table is framed by the "started at" and "completed at"
//     lines, between which the repair's own lines appear.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace varnex::upgrade {

std::string AlreadyCurrentLine(std::string_view table);
std::string HigherVersionLine(std::string_view table);
std::string RefusedLine(std::string_view table, std::string_view reason);
std::string StartedLine(std::string_view table);
std::string CompletedLine(std::string_view table);

std::string FieldDefsStep(std::string_view table);
std::string RecordsStep(std::string_view table);
std::string BlobBlocksStep(std::string_view table);

std::string ReservedNameLine(std::string_view old_name);
std::string DroppedValueTextLine(std::string_view field, std::string_view text);
std::string FieldDefsDoneLine(std::string_view table);
std::string RecordsDoneLine(int64_t count, std::string_view table);
std::string BlobHeaderDoneLine(std::string_view table);
std::string BlobBlocksDoneLine(int64_t count, std::string_view table);

// "1.00" .. "4.00" for the version bytes 0..6.
std::string VersionText(uint8_t version);

}  // namespace varnex::upgrade
