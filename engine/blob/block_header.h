// The 18-byte header at the start of every block of the BLOB file.
//
//   0   4    previous block of the chain (int32), 0 in the first block
//   4   4    next block (int32), 0 in the last; next free block when free
//   8   2    bytes used (uint16), at most block size - 18
//   10  4    BLOB ID of the value the block belongs to (int32)
//   14  4    total stored size of the value (int32), first block only
#pragma once

#include <cstdint>

#include "engine/blob/blob_format.h"

namespace varnex {

struct TBlockHeader {
  int32_t prev = 0;
  int32_t next = 0;
  uint16_t used = 0;
  int32_t blob_id = 0;
  int32_t total_size = 0;

  void EncodeTo(uint8_t* out) const;
  static TBlockHeader DecodeFrom(const uint8_t* in);

  bool operator==(const TBlockHeader&) const = default;
};

}  // namespace varnex
