// TPinnedBlock: holds one pinned block of a BLOB file and releases it when
// it goes out of scope, so every exit path unpins what it pinned.
#pragma once

#include <utility>

#include "engine/blob/block.h"
#include "engine/file/buffered_file.h"

namespace varnex {

class TPinnedBlock {
 public:
  TPinnedBlock() = default;
  TPinnedBlock(TBufferedFile& file, TBlock* block) : file_(&file), block_(block) {}
  ~TPinnedBlock() { Release(); }
  TPinnedBlock(TPinnedBlock&& other) noexcept
      : file_(other.file_), block_(std::exchange(other.block_, nullptr)) {}
  TPinnedBlock& operator=(TPinnedBlock&& other) noexcept {
    if (this != &other) {
      Release();
      file_ = other.file_;
      block_ = std::exchange(other.block_, nullptr);
    }
    return *this;
  }
  TPinnedBlock(const TPinnedBlock&) = delete;
  TPinnedBlock& operator=(const TPinnedBlock&) = delete;

  void Release() {
    if (block_ != nullptr) file_->ReleaseBuffer(std::exchange(block_, nullptr));
  }

  explicit operator bool() const { return block_ != nullptr; }
  TBlock* get() const { return block_; }
  TBlock* operator->() const { return block_; }
  TBlock& operator*() const { return *block_; }
  int32_t Number() const { return block_->UnitNumber(); }

 private:
  TBufferedFile* file_ = nullptr;
  TBlock* block_ = nullptr;
};

}  // namespace varnex
