/*
 * Translates errno values into Windows-style error numbers and keeps each thread's last error as a
 * pair of that number and the raw errno. RecordErrno translates a value and stores both halves;
 * LastOsError and LastErrno read them back until the next store on the same thread.
 */
#include "engine/platform/os_errors.h"

#include <cerrno>

namespace varnex::platform {
namespace {
// Being thread_local, one thread's failure never overwrites another's; a thread starts with none
// and errno 0.
thread_local int32_t t_last_os_error = kOsErrorNone;
thread_local int32_t t_last_errno = 0;
}  // namespace

// Zero maps to none; values not listed, such as EINTR, give kOsErrorUnknown, so only the raw errno
// tells them apart.
int32_t OsErrorFromErrno(int err) {
  switch (err) {
    case 0:
      return kOsErrorNone;
    case ENOENT:
      return kOsErrorFileNotFound;
    case ENOTDIR:
      return kOsErrorPathNotFound;
    case EMFILE:
    case ENFILE:
      return kOsErrorTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return kOsErrorAccessDenied;
    case EWOULDBLOCK:
      return kOsErrorSharingViolation;
    case EEXIST:
      return kOsErrorAlreadyExists;
    case EBADF:
      return kOsErrorInvalidHandle;
    case ENOMEM:
      return kOsErrorNotEnoughMemory;
    case ENODEV:
    case ENXIO:
      return kOsErrorInvalidDrive;
    case EXDEV:
      return kOsErrorNotSameDevice;
    default:
      return kOsErrorUnknown;
  }
}

int32_t LastOsError() { return t_last_os_error; }
int32_t LastErrno() { return t_last_errno; }

void SetLastOsError(int32_t os_error, int32_t err) {
  t_last_os_error = os_error;
  t_last_errno = err;
}

// For example, RecordErrno(ENOENT) stores 2 with ENOENT and returns 2.
int32_t RecordErrno(int err) {
  const int32_t os_error = OsErrorFromErrno(err);
  SetLastOsError(os_error, err);
  return os_error;
}

int32_t LastSocketError() { return 0; }

}  // namespace varnex::platform
