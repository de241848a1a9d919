// TPhysicalFile: a TBaseFile over an operating-system file, reached only
// through platform::FileSystem(). One OS handle per object, whatever the
// number of logical handles; it is closed when the last logical handle is.
//
// Opening (only when no handle is open yet):
//  1. read-only by attribute := the file has no write permission; it then
//     opens read-only.
//  2. Open with read or read/write access, sharing exclusive or shared (the
//     platform's flock keeps other openers out, in and across processes).
//  3. A failed read/write open is retried once for reading only; on success
//     the file is read-only.
//  4. Failures return the negated mapped OS error (base_file.h).
// Reads and writes act at the OS file position (callers seek first under
// Lock()). Byte-range locks forward to the platform: an exclusive lock on a
// file opened for writing, a shared one on a read-only file (a write lock
// needs write access on Linux).
// Locks between users of this object (sessions of one process):
//  5. The OS handle's locks never conflict with each other, so the object
//     keeps the ranges locked through it (held_ranges.h): a range that
//     overlaps one of them fails with the lock violation, like a range held
//     by another process; unrelated ranges go to the OS as before.
//  6. An unlock of part of a held range is refused (the other user's bytes
//     stay locked); closing the OS handle forgets the list.
#pragma once

#include "engine/file/base_file.h"
#include "engine/file/held_ranges.h"

namespace varnex {

class TPhysicalFile : public TBaseFile {
 public:
  explicit TPhysicalFile(std::string file_name);
  ~TPhysicalFile() override;

  int64_t GetSize() override;
  int32_t CreateFile() override;
  int32_t OpenFile() override;
  int32_t CloseFile(int32_t handle) override;
  int32_t RenameFile(const std::string& new_name) override;
  int32_t DeleteFile() override;
  int64_t Read(int32_t handle, void* buffer, int64_t count) override;
  int64_t Write(int32_t handle, const void* buffer, int64_t count) override;
  int32_t Flush(int32_t handle) override;
  int64_t Seek(int32_t handle, platform::TSeekOrigin origin, int64_t offset) override;
  int32_t LockRange(int64_t offset, int64_t length) override;
  int32_t UnlockRange(int64_t offset, int64_t length) override;

  platform::TOsHandle OsHandle() const { return os_handle_; }

 private:
  platform::TOsHandle os_handle_ = platform::kInvalidHandle;
  THeldRanges held_ranges_;  // ranges locked through os_handle_
};

}  // namespace varnex
