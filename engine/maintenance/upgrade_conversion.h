// The byte-level conversions of the upgrade: old data header, field
// definitions, records and BCD values. Pure functions over buffers; the
// files are handled by upgrade_table.cpp.
//
// Invariants:
//  1. Refusal is decided from the old header and the presence of the old
//     index and BLOB files alone, before anything is written.
//  2. Converted field definitions are renumbered by position, laid out from
//     offset 25 (each field its physical size + 1) and the record size is
//     that total rounded up to a multiple of 8.
//  3. Every old field slot lies inside the old record; a definition that
//     does not is reported as damaged, never read past.
//  4. A converted record carries the old state, link and RecordID, the
//     converted fields and the RecordHash of the converted bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/data/field_def.h"
#include "engine/maintenance/upgrade_format.h"

namespace varnex::upgrade {

struct TOldDataHeader {
  int32_t blob_block_size = 0;
  uint8_t version = 0;
  uint32_t first_free = 0;
  int32_t next_record_no = 0;
  int32_t last_assigned = 0;
  uint16_t record_length = 0;
  uint16_t field_count = 0;
  int16_t blob_field_count = 0;
  std::array<uint8_t, kOldLastUpdateSize> last_update{};
  bool encrypted = false;
};

TOldDataHeader DecodeOldDataHeader(std::span<const uint8_t, kOldHeaderReadSize> bytes);

// What the upgrade knows of the old table's other files.
struct TOldFiles {
  bool index_file_exists = false;
  bool blob_file_exists = false;
  int64_t blob_file_size = 0;
};

// Why the table cannot be converted, or nullopt when it can.
std::optional<std::string> RefusalReason(const TOldDataHeader& header, const TOldFiles& files);

// How one field is found in an old record.
enum class TOldSlotKind { kPlain, kAutoInc, kBlob, kOldBcd };

struct TFieldConversion {
  data::TFieldDef def;  // the new definition
  uint16_t old_offset = 0;
  TOldSlotKind kind = TOldSlotKind::kPlain;
  uint16_t old_width = 0;  // bytes read at old_offset
};

struct TConversionPlan {
  uint8_t version = 0;
  uint16_t old_record_length = 0;
  int32_t old_blob_block_size = 0;
  int32_t blob_field_count = 0;
  size_t record_size = 0;
  std::vector<TFieldConversion> fields;
  std::vector<data::TFieldDef> defs;  // the new definitions, laid out

  std::vector<data::TFieldDef> NewDefs() const;
};

// Builds the new definitions from the old ones (reserved names renamed,
// BLOB subtypes and old value texts converted); each line to log is
// appended to log_lines. Returns the reason when a definition is damaged.
std::optional<std::string> PlanConversion(const TOldDataHeader& header,
                                          const std::vector<data::TFieldDef>& old_defs,
                                          TConversionPlan& plan,
                                          std::vector<std::string>& log_lines);

// A value text of an old table in the engine's notation; nullopt when it
// cannot be read.
std::optional<std::string> ConvertValueText(uint8_t type, const std::string& text);

// Converts physical record record_no (1-based); out has the new record size.
void ConvertRecord(const TConversionPlan& plan, int32_t record_no,
                   std::span<const uint8_t> old_record, std::span<uint8_t> out);

// Block number of an old BLOB byte offset; 0 stays 0.
int32_t BlockNumberOfOffset(uint32_t offset, int32_t block_size);

// The stored 34-byte BCD form of a currency value (value * 10000), rounded
// half away from zero to the given decimal places.
void EncodeBcd(int64_t scaled, uint8_t decimals, uint8_t* out);

int32_t RoundUpBlockSize(int32_t block_size);

}  // namespace varnex::upgrade
