// THeldRanges: the byte ranges this process holds locked through one shared
// file object.
//
// The registry opens a file once per process and every session shares that
// one OS handle. Operating-system byte-range locks on one handle merge into
// the handle's own locks and never conflict with each other, so the file
// object arbitrates between its own users first: a range is granted only
// when no held range overlaps it, exactly as if another process held it.
//
// Invariants:
//  1. Every held range has start >= 0 and length > 0, and does not run past
//     the largest file offset.
//  2. The list is sorted by start and no two held ranges overlap.
//  3. The owner keeps the list in step with the OS locks: a range is added
//     only after the OS granted it and removed only after the OS released it
//     (or the handle closed, which drops them all).
// Callers serialise access (the file's Lock()).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace varnex {

class THeldRanges {
 public:
  enum class EMatch { kNone, kExact, kPartial };

  // Records a granted range; Find must have answered kNone.
  void Add(int64_t offset, int64_t length);
  // kExact when the range is held as given, kPartial when it overlaps a held
  // range without being one, kNone when it touches no held range (or is not
  // a valid range at all, which the OS then refuses).
  EMatch Find(int64_t offset, int64_t length) const;
  // Forgets a range held exactly as given; false when there is none.
  bool Remove(int64_t offset, int64_t length);
  void Clear() { ranges_.clear(); }
  bool Empty() const { return ranges_.empty(); }
  size_t Count() const { return ranges_.size(); }

 private:
  struct TRange {
    int64_t start;
    int64_t length;
    int64_t End() const { return start + length; }
  };
  // The first held range that starts at or after offset.
  std::vector<TRange>::const_iterator LowerBound(int64_t offset) const;
  // True when some held range overlaps [offset, offset + length).
  bool Overlaps(int64_t offset, int64_t length) const;

  std::vector<TRange> ranges_;  // sorted by start, never overlapping
};

}  // namespace varnex
