/*
 * Each call makes one binary search over the sorted, non-overlapping vector. LowerBound finds
 * where a start belongs, Overlaps checks only the two neighbours of that spot, and Find, Add and
 * Remove are built on those two.
 */
#include "engine/file/held_ranges.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace varnex {
namespace {

bool ValidRange(int64_t offset, int64_t length) {
  // The last test rejects ranges whose end would overflow int64_t, so offset + length and End()
  // cannot overflow for any range that passes.
  return offset >= 0 && length > 0 && offset <= std::numeric_limits<int64_t>::max() - length;
}

}  // namespace

std::vector<THeldRanges::TRange>::const_iterator THeldRanges::LowerBound(int64_t offset) const {
  return std::lower_bound(ranges_.begin(), ranges_.end(), offset,
                          [](const TRange& r, int64_t start) { return r.start < start; });
}

bool THeldRanges::Overlaps(int64_t offset, int64_t length) const {
  const int64_t end = offset + length;
  const auto it = LowerBound(offset);
  // The held ranges never overlap, so only the neighbours of offset can.
  if (it != ranges_.end() && it->start < end) return true;
  // Example: with [10, 20) held, Find(15, 10) finds no range starting at or after 15; the previous
  // range ends at 20, which is greater than 15, so the result is kPartial.
  return it != ranges_.begin() && std::prev(it)->End() > offset;
}

void THeldRanges::Add(int64_t offset, int64_t length) {
  ranges_.insert(LowerBound(offset), TRange{offset, length});
}

THeldRanges::EMatch THeldRanges::Find(int64_t offset, int64_t length) const {
  if (!ValidRange(offset, length)) return EMatch::kNone;
  const auto it = LowerBound(offset);
  if (it != ranges_.end() && it->start == offset && it->length == length) return EMatch::kExact;
  return Overlaps(offset, length) ? EMatch::kPartial : EMatch::kNone;
}

bool THeldRanges::Remove(int64_t offset, int64_t length) {
  const auto it = LowerBound(offset);
  if (it == ranges_.end() || it->start != offset || it->length != length) return false;
  ranges_.erase(it);
  return true;
}

}  // namespace varnex
