/*
 * Builds a record's bytes before it is inserted. Fields are found by name or by number, and each
 * typed setter checks the field's type, encodes the value into fixed-width raw bytes and stores it
 * through StoreFieldValue with the table's case mapper. A BLOB's contents are held in blobs_ by
 * field number while the field itself stays NULL. Setters return the image, so calls chain. defs_
 * keeps the address of the caller's definitions, so that vector must outlive the image.
 */
#include "engine/cursor/record_image.h"

#include <array>

#include "engine/base/coding.h"
#include "engine/base/errors.h"
#include "engine/data/calendar.h"

namespace varnex {

namespace {

bool IsType(const data::TFieldDef& def, TFieldType type) { return def.Type() == type; }

}  // namespace

TRecordImage::TRecordImage(const std::vector<data::TFieldDef>& defs, size_t record_size,
                           std::string table_name, data::TCaseMapper case_mapper)
    : defs_(&defs),
      bytes_(record_size, 0),
      table_name_(std::move(table_name)),
      case_mapper_(std::move(case_mapper)) {}

// Names are compared with SameName and the first match wins. No match raises the
// invalid-field-name error naming the table.
const data::TFieldDef& TRecordImage::Field(std::string_view name) const {
  for (const data::TFieldDef& def : *defs_) {
    if (data::SameName(def.name, name)) return def;
  }
  RaiseEngineError(VARNEX_INVALIDFIELDNAME,
                   TErrorContext{.table = table_name_, .field = std::string(name)});
}

const data::TFieldDef& TRecordImage::Field(int32_t field_no) const {
  for (const data::TFieldDef& def : *defs_) {
    if (def.FieldNo() == field_no) return def;
  }
  RaiseEngineError(VARNEX_INVALIDFIELDNAME,
                   TErrorContext{.table = table_name_, .field = std::to_string(field_no)});
}

void TRecordImage::WrongType(const data::TFieldDef& def) const {
  RaiseEngineError(VARNEX_INVALIDFLDTYPE, TErrorContext{.table = table_name_, .field = def.name});
}

void TRecordImage::Store(const data::TFieldDef& def, const uint8_t* value) {
  data::StoreFieldValue(bytes_, def, value, case_mapper_);
}

// Also drops any pending BLOB contents, so a later insert writes none for this field.
TRecordImage& TRecordImage::SetNull(const data::TFieldDef& def) {
  blobs_.erase(def.FieldNo());
  Store(def, nullptr);
  return *this;
}

TRecordImage& TRecordImage::SetString(const data::TFieldDef& def, std::string_view value) {
  if (!IsType(def, TFieldType::kString)) WrongType(def);
  data::StoreStringValue(bytes_, def, value, case_mapper_);
  return *this;
}

// Other numeric types are forwarded. LargeInt is widened, Float is converted to double, and
// SmallInt or Word is cut to 16 bits, so 70000 is stored as 4464. Date and Time take the raw int32
// (a day number or milliseconds).
TRecordImage& TRecordImage::SetInt32(const data::TFieldDef& def, int32_t value) {
  if (!IsType(def, TFieldType::kInteger) && !IsType(def, TFieldType::kDate) &&
      !IsType(def, TFieldType::kTime)) {
    if (IsType(def, TFieldType::kLargeInt)) return SetInt64(def, value);
    if (IsType(def, TFieldType::kSmallInt) || IsType(def, TFieldType::kWord)) {
      return SetInt16(def, static_cast<int16_t>(value));
    }
    if (IsType(def, TFieldType::kFloat)) return SetDouble(def, value);
    // WrongType raises, so any other type never reaches the encoding below.
    WrongType(def);
  }
  std::array<uint8_t, 4> raw{};
  EncodeInt32(raw.data(), value);
  Store(def, raw.data());
  return *this;
}

TRecordImage& TRecordImage::SetInt16(const data::TFieldDef& def, int16_t value) {
  if (!IsType(def, TFieldType::kSmallInt) && !IsType(def, TFieldType::kWord)) WrongType(def);
  std::array<uint8_t, 2> raw{};
  EncodeInt16(raw.data(), value);
  Store(def, raw.data());
  return *this;
}

TRecordImage& TRecordImage::SetInt64(const data::TFieldDef& def, int64_t value) {
  if (!IsType(def, TFieldType::kLargeInt)) WrongType(def);
  std::array<uint8_t, 8> raw{};
  EncodeInt64(raw.data(), value);
  Store(def, raw.data());
  return *this;
}

TRecordImage& TRecordImage::SetDouble(const data::TFieldDef& def, double value) {
  // Timestamp fields also take a double.
  if (!IsType(def, TFieldType::kFloat) && !IsType(def, TFieldType::kTimestamp)) WrongType(def);
  std::array<uint8_t, 8> raw{};
  EncodeDouble(raw.data(), value);
  Store(def, raw.data());
  return *this;
}

TRecordImage& TRecordImage::SetBool(const data::TFieldDef& def, bool value) {
  if (!IsType(def, TFieldType::kBoolean)) WrongType(def);
  // A boolean is stored as a 2-byte 1 or 0.
  std::array<uint8_t, 2> raw{};
  EncodeInt16(raw.data(), value ? 1 : 0);
  Store(def, raw.data());
  return *this;
}

TRecordImage& TRecordImage::SetDate(const data::TFieldDef& def, int32_t year, int32_t month,
                                    int32_t day) {
  // An invalid calendar date raises the wrong-type error too. A valid one goes through SetInt32 as
  // a day number.
  if (!IsType(def, TFieldType::kDate) || !data::IsValidDate(year, month, day)) WrongType(def);
  return SetInt32(def, data::DayNumber(year, month, day));
}

TRecordImage& TRecordImage::SetBlob(const data::TFieldDef& def, std::span<const uint8_t> bytes) {
  if (!IsType(def, TFieldType::kBlob)) WrongType(def);
  // The field's bytes stay NULL. An empty span clears any pending contents, so the field remains
  // NULL after insert.
  Store(def, nullptr);
  if (bytes.empty()) {
    blobs_.erase(def.FieldNo());
  } else {
    blobs_[def.FieldNo()] = std::vector<uint8_t>(bytes.begin(), bytes.end());
  }
  return *this;
}

TRecordImage& TRecordImage::SetRecordID(int32_t id) {
  // Writes the hidden RecordID directly, with no type check.
  data::SetRecordIdOf(bytes_.data(), id);
  return *this;
}

}  // namespace varnex
