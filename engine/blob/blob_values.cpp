// TBlobFile: reading and writing whole values.
//
// Reading (ReadBlob):
//  1. First block 0 is the empty value. Otherwise every block of the chain
//     must carry the record's BLOB ID (8708: another user rewrote the value)
//     and no block may come twice (8963).
//  2. Exactly the first block's total size is read; a chain that ends early
//     raises 8711. When the cache reports a change on disk the walk starts
//     again from the first block.
//  3. Values of fields with a compression level are inflated after reading
//     (15002 on failure); an empty stored value stays empty.
//
// Writing (WriteBlob):
//  1. Every modified buffer posted together belongs to one record (8963).
//  2. Each value gets a new BLOB ID; an empty value frees its chain and
//     leaves first block 0.
//  3. The old chain's blocks are reused in order, the first block first; the
//     new blocks a longer value needs are all allocated before any block is
//     changed, so a full table (9479) leaves the old value intact.
//  4. Old blocks that the new value does not need are freed, in link order
//     with the first of them last.
#include <algorithm>
#include <limits>
#include <unordered_set>

#include "varnex/error_codes.h"
#include "engine/base/errors.h"
#include "engine/blob/blob_chain.h"
#include "engine/blob/blob_chain_walk.h"
#include "engine/blob/blob_compression.h"
#include "engine/blob/blob_file.h"

namespace varnex {
namespace {

// Walks restarted because the table changed on disk before the reader gives
// up with 8708 (the value keeps being rewritten).
constexpr int kMaxReadRestarts = 64;

}  // namespace

void TBlobFile::ReadBlob(TDataCursor* cursor, TBlobBuffer& buffer) {
  if (buffer.FirstBlock() == 0) {
    buffer.LoadValue({});
    return;
  }
  if (!ValidBlockNumber(buffer.FirstBlock())) RaiseCorrupt();
  std::vector<uint8_t> stored;
  int restarts = 0;
  while (!TryReadChain(cursor, buffer, stored)) {
    if (++restarts > kMaxReadRestarts) Raise(VARNEX_KEYORRECDELETED);
    if (!ValidBlockNumber(buffer.FirstBlock())) RaiseCorrupt();
  }
  if (buffer.CompressionLevel() != 0 && !stored.empty()) {
    buffer.LoadValue(UncompressBlob(stored, Owner().TableName()));
  } else {
    buffer.LoadValue(std::move(stored));
  }
}

bool TBlobFile::TryReadChain(TDataCursor* cursor, const TBlobBuffer& buffer,
                             std::vector<uint8_t>& out) {
  const int32_t blob_id = buffer.BlobId();
  const int32_t data_size = BlockDataBytes();
  TPinnedBlock block;
  if (!GetBlock(cursor, buffer.FirstBlock(), block, 1)) return false;
  if (block->BlobId() != blob_id) Raise(VARNEX_KEYORRECDELETED);
  const int32_t total = block->TotalSize();
  if (total < 0) RaiseCorrupt();
  // The file cannot hold more than this; a larger total can only end early.
  if (static_cast<int64_t>(total) > static_cast<int64_t>(LastUnitNumber()) * data_size) {
    Raise(VARNEX_ENDOFBLOB);
  }
  out.assign(static_cast<size_t>(total), 0);

  TBlobChainWalk walk(block.Number(), LastUnitNumber());
  int32_t read = 0;
  while (true) {
    const int32_t wanted = std::min(data_size, total - read);
    const int32_t copied = ReadBlockData(*block, 0, wanted, out.data() + read);
    read += copied;
    if (copied < wanted || read == total) break;
    const TBlobChainWalk::TLink link = walk.Follow(block->Next());
    if (link == TBlobChainWalk::TLink::kEnd) break;
    if (link != TBlobChainWalk::TLink::kFollow) RaiseCorrupt();
    TPinnedBlock next_block;
    if (!GetBlock(cursor, walk.Current(), next_block,
                  TBlobChainWalk::BlocksAhead(total, block_size_, walk.Count() - 1))) {
      return false;
    }
    block = std::move(next_block);
    if (block->BlobId() != blob_id) Raise(VARNEX_KEYORRECDELETED);
  }
  if (read != total) Raise(VARNEX_ENDOFBLOB);
  return true;
}

void TBlobFile::WriteBlob(TDataCursor* cursor, std::span<TBlobBuffer* const> buffers,
                          const TNextBlobId& next_blob_id) {
  const TBlobBuffer* record_owner = nullptr;
  for (const TBlobBuffer* buffer : buffers) {
    if (buffer == nullptr || !buffer->Modified()) continue;
    if (record_owner == nullptr) {
      record_owner = buffer;
    } else if (!(buffer->Record() == record_owner->Record())) {
      RaiseCorrupt();
    }
  }
  for (TBlobBuffer* buffer : buffers) {
    if (buffer == nullptr || !buffer->Modified()) continue;
    WriteBlob(cursor, *buffer, next_blob_id());
  }
}

void TBlobFile::WriteBlob(TDataCursor* cursor, TBlobBuffer& buffer, int32_t blob_id) {
  const std::vector<uint8_t>& contents = buffer.Value();
  if (contents.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    Raise(VARNEX_INVALIDBLOBLEN);
  }
  if (buffer.CompressionLevel() != 0 && !contents.empty()) {
    const std::vector<uint8_t> stored =
        CompressBlob(contents, buffer.CompressionLevel(), Owner().TableName());
    StoreValue(cursor, buffer, blob_id, stored);
  } else {
    StoreValue(cursor, buffer, blob_id, contents);
  }
  buffer.SetModified(false);
}

std::vector<int32_t> TBlobFile::ReusableChain(TDataCursor* cursor, int32_t first_block,
                                              int32_t blob_id) {
  std::vector<int32_t> chain;
  if (!ValidBlockNumber(first_block)) return chain;
  TBlobChainWalk walk(first_block, LastUnitNumber());
  int64_t total_size = 0;  // known once the first block is read
  while (true) {
    const int32_t index = static_cast<int32_t>(chain.size());
    TPinnedBlock block = FetchForWrite(
        cursor, walk.Current(),
        index == 0 ? 1 : TBlobChainWalk::BlocksAhead(total_size, block_size_, index));
    if (block->BlobId() != blob_id) {
      if (chain.empty()) Raise(VARNEX_KEYORRECDELETED);
      break;
    }
    if (index == 0) total_size = block->TotalSize();
    chain.push_back(walk.Current());
    // A broken link ends the part that can be reused.
    if (walk.Follow(block->Next()) != TBlobChainWalk::TLink::kFollow) break;
  }
  return chain;
}

void TBlobFile::FreeChainTail(TDataCursor* cursor, const std::vector<int32_t>& chain,
                              size_t from) {
  if (from >= chain.size()) return;
  for (size_t i = from + 1; i < chain.size(); ++i) {
    TPinnedBlock block = FetchForWrite(cursor, chain[i], 1);
    FreeBlock(*block);
  }
  TPinnedBlock block = FetchForWrite(cursor, chain[from], 1);
  FreeBlock(*block);
}

void TBlobFile::StoreValue(TDataCursor* cursor, TBlobBuffer& buffer, int32_t blob_id,
                           std::span<const uint8_t> stored) {
  const std::vector<int32_t> old_chain =
      buffer.FirstBlock() == 0 ? std::vector<int32_t>{}
                               : ReusableChain(cursor, buffer.FirstBlock(), buffer.BlobId());
  const int32_t total = static_cast<int32_t>(stored.size());
  if (total == 0) {
    FreeChainTail(cursor, old_chain, 0);
    buffer.SetReference(TBlobReference{0, blob_id});
    return;
  }

  // Allocate every new block first; give them back if the file is full.
  const size_t needed = static_cast<size_t>(ChainBlockCount(total, block_size_));
  std::vector<int32_t> chain(old_chain.begin(),
                             old_chain.begin() + static_cast<ptrdiff_t>(
                                                     std::min(needed, old_chain.size())));
  const std::unordered_set<int32_t> old_blocks(old_chain.begin(), old_chain.end());
  std::vector<int32_t> allocated;
  try {
    while (chain.size() < needed) {
      // A free chain that leads into the value being rewritten is broken.
      if (old_blocks.contains(FreeHead())) RaiseCorrupt();
      TPinnedBlock block = AllocateBlock(cursor);
      allocated.push_back(block.Number());
      chain.push_back(block.Number());
    }
  } catch (...) {
    for (auto it = allocated.rbegin(); it != allocated.rend(); ++it) {
      TPinnedBlock block = FetchForWrite(cursor, *it, 1);
      FreeBlock(*block);
    }
    throw;
  }

  const int32_t data_size = BlockDataBytes();
  int32_t written = 0;
  TPinnedBlock previous;
  for (size_t i = 0; i < chain.size(); ++i) {
    // Reused old blocks tend to follow each other on disk: read them ahead.
    const size_t reused = std::min(needed, old_chain.size());
    const int32_t ahead = i < reused ? static_cast<int32_t>(reused - i) : 1;
    TPinnedBlock block = FetchForWrite(cursor, chain[i], ahead);
    block->SetPrev(previous ? previous.Number() : 0);
    block->SetBlobId(blob_id);
    block->SetTotalSize(i == 0 ? total : 0);
    if (previous) previous->SetNext(block.Number());
    const int32_t count = std::min(data_size, total - written);
    WriteBlockData(*block, 0, count, stored.data() + written);
    written += count;
    previous = std::move(block);
  }
  if (written < total) Raise(VARNEX_ENDOFBLOB);
  previous->SetNext(0);
  previous.Release();

  FreeChainTail(cursor, old_chain, needed);
  buffer.SetReference(TBlobReference{chain.front(), blob_id});
}

}  // namespace varnex
