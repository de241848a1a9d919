/*
 * Manages one database directory's lock file: it creates the file when missing, opens it shared or
 * uses a TLockFileStore, and keeps tables_ as an in-memory mirror of the file's table list. The
 * directory read, write, all-transactions and all-tables locks go through a TRegionLocker. The
 * list is refreshed under a directory lock by comparing the stored change counter with
 * last_counter_, and it is rewritten with a new counter when TableLocks registers a name. A locker
 * without a target means locking is disabled, and TableLocks then keeps entries only in memory.
 */
#include "engine/locking/directory_locks.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "engine/base/coding.h"
#include "engine/base/errors.h"
#include "engine/locking/lock_map.h"
#include "engine/locking/table_list.h"
#include "engine/platform/os_errors.h"

namespace varnex {
namespace {

// read_buffer_ is grown to a multiple of this, so later list reads of similar size reuse it.
constexpr size_t kReadBufferStep = 4096;

std::string WithTrailingSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path.push_back('/');
  return path;
}

std::string CutName(const std::string& name) {
  // Longer names are truncated, so two names differing only past the limit map to one entry.
  return name.substr(0, locking::kMaxLockTableNameLength);
}

}  // namespace

TDataDirectoryLocks::TDataDirectoryLocks(std::string database_name, std::string directory_path,
                                         const TEngineSettings& settings)
    : database_name_(std::move(database_name)),
      lock_file_name_(WithTrailingSlash(std::move(directory_path)) + locking::kLockFileName),
      settings_(settings) {}

TDataDirectoryLocks::~TDataDirectoryLocks() { CloseLockFile(); }

TLockRetry TDataDirectoryLocks::ReadRetry() const {
  return {settings_.table_read_lock_retry_count, settings_.table_read_lock_wait_time};
}
TLockRetry TDataDirectoryLocks::WriteRetry() const {
  return {settings_.table_write_lock_retry_count, settings_.table_write_lock_wait_time};
}
TLockRetry TDataDirectoryLocks::TransRetry() const {
  return {settings_.table_trans_lock_retry_count, settings_.table_trans_lock_wait_time};
}

void TDataDirectoryLocks::RaiseDatabase(uint16_t code) const {
  // A directory opened without a name is named by its path.
  std::string shown = database_name_;
  if (shown.empty()) {
    // Strips the lock file name and keeps the directory path with its trailing slash.
    shown = lock_file_name_.substr(0, lock_file_name_.size() - std::strlen(locking::kLockFileName));
  }
  RaiseEngineError(code, TErrorContext{.database = shown});
}

// ---- opening and closing ----

void TDataDirectoryLocks::OpenLockFile(const TTableLister& list_tables) {
  // Drops any earlier file and its locks first, so a reopen starts with nothing held.
  CloseLockFile();
  platform::TFileSystem& fs = platform::FileSystem();
  const bool exists = fs.GetAttributes(lock_file_name_).exists;
  // No file and a lister that finds no table defers opening; the first TableLocks call reruns this
  // with the kept lister. Without a lister, the file is created even for an empty directory.
  if (!exists && list_tables && list_tables().empty()) {
    // No table, no lock file: nothing is written where no database is.
    deferred_lister_ = list_tables;
    deferred_ = true;
    tables_.clear();
    last_counter_ = 0;
    return;
  }
  if (!exists && !CreateLockFile(list_tables)) {
    tables_.clear();
    last_counter_ = 0;
    return;  // locking stays disabled
  }
  OpenShared();
  // CreateLockFile already filled tables_ when it wrote the file. Otherwise the list is read, and
  // only if a handle was opened.
  if (handle_ == platform::kInvalidHandle || !tables_.empty()) return;
  ReadListUnderDirectoryLock();
}

// Writes a complete list under a private name and moves it into place, so
// nobody ever sees a half-written lock file and a file created meanwhile by
// someone else is never replaced. Returns false when locking must be
// disabled.
bool TDataDirectoryLocks::CreateLockFile(const TTableLister& list_tables) {
  platform::TFileSystem& fs = platform::FileSystem();
  std::vector<std::string> names;
  if (list_tables) {
    for (const std::string& listed : list_tables()) {
      const std::string name = CutName(listed);
      // Empty names and names past the table limit are skipped, and names equal under
      // SameTableName are kept once, in listing order.
      if (name.empty() || names.size() >= static_cast<size_t>(locking::kMaxLockTables)) continue;
      const bool known = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
        return locking::SameTableName(n, name);
      });
      if (!known) names.push_back(name);
    }
  }
  // last_counter_ takes this counter on success, so the first refresh does not reread the names
  // just written.
  const int32_t counter = locking::NextChangeCounter(0);
  const std::vector<uint8_t> image = locking::EncodeTableList(counter, names);

  // Thread id plus a random number keeps concurrent creators, in any thread or process, writing
  // separate temporary files.
  const std::string temp_name = lock_file_name_ + "." + std::to_string(fs.CurrentThreadId()) + "." +
                                std::to_string(std::random_device{}()) + ".tmp";
  const platform::TOsHandle temp = fs.CreateFile(temp_name, platform::TShare::kExclusive);
  if (temp == platform::kInvalidHandle) return false;
  const bool written = fs.Write(temp, image.data(), static_cast<int64_t>(image.size())) ==
                           static_cast<int64_t>(image.size()) &&
                       fs.FlushFile(temp);
  const bool closed = fs.CloseFile(temp);
  if (!written || !closed) {
    fs.DeleteFile(temp_name);
    return false;
  }
  if (fs.RenameFile(temp_name, lock_file_name_)) {
    // On success, the in-memory list matches the written image entry for entry, numbered from 1.
    for (const std::string& name : names) Append(name);
    last_counter_ = counter;
    return true;
  }
  // After a lost race tables_ stays empty, so OpenLockFile reads the winner's list once the file
  // is open.
  const bool lost_race = platform::LastOsError() == platform::kOsErrorAlreadyExists;
  fs.DeleteFile(temp_name);
  return lost_race;  // someone else's new file is as good as ours
}

void TDataDirectoryLocks::OpenShared() {
  platform::TFileSystem& fs = platform::FileSystem();
  const platform::TFileAttributes attributes = fs.GetAttributes(lock_file_name_);
  if (!attributes.exists) return;
  bool read_only = attributes.read_only;
  platform::TOsHandle handle = platform::kInvalidHandle;
  // Up to kOpenAttempts tries, kOpenWaitMs apart; a missing file or path ends the loop without
  // waiting.
  for (int attempt = 1; attempt <= kOpenAttempts; ++attempt) {
    handle = fs.OpenFile(lock_file_name_,
                         read_only ? platform::TAccess::kRead : platform::TAccess::kReadWrite,
                         platform::TShare::kShared);
    // A read-write open refused with access denied falls back to read-only, and later attempts
    // stay read-only.
    if (handle == platform::kInvalidHandle && !read_only &&
        platform::LastOsError() == platform::kOsErrorAccessDenied) {
      handle = fs.OpenFile(lock_file_name_, platform::TAccess::kRead, platform::TShare::kShared);
      if (handle != platform::kInvalidHandle) read_only = true;
    }
    if (handle != platform::kInvalidHandle) break;
    const int32_t error = platform::LastOsError();
    if (error == platform::kOsErrorFileNotFound || error == platform::kOsErrorPathNotFound) break;
    if (attempt < kOpenAttempts) fs.Sleep(kOpenWaitMs);
  }
  if (handle == platform::kInvalidHandle) return;
  handle_ = handle;
  range_file_ = std::make_unique<TRangeLockFile>(handle_);
  // A read-only lock file (read-only media) is read but never locked.
  locker_ = TRegionLocker(read_only ? nullptr : range_file_.get());
}

void TDataDirectoryLocks::OpenLockStore(std::unique_ptr<TLockFileStore> store) {
  CloseLockFile();
  store_ = std::move(store);
  locker_ = TRegionLocker(&store_->Ranges());
  ReadListUnderDirectoryLock();
}

void TDataDirectoryLocks::ReadListUnderDirectoryLock() {
  LockDirectoryRead();
  try {
    RefreshList();
  } catch (...) {
    // On failure the read lock is dropped outright, whatever the nesting depth, before rethrowing;
    // on success the normal nested unlock runs.
    directory_read_depth_ = 0;
    locker_.UnlockShared(locking::DirectoryRegion(Base()), directory_read_byte_);
    directory_read_byte_ = 0;
    throw;
  }
  UnlockDirectoryRead();
}

TLockableFile* TDataDirectoryLocks::LockTarget() const {
  if (LockingDisabled()) return nullptr;
  if (store_ != nullptr) return &store_->Ranges();
  return range_file_.get();
}

void TDataDirectoryLocks::CloseLockFile() noexcept {
  // Per-table flags and read bytes are reset without unlocking each one. The locker is emptied
  // before the range list and the store get ReleaseAll and are destroyed.
  for (auto& table : tables_) {
    table->flags_ = 0;
    table->read_byte_ = 0;
  }
  directory_read_byte_ = 0;
  directory_read_depth_ = 0;
  directory_write_depth_ = 0;
  all_transactions_locked_ = false;
  all_tables_write_locked_ = false;
  locker_ = TRegionLocker(nullptr);
  if (range_file_) range_file_->ReleaseAll();
  range_file_.reset();
  if (store_) store_->ReleaseAll();
  store_.reset();
  if (handle_ != platform::kInvalidHandle) platform::FileSystem().CloseFile(handle_);
  handle_ = platform::kInvalidHandle;
}

// ---- the table list ----

int64_t TDataDirectoryLocks::ReadAt(int64_t offset, uint8_t* buffer, int64_t count) {
  platform::TFileSystem& fs = platform::FileSystem();
  int64_t got = -1;
  if (store_ != nullptr) {
    got = store_->ReadAt(offset, buffer, count);
  } else if (fs.Seek(handle_, offset, platform::TSeekOrigin::kBegin) == offset) {
    got = fs.Read(handle_, buffer, count);
  }
  // A negative count, or a seek that did not land on offset, raises a read error naming the lock
  // file; a short read is returned as is.
  if (got < 0) RaiseTableError(VARNEX_READERR, lock_file_name_);
  return got;
}

void TDataDirectoryLocks::RefreshList() {
  if (handle_ == platform::kInvalidHandle && store_ == nullptr) return;
  uint8_t header[locking::kTableListHeaderSize] = {};
  const int64_t got = ReadAt(0, header, sizeof header);
  // A header shorter than 4 bytes counts as counter 0. An unchanged counter costs only this header
  // read.
  const int32_t counter = got >= 4 ? DecodeInt32(header + locking::kLockFileCounterOffset) : 0;
  if (counter == last_counter_) return;
  int64_t block = 0;
  // The name block length is the header's length field minus the field's own size, clamped to what
  // the file holds past the names offset. A partial header reads no names.
  if (got == locking::kTableListHeaderSize) {
    block = int64_t{DecodeInt32(header + locking::kLockFileListLengthOffset)} -
            locking::kListLengthSize;
    const int64_t size =
        store_ != nullptr ? store_->Size() : platform::FileSystem().FileSize(handle_);
    const int64_t available = size - locking::kLockFileNamesOffset;
    block = std::clamp<int64_t>(block, 0, std::max<int64_t>(available, 0));
  }
  // Example: a 5000-byte block grows the buffer to 8192 bytes, and a later 3000-byte block reuses
  // it.
  if (read_buffer_.size() < static_cast<size_t>(block)) {
    read_buffer_.resize((static_cast<size_t>(block) + kReadBufferStep - 1) / kReadBufferStep *
                        kReadBufferStep);
  }
  const int64_t read =
      block > 0 ? ReadAt(locking::kLockFileNamesOffset, read_buffer_.data(), block) : 0;
  const std::vector<std::string> names = locking::DecodeTableNames(
      read_buffer_.data(), static_cast<size_t>(read), locking::kMaxLockTables);
  // Known entries keep their positions, and only names past the current count are appended, since
  // the list only grows.
  for (size_t i = tables_.size(); i < names.size(); ++i) Append(names[i]);
  last_counter_ = counter;
}

void TDataDirectoryLocks::RewriteList() {
  const int32_t counter = locking::NextChangeCounter(last_counter_);
  // The image comes from the in-memory names, so a newly appended entry must already be in
  // tables_. last_counter_ advances only after a successful write.
  const std::vector<uint8_t> image = locking::EncodeTableList(counter, TableNames());
  platform::TFileSystem& fs = platform::FileSystem();
  const int64_t size = static_cast<int64_t>(image.size());
  const bool ok = store_ != nullptr ? store_->WriteAtStart(image.data(), size)
                                    : (fs.Seek(handle_, 0, platform::TSeekOrigin::kBegin) == 0 &&
                                       fs.Write(handle_, image.data(), size) == size &&
                                       fs.FlushFile(handle_));
  if (!ok) RaiseTableError(VARNEX_WRITEERR, lock_file_name_);
  last_counter_ = counter;
}

std::vector<std::string> TDataDirectoryLocks::TableNames() const {
  std::vector<std::string> names;
  names.reserve(tables_.size());
  for (const auto& table : tables_) names.push_back(table->name());
  return names;
}

TDataTableLocks* TDataDirectoryLocks::Find(const std::string& name) const {
  for (const auto& table : tables_) {
    // A linear search with SameTableName; callers pass names already truncated.
    if (locking::SameTableName(table->name(), name)) return table.get();
  }
  return nullptr;
}

TDataTableLocks& TDataDirectoryLocks::Append(const std::string& name) {
  // The number is the 1-based position, matching the entry's place in the file's list.
  tables_.push_back(
      std::make_unique<TDataTableLocks>(*this, static_cast<int32_t>(tables_.size()) + 1, name));
  TDataTableLocks& table = *tables_.back();
  // A table listed while a directory-wide lock is held gets the matching flag at once, like the
  // tables already listed.
  if (all_transactions_locked_) table.flags_ |= TDataTableLocks::kTransactionFlag;
  if (all_tables_write_locked_) table.flags_ |= TDataTableLocks::kWriteFlag;
  return table;
}

TDataTableLocks& TDataDirectoryLocks::TableLocks(const std::string& name) {
  const std::string key = CutName(name);
  // A deferred open happens on the first registration, and only while nothing is listed.
  if (deferred_ && tables_.empty()) {
    deferred_ = false;
    OpenLockFile(deferred_lister_);
  }
  if (LockingDisabled()) {
    // Without locking, entries live only in memory and nothing is read or written.
    if (TDataTableLocks* found = Find(key)) return *found;
    return Append(key);
  }
  // One write lock covers refresh, search and append, so two registrants cannot both append one
  // name or claim one number.
  LockDirectoryWrite();
  TDataTableLocks* entry = nullptr;
  try {
    RefreshList();
    entry = Find(key);
    if (entry == nullptr) {
      if (tables_.size() >= static_cast<size_t>(locking::kMaxLockTables)) {
        // Raises before appending, so a full list is left unchanged.
        RaiseDatabase(VARNEX_DATABASEFULL);
      }
      entry = &Append(key);
      try {
        RewriteList();
      } catch (...) {
        // A failed rewrite removes the new entry, so memory keeps matching the file.
        tables_.pop_back();
        throw;
      }
    }
  } catch (...) {
    // The depth is undone by hand and the region unlocked at the outermost level, without the
    // error UnlockDirectoryWrite could raise, so the original exception propagates.
    if (--directory_write_depth_ == 0) locker_.UnlockExclusive(locking::DirectoryRegion(Base()));
    throw;
  }
  UnlockDirectoryWrite();
  return *entry;
}

// ---- directory-level locks ----

void TDataDirectoryLocks::LockDirectoryRead() {
  if (directory_read_depth_ == 0) {
    // Only the outermost read lock touches the file. LockShared's returned byte (0 means failure)
    // is kept for the matching outermost unlock.
    const int32_t byte = locker_.LockShared(locking::DirectoryRegion(Base()), kDirectoryRetry);
    if (byte == 0) RaiseDatabase(VARNEX_LOCKREADLOCK);
    directory_read_byte_ = byte;
  }
  ++directory_read_depth_;
}

void TDataDirectoryLocks::UnlockDirectoryRead() {
  if (directory_read_depth_ == 0) return;
  if (directory_read_depth_ == 1) {
    if (!locker_.UnlockShared(locking::DirectoryRegion(Base()), directory_read_byte_)) {
      RaiseDatabase(VARNEX_LOCKREADUNLOCK);
    }
    directory_read_byte_ = 0;
  }
  --directory_read_depth_;
}

void TDataDirectoryLocks::LockDirectoryWrite() {
  // Only the outermost write lock takes the region; inner calls just count.
  if (directory_write_depth_ == 0 &&
      !locker_.LockExclusive(locking::DirectoryRegion(Base()), kDirectoryRetry)) {
    RaiseDatabase(VARNEX_LOCKWRITELOCK);
  }
  ++directory_write_depth_;
}

void TDataDirectoryLocks::UnlockDirectoryWrite() {
  if (directory_write_depth_ == 0) return;
  if (directory_write_depth_ == 1 && !locker_.UnlockExclusive(locking::DirectoryRegion(Base()))) {
    RaiseDatabase(VARNEX_LOCKWRITEUNLOCK);
  }
  --directory_write_depth_;
}

void TDataDirectoryLocks::SetTableFlags(uint8_t flag, bool on) {
  // Sets or clears one bit on every listed table; Append applies it to tables listed later.
  for (auto& table : tables_) {
    if (on) {
      table->flags_ |= flag;
    } else {
      table->flags_ &= static_cast<uint8_t>(~flag);
    }
  }
}

void TDataDirectoryLocks::LockAllTransactions() {
  // Repeated calls do nothing. Table flags change only after the region is held, so a failure
  // leaves every flag as it was.
  if (all_transactions_locked_) return;
  if (!locker_.LockExclusive(locking::AllTransactionBytes(Base()), TransRetry())) {
    RaiseDatabase(VARNEX_TRANSLOCK);
  }
  all_transactions_locked_ = true;
  SetTableFlags(TDataTableLocks::kTransactionFlag, true);
}

void TDataDirectoryLocks::UnlockAllTransactions() {
  if (!all_transactions_locked_) return;
  if (!locker_.UnlockExclusive(locking::AllTransactionBytes(Base()))) {
    RaiseDatabase(VARNEX_TRANSUNLOCK);
  }
  all_transactions_locked_ = false;
  SetTableFlags(TDataTableLocks::kTransactionFlag, false);
}

void TDataDirectoryLocks::LockAllTablesWrite() {
  if (all_tables_write_locked_) return;
  // A failure here raises the same transaction-lock error as LockAllTransactions.
  if (!locker_.LockExclusive(locking::AllTablesRegion(Base()), WriteRetry())) {
    RaiseDatabase(VARNEX_TRANSLOCK);
  }
  all_tables_write_locked_ = true;
  SetTableFlags(TDataTableLocks::kWriteFlag, true);
}

void TDataDirectoryLocks::UnlockAllTablesWrite() {
  if (!all_tables_write_locked_) return;
  if (!locker_.UnlockExclusive(locking::AllTablesRegion(Base()))) {
    RaiseDatabase(VARNEX_TRANSUNLOCK);
  }
  all_tables_write_locked_ = false;
  SetTableFlags(TDataTableLocks::kWriteFlag, false);
}

}  // namespace varnex
