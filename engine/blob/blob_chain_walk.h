// TBlobChainWalk: following the links of one stored value's block chain, the
// one walk behind reading, freeing and reusing a chain and the maintenance
// chain check.
//
//  1. The walk starts at the value's first block, which counts as walked.
//  2. Each block's next link is classified: 0 ends the chain (kEnd); a link
//     outside 1..last_block (kOutOfRange) or to a block already walked
//     (kLoop) breaks it, and the caller raises, cuts the chain there or
//     stops; any other link leads on (kFollow).
//  3. A block joins the walk when the caller enters it: Follow enters at
//     once, a caller that first checks the linked block (its BLOB id)
//     classifies, checks, then enters.
//  4. BlocksAhead is the read-ahead for the block about to be read: the
//     blocks of a value of total_size stored bytes still to come from it,
//     at least 1.
#pragma once

#include <algorithm>
#include <cstdint>
#include <unordered_set>

#include "engine/blob/blob_chain.h"

namespace varnex {

class TBlobChainWalk {
 public:
  enum class TLink { kEnd, kFollow, kOutOfRange, kLoop };

  TBlobChainWalk(int32_t first_block, int32_t last_block)
      : current_(first_block), last_block_(last_block), walked_{first_block} {}

  int32_t Current() const { return current_; }
  // Blocks walked so far, the current one included.
  int32_t Count() const { return static_cast<int32_t>(walked_.size()); }
  const std::unordered_set<int32_t>& Walked() const { return walked_; }

  TLink Classify(int32_t next) const {
    if (next == 0) return TLink::kEnd;
    if (next < 1 || next > last_block_) return TLink::kOutOfRange;
    if (walked_.contains(next)) return TLink::kLoop;
    return TLink::kFollow;
  }
  void Enter(int32_t block) {
    walked_.insert(block);
    current_ = block;
  }
  TLink Follow(int32_t next) {
    const TLink link = Classify(next);
    if (link == TLink::kFollow) Enter(next);
    return link;
  }

  // The value's blocks from the `index`-th block of its chain (0 = first)
  // on, for a value of total_size stored bytes.
  static int32_t BlocksAhead(int64_t total_size, int32_t block_size, int32_t index) {
    return std::max(1, ChainBlockCount(total_size, block_size) - index);
  }

 private:
  int32_t current_;
  int32_t last_block_;
  std::unordered_set<int32_t> walked_;
};

}  // namespace varnex
