// TMemoryFile: a TBaseFile held in memory (in-memory and temporary tables).
//
// Layout and rules:
//  1. Contents live in 65536-byte chunks (kMemoryChunkSize); the allocated
//     size is ChunkCount() * 65536 >= Size().
//  2. Every logical handle has its own position. Read returns
//     min(count, size - position) bytes (0 past the end). Write grows the
//     chunk list to cover position + count, copies across chunk boundaries
//     and raises the size to the new position if larger; Write of 0 bytes
//     sets the size to the position (chunks are kept).
//  3. CreateFile frees every chunk. Memory files stay registered (and keep
//     their contents) after their last handle closes, until deleted, unless
//     temporary.
//  4. Locked ranges are kept sorted by start and never overlap: LockRange
//     fails (-10241) on overlap with a neighbour, UnlockRange removes the
//     range with exactly that start and fails (-10242) if there is none.
#pragma once

#include <memory>
#include <vector>

#include "engine/file/base_file.h"

namespace varnex {

inline constexpr int64_t kMemoryChunkSize = 65536;

class TMemoryFile : public TBaseFile {
 public:
  struct TLockedRange {
    int64_t start;
    int64_t end;  // start + length - 1
    int64_t length;
  };

  explicit TMemoryFile(std::string file_name);
  ~TMemoryFile() override;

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

  int32_t ChunkCount() const { return static_cast<int32_t>(chunks_.size()); }
  int64_t AllocatedSize() const { return static_cast<int64_t>(chunks_.size()) * kMemoryChunkSize; }
  const std::vector<TLockedRange>& LockedRanges() const { return locked_; }

 private:
  std::vector<std::unique_ptr<uint8_t[]>> chunks_;
  std::vector<TLockedRange> locked_;
};

}  // namespace varnex
