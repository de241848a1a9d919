// Encoding and decoding of the block header; layout in block_header.h.
#include "engine/blob/block_header.h"

#include "engine/base/coding.h"

namespace varnex {

// Fields are packed back to back: four int32 fields and the 16-bit used count at offset 8, giving
// 4+4+2+4+4 = 18 bytes, kBlockHeaderSize.
void TBlockHeader::EncodeTo(uint8_t* out) const {
  EncodeInt32(out + kBlockPrevOffset, prev);
  EncodeInt32(out + kBlockNextOffset, next);
  EncodeFixed16(out + kBlockUsedOffset, used);
  EncodeInt32(out + kBlockBlobIdOffset, blob_id);
  EncodeInt32(out + kBlockTotalSizeOffset, total_size);
}

// Values are taken as stored with no range checks, so link numbers and sizes must be validated by
// the caller.
TBlockHeader TBlockHeader::DecodeFrom(const uint8_t* in) {
  TBlockHeader header;
  header.prev = DecodeInt32(in + kBlockPrevOffset);
  header.next = DecodeInt32(in + kBlockNextOffset);
  header.used = DecodeFixed16(in + kBlockUsedOffset);
  header.blob_id = DecodeInt32(in + kBlockBlobIdOffset);
  header.total_size = DecodeInt32(in + kBlockTotalSizeOffset);
  return header;
}

}  // namespace varnex
