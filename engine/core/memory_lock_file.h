// TMemoryLockFile: the lock file of the in-memory directory "Memory", kept
// as one of the engine's memory files under the directory path +
// "varnex.lck" (just "varnex.lck" for the directory opened without a path).
//
// Every session's directory object opens the same memory file through the
// file registry, so they share its table list, and the memory file's range
// list arbitrates their locks the way the operating system arbitrates two
// descriptors of a file on disk (memory_file.h: overlapping ranges are
// refused).
//
// Invariants:
//  1. held_ lists exactly the ranges locked through this object; the
//     destructor (and ReleaseAll) unlocks every one of them, so a closed
//     directory leaves no lock behind in the shared memory file.
//  2. The memory file stays registered with its list after the last
//     directory closes, like a lock file on disk.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/file/engine_file.h"
#include "engine/locking/lock_file_store.h"

namespace varnex {

class TFileRegistry;

class TMemoryLockFile final : public TLockFileStore, private TLockableFile {
 public:
  // Opens the memory file of that name, creating it when it is missing.
  TMemoryLockFile(TFileRegistry& registry, const std::string& name);
  ~TMemoryLockFile() override;
  TMemoryLockFile(const TMemoryLockFile&) = delete;
  TMemoryLockFile& operator=(const TMemoryLockFile&) = delete;

  int64_t ReadAt(int64_t offset, uint8_t* buffer, int64_t count) override;
  bool WriteAtStart(const uint8_t* data, int64_t count) override;
  int64_t Size() override;
  TLockableFile& Ranges() override { return *this; }
  void ReleaseAll() noexcept override;

 private:
  bool LockRange(int64_t offset, int64_t length, bool exclusive) override;
  bool UnlockRange(int64_t offset, int64_t length) override;

  TEngineFile file_;
  std::vector<std::pair<int64_t, int64_t>> held_;  // (offset, length)
};

}  // namespace varnex
