// The 512-byte header of the BLOB file, decoded.
//
//   0   4    change counter (int32)
//   4   4    reserved, zero
//   8   1    format version (6)
//   9   16   signature digest
//   25  4    first free block (int32), 0 = free chain empty
//   29  4    next block number (int32) = blocks in the file + 1
//   33  1    header-changed flag as it was when written; ignored when read
//   34  478  reserved, zero
//
// Invariants of a sound header (checked by TBlobFile::VerifyHeader):
//  1. next_block >= 1;
//  2. free_head == 0 when next_block == 1;
//  3. otherwise 0 <= free_head <= next_block - 1.
#pragma once

#include <array>
#include <cstdint>

#include "engine/blob/blob_format.h"

namespace varnex {

struct TBlobHeader {
  int32_t change_count = 0;
  uint8_t version = 0;
  std::array<uint8_t, kBlobSignatureSize> signature{};
  int32_t free_head = 0;
  int32_t next_block = 1;

  int32_t LastBlockNumber() const { return next_block - 1; }

  // Writes all 512 bytes (reserved ones zero); changed_flag goes to offset 33.
  void EncodeTo(uint8_t* out, bool changed_flag) const;
  // Reads a 512-byte image; offset 33 and the reserved bytes are ignored.
  static TBlobHeader DecodeFrom(const uint8_t* in);

  // True when the free head and next block number agree (invariants 1-3).
  bool IsConsistent() const;

  bool operator==(const TBlobHeader&) const = default;
};

}  // namespace varnex
