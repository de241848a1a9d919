// Texts of the upgrade's log lines and steps.
#include "engine/maintenance/upgrade_messages.h"

#include <array>

#include "engine/maintenance/upgrade_format.h"
#include "engine/maintenance/verify_repair_messages.h"

namespace varnex::upgrade {
namespace {

// Leading and trailing spaces are part of the text, because Join adds no separators between the
// pieces it glues together.
constexpr std::string_view kLatest = " upgraded to latest table version ";

// Concatenates the pieces in order, with no separators; an empty list gives an empty string.
std::string Join(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) out += part;
  return out;
}

}  // namespace

std::string AlreadyCurrentLine(std::string_view table) {
  return Join({table, " is already at the highest ", "table version of ", kCurrentVersionText,
               ", upgrade aborted"});
}

std::string HigherVersionLine(std::string_view table) {
  return Join({table, " is already at a higher ",
               "table version then the current engine version", ", upgrade aborted"});
}

std::string RefusedLine(std::string_view table, std::string_view reason) {
  return Join({"Table ", table, " cannot be upgraded: ", reason, ", upgrade aborted"});
}

// NowText is read on each call, so the started and completed lines each carry their own time.
std::string StartedLine(std::string_view table) {
  return Join({"Upgrade of table ", table, " to version ", kCurrentVersionText, " started at ",
               NowText()});
}

std::string CompletedLine(std::string_view table) {
  return Join({"Upgrade of table ", table, " to version ", kCurrentVersionText, " completed at ",
               NowText()});
}

std::string FieldDefsStep(std::string_view table) {
  return Join({"Upgrading field definitions for ", table});
}
std::string RecordsStep(std::string_view table) { return Join({"Upgrading records for ", table}); }
std::string BlobBlocksStep(std::string_view table) {
  return Join({"Upgrading BLOB blocks for ", table});
}

// Only builds the text. The new name it reports is the old one with "_" in front, so "x" is
// reported as changed to "_x".
std::string ReservedNameLine(std::string_view old_name) {
  return Join({"Field name '", old_name, "'", " is a reserved field name and has been changed to ",
               "'", "_", old_name, "'"});
}

// The arguments come as field then value, but the line names the value first.
std::string DroppedValueTextLine(std::string_view field, std::string_view text) {
  return Join({"Value '", text, "' of field '", field,
               "' cannot be read in the current notation and has been removed"});
}

std::string FieldDefsDoneLine(std::string_view table) {
  return Join({"Field definitions of ", table, kLatest, kCurrentVersionText});
}
// The std::to_string temporary lives until the end of the full expression, so its view stays valid
// while Join copies it. For example, a count of 42 gives "42 records of T upgraded to latest table
// version " followed by kCurrentVersionText.
std::string RecordsDoneLine(int64_t count, std::string_view table) {
  return Join({std::to_string(count), " records of ", table, kLatest, kCurrentVersionText});
}
std::string BlobHeaderDoneLine(std::string_view table) {
  return Join({"BLOB header of ", table, kLatest, kCurrentVersionText});
}
std::string BlobBlocksDoneLine(int64_t count, std::string_view table) {
  return Join({std::to_string(count), " BLOB blocks of ", table, kLatest, kCurrentVersionText});
}

std::string VersionText(uint8_t version) {
  static constexpr std::array<const char*, 7> kTexts = {"1.00", "1.02", "1.04", "1.08",
                                                        "2.00", "3.00", "4.00"};
  // Version bytes 0 to 6 index the table, so 4 gives "2.00"; any larger byte, such as 9, is
  // printed as its plain decimal "9".
  return version < kTexts.size() ? kTexts[version] : std::to_string(version);
}

}  // namespace varnex::upgrade
