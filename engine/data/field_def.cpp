/*
 * Converts the 768-byte field definition between bytes and TFieldDef, builds the fixed definitions
 * of the hidden RecordID and RecordHash fields, lays fields out in the record, and compares field
 * names. The record layout rule is the same in AssignFieldLayout and RunningRecordSize: after the
 * 25-byte system area, every non-computed field takes its physical size plus one null-flag byte.
 * AssignFieldLayout recomputes physical sizes and sets offsets, while RunningRecordSize only sums
 * the sizes already stored. Both return the length before RoundRecordSize aligns it to 8.
 */
#include "engine/data/field_def.h"

#include <cstring>

#include "engine/base/coding.h"

namespace varnex::data {

// stored_name_length and position are not compared, so definitions that differ only in those are
// equal.
bool TFieldDef::operator==(const TFieldDef& o) const {
  return number == o.number && name == o.name && description == o.description && type == o.type &&
         sub_type == o.sub_type && size == o.size && decimals == o.decimals &&
         physical_size == o.physical_size && decimals_copy == o.decimals_copy &&
         offset == o.offset && required == o.required && char_case == o.char_case &&
         min_value == o.min_value && max_value == o.max_value && default_value == o.default_value &&
         compression == o.compression && computed == o.computed &&
         query_reserved == o.query_reserved;
}

TFieldDef DecodeFieldDef(const uint8_t* p) {
  TFieldDef d;
  d.number = DecodeFixed16(p + kFdNumber);
  d.name = DecodeText(p + kFdName, kFieldNameMax);
  // The raw byte at the start of the name's text is kept apart from the decoded name, so that a
  // zero or over-60 value stays visible to the repair checks.
  d.stored_name_length = p[kFdName];
  d.description = DecodeText(p + kFdDescription, kFieldDescMax);
  d.type = p[kFdType];
  d.sub_type = p[kFdSubType];
  d.size = DecodeFixed16(p + kFdSize);
  d.decimals = p[kFdDecimals];
  d.physical_size = DecodeFixed16(p + kFdPhysicalSize);
  d.decimals_copy = p[kFdDecimalsCopy];
  d.offset = DecodeFixed16(p + kFdOffset);
  d.required = p[kFdRequired] != 0;
  d.char_case = p[kFdCharCase];
  d.min_value = DecodeText(p + kFdMinValue, kValueTextMax);
  d.max_value = DecodeText(p + kFdMaxValue, kValueTextMax);
  d.default_value = DecodeText(p + kFdDefaultValue, kValueTextMax);
  d.compression = p[kFdCompression];
  d.computed = p[kFdComputed] != 0;
  // The 108 reserved bytes are copied as raw bytes, unchanged, in both directions.
  std::memcpy(d.query_reserved.data(), p + kFdQueryReserved, kFdQueryReservedSize);
  return d;
}

void EncodeFieldDef(const TFieldDef& d, uint8_t* p) {
  // The zero fill leaves every byte no member is written to at zero, including the gaps between
  // the texts.
  std::memset(p, 0, kFieldDefSize);
  EncodeFixed16(p + kFdNumber, d.number);
  EncodeText(p + kFdName, kFieldNameMax, d.name);
  EncodeText(p + kFdDescription, kFieldDescMax, d.description);
  p[kFdType] = d.type;
  p[kFdSubType] = d.sub_type;
  EncodeFixed16(p + kFdSize, d.size);
  p[kFdDecimals] = d.decimals;
  EncodeFixed16(p + kFdPhysicalSize, d.physical_size);
  p[kFdDecimalsCopy] = d.decimals_copy;
  EncodeFixed16(p + kFdOffset, d.offset);
  p[kFdRequired] = d.required ? 1 : 0;
  p[kFdCharCase] = d.char_case;
  EncodeText(p + kFdMinValue, kValueTextMax, d.min_value);
  EncodeText(p + kFdMaxValue, kValueTextMax, d.max_value);
  EncodeText(p + kFdDefaultValue, kValueTextMax, d.default_value);
  p[kFdCompression] = d.compression;
  p[kFdComputed] = d.computed ? 1 : 0;
  std::memcpy(p + kFdQueryReserved, d.query_reserved.data(), kFdQueryReservedSize);
  EncodeFixed16(p + kFdPosition, d.position);
}

namespace {

// Every member not passed in keeps its default: not required, not computed, no decimals,
// compression or value texts.
TFieldDef MakeHidden(uint16_t number, const char* name, TFieldType type, TFieldSubType sub,
                     uint16_t declared, uint16_t physical, uint16_t offset) {
  TFieldDef d;
  d.number = number;
  d.name = name;
  d.type = TypeCode(type);
  d.sub_type = SubTypeCode(sub);
  d.size = declared;
  d.physical_size = physical;
  d.offset = offset;
  return d;
}

}  // namespace

// The function-local static is built once, on the first call, and every caller shares the same
// definition.
const TFieldDef& RecordIdFieldDef() {
  static const TFieldDef def = MakeHidden(kRecordIdFieldCode, "RecordID", TFieldType::kInteger,
                                          TFieldSubType::kNone, 0, kRecordIdSize, kRecordIdOffset);
  return def;
}

const TFieldDef& RecordHashFieldDef() {
  static const TFieldDef def =
      MakeHidden(kRecordHashFieldCode, "RecordHash", TFieldType::kBytes, TFieldSubType::kRecordHash,
                 kRecordHashSize, kRecordHashSize, kRecordHashOffset);
  return def;
}

// Example: physical sizes 4 and 11 give offsets 25 and 30 and a return of 42, which
// RoundRecordSize turns into 48.
size_t AssignFieldLayout(std::vector<TFieldDef>& defs) {
  size_t running = kRecordSystemSize;
  for (TFieldDef& d : defs) {
    d.physical_size = PhysicalFieldSize(d.type, d.sub_type, d.size);
    // A computed field still gets its physical size set, but it keeps its offset and takes no
    // record space.
    if (d.computed) continue;
    // Offsets past 65535 only arise for records far over the size limit,
    // which the caller rejects.
    d.offset = static_cast<uint16_t>(running);
    running += d.physical_size + 1u;
  }
  return running;
}

int16_t BlobFieldCountOf(const std::vector<TFieldDef>& defs) {
  int16_t count = 0;
  for (const TFieldDef& d : defs) {
    if (IsBlobType(d.type)) ++count;
  }
  return count;
}

// The defs are not changed here; the result matches AssignFieldLayout only when the stored
// physical sizes are already the computed ones.
size_t RunningRecordSize(const std::vector<TFieldDef>& defs) {
  size_t running = kRecordSystemSize;
  for (const TFieldDef& d : defs) {
    if (!d.computed) running += d.physical_size + 1u;
  }
  return running;
}

// Digits, spaces, punctuation and byte 255 fail; bytes 128 to 254 pass unchecked.
bool IsValidNameStart(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || (u >= 128 && u <= 254);
}

// Every byte up to 0x20, control characters included, counts as blank, and only at the two ends.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

// Case is folded for ASCII letters only, after trimming: " Name" matches "NAME ", while bytes 128
// and up must match exactly.
bool SameName(std::string_view a, std::string_view b) {
  a = TrimBlanks(a);
  b = TrimBlanks(b);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) {
      return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace varnex::data
