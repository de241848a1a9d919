// Codec of the 512-byte index file header (layout in index_header.h).
#include "engine/index/index_header.h"

#include <cstring>

#include "engine/base/coding.h"

namespace varnex {

using namespace index;

// Reads each field at its fixed offset in the 512-byte buffer and never reads the unused area from
// byte 290 on.
TIndexHeader DecodeIndexHeader(const uint8_t* p) {
  TIndexHeader h;
  h.change_count = DecodeInt32(p + kHdrChangeCount);
  h.version = p[kHdrVersion];
  std::memcpy(h.signature.data(), p + kHdrSignature, kSignatureSize);
  h.first_free_page = DecodeFixed32(p + kHdrFirstFreePage);
  h.next_page = DecodeFixed32(p + kHdrNextPage);
  h.secondary_count = p[kHdrSecondaryCount];
  for (int i = 0; i < kSlotCount; ++i) {
    // Slot i's root pointer sits at 34 + 4 * i, so slot 31 ends at byte 162, exactly where the
    // parameter page array starts. Both arrays are filled in one loop.
    h.root_pages[i] = DecodeFixed32(p + kHdrRootPages + 4 * i);
    h.param_pages[i] = DecodeFixed32(p + kHdrParamPages + 4 * i);
  }
  return h;
}

void EncodeIndexHeader(const TIndexHeader& h, uint8_t* p) {
  // Zeroing all 512 bytes first leaves reserved bytes 4..7 and the unused tail zero, because the
  // writes below touch only their own fields.
  std::memset(p, 0, kIndexHeaderSize);
  EncodeInt32(p + kHdrChangeCount, h.change_count);
  p[kHdrVersion] = h.version;
  std::memcpy(p + kHdrSignature, h.signature.data(), kSignatureSize);
  EncodeFixed32(p + kHdrFirstFreePage, h.first_free_page);
  EncodeFixed32(p + kHdrNextPage, h.next_page);
  p[kHdrSecondaryCount] = h.secondary_count;
  for (int i = 0; i < kSlotCount; ++i) {
    EncodeFixed32(p + kHdrRootPages + 4 * i, h.root_pages[i]);
    EncodeFixed32(p + kHdrParamPages + 4 * i, h.param_pages[i]);
  }
}

}  // namespace varnex
