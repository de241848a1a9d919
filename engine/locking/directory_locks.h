// TDataDirectoryLocks: the lock file "varnex.lck" of one open database
// directory, its table list and the directory-level locks.
//
// The file holds the table list at its start (table_list.h) and is locked
// far beyond its end (lock_map.h). Each directory object opens the file on
// its own descriptor, so two sessions of one process exclude each other
// through the operating system exactly like two processes.
//
// Invariants:
//  1. The table list is read or rewritten only under a directory lock (read
//     for a refresh, write for a rewrite).
//  2. The list only grows; an entry keeps its number (its 1-based position)
//     for as long as the file exists; there are at most 4096 entries.
//  3. last_counter_ is the change counter of the list as this object last
//     read or wrote it; a refresh reads names only when the file's counter
//     differs.
//  4. With locking disabled (no lock file, a read-only one, or one that could
//     not be created) every lock succeeds at once and nothing is written.
//     Locking disabled here covers the lock-file locks only: the record,
//     table and semaphore locks of the directory's tables still go to their
//     data files (docs/locking.md).
//  6. A lock file kept in a store (OpenLockStore, the in-memory directory's
//     memory lock file) is read, written and locked through the store and
//     never through the operating system.
//  5. Lock order: the directory lock before any read or rewrite of the list.
//  6. A lock file is created only in a directory that holds a table: when
//     the lister finds none, creation waits for the first table registered.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/engine_settings.h"
#include "engine/locking/lock_file_store.h"
#include "engine/locking/region_locker.h"
#include "engine/locking/table_locks.h"
#include "engine/platform/file_system.h"

namespace varnex {

class TDataDirectoryLocks {
 public:
  // The names of the tables found in the directory, in listing order; used
  // to fill a new lock file.
  using TTableLister = std::function<std::vector<std::string>()>;

  // Directory locks wait this long, whatever the settings say.
  static constexpr TLockRetry kDirectoryRetry{32768, 3};
  // Opening the lock file: 11 attempts, 100 ms apart.
  static constexpr int kOpenAttempts = 11;
  static constexpr uint32_t kOpenWaitMs = 100;

  // database_name names the directory in errors (its path when the name is
  // empty); directory_path is the directory (with or without a trailing
  // '/'). settings must outlive this.
  TDataDirectoryLocks(std::string database_name, std::string directory_path,
                      const TEngineSettings& settings);
  ~TDataDirectoryLocks();
  TDataDirectoryLocks(const TDataDirectoryLocks&) = delete;
  TDataDirectoryLocks& operator=(const TDataDirectoryLocks&) = delete;

  // Creates the lock file when it is missing (listing the directory's tables)
  // and opens it. Called once, right after construction. Only a failing
  // directory read lock or read of the list raises; anything else that
  // cannot be done disables locking.
  void OpenLockFile(const TTableLister& list_tables = {});
  // Uses a lock file kept in `store` instead of "varnex.lck" on disk (the
  // in-memory directory): the list is read under the directory read lock.
  // Locking is never disabled for a store.
  void OpenLockStore(std::unique_ptr<TLockFileStore> store);
  // Releases every lock of this object and closes the file. Never throws.
  void CloseLockFile() noexcept;

  // Finds or registers a table (case-insensitive). Raises 9480 when 4096
  // tables are listed, 10223/10224 when the directory cannot be locked.
  TDataTableLocks& TableLocks(const std::string& name);

  // Directory read and write locks (they nest: only the outermost lock and
  // unlock touch the file). Errors 10221 … 10224 name the database.
  void LockDirectoryRead();
  void UnlockDirectoryRead();
  void LockDirectoryWrite();
  void UnlockDirectoryWrite();
  // All transaction bytes (error 10229 / 10230); sets / clears flag 4 on
  // every listed table.
  void LockAllTransactions();
  void UnlockAllTransactions();
  // The all-tables region (error 10229 / 10230); sets / clears flag 2 on
  // every listed table.
  void LockAllTablesWrite();
  void UnlockAllTablesWrite();

  bool LockingDisabled() const { return locker_.disabled(); }
  const std::string& database_name() const { return database_name_; }
  const std::string& lock_file_name() const { return lock_file_name_; }
  int32_t last_counter() const { return last_counter_; }
  size_t TableCount() const { return tables_.size(); }
  // The listed names in number order.
  std::vector<std::string> TableNames() const;
  // The range list of the lock file's descriptor (null while it is closed).
  const TRangeLockFile* range_locks() const { return range_file_.get(); }
  // Where this object's lock-file locks go: the lock file's descriptor or
  // store, or null while locking is disabled. Other lock kinds may be
  // mapped into the lock file through it (docs/locking.md).
  TLockableFile* LockTarget() const;

 private:
  friend class TDataTableLocks;

  int64_t Base() const { return locking::LockBase(settings_.large_file_support); }
  TLockRetry ReadRetry() const;
  TLockRetry WriteRetry() const;
  TLockRetry TransRetry() const;
  [[noreturn]] void RaiseDatabase(uint16_t code) const;

  bool CreateLockFile(const TTableLister& list_tables);
  void OpenShared();
  void RefreshList();
  // Reads the table list under the directory read lock (dropped on failure).
  void ReadListUnderDirectoryLock();
  void RewriteList();
  TDataTableLocks* Find(const std::string& name) const;
  TDataTableLocks& Append(const std::string& name);
  int64_t ReadAt(int64_t offset, uint8_t* buffer, int64_t count);
  void SetTableFlags(uint8_t flag, bool on);

  const std::string database_name_;
  const std::string lock_file_name_;
  TTableLister deferred_lister_;  // set while creation waits for a table
  bool deferred_ = false;
  const TEngineSettings& settings_;
  platform::TOsHandle handle_ = platform::kInvalidHandle;
  std::unique_ptr<TRangeLockFile> range_file_;
  std::unique_ptr<TLockFileStore> store_;
  TRegionLocker locker_{nullptr};
  std::vector<uint8_t> read_buffer_;  // grown in 4096-byte steps
  int32_t last_counter_ = 0;
  int32_t directory_read_byte_ = 0;
  int directory_read_depth_ = 0;
  int directory_write_depth_ = 0;
  bool all_transactions_locked_ = false;
  bool all_tables_write_locked_ = false;
  std::vector<std::unique_ptr<TDataTableLocks>> tables_;
};

}  // namespace varnex
