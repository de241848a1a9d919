// TDataTableLocks: one table of a directory's lock file, its number in the
// table list and the lock-file locks this directory object holds on it.
//
// Flags go none → read (1) → none and none → write (2, optionally with the
// transaction byte, 4) → none; a directory-wide transaction or write lock
// sets 4 or 2 on every listed table.
//
// Invariants:
//  1. Flag 1 is set exactly while the shared byte read_byte_ of the table
//     region is held; read_byte_ is 0 otherwise.
//  2. Flag 2 is set while the whole table region (or, from a directory-wide
//     write lock, the all-tables region) is held.
//  3. Flag 4 is set while the table's transaction byte (or, from a
//     directory-wide transaction lock, all transaction bytes) is held.
//  4. Lock order: the transaction byte before the table region.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace varnex {

class TDataDirectoryLocks;

class TDataTableLocks {
 public:
  static constexpr uint8_t kReadFlag = 1;
  static constexpr uint8_t kWriteFlag = 2;
  static constexpr uint8_t kTransactionFlag = 4;

  // Created by TDataDirectoryLocks when a name is listed.
  TDataTableLocks(TDataDirectoryLocks& owner, int32_t number, std::string name)
      : owner_(owner), number_(number), name_(std::move(name)) {}
  TDataTableLocks(const TDataTableLocks&) = delete;
  TDataTableLocks& operator=(const TDataTableLocks&) = delete;

  // False when a lock of any kind is already held, true when newly taken.
  // Failure raises 10225 naming the table.
  bool LockRead();
  // Only when the read lock is held; failure raises 10226.
  void UnlockRead();
  // False when the write lock is already held. Returns true when the
  // transaction byte was newly taken by this call. Failure raises 10227
  // (after releasing a transaction byte taken by this call).
  bool LockWrite(bool with_transaction_byte);
  // Only when the write lock is held; failure raises 10228.
  void UnlockWrite(bool with_transaction_byte);
  // False when the transaction byte is already held; failure raises 10229.
  bool LockTransaction();
  // Only when the transaction byte is held; failure raises 10230.
  void UnlockTransaction();

  // Releases whatever this table holds, ignoring failures (table close).
  void ReleaseAll() noexcept;

  int32_t number() const { return number_; }
  const std::string& name() const { return name_; }
  uint8_t flags() const { return flags_; }
  int32_t read_byte() const { return read_byte_; }

 private:
  friend class TDataDirectoryLocks;

  void RaiseTable(uint16_t code) const;
  void RaiseDatabase(uint16_t code) const;

  TDataDirectoryLocks& owner_;
  const int32_t number_;
  const std::string name_;
  int32_t read_byte_ = 0;
  uint8_t flags_ = 0;
};

}  // namespace varnex
