// The header checks of verify and repair on the data file
// (TDataFile::RepairHeader). Rules kept:
//  1. The field definitions are checked in number order with the running
//     record offset O from 25; each stored field advances O by its physical
//     size + 1. Checks of one field see the fixes of its earlier checks.
//  2. The whole-header checks use the record length the definitions give
//     (O rounded up to 8), so that verify and repair report the same lines
//     and a damaged length never divides the file size.
//  3. Verify changes neither the image nor the file. Repair changes the
//     image, cuts a trailing partial record off the file, clears the free
//     chain (the records phase rebuilds it) and marks the header and the
//     definitions for writing.
//  4. A declared size over the limit is repaired to the size the field's
//     physical size stands for (the limit only when that is out of range):
//     the records keep their layout.
//  5. A field name is never repaired into a name the open-time check
//     rejects: repaired names start with a letter or "_".
//  6. The BLOB block size and the index page size must be ones a table can
//     be created with (IsValidBlobBlockSize, IsValidIndexPageSize), the
//     rules the open-time check keeps too.
#include <algorithm>
#include <string>

#include "engine/data/data_file.h"
#include "engine/data/repair_support.h"
#include "engine/data/value_text.h"

namespace varnex::data {

namespace {

constexpr const char* kInTableHeader = " in table header";
constexpr const char* kRepairedFieldPrefix = "Repaired_Fld";
constexpr const char* kCannotBeFixed = ", error cannot be fixed";

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The declared size for a sized field whose declared size is over the
// limit: the size its physical size stands for, so that the field keeps the
// record space the records are laid out with, or the limit when that size
// is out of range too.
uint16_t RepairedDeclaredSize(const TFieldDef& d) {
  const uint16_t max_size = MaxDeclaredSize(d.sub_type);
  int32_t size = d.physical_size;
  if (IsStringType(d.type)) {
    size = d.sub_type == SubTypeCode(TFieldSubType::kWideString) ? (size - 1) / 2 : size - 1;
  }
  if (size < 1 || size > max_size ||
      PhysicalFieldSize(d.type, d.sub_type, static_cast<uint16_t>(size)) != d.physical_size) {
    return max_size;
  }
  return static_cast<uint16_t>(size);
}


}  // namespace

bool TDataFile::RepairHeader(TMaintenanceLog* log, bool verify) {
  bool sound = true;
  // The common form: prefix + name + " in table header" [+ ", error fixed"].
  auto field_finding = [&](const std::string& prefix, const std::string& name) {
    sound = false;
    ReportFinding(log, verify, prefix + name + kInTableHeader);
  };

  int64_t running = kRecordSystemSize;
  for (size_t i = 0; i < defs_.size(); ++i) {
    TFieldDef& d = defs_[i];
    const std::string field_no = std::to_string(i + 1);

    // 1. Blank name.
    const bool blank = d.stored_name_length == 0 || d.name.empty();
    if (blank) {
      field_finding("Invalid field name (blank) for field # ", field_no);
      if (!verify) d.name = kRepairedFieldPrefix + field_no;
    }
    // 2. First character (a blank name has none to check).
    if (!d.name.empty() && !IsValidNameStart(UpperAscii(d.name[0]))) {
      field_finding("Invalid field name (first character) for field ", d.name);
      if (!verify) {
        std::string renamed(1, '_');
        renamed += FirstChars(d.name, kFieldNameMax);
        d.name = FirstChars(renamed, kFieldNameMax);
      }
    }
    // 3. Too long: the image holds the first 60 characters already.
    if (d.stored_name_length > kFieldNameMax || d.name.size() > kFieldNameMax) {
      field_finding("Invalid field name (too long) for field ", d.name);
      if (!verify) d.name = FirstChars(d.name, kFieldNameMax);
    }
    // 4. Duplicate of an earlier field: the later one is renamed, with "_"
    // in front so that the new name starts validly.
    if (!d.name.empty()) {
      bool duplicate = false;
      for (size_t j = 0; j < i && !duplicate; ++j) duplicate = SameName(defs_[j].name, d.name);
      if (duplicate) {
        field_finding("Invalid field name (duplicate) for field ", d.name);
        if (!verify) {
          d.name = FirstChars("_" + field_no + FirstChars(d.name, kFieldNameMax), kFieldNameMax);
        }
      }
    }
    if (!verify) d.stored_name_length = static_cast<uint8_t>(d.name.size());

    // 5. Unknown type: left as it is.
    if (d.type == 0) {
      sound = false;
      const std::string line = "Invalid field data type (Unknown) for field " + d.name;
      ReportFinding(log, verify, line + kInTableHeader,
                    line + "'" + kInTableHeader + kCannotBeFixed);
    }
    // 6-8. Declared size.
    if (HasDeclaredSize(d.type)) {
      const uint16_t max_size = MaxDeclaredSize(d.sub_type);
      const std::string line = "Invalid field length for field " + d.name + kInTableHeader + " (" +
                               std::to_string(d.size) + ")";
      if (d.size > max_size) {
        sound = false;
        ReportFinding(log, verify, line);
        if (!verify) d.size = RepairedDeclaredSize(d);
      } else if (d.size == 0) {
        sound = false;
        ReportFinding(log, verify, line, line + kCannotBeFixed);
      }
    } else if (d.size != 0) {
      field_finding("Invalid field length for field ", d.name);
      if (!verify) d.size = 0;
    }
    // 9-11. Value texts.
    if (!IsValidValueText(d.type, d.default_value)) {
      field_finding("Invalid default value for field ", d.name);
      if (!verify) d.default_value.clear();
    }
    if (!IsValidValueText(d.type, d.min_value)) {
      field_finding("Invalid minimum value for field ", d.name);
      if (!verify) d.min_value.clear();
    }
    if (!IsValidValueText(d.type, d.max_value)) {
      field_finding("Invalid maximum value for field ", d.name);
      if (!verify) d.max_value.clear();
    }
    // 12. Decimals belong to BCD fields only.
    if (d.type != TypeCode(TFieldType::kBcd) && d.decimals != 0) {
      field_finding("Invalid field decimals for field ", d.name);
      if (!verify) {
        d.decimals = 0;
        d.decimals_copy = 0;
      }
    }
    // 12b. A compression level belongs to BLOB fields, up to zlib's highest;
    // table creation refuses any other, so optimize could not copy the table.
    if (d.compression != 0 && (!IsBlobType(d.type) || d.compression > kMaxFieldCompression)) {
      field_finding("Invalid field compression for field ", d.name);
      if (!verify) d.compression = IsBlobType(d.type) ? kMaxFieldCompression : 0;
    }
    // 13. Offset (computed fields take no record space).
    if (!d.computed && d.offset != running) {
      field_finding("Invalid field offset for field ", d.name);
      if (!verify) d.offset = static_cast<uint16_t>(running);
    }
    // 14. Number.
    if (d.number != i + 1) {
      field_finding("Invalid field number for field ", d.name);
      if (!verify) d.number = static_cast<uint16_t>(i + 1);
    }
    if (!d.computed) running += d.physical_size + 1;
  }

  // 15. Record length.
  const int64_t record_size = static_cast<int64_t>(RoundRecordSize(static_cast<size_t>(running)));
  if (record_size != header_.record_size) {
    sound = false;
    ReportFinding(log, verify, "Invalid physical record length in table header");
    if (!verify) header_.record_size = static_cast<uint16_t>(record_size);
  }
  // 16. A trailing partial record.
  const int64_t data_start = HeaderSize();
  int64_t file_size = GetFileSize();
  if (file_size > data_start && (file_size - data_start) % record_size != 0) {
    sound = false;
    ReportFinding(log, verify, "Physical records not aligned on even record size boundaries");
    if (!verify) {
      file_size -= (file_size - data_start) % record_size;
      CutFile(*this, file_size);
    }
  }
  const int64_t records = file_size > data_start ? (file_size - data_start) / record_size : 0;
  // 17. Record count.
  if (header_.next_record_no != records + 1) {
    sound = false;
    ReportFinding(log, verify, "Physical record count not correct");
    if (!verify) header_.next_record_no = static_cast<int32_t>(records + 1);
  }
  // 18. Free chain head.
  const int64_t free_head = static_cast<int32_t>(header_.free_head);
  if (free_head < 0 || free_head > records) {
    sound = false;
    ReportFinding(log, verify, "Invalid next free record pointer");
    if (!verify) header_.free_head = 0;
  }
  // 19. BLOB field count.
  int16_t blob_fields = 0;
  for (const TFieldDef& d : defs_) {
    if (IsBlobType(d.type)) ++blob_fields;
  }
  if (blob_fields != header_.blob_field_count) {
    sound = false;
    ReportFinding(log, verify, "Invalid BLOB field count in table header");
    if (!verify) header_.blob_field_count = blob_fields;
  }

  // 20. BLOB block size: one a table can be created with. Without BLOB
  // fields no block depends on it and repair takes the nearest valid size;
  // with them the BLOB file is laid out in it.
  if (!IsValidBlobBlockSize(header_.blob_block_size)) {
    sound = false;
    const std::string line = "Invalid BLOB block size in table header";
    ReportFinding(log, verify, line, blob_fields == 0 ? line + ", error fixed" : line + kCannotBeFixed);
    if (!verify && blob_fields == 0) {
      header_.blob_block_size = NearestValidBlobBlockSize(header_.blob_block_size);
    }
  }

  // 21. Index page size: one a table can be created with. The indexes are
  // rebuilt in the repaired size (the rebuild lays the emptied index file
  // out again).
  if (!IsValidIndexPageSize(header_.index_page_size)) {
    sound = false;
    ReportFinding(log, verify, "Invalid index page size in table header");
    if (!verify) {
      header_.index_page_size = NearestValidIndexPageSize(header_.index_page_size);
    }
  }

  if (!verify) {
    header_.free_head = 0;
    MarkHeaderChanged();
    defs_changed_ = true;
  }
  return sound;
}

}  // namespace varnex::data
