// TBlobFile: block access, allocation, freeing and chain walks.
//
//  1. Allocation takes the free head (or appends when the chain is empty);
//     the new head is the allocated block's next field, which must be 0 or a
//     block of the file other than the allocated one.
//  2. Freeing puts the block at the head: block.next := head, head := block.
//  3. FreeBlobChain walks and checks the whole chain first, then frees it in
//     link order with its first block last.
#include <algorithm>
#include <cstring>

#include "varnex/error_codes.h"
#include "engine/base/errors.h"
#include "engine/blob/blob_chain.h"
#include "engine/blob/blob_chain_walk.h"
#include "engine/blob/blob_file.h"

namespace varnex {

bool TBlobFile::GetBlock(TDataCursor* cursor, int32_t block, TPinnedBlock& out,
                         int32_t blocks_ahead) {
  out.Release();
  if (!ValidBlockNumber(block)) RaiseCorrupt();
  return PinUnit(cursor, block, out, blocks_ahead);
}

bool TBlobFile::PinUnit(TDataCursor* cursor, int32_t block, TPinnedBlock& out,
                        int32_t blocks_ahead) {
  out.Release();
  // Blocks asked for one after another (the values of a record scan over a
  // table whose BLOBs were written in record order) are read in runs, as a
  // record scan reads records: one disk read per run instead of per value.
  sequential_pins_ = block == last_pinned_block_ + 1 ? sequential_pins_ + 1 : 0;
  last_pinned_block_ = block;
  if (sequential_pins_ >= kSequentialPinsForRun) {
    blocks_ahead = std::max(blocks_ahead, kSequentialRunBlocks);
  }
  read_ahead_hint_ = std::max(1, blocks_ahead);
  TBuffer* buffer = nullptr;
  bool ok = false;
  try {
    ok = GetBuffer(cursor, 0, buffer, TReadDirection::kForward, blocks_ahead > 1, block);
  } catch (...) {
    read_ahead_hint_ = 1;
    throw;
  }
  read_ahead_hint_ = 1;
  if (!ok) return false;
  out = TPinnedBlock(*this, static_cast<TBlock*>(buffer));
  return true;
}

TPinnedBlock TBlobFile::FetchForWrite(TDataCursor* cursor, int32_t block, int32_t blocks_ahead) {
  if (!ValidBlockNumber(block)) RaiseCorrupt();
  TPinnedBlock pinned;
  if (!GetBlock(cursor, block, pinned, blocks_ahead)) Raise(VARNEX_KEYORRECDELETED);
  return pinned;
}

int32_t TBlobFile::ReadBlockData(const TBlock& block, int32_t offset, int32_t count,
                                 uint8_t* destination) const {
  const int32_t data_size = BlockDataBytes();
  if (offset < 0 || count < 0 || count > data_size || offset > data_size - count) {
    Raise(VARNEX_INVALIDBLOBLEN);
  }
  const int32_t used = std::min<int32_t>(block.Used(), data_size);
  const int32_t copied = std::clamp(used - offset, 0, count);
  if (copied > 0) std::memcpy(destination, block.Data() + offset, static_cast<size_t>(copied));
  return copied;
}

void TBlobFile::WriteBlockData(TBlock& block, int32_t offset, int32_t count,
                               const uint8_t* source) {
  const int32_t data_size = BlockDataBytes();
  if (offset < 0 || count < 0 || count > data_size || offset > data_size - count) {
    Raise(VARNEX_INVALIDBLOBLEN);
  }
  block.SetUsed(static_cast<uint16_t>(offset + count));
  if (count > 0) std::memcpy(block.Data() + offset, source, static_cast<size_t>(count));
  block.SetDirty(true);
}

TPinnedBlock TBlobFile::AllocateBlock(TDataCursor* cursor) {
  const int32_t head = FreeHead();
  TPinnedBlock block;
  if (head != 0) {
    block = FetchForWrite(cursor, head, 1);
    const int32_t new_head = block->Next();
    if (new_head == head || (new_head != 0 && !ValidBlockNumber(new_head))) RaiseCorrupt();
    SetFreeHead(new_head);
  } else {
    const int32_t appended = NextBlockNumber();
    if (appended < 1) RaiseCorrupt();
    if (!PinUnit(cursor, appended, block, 1)) Raise(VARNEX_KEYORRECDELETED);
  }
  block->Clear(0);
  block->SetDirty(true);
  return block;
}

void TBlobFile::FreeBlock(TBlock& block) {
  const int32_t number = block.UnitNumber();
  // A block that already heads the free chain would link to itself.
  if (number == FreeHead()) RaiseCorrupt();
  block.SetNext(FreeHead());
  SetFreeHead(number);
}

std::vector<int32_t> TBlobFile::CollectChain(TDataCursor* cursor, int32_t first_block) {
  std::vector<int32_t> chain;
  TBlobChainWalk walk(first_block, LastUnitNumber());
  int64_t total_size = 0;  // known once the first block is read
  while (true) {
    const int32_t index = static_cast<int32_t>(chain.size());
    TPinnedBlock block = FetchForWrite(
        cursor, walk.Current(),
        index == 0 ? 1 : TBlobChainWalk::BlocksAhead(total_size, block_size_, index));
    if (index == 0) total_size = block->TotalSize();
    chain.push_back(walk.Current());
    const TBlobChainWalk::TLink link = walk.Follow(block->Next());
    if (link == TBlobChainWalk::TLink::kEnd) break;
    if (link != TBlobChainWalk::TLink::kFollow) RaiseCorrupt();
  }
  return chain;
}

void TBlobFile::FreeBlobChain(TDataCursor* cursor, int32_t first_block) {
  const std::vector<int32_t> chain = CollectChain(cursor, first_block);
  for (size_t i = 1; i < chain.size(); ++i) {
    TPinnedBlock block = FetchForWrite(cursor, chain[i], 1);
    FreeBlock(*block);
  }
  TPinnedBlock first = FetchForWrite(cursor, chain.front(), 1);
  FreeBlock(*first);
}

}  // namespace varnex
