#include "engine/core/memory_lock_file.h"

#include <algorithm>

#include "engine/file/file_registry.h"

namespace varnex {

TMemoryLockFile::TMemoryLockFile(TFileRegistry& registry, const std::string& name)
    : file_(registry) {
  file_.SetInMemory(true);
  file_.SetHidden(true);
  file_.SetFileName(name);
  if (file_.FileExists()) {
    file_.Open();
  } else {
    file_.CreateFile();
  }
}

TMemoryLockFile::~TMemoryLockFile() {
  ReleaseAll();
  try {
    file_.Close();
  } catch (...) {
    // Closing a memory file only drops a handle.
  }
}

int64_t TMemoryLockFile::ReadAt(int64_t offset, uint8_t* buffer, int64_t count) {
  try {
    TFileLockGuard guard(file_);
    file_.Seek(platform::TSeekOrigin::kBegin, offset);
    return file_.ReadBuffer(buffer, count, true);
  } catch (...) {
    return -1;
  }
}

bool TMemoryLockFile::WriteAtStart(const uint8_t* data, int64_t count) {
  try {
    TFileLockGuard guard(file_);
    file_.Seek(platform::TSeekOrigin::kBegin, 0);
    file_.WriteBuffer(data, count);
    return true;
  } catch (...) {
    return false;
  }
}

int64_t TMemoryLockFile::Size() {
  try {
    TFileLockGuard guard(file_);
    return file_.GetFileSize();
  } catch (...) {
    return -1;
  }
}

bool TMemoryLockFile::LockRange(int64_t offset, int64_t length, bool /*exclusive*/) {
  // A shared lock is one byte and an exclusive one a whole region, so the
  // memory file's "no overlap" rule gives both their meaning; two readers
  // that pick the same byte retry with another.
  if (!file_.LockRange(offset, length)) return false;
  held_.emplace_back(offset, length);
  return true;
}

bool TMemoryLockFile::UnlockRange(int64_t offset, int64_t length) {
  const auto it = std::find(held_.begin(), held_.end(), std::make_pair(offset, length));
  if (it == held_.end() || !file_.UnlockRange(offset, length)) return false;
  held_.erase(it);
  return true;
}

void TMemoryLockFile::ReleaseAll() noexcept {
  for (const auto& [offset, length] : held_) file_.UnlockRange(offset, length);
  held_.clear();
}

}  // namespace varnex
