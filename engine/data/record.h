// TRecord: the cache buffer of one data-file record (see record_layout.h for
// the byte layout).
//
// Invariants:
//  1. The cached copy is plain; LoadFromDisk decrypts the image it reads and
//     SaveToDisk encrypts only the copy it writes, when the table is
//     encrypted.
//  2. An active record holds its own physical number at offset 1 whenever it
//     is cached (SetUnitNumber, Clear and LoadFromDisk store it); a deleted
//     record holds its free-chain link there instead.
//  3. SetData and GetData move only the user part (offset 25 to the end);
//     the system area is changed through the accessors.
//  4. Accessors never touch bytes outside the buffer: a record shorter than
//     its system area (a corrupt record size) reads as zero and ignores
//     writes.
#pragma once

#include <cstdint>

#include "engine/data/data_header.h"
#include "engine/file/buffer.h"

namespace varnex::data {

class TDataFile;

class TRecord : public TBuffer {
 public:
  explicit TRecord(TDataFile& file);

  void SetUnitNumber(int32_t unit_number) override;
  void SetData(const uint8_t* source) override;
  void GetData(uint8_t* destination) const override;
  void Clear(int32_t index_number) override;
  void LoadFromDisk(const uint8_t* source) override;
  void SaveToDisk(uint8_t* destination) override;

  TDataFile& DataFile() const { return *data_file_; }

  // Status byte: 0 active, 1 deleted. Setting marks the buffer dirty.
  uint8_t Status() const;
  void SetStatus(uint8_t status);
  bool Deleted() const { return Status() != kRecordActive; }
  // The next free record number of a deleted record; 0 for an active one.
  uint32_t NextFree() const;
  void SetNextFree(uint32_t link);
  int32_t RecordID() const;
  void SetRecordID(int32_t id);
  TDigest RecordHash() const;
  void SetRecordHash(const TDigest& hash);
  // Computes the hash of the plain record and stores it at offset 9.
  void UpdateRecordHash();

 private:
  bool HasSystemArea() const;
  void StoreOwnNumber();

  TDataFile* data_file_;
};

}  // namespace varnex::data
