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


// The header checks, phase by phase: every field's definition in number
// order (its name, its type and sizes, its value texts, its place in the
// record), then the record layout, the counts and the sizes of the header.
class THeaderRepair {
 public:
  THeaderRepair(TDataFile& file, std::vector<TFieldDef>& defs, TDataHeader& header,
                TMaintenanceLog* log, bool verify)
      : file_(file), defs_(defs), header_(header), log_(log), verify_(verify) {}

  // True when nothing was found.
  bool Run() {
    for (size_t i = 0; i < defs_.size(); ++i) {
      TFieldDef& d = defs_[i];
      const std::string field_no = std::to_string(i + 1);
      FieldName(d, i, field_no);
      FieldSizes(d);
      FieldValues(d);
      FieldPlace(d, i);
    }
    RecordsPhase();
    CountsPhase();
    SizesPhase();
    return sound_;
  }

 private:
  // The common form: prefix + name + " in table header" [+ ", error fixed"].
  void FieldFinding(const std::string& prefix, const std::string& name) {
    sound_ = false;
    ReportFinding(log_, verify_, prefix + name + kInTableHeader);
  }
  void FieldName(TFieldDef& d, size_t i, const std::string& field_no);
  void FieldSizes(TFieldDef& d);
  void FieldValues(TFieldDef& d);
  void FieldPlace(TFieldDef& d, size_t i);
  // The record length, a trailing partial record and the record count.
  void RecordsPhase();
  // The free chain head and the BLOB field count.
  void CountsPhase();
  // The BLOB block size and the index page size.
  void SizesPhase();

  TDataFile& file_;
  std::vector<TFieldDef>& defs_;
  TDataHeader& header_;
  TMaintenanceLog* log_;
  bool verify_;
  bool sound_ = true;
  int64_t running_ = kRecordSystemSize;  // the record offset of the next field
  int64_t records_ = 0;
  int16_t blob_fields_ = 0;
};

void THeaderRepair::FieldName(TFieldDef& d, size_t i, const std::string& field_no) {
  // 1. Blank name.
  const bool blank = d.stored_name_length == 0 || d.name.empty();
  if (blank) {
    FieldFinding("Invalid field name (blank) for field # ", field_no);
    if (!verify_) d.name = kRepairedFieldPrefix + field_no;
  }
  // 2. First character (a blank name has none to check).
  if (!d.name.empty() && !IsValidNameStart(UpperAscii(d.name[0]))) {
    FieldFinding("Invalid field name (first character) for field ", d.name);
    if (!verify_) {
      std::string renamed(1, '_');
      renamed += FirstChars(d.name, kFieldNameMax);
      d.name = FirstChars(renamed, kFieldNameMax);
    }
  }
  // 3. Too long: the image holds the first 60 characters already.
  if (d.stored_name_length > kFieldNameMax || d.name.size() > kFieldNameMax) {
    FieldFinding("Invalid field name (too long) for field ", d.name);
    if (!verify_) d.name = FirstChars(d.name, kFieldNameMax);
  }
  // 4. Duplicate of an earlier field: the later one is renamed, with "_"
  // in front so that the new name starts validly.
  if (!d.name.empty()) {
    bool duplicate = false;
    for (size_t j = 0; j < i && !duplicate; ++j) duplicate = SameName(defs_[j].name, d.name);
    if (duplicate) {
      FieldFinding("Invalid field name (duplicate) for field ", d.name);
      if (!verify_) {
        d.name = FirstChars("_" + field_no + FirstChars(d.name, kFieldNameMax), kFieldNameMax);
      }
    }
  }
  if (!verify_) d.stored_name_length = static_cast<uint8_t>(d.name.size());
}

void THeaderRepair::FieldSizes(TFieldDef& d) {
  // 5. Unknown type: left as it is.
  if (d.type == 0) {
    sound_ = false;
    const std::string line = "Invalid field data type (Unknown) for field " + d.name;
    ReportFinding(log_, verify_, line + kInTableHeader,
                  line + "'" + kInTableHeader + kCannotBeFixed);
  }
  // 6-8. Declared size.
  if (HasDeclaredSize(d.type)) {
    const uint16_t max_size = MaxDeclaredSize(d.sub_type);
    const std::string line = "Invalid field length for field " + d.name + kInTableHeader + " (" +
                             std::to_string(d.size) + ")";
    if (d.size > max_size) {
      sound_ = false;
      ReportFinding(log_, verify_, line);
      if (!verify_) d.size = RepairedDeclaredSize(d);
    } else if (d.size == 0) {
      sound_ = false;
      ReportFinding(log_, verify_, line, line + kCannotBeFixed);
    }
  } else if (d.size != 0) {
    FieldFinding("Invalid field length for field ", d.name);
    if (!verify_) d.size = 0;
  }
}

void THeaderRepair::FieldValues(TFieldDef& d) {
  // 9-11. Value texts.
  if (!IsValidValueText(d.type, d.default_value)) {
    FieldFinding("Invalid default value for field ", d.name);
    if (!verify_) d.default_value.clear();
  }
  if (!IsValidValueText(d.type, d.min_value)) {
    FieldFinding("Invalid minimum value for field ", d.name);
    if (!verify_) d.min_value.clear();
  }
  if (!IsValidValueText(d.type, d.max_value)) {
    FieldFinding("Invalid maximum value for field ", d.name);
    if (!verify_) d.max_value.clear();
  }
  // 12. Decimals belong to BCD fields only.
  if (d.type != TypeCode(TFieldType::kBcd) && d.decimals != 0) {
    FieldFinding("Invalid field decimals for field ", d.name);
    if (!verify_) {
      d.decimals = 0;
      d.decimals_copy = 0;
    }
  }
  // 12b. A compression level belongs to BLOB fields, up to zlib's highest;
  // table creation refuses any other, so optimize could not copy the table.
  if (d.compression != 0 && (!IsBlobType(d.type) || d.compression > kMaxFieldCompression)) {
    FieldFinding("Invalid field compression for field ", d.name);
    if (!verify_) d.compression = IsBlobType(d.type) ? kMaxFieldCompression : 0;
  }
}

void THeaderRepair::FieldPlace(TFieldDef& d, size_t i) {
  // 13. Offset (computed fields take no record space).
  if (!d.computed && d.offset != running_) {
    FieldFinding("Invalid field offset for field ", d.name);
    if (!verify_) d.offset = static_cast<uint16_t>(running_);
  }
  // 14. Number.
  if (d.number != i + 1) {
    FieldFinding("Invalid field number for field ", d.name);
    if (!verify_) d.number = static_cast<uint16_t>(i + 1);
  }
  if (!d.computed) running_ += d.physical_size + 1;
}

void THeaderRepair::RecordsPhase() {
  // 15. Record length.
  const int64_t record_size = static_cast<int64_t>(RoundRecordSize(static_cast<size_t>(running_)));
  if (record_size != header_.record_size) {
    sound_ = false;
    ReportFinding(log_, verify_, "Invalid physical record length in table header");
    if (!verify_) header_.record_size = static_cast<uint16_t>(record_size);
  }
  // 16. A trailing partial record.
  const int64_t data_start = file_.HeaderSize();
  int64_t file_size = file_.GetFileSize();
  if (file_size > data_start && (file_size - data_start) % record_size != 0) {
    sound_ = false;
    ReportFinding(log_, verify_, "Physical records not aligned on even record size boundaries");
    if (!verify_) {
      file_size -= (file_size - data_start) % record_size;
      CutFile(file_, file_size);
    }
  }
  records_ = file_size > data_start ? (file_size - data_start) / record_size : 0;
  // 17. Record count.
  if (header_.next_record_no != records_ + 1) {
    sound_ = false;
    ReportFinding(log_, verify_, "Physical record count not correct");
    if (!verify_) header_.next_record_no = static_cast<int32_t>(records_ + 1);
  }
}

void THeaderRepair::CountsPhase() {
  // 18. Free chain head.
  const int64_t free_head = static_cast<int32_t>(header_.free_head);
  if (free_head < 0 || free_head > records_) {
    sound_ = false;
    ReportFinding(log_, verify_, "Invalid next free record pointer");
    if (!verify_) header_.free_head = 0;
  }
  // 19. BLOB field count.
  blob_fields_ = BlobFieldCountOf(defs_);
  if (blob_fields_ != header_.blob_field_count) {
    sound_ = false;
    ReportFinding(log_, verify_, "Invalid BLOB field count in table header");
    if (!verify_) header_.blob_field_count = blob_fields_;
  }
}

void THeaderRepair::SizesPhase() {
  // 20. BLOB block size: one a table can be created with. Without BLOB
  // fields no block depends on it and repair takes the nearest valid size;
  // with them the BLOB file is laid out in it.
  if (!IsValidBlobBlockSize(header_.blob_block_size)) {
    sound_ = false;
    const std::string line = "Invalid BLOB block size in table header";
    ReportFinding(log_, verify_, line, blob_fields_ == 0 ? line + ", error fixed" : line + kCannotBeFixed);
    if (!verify_ && blob_fields_ == 0) {
      header_.blob_block_size = NearestValidBlobBlockSize(header_.blob_block_size);
    }
  }

  // 21. Index page size: one a table can be created with. The indexes are
  // rebuilt in the repaired size (the rebuild lays the emptied index file
  // out again).
  if (!IsValidIndexPageSize(header_.index_page_size)) {
    sound_ = false;
    ReportFinding(log_, verify_, "Invalid index page size in table header");
    if (!verify_) {
      header_.index_page_size = NearestValidIndexPageSize(header_.index_page_size);
    }
  }
}

}  // namespace

bool TDataFile::RepairHeader(TMaintenanceLog* log, bool verify) {
  const bool sound = THeaderRepair(*this, defs_, header_, log, verify).Run();
  if (!verify) {
    header_.free_head = 0;
    MarkHeaderChanged();
    defs_changed_ = true;
  }
  return sound;
}

}  // namespace varnex::data
