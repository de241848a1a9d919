// TDataFileLocks: the record, table and semaphore locks one table object
// takes in its data file, far beyond the file's end (lock_map.h).
//
// The data file is shared by every session of the process, so the locks go
// through the file's TLockableFile (normally the TRangeLockFile the file
// object keeps next to its descriptor); two table objects on one descriptor
// exclude each other through its range list, two processes through the
// operating system. Waits use the session's LockRetryCount / LockWaitTime.
//
// Invariants:
//  1. records_ lists exactly the record bytes this object holds.
//  2. table_locked_ is set exactly while the all-records region is held;
//     then records_ is empty (a table lock needs no record locks and is
//     refused while any is held).
//  3. semaphores_ lists exactly the semaphore bytes this object holds, all
//     numbered 1 … 1024.
//  4. A record lock is tried while the table read lock is held (unless
//     strict change detection is on); a read lock taken for the attempt is
//     released before every wait, so a writer elsewhere can finish.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "engine/base/engine_settings.h"
#include "engine/locking/lock_map.h"
#include "engine/locking/region_locker.h"

namespace varnex {

// What a record or table lock needs from the table that owns it. Every
// member may be empty (then it does nothing / answers false).
struct TTableLockHooks {
  // Takes the table read lock when it is not held and checks the headers
  // for changes by others; true when the read lock was newly taken.
  std::function<bool()> lock_read_and_check;
  // Releases the read lock taken by lock_read_and_check.
  std::function<void()> unlock_read;
  // Checks the headers for changes by others.
  std::function<void()> check_changes;
  // True while the table holds a lock-file lock (read, write or transaction).
  std::function<bool()> holds_table_lock;
};

class TDataFileLocks {
 public:
  // data_file: where the locks go, or nullptr when locking is disabled.
  // The settings are read at every call and must outlive this object.
  TDataFileLocks(TLockableFile* data_file, std::string table_name, const TEngineSettings& engine,
                 const TSessionLockSettings& session, TTableLockHooks hooks = {});
  // Releases what is still held, ignoring failures.
  ~TDataFileLocks();
  TDataFileLocks(const TDataFileLocks&) = delete;
  TDataFileLocks& operator=(const TDataFileLocks&) = delete;

  // A table opened exclusively takes no record or table locks.
  void SetExclusive(bool exclusive) { exclusive_ = exclusive; }

  // True when a record lock was newly taken; false when nothing was needed
  // (table locked as a whole, opened exclusively, record already locked by
  // this object). Failure raises 10258 naming the table.
  bool LockRecord(int32_t record);
  // Inside a transaction the lock is kept until UnlockTransactionRecords.
  // Failure raises 10242.
  void UnlockRecord(int32_t record, bool in_transaction = false);
  // Releases the record locks kept by a transaction (10242 on failure).
  void UnlockTransactionRecords();

  // The table lock. Raises 10241 when this object already holds the table
  // lock or any record lock, or when the region cannot be locked.
  void LockAllRecords();
  void UnlockAllRecords();

  // False for a number outside 1 … 1024 (nothing is touched) or when the
  // semaphore cannot be locked, also when this object already holds it (the
  // byte is tried again and found taken); true when newly locked.
  bool LockSemaphore(int32_t semaphore);
  // False when this object does not hold the semaphore; failure raises 10242.
  bool UnlockSemaphore(int32_t semaphore);

  // Releases every lock, ignoring failures (table close).
  void ReleaseAll() noexcept;

  bool RecordLocked(int32_t record) const { return records_.contains(record); }
  bool TableLocked() const { return table_locked_; }
  bool SemaphoreLocked(int32_t semaphore) const { return semaphores_.contains(semaphore); }
  size_t RecordLockCount() const { return records_.size(); }

 private:
  int64_t Base() const { return locking::LockBase(engine_.large_file_support); }
  int64_t MaxRecords() const { return locking::MaxLockRecords(engine_.large_file_support); }
  TLockRetry SessionRetry() const { return {session_.lock_retry_count, session_.lock_wait_time}; }
  bool LockReadAndCheck();
  void UnlockRead();

  TRegionLocker locker_;
  const std::string table_name_;
  const TEngineSettings& engine_;
  const TSessionLockSettings& session_;
  TTableLockHooks hooks_;
  bool exclusive_ = false;
  bool table_locked_ = false;
  std::set<int32_t> records_;
  std::set<int32_t> semaphores_;
};

}  // namespace varnex
