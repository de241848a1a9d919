// TEngineFileLockTarget: the byte-range locks of a table's record, table and
// semaphore locks, taken through the data file's shared file object (so two
// table objects of one process exclude each other like two processes).
//
// Invariant: the file must stay open while ranges are held; the table drops
// its record locks before it closes its files.
#pragma once

#include <cstdint>

#include "engine/file/engine_file.h"
#include "engine/locking/range_lock_file.h"

namespace varnex {

class TEngineFileLockTarget final : public TLockableFile {
 public:
  explicit TEngineFileLockTarget(TEngineFile& file) : file_(&file) {}
  // Every lock the data file takes is a one-owner range, so the exclusive
  // flag changes nothing here.
  bool LockRange(int64_t offset, int64_t length, bool /*exclusive*/) override {
    return file_->LockRange(offset, length);
  }
  bool UnlockRange(int64_t offset, int64_t length) override {
    return file_->UnlockRange(offset, length);
  }

 private:
  TEngineFile* file_;
};

}  // namespace varnex
