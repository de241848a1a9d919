// Direct file access of the upgrade.
#include "engine/maintenance/upgrade_file.h"

#include "varnex/error_codes.h"
#include "engine/base/errors.h"
#include "engine/file/base_file.h"
#include "engine/platform/os_errors.h"

namespace varnex::upgrade {

// Closes without checking the result, so the destructor never raises. Close clears handle_ first,
// so a handle is never closed twice.
TUpgradeFile::~TUpgradeFile() {
  if (handle_ != platform::kInvalidHandle) platform::FileSystem().CloseFile(handle_);
}

// Must run directly after the failing call, before anything else can change the last
// operating-system error.
void TUpgradeFile::RaiseOsError() const {
  RaiseTableError(EngineErrorFromOsError(platform::LastOsError()), table_name_);
}

// Opens for exclusive use, so no one else can open the file while the upgrade reads it.
void TUpgradeFile::OpenForReading(const std::string& path) {
  handle_ = platform::FileSystem().OpenFile(path, platform::TAccess::kRead,
                                            platform::TShare::kExclusive);
  if (handle_ == platform::kInvalidHandle) RaiseOsError();
}

void TUpgradeFile::Create(const std::string& path) {
  handle_ = platform::FileSystem().CreateFile(path, platform::TShare::kExclusive);
  if (handle_ == platform::kInvalidHandle) RaiseOsError();
}

int64_t TUpgradeFile::Size() {
  const int64_t size = platform::FileSystem().FileSize(handle_);
  if (size < 0) RaiseOsError();
  return size;
}

// Seeks, then reads. A short read raises VARNEX_READERR, so on return the whole span has been
// filled.
void TUpgradeFile::ReadAt(int64_t offset, std::span<uint8_t> bytes) {
  platform::TFileSystem& fs = platform::FileSystem();
  if (fs.Seek(handle_, offset, platform::TSeekOrigin::kBegin) < 0) RaiseOsError();
  const int64_t wanted = static_cast<int64_t>(bytes.size());
  const int64_t read = fs.Read(handle_, bytes.data(), wanted);
  if (read < 0) RaiseOsError();
  if (read != wanted) RaiseTableError(VARNEX_READERR, table_name_);
}

// Writes at the current position with no seek, so writes follow each other from where the last one
// ended.
void TUpgradeFile::Append(std::span<const uint8_t> bytes) {
  const int64_t wanted = static_cast<int64_t>(bytes.size());
  const int64_t written = platform::FileSystem().Write(handle_, bytes.data(), wanted);
  if (written < 0) RaiseOsError();
  if (written != wanted) RaiseTableError(VARNEX_WRITEERR, table_name_);
}

// Flushes while the handle is still open. If the flush fails, the error is raised and the
// destructor closes the handle later.
void TUpgradeFile::FlushAndClose() {
  if (!platform::FileSystem().FlushFile(handle_)) RaiseOsError();
  Close();
}

// Clears handle_ before closing, so a failed close that raises is not repeated by the destructor.
void TUpgradeFile::Close() {
  const platform::TOsHandle handle = handle_;
  handle_ = platform::kInvalidHandle;
  if (handle != platform::kInvalidHandle && !platform::FileSystem().CloseFile(handle)) {
    RaiseOsError();
  }
}

}  // namespace varnex::upgrade
