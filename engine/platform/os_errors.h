// Operating-system error numbers as the engine knows them.
//
// The engine was designed around the Windows error numbers (file not found
// = 2, sharing violation = 32, ...), and the file layer maps those numbers to
// engine error codes. The Linux layer translates errno into these numbers:
//
//   errno                         error number
//   ENOENT, ENOTDIR               2 / 3   file / path not found
//   EMFILE, ENFILE                4       too many open files
//   EACCES, EPERM, EROFS, EISDIR  5       access denied
//   EWOULDBLOCK from flock        32      sharing violation
//   EEXIST                        183     already exists
//   EBADF                         6       invalid handle
//   ENOMEM                        8       not enough memory
//   ENODEV, ENXIO                 15      invalid drive
//   EXDEV                         17      not same device
//   anything else                 kOsErrorUnknown (no Windows number)
//
// Every failing call of the platform layer records both the error number and
// the raw errno as this thread's last error (like GetLastError).
#pragma once

#include <cstdint>

namespace varnex::platform {

inline constexpr int32_t kOsErrorNone = 0;
inline constexpr int32_t kOsErrorFileNotFound = 2;
inline constexpr int32_t kOsErrorPathNotFound = 3;
inline constexpr int32_t kOsErrorTooManyOpenFiles = 4;
inline constexpr int32_t kOsErrorAccessDenied = 5;
inline constexpr int32_t kOsErrorInvalidHandle = 6;
inline constexpr int32_t kOsErrorNotEnoughMemory = 8;
inline constexpr int32_t kOsErrorOutOfMemory = 14;
inline constexpr int32_t kOsErrorInvalidDrive = 15;
inline constexpr int32_t kOsErrorNotSameDevice = 17;
inline constexpr int32_t kOsErrorSharingViolation = 32;
inline constexpr int32_t kOsErrorLockViolation = 33;
inline constexpr int32_t kOsErrorNetworkAccessDenied = 65;
inline constexpr int32_t kOsErrorAlreadyExists = 183;
// No Windows number corresponds; the raw errno tells what happened.
inline constexpr int32_t kOsErrorUnknown = -1;

// Translates an errno value into the error number above.
int32_t OsErrorFromErrno(int err);

// This thread's last error: the error number and the raw errno of the last
// failing platform call. SetLastOsError is used by the layer itself and by
// fault-injecting test wrappers.
int32_t LastOsError();
int32_t LastErrno();
void SetLastOsError(int32_t os_error, int32_t err);
// Records errno (translated) as the last error; returns the error number.
int32_t RecordErrno(int err);

// The socket layer's last error; the engine has no sockets, so always 0.
int32_t LastSocketError();

// Keeps this thread's last error across cleanup calls that may change it.
class TSavedOsError {
 public:
  TSavedOsError() : os_error_(LastOsError()), err_(LastErrno()) {}
  ~TSavedOsError() { SetLastOsError(os_error_, err_); }
  TSavedOsError(const TSavedOsError&) = delete;
  TSavedOsError& operator=(const TSavedOsError&) = delete;

 private:
  int32_t os_error_;
  int32_t err_;
};

}  // namespace varnex::platform
