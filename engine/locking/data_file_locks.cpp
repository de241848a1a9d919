/*
 * Takes and releases the record, whole-table and semaphore byte locks that one table object holds
 * in its data file. It goes through a TRegionLocker over the file's lockable handle, with byte
 * positions from lock_map.h that depend on the engine's large-file setting. records_, semaphores_
 * and table_locked_ mirror what is held, so each unlock checks them first and ReleaseAll can drop
 * everything at close. Record and table locks consult the owning table through hooks, and failures
 * raise table errors naming the table.
 */
#include "engine/locking/data_file_locks.h"

#include <utility>

#include "engine/base/errors.h"
#include "engine/platform/file_system.h"

namespace varnex {

TDataFileLocks::TDataFileLocks(TLockableFile* data_file, std::string table_name,
                               const TEngineSettings& engine, const TSessionLockSettings& session,
                               TTableLockHooks hooks)
    : locker_(data_file),
      table_name_(std::move(table_name)),
      engine_(engine),
      session_(session),
      hooks_(std::move(hooks)) {}

TDataFileLocks::~TDataFileLocks() { ReleaseAll(); }

bool TDataFileLocks::LockReadAndCheck() {
  return hooks_.lock_read_and_check ? hooks_.lock_read_and_check() : false;
}

void TDataFileLocks::UnlockRead() {
  if (hooks_.unlock_read) hooks_.unlock_read();
}

bool TDataFileLocks::LockRecord(int32_t record) {
  // Nothing is needed under a table lock or an exclusive open, or for a record already in
  // records_, so these return false before the range check. A bad record number is therefore an
  // error only when a lock would actually be taken.
  if (table_locked_ || exclusive_ || records_.contains(record)) return false;
  if (record < 1 || record > MaxRecords()) RaiseTableError(VARNEX_RECLOCKFAILED, table_name_);
  const locking::TLockRange byte = locking::RecordByte(Base(), record);
  const TLockRetry retry = SessionRetry();
  // With strict change detection off, the read lock and change check run before every attempt;
  // with it on, no read lock is taken here.
  const bool check = !session_.strict_change_detection;
  bool read_taken = check && LockReadAndCheck();
  // Each try uses an empty retry, and the session's count and wait are applied by this loop so the
  // read lock can be dropped during the sleep. Example: with retries 2, attempts 0, 1 and 2 are
  // made, two sleeps happen, and the third failure raises.
  for (uint32_t attempt = 0;; ++attempt) {
    if (locker_.LockExclusive(byte, TLockRetry{})) break;
    // Only a read lock taken here is given up: one the caller held before
    // stays with the caller.
    if (read_taken) UnlockRead();
    read_taken = false;
    if (attempt >= retry.retries) RaiseTableError(VARNEX_RECLOCKFAILED, table_name_);
    platform::FileSystem().Sleep(retry.wait_ms);
    read_taken = check && LockReadAndCheck();
  }
  // A read lock taken by the successful attempt is not released here.
  records_.insert(record);
  return true;
}

void TDataFileLocks::UnlockRecord(int32_t record, bool in_transaction) {
  // Inside a transaction the byte stays held and listed until UnlockTransactionRecords; a record
  // this object does not hold is ignored.
  if (in_transaction || !records_.contains(record)) return;
  if (!locker_.UnlockExclusive(locking::RecordByte(Base(), record))) {
    RaiseTableError(VARNEX_UNLOCKFAILED, table_name_);
  }
  records_.erase(record);
}

void TDataFileLocks::UnlockTransactionRecords() {
  bool failed = false;
  // Keeps going past a failing unlock so every other byte is still released; failed records stay
  // in records_ and a single error is raised at the end.
  for (auto it = records_.begin(); it != records_.end();) {
    if (locker_.UnlockExclusive(locking::RecordByte(Base(), *it))) {
      it = records_.erase(it);
    } else {
      failed = true;
      ++it;
    }
  }
  if (failed) RaiseTableError(VARNEX_UNLOCKFAILED, table_name_);
}

void TDataFileLocks::LockAllRecords() {
  if (table_locked_ || !records_.empty()) RaiseTableError(VARNEX_LOCKED, table_name_);
  // An exclusive open takes no region but still marks the table locked.
  if (!exclusive_ &&
      !locker_.LockExclusive(locking::AllRecordsRegion(Base(), MaxRecords()), SessionRetry())) {
    RaiseTableError(VARNEX_LOCKED, table_name_);
  }
  table_locked_ = true;
  // Changes by others are checked after locking only when the hook reports no lock-file lock held,
  // or is empty.
  const bool holds = hooks_.holds_table_lock && hooks_.holds_table_lock();
  if (!holds && hooks_.check_changes) hooks_.check_changes();
}

void TDataFileLocks::UnlockAllRecords() {
  if (!table_locked_) return;
  if (!exclusive_ && !locker_.UnlockExclusive(locking::AllRecordsRegion(Base(), MaxRecords()))) {
    RaiseTableError(VARNEX_UNLOCKFAILED, table_name_);
  }
  table_locked_ = false;
}

bool TDataFileLocks::LockSemaphore(int32_t semaphore) {
  if (semaphore < 1 || semaphore > locking::kMaxSemaphore) return false;
  // A semaphore this object holds is tried again like any other: the byte
  // is taken, so the attempt fails after the retries (and stays held).
  if (!locker_.LockExclusive(locking::SemaphoreByte(Base(), MaxRecords(), semaphore),
                             SessionRetry())) {
    return false;
  }
  semaphores_.insert(semaphore);
  return true;
}

bool TDataFileLocks::UnlockSemaphore(int32_t semaphore) {
  if (!semaphores_.contains(semaphore)) return false;
  if (!locker_.UnlockExclusive(locking::SemaphoreByte(Base(), MaxRecords(), semaphore))) {
    RaiseTableError(VARNEX_UNLOCKFAILED, table_name_);
  }
  semaphores_.erase(semaphore);
  return true;
}

void TDataFileLocks::ReleaseAll() noexcept {
  // Unlock results are ignored so release always continues: records, then the table region, then
  // semaphores. Each set is cleared even where an unlock failed.
  for (int32_t record : records_) locker_.UnlockExclusive(locking::RecordByte(Base(), record));
  records_.clear();
  if (table_locked_ && !exclusive_) {
    locker_.UnlockExclusive(locking::AllRecordsRegion(Base(), MaxRecords()));
  }
  table_locked_ = false;
  for (int32_t semaphore : semaphores_) {
    locker_.UnlockExclusive(locking::SemaphoreByte(Base(), MaxRecords(), semaphore));
  }
  semaphores_.clear();
}

}  // namespace varnex
