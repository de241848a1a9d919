/*
 * Checks the BLOB file's free block chain against the blocks that live values use, and rebuilds
 * it. The check follows Next links from the free head and fails on a block that is out of range,
 * seen before or used. The rebuild clears the head and passes each unused block to FreeBlock,
 * lowest first.
 */
#include "engine/maintenance/blob_free_chain.h"

#include <exception>

#include "varnex/error_codes.h"
#include "engine/base/errors.h"
#include "engine/blob/blob_file.h"

namespace varnex {

namespace {

TPinnedBlock PinBlock(TBlobFile& file, TDataCursor* cursor, int32_t block) {
  TPinnedBlock pinned;
  if (!file.GetBlock(cursor, block, pinned, 1)) {
    RaiseTableError(VARNEX_MEMOCORRUPT, file.GetFileName());
  }
  return pinned;
}

}  // namespace

bool FreeBlockChainIsSound(TBlobFile& file, TDataCursor* cursor, const TUsedBlocks& used,
                           int32_t block_count) {
  // A negative block count makes the range 1..block_count empty, so any nonzero head fails.
  std::vector<bool> seen(static_cast<size_t>(std::max(block_count, 0)) + 1, false);
  try {
    for (int32_t block = file.FreeHead(); block != 0;) {
      if (block < 1 || block > block_count || seen[block] || used.Used(block)) return false;
      seen[block] = true;
      block = PinBlock(file, cursor, block)->Next();
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

void RebuildFreeBlockChain(TBlobFile& file, TDataCursor* cursor, const TUsedBlocks& used) {
  file.SetFreeHead(0);
  const int32_t last = file.LastUnitNumber();
  for (int32_t block = 1; block <= last; ++block) {
    if (used.Used(block)) continue;
    TPinnedBlock pinned = PinBlock(file, cursor, block);
    file.FreeBlock(*pinned);
  }
}

}  // namespace varnex
