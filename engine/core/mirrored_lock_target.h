// TMirroredLockTarget: the record, table and semaphore locks of a table
// whose data file could only be opened for reading.
//
// A read-only descriptor can take only shared locks on the data file, and
// shared locks never exclude each other. So each lock is taken twice:
//  1. exclusively in the table's window of the directory's lock file
//     (lock_map.h, MirroredDataRange), which every read-only user of the
//     table takes and which therefore excludes them from one another, in
//     this process (the directory's range list) and across processes;
//  2. then on the data-file range itself, as a shared lock, which conflicts
//     with the exclusive data-file lock of any user that has the file open
//     for writing (and keeps such a user out while held).
// A lock is held only when both parts are; a failed second part gives the
// first back. Unlock releases both and fails when either part fails.
#pragma once

#include <cstdint>

#include "engine/base/engine_settings.h"
#include "engine/locking/lock_map.h"
#include "engine/locking/range_lock_file.h"

namespace varnex {

class TMirroredLockTarget final : public TLockableFile {
 public:
  // Both files must outlive this object; settings fix the lock regime.
  TMirroredLockTarget(TLockableFile& data_file, TLockableFile& lock_file, int32_t table_number,
                      const TEngineSettings& settings)
      : data_file_(&data_file),
        lock_file_(&lock_file),
        table_number_(table_number),
        settings_(&settings) {}

  bool LockRange(int64_t offset, int64_t length, bool exclusive) override {
    const locking::TLockRange mirror = Mirror(offset, length);
    if (!lock_file_->LockRange(mirror.offset, mirror.length, true)) return false;
    if (!data_file_->LockRange(offset, length, exclusive)) {
      lock_file_->UnlockRange(mirror.offset, mirror.length);
      return false;
    }
    return true;
  }

  bool UnlockRange(int64_t offset, int64_t length) override {
    const locking::TLockRange mirror = Mirror(offset, length);
    const bool data_released = data_file_->UnlockRange(offset, length);
    const bool mirror_released = lock_file_->UnlockRange(mirror.offset, mirror.length);
    return data_released && mirror_released;
  }

 private:
  locking::TLockRange Mirror(int64_t offset, int64_t length) const {
    const bool large = settings_->large_file_support;
    return locking::MirroredDataRange(locking::LockBase(large), locking::MaxLockRecords(large),
                                      table_number_, {offset, length});
  }

  TLockableFile* data_file_;
  TLockableFile* lock_file_;
  int32_t table_number_;
  const TEngineSettings* settings_;
};

}  // namespace varnex
