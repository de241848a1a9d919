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
#pragma once

#include "engine/file/base_file.h"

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
};

}  // namespace varnex
