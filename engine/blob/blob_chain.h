// How a stored value is laid out over a chain of blocks.
//
//  1. A value of s stored bytes takes ceil(s / d) blocks, d = block size - 18;
//     an empty value takes none (the record's first block is 0).
//  2. Blocks are filled in order: each holds min(d, bytes left) bytes at data
//     offset 0, so every block but the last is full.
//  3. Only the first block records the total stored size; the others hold 0.
//  4. Links: first.prev = 0, last.next = 0, and each block's prev names the
//     block before it.
#pragma once

#include <cstdint>
#include <vector>

namespace varnex {

// Blocks a value of stored_size bytes takes (0 for an empty value).
int32_t ChainBlockCount(int64_t stored_size, int32_t block_size);

// Bytes used in each block of the chain, in chain order.
std::vector<uint16_t> ChainBlockUsage(int64_t stored_size, int32_t block_size);

}  // namespace varnex
