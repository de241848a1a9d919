// TBlobBuffer: one BLOB value held in memory while a cursor reads or edits
// it (one per open BLOB field of the cursor's current record).
//
// Invariants:
//  1. Reference() is what the record's BLOB field holds: first block 0 means
//     no value; TBlobFile::ReadBlob fills Value() from that chain and
//     TBlobFile::WriteBlob stores Value() and updates Reference().
//  2. Modified() is set by every change of the value and cleared when the
//     value was read from or written to the BLOB file.
//  3. SaveCopy() keeps the value as it stands; RestoreCopy() puts it back
//     (cancelling an edit) and restores the modified flag it had then.
//  4. The reference count starts at 1; Release() returns true when it
//     reaches 0 (the owner then discards the buffer).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/blob/blob_reference.h"

namespace varnex {

class TDataCursor;

enum class TBlobOpenMode : uint8_t { kRead = 0, kWrite = 1, kReadWrite = 2 };

// The record a BLOB value belongs to: its physical record number and its
// RecordID.
struct TBlobRecordIdentity {
  int32_t record_number = 0;
  int32_t record_id = 0;

  bool operator==(const TBlobRecordIdentity&) const = default;
};

class TBlobBuffer {
 public:
  TBlobBuffer(TDataCursor* cursor, TBlobRecordIdentity record, int16_t field_number,
              uint8_t compression_level, TBlobOpenMode mode);

  TDataCursor* Cursor() const { return cursor_; }
  const TBlobRecordIdentity& Record() const { return record_; }
  int16_t FieldNumber() const { return field_number_; }
  // zlib level 1-9 of the field, 0 when the value is stored as given.
  uint8_t CompressionLevel() const { return compression_level_; }
  TBlobOpenMode OpenMode() const { return mode_; }

  const TBlobReference& Reference() const { return reference_; }
  void SetReference(const TBlobReference& reference) { reference_ = reference; }
  int32_t FirstBlock() const { return reference_.first_block; }
  int32_t BlobId() const { return reference_.blob_id; }

  const std::vector<uint8_t>& Value() const { return value_; }
  int64_t Size() const { return static_cast<int64_t>(value_.size()); }
  // Replaces the value (modified := true).
  void SetValue(std::span<const uint8_t> value);
  // Replaces the value as read from the file (modified := false).
  void LoadValue(std::vector<uint8_t> value);
  // Cuts or zero-extends the value (modified := true).
  void Resize(int64_t size);
  void Clear() { Resize(0); }

  bool Modified() const { return modified_; }
  void SetModified(bool modified) { modified_ = modified; }

  void SaveCopy();
  // False when no copy was saved.
  bool RestoreCopy();
  bool HasSavedCopy() const { return has_saved_; }
  int64_t SavedSize() const { return static_cast<int64_t>(saved_.size()); }

  void AddRef() { ++ref_count_; }
  // True when the last reference went.
  bool Release();
  int32_t RefCount() const { return ref_count_; }

 private:
  TDataCursor* cursor_;
  TBlobRecordIdentity record_;
  int16_t field_number_;
  uint8_t compression_level_;
  TBlobOpenMode mode_;
  TBlobReference reference_;
  bool modified_ = false;
  std::vector<uint8_t> value_;
  std::vector<uint8_t> saved_;
  bool saved_modified_ = false;
  bool has_saved_ = false;
  int32_t ref_count_ = 1;
};

}  // namespace varnex
