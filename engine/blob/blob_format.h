// Constants of the BLOB file (".blb"). Every offset and size the BLOB code
// uses is named here; see docs/file-formats.md, section "BLOB file".
//
// File layout:
//   offset 0            512 bytes   file header
//   offset 512          block 1
//   512 + (n-1) * bs    block n (1-based, bs = BLOB block size of the table)
//
// File header (512 bytes; encrypted as one buffer in encrypted tables):
//   0   4    change counter (int32), incremented at every header write
//   4   4    reserved, zero
//   8   1    format version, 6
//   9   16   signature digest (as in the data file header)
//   25  4    first free block (int32), 0 when the free chain is empty
//   29  4    next block number (int32): blocks in the file + 1
//   33  1    header-changed flag at the time of writing; ignored when read
//   34  478  reserved, zero
//
// Block (bs bytes; encrypted as one buffer, block header included):
//   0   4    previous block of the chain (int32), 0 in the first block
//   4   4    next block (int32), 0 in the last; in a free block the next free
//   8   2    bytes used in this block (uint16)
//   10  4    BLOB ID of the value (int32)
//   14  4    total stored size of the value (int32), first block only
//   18  ...  data, bs - 18 bytes
//
// BLOB field in a record (8 bytes after the null-flag byte):
//   0   4    first block (int32), 0 = no value; the null flag is 1 exactly
//            when this is not 0
//   4   4    BLOB ID (int32)
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/data/data_format.h"

namespace varnex {

// File header.
inline constexpr size_t kBlobHeaderSize = 512;
inline constexpr size_t kBlobChangeCountOffset = 0;
inline constexpr size_t kBlobVersionOffset = 8;
inline constexpr size_t kBlobSignatureOffset = 9;
inline constexpr size_t kBlobSignatureSize = 16;
inline constexpr size_t kBlobFreeHeadOffset = 25;
inline constexpr size_t kBlobNextBlockOffset = 29;
inline constexpr size_t kBlobHeaderChangedOffset = 33;
inline constexpr uint8_t kBlobFormatVersion = 6;
// Version bytes below this are older formats; at or above it, not ours.
inline constexpr uint8_t kBlobFirstForeignVersion = 7;

// Block header.
inline constexpr size_t kBlockHeaderSize = 18;
inline constexpr size_t kBlockPrevOffset = 0;
inline constexpr size_t kBlockNextOffset = 4;
inline constexpr size_t kBlockUsedOffset = 8;
inline constexpr size_t kBlockBlobIdOffset = 10;
inline constexpr size_t kBlockTotalSizeOffset = 14;

// Limits on the BLOB block size (kept with the data header that stores it).
using data::kMinBlobBlockSize;
using data::kMaxBlobBlockSize;
using data::kBlobBlockSizeMultiple;
using data::IsValidBlobBlockSize;

// BLOB reference inside a record, after the null-flag byte.
inline constexpr size_t kBlobRefSize = 8;
inline constexpr size_t kBlobRefFirstBlockOffset = 0;
inline constexpr size_t kBlobRefBlobIdOffset = 4;

// Cache parameters of the BLOB file.
inline constexpr int32_t kBlobAllocGranularity = 512;
inline constexpr int32_t kBlobReadAheadLimit = 1;
inline constexpr int32_t kBlobPoolSize = 32;
inline constexpr int32_t kBlobProbeDepth = 4;
inline constexpr int32_t kBlobGrowBy = 32;

// Open BLOBs per cursor.
inline constexpr int32_t kMaxOpenBlobs = 128;

// Compression levels of a BLOB field: 0 = stored as given, 1-9 = zlib level.
inline constexpr uint8_t kMaxBlobCompressionLevel = 9;

// Usable data bytes of a block of the given size.
constexpr int32_t BlockDataSize(int32_t block_size) {
  return block_size - static_cast<int32_t>(kBlockHeaderSize);
}

// Byte offset of block n (1-based) in a file with the given block size.
constexpr int64_t BlockOffset(int32_t block_number, int32_t block_size) {
  return static_cast<int64_t>(kBlobHeaderSize) +
         static_cast<int64_t>(block_number - 1) * static_cast<int64_t>(block_size);
}


static_assert(BlockDataSize(512) == 494);
static_assert(BlockOffset(3, 512) == 1536);

}  // namespace varnex
