// Byte-range locks on one open file, as this process holds them.
//
// Operating-system byte-range locks (open-file-description locks) belong to
// the open file: two opens of a file exclude each other, but everything
// locked through one descriptor is merged into that descriptor's own locks,
// never conflicts with itself, and one unlock drops a byte however many users
// of the descriptor locked it. A data file is opened once per process and
// shared by every session, so TRangeLockFile keeps the list of ranges held
// through the descriptor and arbitrates between them first, the way a memory
// file arbitrates its ranges. Without a descriptor (kInvalidHandle) the list
// alone is the lock, which is what a memory file needs.
//
// Invariants of a TRangeLockFile:
//  1. Every held range has offset >= 0 and length > 0; the list is sorted by
//     offset.
//  2. Two held ranges overlap only when both are shared.
//  3. Every byte of a held range is locked through the descriptor in the
//     range's mode (shared bytes read-locked, exclusive bytes write-locked).
//  4. A byte that no held range covers holds no lock of this list through
//     the descriptor: an unlock releases only the bytes no other held range
//     still covers.
//  5. Lock and Unlock are atomic with respect to each other (one critical
//     section per file).
// CheckInvariants verifies 1 and 2.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/locking/lock_map.h"
#include "engine/platform/critical_section.h"
#include "engine/platform/file_system.h"

namespace varnex {

// A file whose byte ranges can be locked. Both calls are non-blocking and
// follow the platform convention: false on failure with this thread's last
// error set (a conflict is the lock violation, 33).
class TLockableFile {
 public:
  virtual ~TLockableFile() = default;
  virtual bool LockRange(int64_t offset, int64_t length, bool exclusive) = 0;
  // Releases a range exactly as it was locked (same offset and length).
  virtual bool UnlockRange(int64_t offset, int64_t length) = 0;
};

// The Windows number for "the segment is already unlocked", recorded when an
// unlock names a range that is not held.
inline constexpr int32_t kOsErrorNotLocked = 158;

class TRangeLockFile final : public TLockableFile {
 public:
  struct THeldRange {
    locking::TLockRange range;
    bool exclusive = false;
  };

  // handle: the descriptor the locks are taken through (not owned; it must
  // stay open while ranges are held), or kInvalidHandle for locks that live
  // in this process only.
  explicit TRangeLockFile(platform::TOsHandle handle) : handle_(handle) {}
  // Forgets the list without touching the descriptor: the owner releases the
  // ranges (ReleaseAll) or closes the descriptor, which drops its locks.
  ~TRangeLockFile() override = default;
  TRangeLockFile(const TRangeLockFile&) = delete;
  TRangeLockFile& operator=(const TRangeLockFile&) = delete;

  bool LockRange(int64_t offset, int64_t length, bool exclusive) override;
  bool UnlockRange(int64_t offset, int64_t length) override;

  // Releases every held range (before the descriptor closes). Never throws.
  void ReleaseAll() noexcept;

  platform::TOsHandle handle() const { return handle_; }
  std::vector<THeldRange> HeldRanges() const;
  // Empty when invariants 1 and 2 hold, otherwise a description of the fault.
  std::string CheckInvariants() const;

 private:
  bool ConflictsLocked(int64_t offset, int64_t length, bool exclusive) const;
  // Unlocks through the descriptor the parts of [offset, end) that no held
  // range covers any more.
  bool ReleaseUncoveredLocked(int64_t offset, int64_t end);

  const platform::TOsHandle handle_;
  mutable platform::TCriticalSection lock_;
  std::vector<THeldRange> held_;  // sorted by offset
};

}  // namespace varnex
