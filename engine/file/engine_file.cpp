/*
 * Implements the per-table file view. Each operation goes through the registry or the shared
 * TBaseFile, and CheckResult turns a negative result into an error naming the file. Open and
 * CreateFile store the base file and the handle the registry returns and set open_; Close and the
 * destructor hand them back to the registry. Reads, writes, seeks and flushes act on the base file
 * at its shared OS position, so GetFileSize holds the file lock while it moves that position and
 * puts it back.
 */
#include "engine/file/engine_file.h"

#include "engine/base/errors.h"
#include "engine/base/short_string.h"
#include "engine/file/base_file.h"
#include "engine/file/file_registry.h"
#include "engine/platform/os_errors.h"

namespace varnex {

TFileRegistry& DefaultFileRegistry() {
  // A function-local static, built on first use and shared by every TEngineFile made without an
  // explicit registry.
  static TFileRegistry registry;
  return registry;
}

TEngineFile::TEngineFile(TFileRegistry& registry) : registry_(&registry) {}

TEngineFile::TEngineFile() : TEngineFile(DefaultFileRegistry()) {}

TEngineFile::~TEngineFile() {
  if (open_) {
    // Destructors never throw: a failing close is dropped here.
    registry_->Close(file_, in_memory_, handle_);
  }
}

void TEngineFile::RaiseFileError(uint16_t code) const { RaiseTableError(code, file_name_); }

void TEngineFile::CheckResult(int64_t result) const {
  // A negative result carries the error code negated: a result of -9217 raises 9217.
  if (result < 0) RaiseFileError(static_cast<uint16_t>(-result));
}

std::string TEngineFile::GetFileName() const { return file_name_; }

void TEngineFile::SetFileName(const std::string& name) { file_name_ = ToShortString(name); }

void TEngineFile::Open() {
  if (open_) return;
  bool read_only = read_only_;
  bool by_attribute = false;
  TBaseFile* file = nullptr;
  // The registry reports through the local flags how it opened the file, and a non-negative result
  // is the handle. The members change only after CheckResult passes, so a failed open leaves the
  // object closed with its flags unchanged.
  const int32_t result = registry_->Open(file_name_, in_memory_, hidden_, temporary_, exclusive_,
                                         read_only, by_attribute, file);
  CheckResult(result);
  file_ = file;
  handle_ = result;
  read_only_ = read_only;
  read_only_by_attribute_ = by_attribute;
  open_ = true;
}

void TEngineFile::Close() {
  if (!open_) return;
  TBaseFile* file = file_;
  const int32_t handle = handle_;
  // The state is cleared before the registry call, so if the close raises the object is already
  // closed and the destructor does not close it a second time.
  file_ = nullptr;
  handle_ = 0;
  open_ = false;
  CheckResult(registry_->Close(file, in_memory_, handle));
}

void TEngineFile::CreateFile() {
  if (open_) Close();
  TBaseFile* file = nullptr;
  const int32_t result = registry_->Create(file_name_, in_memory_, hidden_, temporary_, file);
  CheckResult(result);
  file_ = file;
  handle_ = result;
  read_only_ = false;
  read_only_by_attribute_ = false;
  open_ = true;
}

void TEngineFile::DeleteFile() { CheckResult(registry_->Delete(file_name_, in_memory_)); }

void TEngineFile::RenameFile(const std::string& new_name) {
  CheckResult(registry_->Rename(file_name_, in_memory_, new_name));
  // The name changes only after the registry rename succeeded; a failed rename keeps the old name.
  SetFileName(new_name);
}

int64_t TEngineFile::ReadBuffer(void* buffer, int64_t count, bool allow_short) {
  if (!open_) RaiseFileError(VARNEX_READERR);
  const int64_t n = file_->Read(handle_, buffer, count);
  if (n < 0 || (n < count && !allow_short)) {
    // A short read has no system reason; an older one must not show.
    if (n >= 0) platform::SetLastOsError(platform::kOsErrorNone, 0);
    RaiseFileError(VARNEX_READERR);
  }
  return n;
}

void TEngineFile::WriteBuffer(const void* buffer, int64_t count) {
  if (!open_) RaiseFileError(VARNEX_WRITEERR);
  const int64_t n = file_->Write(handle_, buffer, count);
  if (n < 0 || n < count) {
    // A short write has no system reason; an older one must not show.
    if (n >= 0) platform::SetLastOsError(platform::kOsErrorNone, 0);
    RaiseFileError(VARNEX_WRITEERR);
  }
}

void TEngineFile::FlushFile() {
  if (!open_) RaiseFileError(VARNEX_WRITEERR);
  if (file_->Flush(handle_) < 0) RaiseFileError(VARNEX_WRITEERR);
}

bool TEngineFile::LockUnlockRange(int64_t offset, int64_t length, bool lock) {
  if (!open_) return false;
  const int32_t result =
      lock ? file_->LockRange(offset, length) : file_->UnlockRange(offset, length);
  return result >= 0;
}

int64_t TEngineFile::Seek(platform::TSeekOrigin origin, int64_t offset) {
  if (!open_) RaiseFileError(VARNEX_OSEBADF);
  const int64_t pos = file_->Seek(handle_, origin, offset);
  CheckResult(pos);
  return pos;
}

int64_t TEngineFile::GetFileSize() {
  TFileLockGuard guard(*this);
  const int64_t previous = Seek(platform::TSeekOrigin::kCurrent, 0);
  int64_t size = 0;
  try {
    size = Seek(platform::TSeekOrigin::kEnd, 0);
  } catch (...) {
    // The raw seek is used because the member Seek could raise again and replace the pending
    // exception; its result is ignored.
    file_->Seek(handle_, platform::TSeekOrigin::kBegin, previous);
    throw;
  }
  Seek(platform::TSeekOrigin::kBegin, previous);
  return size;
}

bool TEngineFile::FileExists() const { return registry_->Exists(file_name_, in_memory_); }

void TEngineFile::EnterFileLock() {
  if (file_ != nullptr) file_->Lock().Enter();
}

void TEngineFile::LeaveFileLock() {
  if (file_ != nullptr) file_->Lock().Leave();
}

// The base file is taken at construction and the destructor releases that same pointer, so closing
// the file inside the guard does not leave the lock held.
TFileLockGuard::TFileLockGuard(TEngineFile& file) : file_(file.BaseFile()) {
  if (file_ != nullptr) file_->Lock().Enter();
}

TFileLockGuard::~TFileLockGuard() {
  if (file_ != nullptr) file_->Lock().Leave();
}

}  // namespace varnex
