/*
 * Builds the key layout of an index from its key fields: KeyValueSize gives each field's encoded
 * width, Index lays the fields end to end, each after a one-byte null marker, then checks the
 * total against the size limits and adds the record-identifier suffix for non-unique indexes.
 * TKeyField's three factories describe user fields and the two hidden fields. DefaultPrimary and
 * TextIndex are fixed layouts built on top of these. The resulting layout is then only read
 * through its accessors.
 */
#include "engine/collation/key_layout.h"

#include <utility>

#include "engine/base/errors.h"
#include "engine/base/field_types.h"

namespace varnex {

// The stored offset is that of the null-flag byte, not of the value; has_null_flag marks that the
// value sits one byte further on.
TKeyField TKeyField::Field(uint8_t type, uint8_t sub_type, uint16_t null_flag_offset,
                           uint16_t physical_size, bool descending, std::string name) {
  TKeyField f;
  f.type = type;
  f.sub_type = sub_type;
  f.offset = null_flag_offset;
  f.size = physical_size;
  f.descending = descending;
  f.has_null_flag = true;
  f.name = std::move(name);
  return f;
}

// Hidden fields take fixed record offsets and have no null-flag byte, but Index still reserves a
// null byte in the key for them like any other part.
TKeyField TKeyField::RecordId(bool descending) {
  TKeyField f;
  f.type = TypeCode(TFieldType::kInteger);
  f.offset = kRecordIdOffset;
  f.size = kRecordIdSize;
  f.descending = descending;
  f.has_null_flag = false;
  f.name = "RecordID";
  return f;
}

TKeyField TKeyField::RecordHash(bool descending) {
  TKeyField f;
  f.type = TypeCode(TFieldType::kBytes);
  f.sub_type = SubTypeCode(TFieldSubType::kRecordHash);
  f.offset = kRecordHashOffset;
  f.size = kRecordHashSize;
  f.descending = descending;
  f.has_null_flag = false;
  f.name = "RecordHash";
  return f;
}

// Fixed-width types map to the size of their order-preserving encoding, whatever their stored
// size; for example a BCD value of 34 stored bytes takes 8 key bytes as currency.
std::optional<uint16_t> KeyValueSize(uint8_t type, uint16_t physical_size) {
  switch (static_cast<TFieldType>(type)) {
    case TFieldType::kBlob:
      return std::nullopt;
    case TFieldType::kDate:
    case TFieldType::kInteger:
    case TFieldType::kTime:
      return kKeyInt32Size;
    case TFieldType::kSmallInt:
    case TFieldType::kBoolean:
    case TFieldType::kWord:
      return kKeyInt16Size;
    case TFieldType::kFloat:
    case TFieldType::kTimestamp:
      return kKeyDoubleSize;
    case TFieldType::kLargeInt:
      return kKeyInt64Size;
    case TFieldType::kBcd:
      return kKeyBcdSize;
    default:  // strings and every other type: the stored bytes
      return physical_size;
  }
}

// Worked example: with 4096-byte pages, usable = 4096 - 13 = 4083, so S may be at most 4083 / 3 =
// 1361.
bool KeyFieldPartAllowed(size_t field_part, int32_t page_size) {
  if (field_part < kMinKeyFieldPart || field_part > kMaxKeyFieldPart) return false;
  // A page size of zero or less disables only the page check; the 1..4106 range above still
  // applies.
  if (page_size <= 0) return true;
  // A page no larger than its header leaves 0 usable bytes, so no field part passes.
  const size_t usable = static_cast<size_t>(page_size) > kIndexPageHeaderSize
                            ? static_cast<size_t>(page_size) - kIndexPageHeaderSize
                            : 0;
  return field_part <= usable / kMinKeysPerPage;
}

TKeyLayout TKeyLayout::Index(std::vector<TKeyField> fields, bool unique, bool case_insensitive,
                             int32_t page_size, TKeyNames names) {
  TKeyLayout layout;
  layout.unique_ = unique;
  layout.case_insensitive_ = case_insensitive;
  size_t offset = 0;
  for (TKeyField& f : fields) {
    const std::optional<uint16_t> size = KeyValueSize(f.type, f.size);
    if (!size) {
      RaiseEngineError(VARNEX_SEARCHCOLREQD,
                       TErrorContext{.table = names.table, .field = f.name, .index = names.index});
    }
    TPart part;
    // The clamp only keeps the cast in range; any offset this large already breaks the 4106 limit
    // checked after the loop.
    part.key_offset = static_cast<uint16_t>(offset > 0xFFFF ? 0xFFFF : offset);
    part.value_size = *size;
    part.is_string = IsStringType(f.type);
    part.field = std::move(f);
    // Every part, hidden fields included, adds its null byte; e.g. an integer then a smallint give
    // key offsets 0 and 5 and S = 5 + 3 = 8.
    offset += kKeyNullByteSize + *size;
    layout.parts_.push_back(std::move(part));
  }
  if (!KeyFieldPartAllowed(offset, page_size)) {
    RaiseEngineError(VARNEX_INVALIDKEY, TErrorContext{.table = names.table, .index = names.index});
  }
  layout.field_part_ = offset;
  // Continuing the example, a non-unique index gets L = 8 + 4 = 12, the last four bytes being the
  // record identifier.
  layout.length_ = offset + (unique ? 0 : kKeyRecordIdSize);
  layout.names_ = std::move(names);
  return layout;
}

// RecordID gives S = 1 + 4 = 5; page size 0 skips the page check, and as the index is unique L is
// also 5.
TKeyLayout TKeyLayout::DefaultPrimary(TKeyNames names) {
  return Index({TKeyField::RecordId()}, /*unique=*/true, /*case_insensitive=*/false,
               /*page_size=*/0, std::move(names));
}

TKeyLayout TKeyLayout::TextIndex(TKeyNames names) {
  TKeyLayout layout;
  layout.unique_ = false;
  layout.text_index_ = true;
  // The text layout has no parts, so FirstFieldDescending is false; its field part ends where the
  // record identifier begins.
  layout.field_part_ = kTextKeyRecordIdOffset;
  layout.length_ = kTextKeyLength;
  layout.names_ = std::move(names);
  return layout;
}

}  // namespace varnex
