// Chain layout arithmetic; rules in blob_chain.h.
#include "engine/blob/blob_chain.h"

#include <algorithm>

#include "engine/blob/blob_format.h"

namespace varnex {

// The count rounds up. With 494 data bytes per block, 1000 stored bytes take (1000 + 493) / 494 =
// 3 blocks. A non-positive size or data size gives 0.
int32_t ChainBlockCount(int64_t stored_size, int32_t block_size) {
  const int64_t data_size = BlockDataSize(block_size);
  if (stored_size <= 0 || data_size <= 0) return 0;
  return static_cast<int32_t>((stored_size + data_size - 1) / data_size);
}

std::vector<uint16_t> ChainBlockUsage(int64_t stored_size, int32_t block_size) {
  std::vector<uint16_t> usage;
  const int64_t data_size = BlockDataSize(block_size);
  if (data_size <= 0) return usage;
  usage.reserve(static_cast<size_t>(ChainBlockCount(stored_size, block_size)));
  // For the same example this gives 494, 494 and 12; an empty value gives an empty list.
  for (int64_t left = stored_size; left > 0; left -= data_size) {
    usage.push_back(static_cast<uint16_t>(std::min(left, data_size)));
  }
  return usage;
}

}  // namespace varnex
