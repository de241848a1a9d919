// TScopedHandle: an open handle of a file system, closed exactly once:
// by Close, which says whether the close succeeded, or else when it goes
// out of scope. The close in the destructor keeps this thread's last OS
// error as it was, so the error of the call that failed before it is the
// one reported.
#pragma once

#include "engine/platform/file_system.h"
#include "engine/platform/os_errors.h"

namespace varnex::platform {

class TScopedHandle {
 public:
  // `handle` may be kInvalidHandle (a failed open); the file system is the
  // one that opened it.
  explicit TScopedHandle(TOsHandle handle, TFileSystem& fs = FileSystem())
      : handle_(handle), fs_(&fs) {}
  ~TScopedHandle() {
    if (handle_ != kInvalidHandle) {
      TSavedOsError keep;
      fs_->CloseFile(handle_);
    }
  }
  TScopedHandle(const TScopedHandle&) = delete;
  TScopedHandle& operator=(const TScopedHandle&) = delete;

  bool Valid() const { return handle_ != kInvalidHandle; }
  TOsHandle Get() const { return handle_; }
  // Closes now; true when the close succeeded (or nothing was open).
  bool Close() {
    const TOsHandle handle = handle_;
    handle_ = kInvalidHandle;
    return fs_->CloseFile(handle);
  }

 private:
  TOsHandle handle_;
  TFileSystem* fs_;
};

}  // namespace varnex::platform
