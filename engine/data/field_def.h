// Field definitions of the data file: the 768-byte descriptor and the rules
// that place fields in a record.
//
// Descriptor layout (offsets in data_format.h, docs/file-formats.md):
//   0 number u16 | 2 name text(60) | 63 description text(100) | 164 type
//   165 subtype | 166 declared size u16 | 168 decimals | 169 physical size u16
//   171 decimals copy | 172 null-flag offset u16 | 174 required | 175 case
//   176 minimum text(100) | 277 maximum text(100) | 378 default text(100)
//   479 compression | 480 computed | 481 108 bytes kept for query result
//   tables | 589 last looked-up position u16 (ignored when read) | 591 zero
//
// Invariants kept by the layout helpers:
//  1. Stored fields (computed flag clear) are placed in number order from
//     record offset 25; each takes its physical size + 1 (the null flag).
//  2. The record size is that running size rounded up to a multiple of 8 and
//     never exceeds 32768.
//  3. The physical size depends only on type, subtype and declared size.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/field_types.h"
#include "engine/data/data_format.h"

namespace varnex::data {

struct TFieldDef {
  uint16_t number = 0;  // 0xFFFF and 0xFFFE for the hidden fields
  std::string name;
  std::string description;
  uint8_t type = 0;
  uint8_t sub_type = 0;
  uint16_t size = 0;  // declared size
  uint8_t decimals = 0;
  uint16_t physical_size = 0;
  uint8_t decimals_copy = 0;
  uint16_t offset = 0;  // of the null-flag byte
  bool required = false;
  uint8_t char_case = 0;  // TFieldCase
  std::string min_value;
  std::string max_value;
  std::string default_value;
  uint8_t compression = 0;
  bool computed = false;
  std::array<uint8_t, kFdQueryReservedSize> query_reserved{};
  uint16_t position = 0;  // informational, not read back
  // The name's length byte as read from the file (may exceed 60 in a
  // damaged definition; the name itself is cut to 60). Not encoded.
  uint8_t stored_name_length = 0;

  // The stored number as a signed field number (-1, -2 for the hidden ones).
  int16_t FieldNo() const { return static_cast<int16_t>(number); }
  bool IsHidden() const { return number == kRecordIdFieldCode || number == kRecordHashFieldCode; }
  // Offset of the first data byte (after the null flag) of a user field.
  uint16_t DataOffset() const { return IsHidden() ? offset : static_cast<uint16_t>(offset + 1); }
  TFieldType Type() const { return static_cast<TFieldType>(type); }

  bool operator==(const TFieldDef& other) const;
};

// Reads the 768 bytes at p. The position at 589 is not read back (0).
TFieldDef DecodeFieldDef(const uint8_t* p);
// Writes all 768 bytes at p (reserved bytes zero).
void EncodeFieldDef(const TFieldDef& def, uint8_t* p);

// Definitions of the hidden system fields.
const TFieldDef& RecordIdFieldDef();
const TFieldDef& RecordHashFieldDef();

// Sets the physical size of each definition from its type, and the offset of
// each stored field in order from 25. Returns the running size (unrounded).
size_t AssignFieldLayout(std::vector<TFieldDef>& defs);

// Running size of stored fields from 25, using the physical sizes as given.
size_t RunningRecordSize(const std::vector<TFieldDef>& defs);

// The BLOB fields among the definitions: the count the header must store,
// and whether the table needs its BLOB file.
int16_t BlobFieldCountOf(const std::vector<TFieldDef>& defs);

// Record size for the definitions: running size rounded up to 8. The caller
// compares it with kMaxRecordSize.
inline size_t RecordSizeFor(const std::vector<TFieldDef>& defs) {
  return RoundRecordSize(RunningRecordSize(defs));
}

// A valid first character of a field or index name: A-Z, a-z, "_" or a
// character code 128 to 254.
bool IsValidNameStart(char c);

// Name comparison: surrounding blanks trimmed, case ignored.
std::string_view TrimBlanks(std::string_view text);
bool SameName(std::string_view a, std::string_view b);

}  // namespace varnex::data
