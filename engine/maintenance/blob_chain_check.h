// The check of one BLOB value's block chain, shared by verify and repair.
//
// Walk (block layout in engine/blob/blob_format.h):
//  1. The first block must carry the record's BLOB ID (while upgrading it
//     takes that ID instead); its total size must be positive. Repair drops
//     the value (first block 0) when either fails, and clears the first
//     block's previous link.
//  2. Along the chain every block but the one the walk stands on must be
//     used to min(payload, bytes still expected); every link must name a
//     block of the file that the walk has not visited yet and that carries
//     the same BLOB ID. The first failure stops the walk; repair cuts the
//     chain there (next := 0) and sets each reached block's previous link.
//  3. The last block is used to at most one payload (repair clamps it);
//     the total size must equal the bytes used along the walked chain.
//     Repair sets it to that sum, or drops the value when the sum is 0.
//  4. At most two blocks are pinned at any time; a looping chain is caught
//     by the visited set, however long the loop.
// Every finding is one log line naming the physical record; in repair it
// ends ", error fixed". The result is false when any line was logged.
#pragma once

#include <cstdint>

#include "engine/base/maintenance_log.h"

namespace varnex {

class TBlobFile;
class TDataCursor;
class TUsedBlocks;

struct TBlobChainRequest {
  bool verify = true;
  bool upgrading = false;
  int32_t record_no = 0;
  int32_t blob_id = 0;
  // The highest block a link may name; -1: the file's block count. Verify
  // passes the blocks the file holds when its header claims more.
  int32_t block_count = -1;
  // When set, receives the blocks of the chain as repair keeps it (none
  // when the value is dropped; up to the cut when the chain is cut).
  TUsedBlocks* used = nullptr;
};

// `block_no` is the value's first block (1..block count); repair sets it to
// 0 when the value cannot be kept. Read failures are raised to the caller.
bool CheckBlobChain(TBlobFile& file, TDataCursor* cursor, const TBlobChainRequest& request,
                    int32_t& block_no, TMaintenanceLog& log);

}  // namespace varnex
