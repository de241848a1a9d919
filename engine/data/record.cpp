/*
 * Keeps the cached image of one data-file record. The base buffer caches the bytes and moves them
 * to and from disk, and each override adds the record's own duties. When the file is encrypted, a
 * disk read is decrypted in place after loading, and a disk write encrypts only the outgoing copy,
 * both through the data file's owner. Every system-area accessor first checks that the buffer
 * holds those 25 bytes.
 */
#include "engine/data/record.h"

#include <cstring>
#include <span>

#include "engine/data/data_file.h"
#include "engine/data/record_layout.h"

namespace varnex::data {

TRecord::TRecord(TDataFile& file) : TBuffer(file), data_file_(&file) {}

bool TRecord::HasSystemArea() const {
  // A buffer shorter than the system area cannot hold status, link, RecordID or hash, so every
  // accessor falls back to 0 or ignores the write.
  return UnitSize() >= static_cast<int32_t>(kRecordSystemSize);
}

void TRecord::StoreOwnNumber() {
  // Only active records get their own number: a deleted record's link bytes hold the next free
  // record and must not be overwritten.
  if (HasSystemArea() && Data()[kRecStatus] == kRecordActive) {
    SetRecordLink(Data(), static_cast<uint32_t>(UnitNumber()));
  }
}

void TRecord::SetUnitNumber(int32_t unit_number) {
  TBuffer::SetUnitNumber(unit_number);
  StoreOwnNumber();
}

// The first 25 bytes of the source are skipped, so the cached status, link, ID and hash survive a
// data copy.
void TRecord::SetData(const uint8_t* source) {
  if (HasSystemArea()) {
    std::memcpy(Data() + kRecordSystemSize, source + kRecordSystemSize,
                static_cast<size_t>(UnitSize()) - kRecordSystemSize);
  }
  SetDirty(true);
}

void TRecord::GetData(uint8_t* destination) const {
  if (!HasSystemArea()) return;
  std::memcpy(destination + kRecordSystemSize, Data() + kRecordSystemSize,
              static_cast<size_t>(UnitSize()) - kRecordSystemSize);
}

void TRecord::Clear(int32_t index_number) {
  TBuffer::Clear(index_number);
  StoreOwnNumber();
}

void TRecord::LoadFromDisk(const uint8_t* source) {
  TBuffer::LoadFromDisk(source);
  if (data_file_->Encrypted()) {
    data_file_->DataOwner().DecryptBuffer(
        std::span<uint8_t>(Data(), static_cast<size_t>(UnitSize())));
  }
  StoreOwnNumber();
}

void TRecord::SaveToDisk(uint8_t* destination) {
  // The base class fills the destination from the plain cache first; encryption then works on that
  // copy only, so the cache stays readable.
  TBuffer::SaveToDisk(destination);
  if (data_file_->Encrypted()) {
    data_file_->DataOwner().EncryptBuffer(
        std::span<uint8_t>(destination, static_cast<size_t>(UnitSize())));
  }
}

uint8_t TRecord::Status() const { return HasSystemArea() ? Data()[kRecStatus] : 0; }

void TRecord::SetStatus(uint8_t status) {
  if (HasSystemArea()) Data()[kRecStatus] = status;
  SetDirty(true);
}

uint32_t TRecord::NextFree() const { return HasSystemArea() && Deleted() ? RecordLink(Data()) : 0; }

void TRecord::SetNextFree(uint32_t link) {
  if (HasSystemArea()) SetRecordLink(Data(), link);
  SetDirty(true);
}

int32_t TRecord::RecordID() const { return HasSystemArea() ? RecordIdOf(Data()) : 0; }

void TRecord::SetRecordID(int32_t id) {
  if (HasSystemArea()) SetRecordIdOf(Data(), id);
  SetDirty(true);
}

TDigest TRecord::RecordHash() const { return HasSystemArea() ? RecordHashOf(Data()) : TDigest{}; }

void TRecord::SetRecordHash(const TDigest& hash) {
  if (HasSystemArea()) SetRecordHashOf(Data(), hash);
  SetDirty(true);
}

void TRecord::UpdateRecordHash() {
  SetRecordHash(ComputeRecordHash(std::span<const uint8_t>(Data(), static_cast<size_t>(UnitSize())),
                                  data_file_->FieldDefs()));
}

}  // namespace varnex::data
