// The BLOB file's free block chain as verify and repair see it, after the
// records pass has marked every block that a kept value's chain uses.
//
// The chain is sound when, from the header's free head, every link names a
// block 1..block count, no block is reached twice (no loop) and no block is
// one a live value uses. Block allocation follows this chain, so a loop or
// a shared block would hand one block to two values.
//
// Repair rebuilds a chain that is not sound from the blocks no live value
// uses, pushed in block order (the highest unused block heads the chain);
// the rebuilt chain can neither loop nor share a block with a value.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace varnex {

class TBlobFile;
class TDataCursor;

// One flag per block (index 0 unused): true when a live value uses it.
class TUsedBlocks {
 public:
  explicit TUsedBlocks(int32_t block_count)
      : used_(static_cast<size_t>(std::max(block_count, 0)) + 1, false) {}
  void Mark(int32_t block) {
    if (block >= 1 && static_cast<size_t>(block) < used_.size()) used_[block] = true;
  }
  bool Used(int32_t block) const {
    return block >= 1 && static_cast<size_t>(block) < used_.size() && used_[block];
  }

 private:
  std::vector<bool> used_;
};

// Walks the free chain over blocks 1..block_count; false when it is not
// sound (a block that cannot be read counts as not sound).
bool FreeBlockChainIsSound(TBlobFile& file, TDataCursor* cursor, const TUsedBlocks& used,
                           int32_t block_count);

// Replaces the free chain with every block 1..LastUnitNumber() that no live
// value uses.
void RebuildFreeBlockChain(TBlobFile& file, TDataCursor* cursor, const TUsedBlocks& used);

}  // namespace varnex
