// The BLOB reference a record holds for each BLOB field, after the field's
// null-flag byte:
//
//   0   4    first block of the chain (int32), 0 = no value
//   4   4    BLOB ID (int32); every block of the chain carries the same ID
//
// The null flag is 1 exactly when the first block is not 0.
#pragma once

#include <cstdint>

#include "engine/base/coding.h"
#include "engine/blob/blob_format.h"

namespace varnex {

struct TBlobReference {
  int32_t first_block = 0;
  int32_t blob_id = 0;

  bool HasValue() const { return first_block != 0; }

  void EncodeTo(uint8_t* out) const {
    EncodeInt32(out + kBlobRefFirstBlockOffset, first_block);
    EncodeInt32(out + kBlobRefBlobIdOffset, blob_id);
  }
  static TBlobReference DecodeFrom(const uint8_t* in) {
    return TBlobReference{DecodeInt32(in + kBlobRefFirstBlockOffset),
                          DecodeInt32(in + kBlobRefBlobIdOffset)};
  }

  bool operator==(const TBlobReference&) const = default;
};

}  // namespace varnex
