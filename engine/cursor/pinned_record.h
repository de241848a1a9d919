// TPinnedRecord: a record buffer pinned in the data file's cache for as long
// as the handle lives.
//
//  1. The handle releases its pin exactly once: on destruction, on Release,
//     or when another pin is moved into it; a moved-from handle holds none.
//  2. Release never throws, so a record read on an error path is given back
//     while the exception travels.
#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "engine/data/data_file.h"
#include "engine/data/record.h"

namespace varnex {

class TPinnedRecord {
 public:
  TPinnedRecord() = default;
  TPinnedRecord(data::TDataFile& file, data::TRecord* record) : file_(&file), record_(record) {}
  ~TPinnedRecord() { Release(); }
  TPinnedRecord(TPinnedRecord&& other) noexcept
      : file_(std::exchange(other.file_, nullptr)), record_(std::exchange(other.record_, nullptr)) {}
  TPinnedRecord& operator=(TPinnedRecord&& other) noexcept {
    if (this != &other) {
      Release();
      file_ = std::exchange(other.file_, nullptr);
      record_ = std::exchange(other.record_, nullptr);
    }
    return *this;
  }
  TPinnedRecord(const TPinnedRecord&) = delete;
  TPinnedRecord& operator=(const TPinnedRecord&) = delete;

  void Release() noexcept {
    if (record_ != nullptr && file_ != nullptr) file_->ReleaseBuffer(record_);
    record_ = nullptr;
    file_ = nullptr;
  }

  bool Valid() const { return record_ != nullptr; }
  data::TRecord& operator*() const { return *record_; }
  data::TRecord* operator->() const { return record_; }
  data::TRecord* Get() const { return record_; }
  int32_t RecordNo() const { return record_->UnitNumber(); }
  std::span<uint8_t> Bytes() const {
    return {record_->Data(), static_cast<size_t>(record_->UnitSize())};
  }

 private:
  data::TDataFile* file_ = nullptr;
  data::TRecord* record_ = nullptr;
};

}  // namespace varnex
