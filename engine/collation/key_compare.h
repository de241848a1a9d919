// TKeyComparator: the order of keys in an index.
//
// Compare(a, b, n) looks at the first n bytes only (n = L for whole keys,
// less for a partial key) and returns -1, 0 or 1:
//  1. text index: bytes 0-2 as unsigned bytes, the 61-byte word with the
//     locale comparison, the record identifier as unsigned bytes;
//  2. other indexes, field by field while bytes remain: a string field of a
//     table with a locale compares its null byte as an unsigned byte, then
//     min(key size, bytes left) bytes of text with the locale comparison;
//     every other field (and every field under locale 0) compares
//     min(key size + 1, bytes left) bytes as unsigned bytes; a descending
//     field reverses its result; the first difference decides;
//  3. bytes left after the fields (the record identifier suffix) compare as
//     unsigned bytes, ascending.
// Under locale 0 the locale comparison is the unsigned byte comparison, so a
// whole key without descending fields is in plain unsigned byte order
// (IsByteOrder) and compares with one memcmp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/collation/key_layout.h"
#include "engine/collation/locale_collation.h"

namespace varnex {

class TKeyComparator {
 public:
  // Both must outlive the comparator.
  TKeyComparator(const TKeyLayout& layout, const TLocaleCollation& collation);

  int Compare(const uint8_t* a, const uint8_t* b, size_t n) const;
  int Compare(const uint8_t* a, const uint8_t* b) const { return Compare(a, b, layout_->Length()); }

  const TKeyLayout& Layout() const { return *layout_; }
  const TLocaleCollation& Collation() const { return *collation_; }
  // Compare(a, b, n) is the unsigned byte order of the first n bytes.
  bool IsByteOrder() const { return byte_order_; }

 private:
  int CompareTextKeys(const uint8_t* a, const uint8_t* b, size_t n) const;

  const TKeyLayout* layout_;
  const TLocaleCollation* collation_;
  bool byte_order_;
};

}  // namespace varnex
