#include "engine/file/physical_file.h"

#include <cerrno>

#include "varnex/error_codes.h"
#include "engine/platform/os_errors.h"

namespace varnex {

using platform::FileSystem;
using platform::kInvalidHandle;

namespace {
constexpr int32_t kBadHandle = -static_cast<int32_t>(VARNEX_OSEBADF);
// The OS error for "the segment is already unlocked".
constexpr int32_t kOsErrorNotLocked = 158;
}  // namespace

TPhysicalFile::TPhysicalFile(std::string file_name) : TBaseFile(std::move(file_name)) {}

TPhysicalFile::~TPhysicalFile() {
  if (os_handle_ != kInvalidHandle) FileSystem().CloseFile(os_handle_);
}

int64_t TPhysicalFile::GetSize() {
  platform::TCriticalSectionGuard guard(Lock());
  if (os_handle_ == kInvalidHandle) return kBadHandle;
  const int64_t size = FileSystem().FileSize(os_handle_);
  return size < 0 ? NegatedLastOsError() : size;
}

int32_t TPhysicalFile::CreateFile() {
  platform::TCriticalSectionGuard guard(Lock());
  if (os_handle_ != kInvalidHandle) {
    // Re-creating a file that is open here: only the registry may ask, and
    // it refuses while handles are open.
    return -static_cast<int32_t>(VARNEX_OSEACCES);
  }
  // Linux has no temporary/hidden/sequential-scan attributes to pass on.
  const platform::TOsHandle h = FileSystem().CreateFile(FileName(), platform::TShare::kExclusive);
  if (h == kInvalidHandle) return NegatedLastOsError();
  os_handle_ = h;
  read_only_by_attribute_ = false;
  SetReadOnly(false);
  size_ = 0;
  return AddHandle();
}

int32_t TPhysicalFile::OpenFile() {
  platform::TCriticalSectionGuard guard(Lock());
  if (os_handle_ != kInvalidHandle) return AddHandle();
  read_only_by_attribute_ = false;
  const platform::TFileAttributes attrs = FileSystem().GetAttributes(FileName());
  if (attrs.exists && attrs.read_only) {
    SetReadOnly(true);
    read_only_by_attribute_ = true;
  }
  const platform::TShare share =
      Exclusive() ? platform::TShare::kExclusive : platform::TShare::kShared;
  platform::TOsHandle h = FileSystem().OpenFile(
      FileName(), ReadOnly() ? platform::TAccess::kRead : platform::TAccess::kReadWrite, share);
  if (h == kInvalidHandle && !ReadOnly()) {
    h = FileSystem().OpenFile(FileName(), platform::TAccess::kRead, share);
    if (h != kInvalidHandle) SetReadOnly(true);
  }
  if (h == kInvalidHandle) return NegatedLastOsError();
  os_handle_ = h;
  return AddHandle();
}

int32_t TPhysicalFile::CloseFile(int32_t handle) {
  platform::TCriticalSectionGuard guard(Lock());
  if (!RemoveHandle(handle)) return kBadHandle;
  if (OpenHandleCount() == 0 && os_handle_ != kInvalidHandle) {
    const platform::TOsHandle h = os_handle_;
    os_handle_ = kInvalidHandle;
    // Closing the handle drops every lock taken through it.
    held_ranges_.Clear();
    if (!FileSystem().CloseFile(h)) return NegatedLastOsError();
  }
  return 0;
}

int32_t TPhysicalFile::RenameFile(const std::string& new_name) {
  platform::TCriticalSectionGuard guard(Lock());
  if (!FileSystem().RenameFile(FileName(), new_name)) return NegatedLastOsError();
  SetFileName(new_name);
  return 0;
}

int32_t TPhysicalFile::DeleteFile() {
  platform::TCriticalSectionGuard guard(Lock());
  if (!FileSystem().DeleteFile(FileName())) return NegatedLastOsError();
  return 0;
}

int64_t TPhysicalFile::Read(int32_t handle, void* buffer, int64_t count) {
  platform::TCriticalSectionGuard guard(Lock());
  if (os_handle_ == kInvalidHandle || !HasHandle(handle)) return kBadHandle;
  if (count <= 0) return 0;
  const int64_t n = FileSystem().Read(os_handle_, buffer, count);
  return n < 0 ? NegatedLastOsError() : n;
}

int64_t TPhysicalFile::Write(int32_t handle, const void* buffer, int64_t count) {
  platform::TCriticalSectionGuard guard(Lock());
  if (os_handle_ == kInvalidHandle || !HasHandle(handle)) return kBadHandle;
  if (count < 0) return 0;
  if (count == 0) {
    if (!FileSystem().SetEndOfFile(os_handle_)) return NegatedLastOsError();
    return 0;
  }
  const int64_t n = FileSystem().Write(os_handle_, buffer, count);
  return n < 0 ? NegatedLastOsError() : n;
}

int32_t TPhysicalFile::Flush(int32_t handle) {
  platform::TCriticalSectionGuard guard(Lock());
  if (os_handle_ == kInvalidHandle || !HasHandle(handle)) return kBadHandle;
  if (!FileSystem().FlushFile(os_handle_)) return NegatedLastOsError();
  return 0;
}

int64_t TPhysicalFile::Seek(int32_t handle, platform::TSeekOrigin origin, int64_t offset) {
  platform::TCriticalSectionGuard guard(Lock());
  THandle* entry = FindHandle(handle);
  if (os_handle_ == kInvalidHandle || entry == nullptr) return kBadHandle;
  const int64_t pos = FileSystem().Seek(os_handle_, offset, origin);
  if (pos < 0) return NegatedLastOsError();
  entry->position = pos;
  return pos;
}

int32_t TPhysicalFile::LockRange(int64_t offset, int64_t length) {
  platform::TCriticalSectionGuard guard(Lock());
  if (os_handle_ == kInvalidHandle) return kBadHandle;
  // Every session of the process locks through this one OS handle, whose
  // locks never conflict with each other: a range another user of the
  // handle holds is refused the way the OS refuses another process's lock.
  if (held_ranges_.Find(offset, length) != THeldRanges::EMatch::kNone) {
    platform::SetLastOsError(platform::kOsErrorLockViolation, EAGAIN);
    return NegatedLastOsError();
  }
  // A write lock needs write access on Linux; a read-only file takes a
  // shared lock instead.
  if (!FileSystem().LockRange(os_handle_, offset, length, !ReadOnly())) {
    return NegatedLastOsError();
  }
  held_ranges_.Add(offset, length);
  return 0;
}

int32_t TPhysicalFile::UnlockRange(int64_t offset, int64_t length) {
  platform::TCriticalSectionGuard guard(Lock());
  if (os_handle_ == kInvalidHandle) return kBadHandle;
  const THeldRanges::EMatch match = held_ranges_.Find(offset, length);
  // Releasing part of a held range would drop bytes another user of the
  // handle still counts on.
  if (match == THeldRanges::EMatch::kPartial) {
    platform::SetLastOsError(kOsErrorNotLocked, 0);
    return NegatedLastOsError();
  }
  if (!FileSystem().UnlockRange(os_handle_, offset, length)) return NegatedLastOsError();
  if (match == THeldRanges::EMatch::kExact) held_ranges_.Remove(offset, length);
  return 0;
}

}  // namespace varnex
