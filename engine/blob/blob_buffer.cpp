// TBlobBuffer: the in-memory BLOB value; invariants in blob_buffer.h.
#include "engine/blob/blob_buffer.h"

#include <utility>

namespace varnex {

// The buffer starts with an empty value, an empty reference, modified false, no saved copy and one
// reference.
TBlobBuffer::TBlobBuffer(TDataCursor* cursor, TBlobRecordIdentity record, int16_t field_number,
                         uint8_t compression_level, TBlobOpenMode mode)
    : cursor_(cursor),
      record_(record),
      field_number_(field_number),
      compression_level_(compression_level),
      mode_(mode) {}

void TBlobBuffer::SetValue(std::span<const uint8_t> value) {
  value_.assign(value.begin(), value.end());
  modified_ = true;
}

void TBlobBuffer::LoadValue(std::vector<uint8_t> value) {
  value_ = std::move(value);
  modified_ = false;
}

void TBlobBuffer::Resize(int64_t size) {
  // A negative size empties the value; growing fills the new bytes with zeros.
  value_.resize(size > 0 ? static_cast<size_t>(size) : 0);
  modified_ = true;
}

void TBlobBuffer::SaveCopy() {
  // A second SaveCopy replaces the first copy.
  saved_ = value_;
  saved_modified_ = modified_;
  has_saved_ = true;
}

bool TBlobBuffer::RestoreCopy() {
  if (!has_saved_) return false;
  // The saved copy is kept, so the same state can be restored again.
  value_ = saved_;
  modified_ = saved_modified_;
  return true;
}

bool TBlobBuffer::Release() {
  // The count never goes below 0, so a Release at 0 returns true again.
  if (ref_count_ > 0) --ref_count_;
  return ref_count_ == 0;
}

}  // namespace varnex
