// The codes a field or index definition carries: the stored type of a field
// (data file field definition offset 164) and the way an index stores its
// leaf entries (index descriptor offset 129). docs/file-formats.md lists
// the field types with their sizes; changes are additive only.
#pragma once

#include <cstdint>

namespace varnex {

// Stored type codes.
enum class TFieldType : uint8_t {
  kUnknown = 0,
  kString = 1,  // String, FixedChar, wide string, GUID (by subtype)
  kDate = 2,
  kBlob = 3,  // BLOB, Memo, Graphic (by subtype)
  kBoolean = 4,
  kSmallInt = 5,
  kInteger = 6,  // Integer, AutoInc (by subtype)
  kFloat = 7,    // Float, Currency (by subtype)
  kBcd = 8,
  kBytes = 9,
  kTime = 10,
  kTimestamp = 11,
  kWord = 12,
  kVarBytes = 15,
  kLargeInt = 18,
};

// How leaf entries are stored.
enum class TCompressionKind : uint8_t {
  kNone = 0,       // key + record number
  kDuplicate = 1,  // leading bytes shared with the previous key dropped
  kTrailing = 2,   // trailing zero bytes dropped
  kFull = 3,       // both
};

}  // namespace varnex
