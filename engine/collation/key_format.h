// Index key format constants.
//
// A key is L bytes. For each key field in order: a null byte (1 = value
// present, 0 = NULL) and the field's encoded value (its key size); then, in a
// non-unique index, the record identifier suffix:
//
//   offset        size            content
//   k_i           1               null byte of field i
//   k_i + 1       key size of i   value, encoded so that unsigned byte order
//                                 is value order (key_encoding.h)
//   S             4               record identifier, big-endian, sign bit
//                                 inverted (non-unique indexes only)
//
// S = sum of (key size + 1) is the field part; L = S (+ 4 when not unique).
//
// The text index key (descriptor slot 31) is always 68 bytes:
//
//   offset  size  content
//   0       1     1
//   1       2     text-indexed field number, big-endian, not inverted
//   3       61    the word, upper-cased, zero-padded
//   64      4     record identifier, big-endian, sign bit inverted
#pragma once

#include <cstddef>
#include <cstdint>

namespace varnex {

inline constexpr size_t kKeyNullByteSize = 1;
inline constexpr uint8_t kKeyValuePresent = 1;
inline constexpr uint8_t kKeyValueNull = 0;
inline constexpr size_t kKeyRecordIdSize = 4;

// Limits of the field part S: 1 <= S <= 4106 and S <= (page size - 13) / 3.
inline constexpr size_t kMinKeyFieldPart = 1;
inline constexpr size_t kMaxKeyFieldPart = 4106;
inline constexpr size_t kIndexPageHeaderSize = 13;
inline constexpr size_t kMinKeysPerPage = 3;

// Key sizes of the encoded values.
inline constexpr uint16_t kKeyInt16Size = 2;
inline constexpr uint16_t kKeyInt32Size = 4;
inline constexpr uint16_t kKeyInt64Size = 8;
inline constexpr uint16_t kKeyDoubleSize = 8;
inline constexpr uint16_t kKeyBcdSize = 8;

// The text index.
inline constexpr int kTextIndexSlot = 31;
inline constexpr size_t kTextKeyLength = 68;
inline constexpr size_t kTextKeyFieldNoOffset = 1;
inline constexpr size_t kTextKeyHeadSize = 3;
inline constexpr size_t kTextKeyWordOffset = 3;
inline constexpr size_t kTextWordSize = 61;
inline constexpr size_t kTextKeyRecordIdOffset = 64;

// BCD values become 64-bit currency: value x 10000.
inline constexpr int kCurrencyDecimals = 4;

}  // namespace varnex
