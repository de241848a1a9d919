// TLockFileStore: a lock file that is not an operating-system file. The
// in-memory directory's lock file is one of the engine's memory files; it
// holds the same table list (table_list.h) and takes the same lock regions
// (lock_map.h) as "varnex.lck" on disk, so the sessions of one process
// number its tables, exclude each other and detect each other's changes
// exactly as they do in a directory on disk.
//
// Invariants:
//  1. Ranges() refuses a range that overlaps one locked through it by any
//     user of the same store contents (the memory file arbitrates).
//  2. ReleaseAll leaves nothing locked that this store's user locked.
#pragma once

#include <cstdint>

#include "engine/locking/range_lock_file.h"

namespace varnex {

class TLockFileStore {
 public:
  virtual ~TLockFileStore() = default;
  // Reads up to count bytes at offset: the number read (0 past the end), or
  // -1 on failure.
  virtual int64_t ReadAt(int64_t offset, uint8_t* buffer, int64_t count) = 0;
  // Writes the bytes at offset 0 and flushes; false on failure.
  virtual bool WriteAtStart(const uint8_t* data, int64_t count) = 0;
  // The size of the contents, or -1 on failure.
  virtual int64_t Size() = 0;
  // Where the lock regions are locked.
  virtual TLockableFile& Ranges() = 0;
  // Releases every range still locked through Ranges(). Never throws.
  virtual void ReleaseAll() noexcept = 0;
};

}  // namespace varnex
