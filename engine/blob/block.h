// TBlock: the cached buffer of one BLOB block.
//
// Layout of a block on disk (block size bs; blob_format.h):
//   0   18        block header (prev, next, used, BLOB ID, total size)
//   18  bs - 18   data
//
// Invariants:
//  1. The 18-byte header is held apart from the data (header_); the base
//     buffer's bytes are the data area only, always bs - 18 bytes in use.
//  2. The cached copy is plain. LoadFromDisk decrypts a copy of the whole
//     block image (header included) when the table is encrypted, then splits
//     it; SaveToDisk joins header and data in the destination and encrypts
//     the destination, never the cached copy.
//  3. Header setters mark the buffer dirty only when the value changes.
//  4. Clear zeroes header and data and leaves the buffer clean.
#pragma once

#include <cstdint>

#include "engine/blob/block_header.h"
#include "engine/file/buffer.h"

namespace varnex {

class TBlobFile;

class TBlock : public TBuffer {
 public:
  explicit TBlock(TBlobFile& file);

  void Assign(const TBuffer& other) override;
  void Clear(int32_t index_number) override;
  void LoadFromDisk(const uint8_t* source) override;
  void SaveToDisk(uint8_t* destination) override;
  bool SameAs(const TBuffer& other) const override;

  const TBlockHeader& Header() const { return header_; }

  int32_t Prev() const { return header_.prev; }
  int32_t Next() const { return header_.next; }
  uint16_t Used() const { return header_.used; }
  int32_t BlobId() const { return header_.blob_id; }
  int32_t TotalSize() const { return header_.total_size; }
  void SetPrev(int32_t value);
  void SetNext(int32_t value);
  void SetUsed(uint16_t value);
  void SetBlobId(int32_t value);
  void SetTotalSize(int32_t value);

  // Bytes of the data area (block size - 18).
  int32_t DataSize() const;

 private:
  TBlobFile& BlobFile() const;

  TBlockHeader header_;
};

}  // namespace varnex
