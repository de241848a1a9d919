// The record layout of the data file and the rules for storing field values.
//
//   offset  size  content
//   0       1     status: 0 active, 1 deleted
//   1       4     active: own physical record number; deleted: next free
//                 record number, 0 at the end of the free chain
//   5       4     RecordID (int32)
//   9       16    RecordHash: MD5 of bytes 25 .. record size
//   25      ...   per stored field, in number order: null flag (1 = value,
//                 0 = null) + physical size bytes
//   ...     ...   zero padding up to the record size (multiple of 8)
//
// Storing rules (StoreFieldValue):
//  1. A null value zero-fills the data and clears the null flag.
//  2. String (type 1): zero-fill, copy at most physical size - 1 characters,
//     cut trailing blanks unless FixedChar (subtype 31), apply the field's
//     character case; the null flag is set only when the first character is
//     not zero, so an empty string is stored as null.
//  3. BLOB (type 3): only the first 4 bytes of the reference (the first block
//     number) are copied; the null flag is set for a positive block number.
//  4. Boolean (type 4): any non-zero value is stored as 1.
//  5. Every other type copies its physical size and sets the null flag.
//  6. The hidden fields RecordID and RecordHash have no null flag.
//  7. RecordHash is computed over the plain record with every BLOB field's
//     null flag and 8 data bytes taken as zero.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/base/field_types.h"
#include "engine/data/data_header.h"
#include "engine/data/field_def.h"

namespace varnex::data {

// System area accessors on a record image (at least 25 bytes).
inline uint8_t RecordStatus(const uint8_t* record) { return record[kRecStatus]; }
inline bool RecordDeleted(const uint8_t* record) { return record[kRecStatus] != kRecordActive; }
uint32_t RecordLink(const uint8_t* record);
void SetRecordLink(uint8_t* record, uint32_t link);
int32_t RecordIdOf(const uint8_t* record);
void SetRecordIdOf(uint8_t* record, int32_t id);
TDigest RecordHashOf(const uint8_t* record);
void SetRecordHashOf(uint8_t* record, const TDigest& hash);

// Case conversion of a string value by the table's locale: converts `text`
// in place to upper (true) or lower (false) case.
using TCaseMapper = std::function<void(std::span<char> text, bool upper)>;
// Conversion of the characters A-Z / a-z only.
void AsciiCaseMapper(std::span<char> text, bool upper);

// Stores a field value into a record image of `record.size()` bytes.
// `value` is null for a null value; otherwise it points to the field's
// physical size in bytes (a string field: a zero-terminated text of any
// length; a BLOB field: at least the 4-byte first block number). A field
// whose bytes lie outside the record is left alone (returns false).
bool StoreFieldValue(std::span<uint8_t> record, const TFieldDef& def, const uint8_t* value,
                     const TCaseMapper& case_mapper = AsciiCaseMapper);
// A string value given as text (need not be zero-terminated).
bool StoreStringValue(std::span<uint8_t> record, const TFieldDef& def, std::string_view text,
                      const TCaseMapper& case_mapper = AsciiCaseMapper);

// Reads a field: returns false when it is null (the hidden fields are never
// null). With `value`, copies the data: 4 bytes for a BLOB field, else the
// physical size. Fields lying outside the record read as null.
bool LoadFieldValue(std::span<const uint8_t> record, const TFieldDef& def, uint8_t* value);

// The RecordHash of a plain record image (rule 7).
TDigest ComputeRecordHash(std::span<const uint8_t> record, const std::vector<TFieldDef>& defs);

}  // namespace varnex::data
