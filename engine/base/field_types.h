// Field types of the data file: the stored type and subtype codes of a field
// definition and the physical size each type takes in a record.
//
// A field's record space is one null-flag byte (1 = has a value, 0 = null)
// followed by its physical size in bytes. The physical size follows from the
// type, the subtype and the declared size:
//
//   type                      code  subtype  physical size   declared size
//   String                    1     0        size + 1        1..512
//   FixedChar                 1     31       size + 1        1..512
//   wide string               1     32       2 * size + 1    1..256
//   GUID                      1     50       39              38
//   Date                      2     0        4               0
//   BLOB / Memo / Graphic     3     0/22/26  8               0
//   Boolean                   4     0        2               0
//   SmallInt                  5     0        2               0
//   Integer / AutoInc         6     0/29     4               0
//   Float / Currency          7     0/21     8               0
//   BCD                       8     0        34              0
//   Bytes                     9     0        size            1..512
//   Time                      10    0        4               0
//   Timestamp                 11    0        8               0
//   Word                      12    0        2               0
//   VarBytes                  15    0        size            1..512
//   LargeInt                  18    0        8               0
//
// The hidden system fields have numbers -1 (RecordID: Integer at record
// offset 5) and -2 (RecordHash: Bytes, subtype 100, 16 bytes at offset 9);
// they have no null-flag byte. See docs/file-formats.md.
//
// This header is shared by the data file, index keys and collation: changes
// are additive only.
#pragma once

#include <cstdint>

#include "varnex/definition_types.h"

namespace varnex {

// TFieldType, the stored type codes (field definition offset 164), is in
// varnex/definition_types.h.

// Stored subtype codes (field definition offset 165).
enum class TFieldSubType : uint8_t {
  kNone = 0,
  kCurrency = 21,     // with kFloat
  kMemo = 22,         // with kBlob
  kGraphic = 26,      // with kBlob
  kAutoInc = 29,      // with kInteger
  kFixedChar = 31,    // with kString: trailing blanks kept
  kWideString = 32,   // with kString: two bytes per character
  kGuid = 50,         // with kString: 38-character text
  kRecordHash = 100,  // with kBytes: the hidden RecordHash field
};

// Character case applied when a string is stored (definition offset 175).
enum class TFieldCase : uint8_t {
  kNoChange = 0,   // fcNoChange
  kLowerCase = 1,  // fcLowerCase
  kUpperCase = 2,  // fcUpperCase
};

// Hidden system fields: their numbers and their place in the record.
inline constexpr int16_t kRecordIdFieldNo = -1;    // stored as 0xFFFF
inline constexpr int16_t kRecordHashFieldNo = -2;  // stored as 0xFFFE
inline constexpr uint16_t kRecordIdFieldCode = 0xFFFF;
inline constexpr uint16_t kRecordHashFieldCode = 0xFFFE;
inline constexpr uint16_t kRecordIdOffset = 5;
inline constexpr uint16_t kRecordIdSize = 4;
inline constexpr uint16_t kRecordHashOffset = 9;
inline constexpr uint16_t kRecordHashSize = 16;

// Limits on declared sizes.
inline constexpr uint16_t kMaxStringSize = 512;      // types 1, 9, 15
inline constexpr uint16_t kMaxWideStringSize = 256;  // type 1, subtype 32
inline constexpr uint16_t kGuidDeclaredSize = 38;
inline constexpr uint16_t kGuidPhysicalSize = 39;
inline constexpr uint16_t kBcdPhysicalSize = 34;
inline constexpr uint16_t kBlobPhysicalSize = 8;
// Bytes of a BLOB reference that a stored value carries (the first block).
inline constexpr uint16_t kBlobReferenceSize = 4;

constexpr uint8_t TypeCode(TFieldType type) { return static_cast<uint8_t>(type); }
constexpr uint8_t SubTypeCode(TFieldSubType sub_type) { return static_cast<uint8_t>(sub_type); }

// True for the codes the table above lists.
constexpr bool IsKnownFieldType(uint8_t code) {
  switch (static_cast<TFieldType>(code)) {
    case TFieldType::kString:
    case TFieldType::kDate:
    case TFieldType::kBlob:
    case TFieldType::kBoolean:
    case TFieldType::kSmallInt:
    case TFieldType::kInteger:
    case TFieldType::kFloat:
    case TFieldType::kBcd:
    case TFieldType::kBytes:
    case TFieldType::kTime:
    case TFieldType::kTimestamp:
    case TFieldType::kWord:
    case TFieldType::kVarBytes:
    case TFieldType::kLargeInt:
      return true;
    default:
      return false;
  }
}

// Types whose declared size is a count of characters or bytes (1, 9, 15);
// every other type has declared size 0.
constexpr bool HasDeclaredSize(uint8_t type) {
  return type == TypeCode(TFieldType::kString) || type == TypeCode(TFieldType::kBytes) ||
         type == TypeCode(TFieldType::kVarBytes);
}

// Largest declared size a sized type may have: 256 for the wide string,
// else 512.
constexpr uint16_t MaxDeclaredSize(uint8_t sub_type) {
  return sub_type == SubTypeCode(TFieldSubType::kWideString) ? kMaxWideStringSize : kMaxStringSize;
}

// Stored bytes of a field, without its null-flag byte.
//   type 1: size + 1 (2 * size + 1 for subtype 32); types 2, 6, 10: 4;
//   types 3, 7, 11, 18: 8; types 4, 5, 12: 2; type 8: 34; others: size.
constexpr uint16_t PhysicalFieldSize(uint8_t type, uint8_t sub_type, uint16_t declared_size) {
  switch (static_cast<TFieldType>(type)) {
    case TFieldType::kString:
      return static_cast<uint16_t>(sub_type == SubTypeCode(TFieldSubType::kWideString)
                                       ? 2 * declared_size + 1
                                       : declared_size + 1);
    case TFieldType::kDate:
    case TFieldType::kInteger:
    case TFieldType::kTime:
      return 4;
    case TFieldType::kBlob:
    case TFieldType::kFloat:
    case TFieldType::kTimestamp:
    case TFieldType::kLargeInt:
      return 8;
    case TFieldType::kBoolean:
    case TFieldType::kSmallInt:
    case TFieldType::kWord:
      return 2;
    case TFieldType::kBcd:
      return kBcdPhysicalSize;
    default:
      return declared_size;
  }
}
constexpr uint16_t PhysicalFieldSize(TFieldType type, TFieldSubType sub_type,
                                     uint16_t declared_size) {
  return PhysicalFieldSize(TypeCode(type), SubTypeCode(sub_type), declared_size);
}

// Physical size of a type that has a fixed size, 0 for the sized types
// (1, 9, 15 and unknown codes).
constexpr uint16_t FixedFieldSize(uint8_t type) {
  return HasDeclaredSize(type) ? 0 : PhysicalFieldSize(type, 0, 0);
}

constexpr bool IsStringType(uint8_t type) { return type == TypeCode(TFieldType::kString); }
constexpr bool IsBlobType(uint8_t type) { return type == TypeCode(TFieldType::kBlob); }
constexpr bool IsMemo(uint8_t type, uint8_t sub_type) {
  return IsBlobType(type) && sub_type == SubTypeCode(TFieldSubType::kMemo);
}
constexpr bool IsAutoInc(uint8_t type, uint8_t sub_type) {
  return type == TypeCode(TFieldType::kInteger) && sub_type == SubTypeCode(TFieldSubType::kAutoInc);
}
constexpr bool KeepsTrailingBlanks(uint8_t type, uint8_t sub_type) {
  return IsStringType(type) && sub_type == SubTypeCode(TFieldSubType::kFixedChar);
}

static_assert(PhysicalFieldSize(1, 0, 10) == 11);
static_assert(PhysicalFieldSize(1, 32, 10) == 21);
static_assert(PhysicalFieldSize(1, 50, 38) == 39);
static_assert(PhysicalFieldSize(8, 0, 0) == 34);
static_assert(PhysicalFieldSize(9, 100, 16) == 16);

}  // namespace varnex
