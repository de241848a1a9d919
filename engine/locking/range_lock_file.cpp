/*
 * Keeps the list of byte ranges held through one descriptor and checks each new lock against that
 * list before asking the descriptor, so sessions sharing the descriptor exclude each other.
 * LockRange checks the list, then locks through the descriptor, then inserts into the sorted list.
 * UnlockRange removes the exact range and unlocks only the bytes that no remaining range covers.
 * Every public method runs inside the file's critical section.
 */
#include "engine/locking/range_lock_file.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include "engine/platform/os_errors.h"

namespace varnex {
namespace {

// Half-open intervals: [0,5) and [5,9) only touch and do not overlap.
bool Overlaps(const locking::TLockRange& r, int64_t offset, int64_t end) {
  return r.offset < end && offset < r.End();
}

bool ValidRange(int64_t offset, int64_t length) {
  // Rejects negative offsets, empty ranges and any range whose end would pass the int64 maximum,
  // so End() cannot overflow.
  return offset >= 0 && length > 0 && offset <= std::numeric_limits<int64_t>::max() - length;
}

}  // namespace

bool TRangeLockFile::ConflictsLocked(int64_t offset, int64_t length, bool exclusive) const {
  const int64_t end = offset + length;
  for (const THeldRange& h : held_) {
    if (h.range.offset >= end) break;  // sorted: nothing further can overlap
    // Two shared ranges may overlap; a conflict needs at least one side to be exclusive.
    if (Overlaps(h.range, offset, end) && (exclusive || h.exclusive)) return true;
  }
  return false;
}

bool TRangeLockFile::LockRange(int64_t offset, int64_t length, bool exclusive) {
  if (!ValidRange(offset, length)) {
    platform::RecordErrno(EINVAL);
    return false;
  }
  platform::TCriticalSectionGuard guard(lock_);
  if (ConflictsLocked(offset, length, exclusive)) {
    platform::SetLastOsError(platform::kOsErrorLockViolation, EAGAIN);
    return false;
  }
  // The descriptor is locked only after the list allows it, and the range is listed only if that
  // lock succeeded, so a failure leaves nothing recorded.
  if (handle_ != platform::kInvalidHandle &&
      !platform::FileSystem().LockRange(handle_, offset, length, exclusive)) {
    return false;
  }
  const THeldRange held{{offset, length}, exclusive};
  // upper_bound puts the new range after any range with the same offset, which keeps the list
  // sorted.
  auto at = std::upper_bound(held_.begin(), held_.end(), offset,
                             [](int64_t o, const THeldRange& h) { return o < h.range.offset; });
  held_.insert(at, held);
  return true;
}

bool TRangeLockFile::ReleaseUncoveredLocked(int64_t offset, int64_t end) {
  if (handle_ == platform::kInvalidHandle) return true;
  platform::TFileSystem& fs = platform::FileSystem();
  // Example: releasing [10,20) while [12,15) and [14,25) are still held unlocks only [10,12); the
  // cursor moves to 15, then to 25, which is past the end.
  int64_t cursor = offset;
  for (const THeldRange& h : held_) {
    if (h.range.offset >= end) break;
    if (!Overlaps(h.range, offset, end)) continue;
    if (h.range.offset > cursor && !fs.UnlockRange(handle_, cursor, h.range.offset - cursor)) {
      return false;
    }
    cursor = std::max(cursor, h.range.End());
    if (cursor >= end) return true;
  }
  return cursor >= end || fs.UnlockRange(handle_, cursor, end - cursor);
}

bool TRangeLockFile::UnlockRange(int64_t offset, int64_t length) {
  platform::TCriticalSectionGuard guard(lock_);
  // The first exact match is removed; if two identical shared ranges were held, the other still
  // covers the bytes, so nothing is unlocked through the descriptor.
  auto it = std::find_if(held_.begin(), held_.end(), [&](const THeldRange& h) {
    return h.range.offset == offset && h.range.length == length;
  });
  if (it == held_.end()) {
    platform::SetLastOsError(kOsErrorNotLocked, 0);
    return false;
  }
  const THeldRange removed = *it;
  held_.erase(it);
  if (!ReleaseUncoveredLocked(offset, offset + length)) {
    // The descriptor may still hold the bytes: keep the range listed.
    auto at = std::upper_bound(held_.begin(), held_.end(), offset,
                               [](int64_t o, const THeldRange& h) { return o < h.range.offset; });
    held_.insert(at, removed);
    return false;
  }
  return true;
}

void TRangeLockFile::ReleaseAll() noexcept {
  platform::TCriticalSectionGuard guard(lock_);
  if (handle_ != platform::kInvalidHandle) {
    for (const THeldRange& h : held_) {
      // Failures are ignored, and the list is cleared in every case.
      platform::FileSystem().UnlockRange(handle_, h.range.offset, h.range.length);
    }
  }
  held_.clear();
}

std::vector<TRangeLockFile::THeldRange> TRangeLockFile::HeldRanges() const {
  platform::TCriticalSectionGuard guard(lock_);
  return held_;
}

std::string TRangeLockFile::CheckInvariants() const {
  platform::TCriticalSectionGuard guard(lock_);
  for (size_t i = 0; i < held_.size(); ++i) {
    const THeldRange& a = held_[i];
    if (!ValidRange(a.range.offset, a.range.length)) {
      return "invalid range at " + std::to_string(a.range.offset);
    }
    if (i > 0 && held_[i - 1].range.offset > a.range.offset) {
      return "list not sorted at " + std::to_string(a.range.offset);
    }
    // Because the list is sorted, every later range that starts before a's end overlaps a.
    for (size_t j = i + 1; j < held_.size() && held_[j].range.offset < a.range.End(); ++j) {
      if (a.exclusive || held_[j].exclusive) {
        return "exclusive range overlaps at " + std::to_string(held_[j].range.offset);
      }
    }
  }
  return {};
}

}  // namespace varnex
