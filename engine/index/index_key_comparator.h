// How the tree compares two keys of one index. The collation module supplies
// the locale-aware comparator of a table; TByteKeyComparator is the plain
// unsigned byte order (tables without a locale, tests, benchmarks).
//
// Contract:
//  1. Compare(a, b, n) looks at the first n bytes of both keys only and
//     returns a negative value, 0 or a positive value.
//  2. The order is total and consistent for the life of the tree.
//  3. IsByteOrder() is true only when Compare(a, b, n) has the sign of
//     memcmp(a, b, n) for every pair of keys, so callers may compare keys
//     (or their leading bytes) as unsigned bytes instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace varnex {

class TIndexKeyComparator {
 public:
  virtual ~TIndexKeyComparator() = default;
  virtual int Compare(const uint8_t* a, const uint8_t* b, size_t n) const = 0;
  virtual bool IsByteOrder() const { return false; }
};

class TByteKeyComparator final : public TIndexKeyComparator {
 public:
  int Compare(const uint8_t* a, const uint8_t* b, size_t n) const override {
    return std::memcmp(a, b, n);
  }
  bool IsByteOrder() const override { return true; }
};

}  // namespace varnex
