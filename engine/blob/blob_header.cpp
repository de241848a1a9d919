// Encoding and decoding of the BLOB file header; layout in blob_header.h.
#include "engine/blob/blob_header.h"

#include <cstring>

#include "engine/base/coding.h"

namespace varnex {

// Clears all 512 bytes first, so the reserved ranges (4-7 and 34-511) are always written as zero;
// change_count is written as held, not incremented here.
void TBlobHeader::EncodeTo(uint8_t* out, bool changed_flag) const {
  std::memset(out, 0, kBlobHeaderSize);
  EncodeInt32(out + kBlobChangeCountOffset, change_count);
  out[kBlobVersionOffset] = version;
  std::memcpy(out + kBlobSignatureOffset, signature.data(), kBlobSignatureSize);
  EncodeInt32(out + kBlobFreeHeadOffset, free_head);
  EncodeInt32(out + kBlobNextBlockOffset, next_block);
  out[kBlobHeaderChangedOffset] = changed_flag ? 1 : 0;
}

// Offset 33 and the reserved bytes are skipped, so decoding an encoded header compares equal to
// the original whichever changed_flag was written.
TBlobHeader TBlobHeader::DecodeFrom(const uint8_t* in) {
  TBlobHeader header;
  header.change_count = DecodeInt32(in + kBlobChangeCountOffset);
  header.version = in[kBlobVersionOffset];
  std::memcpy(header.signature.data(), in + kBlobSignatureOffset, kBlobSignatureSize);
  header.free_head = DecodeInt32(in + kBlobFreeHeadOffset);
  header.next_block = DecodeInt32(in + kBlobNextBlockOffset);
  return header;
}

// With next_block 1 the file holds no blocks and free_head must be 0; with next_block 5 any
// free_head from 0 to 4 passes, 0 meaning an empty free chain.
bool TBlobHeader::IsConsistent() const {
  if (next_block < 1) return false;
  if (next_block == 1) return free_head == 0;
  return free_head >= 0 && free_head <= LastBlockNumber();
}

}  // namespace varnex
