// TRecordImage: a new record put together field by field from typed values,
// for posting with TDataCursor::InsertRecord.
//
//  1. The image is record size bytes, all zero at the start: every field
//     NULL, RecordID 0.
//  2. Values are stored by the storing rules of the data file (strings cut
//     to their size, trailing blanks removed unless fixed-length, the
//     field's case applied, an empty string NULL; Booleans stored as 0/1).
//  3. A typed setter accepts only the field types that hold that C++ type;
//     anything else raises 10000 naming the field and table. An unknown
//     field raises 10038.
//  4. BLOB bytes are kept aside as pending values (the field itself stays
//     NULL until the record is posted and the value written); setting the
//     field NULL drops its pending value. An empty BLOB is NULL.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data/field_def.h"
#include "engine/data/record_layout.h"

namespace varnex {

class TRecordImage {
 public:
  // `defs` must outlive the image.
  TRecordImage(const std::vector<data::TFieldDef>& defs, size_t record_size,
               std::string table_name = {}, data::TCaseMapper case_mapper = data::AsciiCaseMapper);

  // Field lookup: by name (case ignored) or number (1..count).
  const data::TFieldDef& Field(std::string_view name) const;
  const data::TFieldDef& Field(int32_t field_no) const;

  TRecordImage& SetNull(std::string_view name) { return SetNull(Field(name)); }
  TRecordImage& SetString(std::string_view name, std::string_view value) {
    return SetString(Field(name), value);
  }
  TRecordImage& SetInt32(std::string_view name, int32_t value) { return SetInt32(Field(name), value); }
  TRecordImage& SetInt16(std::string_view name, int16_t value) { return SetInt16(Field(name), value); }
  TRecordImage& SetInt64(std::string_view name, int64_t value) { return SetInt64(Field(name), value); }
  TRecordImage& SetDouble(std::string_view name, double value) { return SetDouble(Field(name), value); }
  TRecordImage& SetBool(std::string_view name, bool value) { return SetBool(Field(name), value); }
  // A date field from a calendar date (stored as its day number).
  TRecordImage& SetDate(std::string_view name, int32_t year, int32_t month, int32_t day) {
    return SetDate(Field(name), year, month, day);
  }
  TRecordImage& SetBlob(std::string_view name, std::span<const uint8_t> bytes) {
    return SetBlob(Field(name), bytes);
  }

  TRecordImage& SetNull(const data::TFieldDef& def);
  TRecordImage& SetString(const data::TFieldDef& def, std::string_view value);
  TRecordImage& SetInt32(const data::TFieldDef& def, int32_t value);
  TRecordImage& SetInt16(const data::TFieldDef& def, int16_t value);
  TRecordImage& SetInt64(const data::TFieldDef& def, int64_t value);
  TRecordImage& SetDouble(const data::TFieldDef& def, double value);
  TRecordImage& SetBool(const data::TFieldDef& def, bool value);
  TRecordImage& SetDate(const data::TFieldDef& def, int32_t year, int32_t month, int32_t day);
  TRecordImage& SetBlob(const data::TFieldDef& def, std::span<const uint8_t> bytes);

  // A given RecordID (kept only when the insert is asked to keep it).
  TRecordImage& SetRecordID(int32_t id);

  std::span<const uint8_t> Bytes() const { return bytes_; }
  std::span<uint8_t> MutableBytes() { return bytes_; }
  // Pending BLOB values by field number.
  const std::map<int32_t, std::vector<uint8_t>>& PendingBlobs() const { return blobs_; }

 private:
  [[noreturn]] void WrongType(const data::TFieldDef& def) const;
  void Store(const data::TFieldDef& def, const uint8_t* value);

  const std::vector<data::TFieldDef>* defs_;
  std::vector<uint8_t> bytes_;
  std::string table_name_;
  data::TCaseMapper case_mapper_;
  std::map<int32_t, std::vector<uint8_t>> blobs_;
};

}  // namespace varnex
