/*
 * Takes and releases one table's read, write and transaction locks in the lock file through the
 * owner's region locker, and records which ones are held in flags_. The read lock is one shared
 * byte of the table region, and its choice is kept in read_byte_ so the same byte can be unlocked.
 * The write lock is the whole table region held exclusively, optionally preceded by the table's
 * transaction byte. The transaction lock is the transaction byte alone. Failures are reported
 * through RaiseTable or RaiseDatabase with a code.
 */
#include "engine/locking/table_locks.h"

#include "engine/base/errors.h"
#include "engine/locking/directory_locks.h"
#include "engine/locking/lock_map.h"

namespace varnex {

void TDataTableLocks::RaiseTable(uint16_t code) const { RaiseTableError(code, name_); }

void TDataTableLocks::RaiseDatabase(uint16_t code) const { owner_.RaiseDatabase(code); }

bool TDataTableLocks::LockRead() {
  // Any flag already set, including write or transaction, makes this return false without locking.
  if (flags_ != 0) return false;
  const int32_t byte =
      owner_.locker_.LockShared(locking::TableRegion(owner_.Base(), number_), owner_.ReadRetry());
  if (byte == 0) RaiseTable(VARNEX_READLOCK);
  // The byte choice is needed later to unlock the same shared byte.
  read_byte_ = byte;
  flags_ |= kReadFlag;
  return true;
}

void TDataTableLocks::UnlockRead() {
  if ((flags_ & kReadFlag) == 0) return;
  if (!owner_.locker_.UnlockShared(locking::TableRegion(owner_.Base(), number_), read_byte_)) {
    RaiseTable(VARNEX_READUNLOCK);
  }
  read_byte_ = 0;
  flags_ &= static_cast<uint8_t>(~kReadFlag);
}

bool TDataTableLocks::LockWrite(bool with_transaction_byte) {
  if ((flags_ & kWriteFlag) != 0) return false;
  const locking::TLockRange transaction_byte = locking::TransactionByte(owner_.Base(), number_);
  bool took_transaction_byte = false;
  // The transaction byte is taken before the table region, and only when it is not already held.
  if (with_transaction_byte && (flags_ & kTransactionFlag) == 0) {
    if (!owner_.locker_.LockExclusive(transaction_byte, owner_.WriteRetry())) {
      RaiseTable(VARNEX_WRITELOCK);
    }
    flags_ |= kTransactionFlag;
    took_transaction_byte = true;
  }
  if (!owner_.locker_.LockExclusive(locking::TableRegion(owner_.Base(), number_),
                                    owner_.WriteRetry())) {
    // Only a byte that this call took is given back, so a transaction lock held beforehand
    // survives a failed write lock.
    if (took_transaction_byte) {
      owner_.locker_.UnlockExclusive(transaction_byte);
      flags_ &= static_cast<uint8_t>(~kTransactionFlag);
    }
    RaiseTable(VARNEX_WRITELOCK);
  }
  flags_ |= kWriteFlag;
  // Tells the caller whether this call added the transaction byte.
  return took_transaction_byte;
}

void TDataTableLocks::UnlockWrite(bool with_transaction_byte) {
  if ((flags_ & kWriteFlag) == 0) return;
  if (!owner_.locker_.UnlockExclusive(locking::TableRegion(owner_.Base(), number_))) {
    RaiseTable(VARNEX_WRITEUNLOCK);
  }
  flags_ &= static_cast<uint8_t>(~kWriteFlag);
  // The table region is released before the transaction byte, the reverse of the locking order.
  if (with_transaction_byte && (flags_ & kTransactionFlag) != 0) {
    if (!owner_.locker_.UnlockExclusive(locking::TransactionByte(owner_.Base(), number_))) {
      RaiseTable(VARNEX_WRITEUNLOCK);
    }
    flags_ &= static_cast<uint8_t>(~kTransactionFlag);
  }
}

bool TDataTableLocks::LockTransaction() {
  if ((flags_ & kTransactionFlag) != 0) return false;
  if (!owner_.locker_.LockExclusive(locking::TransactionByte(owner_.Base(), number_),
                                    owner_.WriteRetry())) {
    // Write-lock failures are raised as table errors, but transaction-lock failures are raised as
    // database errors.
    RaiseDatabase(VARNEX_TRANSLOCK);
  }
  flags_ |= kTransactionFlag;
  return true;
}

void TDataTableLocks::UnlockTransaction() {
  if ((flags_ & kTransactionFlag) == 0) return;
  if (!owner_.locker_.UnlockExclusive(locking::TransactionByte(owner_.Base(), number_))) {
    RaiseDatabase(VARNEX_TRANSUNLOCK);
  }
  flags_ &= static_cast<uint8_t>(~kTransactionFlag);
}

void TDataTableLocks::ReleaseAll() noexcept {
  // Flags that come from a directory-wide lock stay with that lock.
  uint8_t kept = 0;
  // The read byte is always released; only the write and transaction flags can be kept.
  if ((flags_ & kReadFlag) != 0) {
    owner_.locker_.UnlockShared(locking::TableRegion(owner_.Base(), number_), read_byte_);
  }
  if ((flags_ & kWriteFlag) != 0) {
    if (owner_.all_tables_write_locked_) {
      kept |= kWriteFlag;
    } else {
      owner_.locker_.UnlockExclusive(locking::TableRegion(owner_.Base(), number_));
    }
  }
  if ((flags_ & kTransactionFlag) != 0) {
    if (owner_.all_transactions_locked_) {
      kept |= kTransactionFlag;
    } else {
      owner_.locker_.UnlockExclusive(locking::TransactionByte(owner_.Base(), number_));
    }
  }
  read_byte_ = 0;
  flags_ = kept;
}

}  // namespace varnex
