// TCollationKeyComparator: the tree's key order taken from the collation
// module's comparator of an index (byte order per field, locale order for
// string parts, per-field descending flags).
//
//  1. The wrapped comparator (and its layout and collation) must outlive
//     this object.
#pragma once

#include "engine/collation/key_compare.h"
#include "engine/index/index_key_comparator.h"

namespace varnex {

class TCollationKeyComparator final : public TIndexKeyComparator {
 public:
  explicit TCollationKeyComparator(const TKeyComparator& comparator) : comparator_(&comparator) {}
  int Compare(const uint8_t* a, const uint8_t* b, size_t n) const override {
    return comparator_->Compare(a, b, n);
  }
  bool IsByteOrder() const override { return comparator_->IsByteOrder(); }

 private:
  const TKeyComparator* comparator_;
};

}  // namespace varnex
