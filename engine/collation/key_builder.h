// Building index keys from records, and the extreme and partial keys that
// bound ranges.
//
// Build (record, layout) -> L bytes:
//  1. the key starts as L zero bytes;
//  2. per key field: the null byte (1 when the record holds a value, always
//     1 for RecordID and RecordHash), then the value encoded from the
//     record's stored bytes (key_encoding.h) - also for a NULL field, whose
//     stored bytes are zero;
//  3. strings: the zero-terminated text is copied (bytes after the
//     terminator stay zero); a case-insensitive index stores it upper-cased
//     with the table's locale (locale_collation.h);
//  4. a non-unique index appends the record's RecordID, encoded like an
//     integer, so equal keys order by record identifier.
//
// Extreme keys (per field; the suffix last):
//                    null  ascending string  ascending other  descending string  descending other
//                    suffix
//   lowest key       0     table[0]          00               table[255]         FF 00 highest key
//   1     table[255]        FF               table[0]           00                 FF
// where table is the locale's collation table. Text index: lowest 3 x 00,
// 61 x table[0], 4 x 00; highest 3 x FF, 61 x table[255], 4 x FF.
// A partial key (a value given for its first `length` bytes) is padded with
// the bytes the lowest (low end) or highest (high end) key has after that
// length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/collation/key_layout.h"
#include "engine/collation/locale_collation.h"

namespace varnex {

// The stored bytes of one key field, for building a key without a record
// image. `bytes` holds the field's stored form (little-endian numbers,
// zero-terminated text, the 34-byte BCD); missing trailing bytes count as
// zero. `present` is ignored for RecordID and RecordHash.
struct TKeyValue {
  bool present = true;
  std::span<const uint8_t> bytes;
};

// Builds the key of the record image `record` into key[0, layout.Length()).
// Raises VARNEX_FILECORRUPT naming the layout's table when a field lies
// outside the record image. Not for the text index (BuildTextKeys).
void BuildKey(const TKeyLayout& layout, const TLocaleCollation& collation,
              std::span<const uint8_t> record, uint8_t* key);
// Builds a key from one value per key field and the record identifier used
// as the suffix of a non-unique index.
void BuildKeyFromValues(const TKeyLayout& layout, const TLocaleCollation& collation,
                        std::span<const TKeyValue> values, int32_t record_id, uint8_t* key);

void LowestKey(const TKeyLayout& layout, const TCollationTable& table, uint8_t* key);
void HighestKey(const TKeyLayout& layout, const TCollationTable& table, uint8_t* key);
// Fill key[length, L) for the low or high end of a range. For the text
// index `length` counts the 3-byte head and the word prefix.
void PadPartialKeyLow(const TKeyLayout& layout, const TCollationTable& table, uint8_t* key,
                      size_t length);
void PadPartialKeyHigh(const TKeyLayout& layout, const TCollationTable& table, uint8_t* key,
                       size_t length);

}  // namespace varnex
