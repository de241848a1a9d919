// The trust check of a table's field definitions (structure_check.h).
#include "engine/maintenance/structure_check.h"

#include "engine/base/field_types.h"
#include "engine/data/data_file.h"
#include "engine/data/data_format.h"

namespace varnex {

// Runs the checks in a fixed order and returns the first failure, so each later check can assume
// the earlier ones passed. For example, the layout loop only runs once the definition vector holds
// at least field_count entries.
std::optional<std::string> FindStructureDamage(data::TDataFile& file) {
  const data::TDataHeader& header = file.Header();
  const auto& defs = file.FieldDefs();
  if (header.field_count == 0) return "the header lists no fields";
  if (header.field_count > data::kMaxFieldCount) {
    return "the header lists " + std::to_string(header.field_count) + " fields, more than " +
           std::to_string(data::kMaxFieldCount) + " a table can have";
  }
  // Two cases are reported as the same shortage: fewer parsed definitions than the header counts,
  // or a file shorter than its own header size. Either way the definitions were cut off.
  if (defs.size() < header.field_count || file.GetFileSize() < file.HeaderSize()) {
    return "the data file is shorter than its " + std::to_string(header.field_count) +
           " field definitions";
  }
  // The expected start of the next stored field. It begins just past the record system area and
  // moves on by each stored field's physical size plus one byte: a 4-byte field at offset r moves
  // it to r + 5.
  int64_t running = static_cast<int64_t>(data::kRecordSystemSize);
  for (size_t i = 0; i < defs.size(); ++i) {
    const data::TFieldDef& d = defs[i];
    // Computed fields take no bytes in the record. They are skipped, so they do not move the
    // running offset.
    if (d.computed) continue;
    const std::string field = "field " + std::to_string(i + 1);
    if (d.type != 0 && !IsKnownFieldType(d.type)) {
      return field + " has the unknown type " + std::to_string(d.type);
    }
    // Only types without a declared size have a fixed size to compare against. Declared-size types
    // are checked only through their offsets.
    if (d.type != 0 && !HasDeclaredSize(d.type) && d.physical_size != FixedFieldSize(d.type)) {
      return field + " takes " + std::to_string(d.physical_size) + " bytes, its type " +
             std::to_string(FixedFieldSize(d.type));
    }
    // Any gap or overlap between stored fields shows up here, because offsets must follow each
    // other exactly.
    if (d.offset != running) {
      return field + " starts at offset " + std::to_string(d.offset) +
             ", where the fields before it end at " + std::to_string(running);
    }
    running += d.physical_size + 1;
  }
  // The record size is the end of the last stored field after RoundRecordSize, not the raw end.
  // That rounded length must equal the header's record size.
  const auto length = static_cast<int64_t>(data::RoundRecordSize(static_cast<size_t>(running)));
  if (length != header.record_size) {
    return "the fields fill records of " + std::to_string(length) +
           " bytes, the header says " + std::to_string(header.record_size);
  }
  // BLOB values are found through blocks of the header's size: a size no
  // table can have leaves no value readable, however the header count reads.
  if (data::BlobFieldCountOf(defs) > 0 && !data::IsValidBlobBlockSize(header.blob_block_size)) {
    return "the BLOB block size " + std::to_string(header.blob_block_size) +
           " is not one a table can have";
  }
  // Every check passed.
  return std::nullopt;
}

// Both messages wrap the same finding text unchanged inside parentheses, so one finding serves
// verify's log and repair's error alike.
std::string StructureDamageLine(const std::string& finding) {
  return "Table structure damaged (" + finding + "), use varnex salvage to recover the records";
}

std::string StructureDamageText(const std::string& finding) {
  return "the table's structure is damaged (" + finding +
         "); repair would destroy records, so nothing was changed: use varnex salvage "
         "to recover the records";
}

}  // namespace varnex
