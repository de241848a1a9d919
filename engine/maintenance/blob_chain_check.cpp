/*
 * Checks one BLOB value's block chain, and in repair mends it. CheckBlobChain runs a TChainWalk.
 * Run checks the first block's ID and total size, then follows the Next links, checking each
 * block's used bytes and link. At the end it compares the summed bytes with the total size. Its
 * TBlobChainWalk keeps the visited blocks. After Run returns or throws, MarkUsed passes them to
 * the request's TUsedBlocks, unless the value was dropped.
 */
#include "engine/maintenance/blob_chain_check.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "varnex/error_codes.h"
#include "engine/base/errors.h"
#include "engine/blob/blob_chain_walk.h"
#include "engine/blob/blob_file.h"
#include "engine/maintenance/blob_free_chain.h"
#include "engine/maintenance/verify_repair_messages.h"

namespace varnex {

namespace {

class TChainWalk {
 public:
  TChainWalk(TBlobFile& file, TDataCursor* cursor, const TBlobChainRequest& request,
             TMaintenanceLog& log)
      : file_(file), cursor_(cursor), request_(request), log_(log) {}

  bool Run(int32_t& block_no);
  // The blocks the kept chain uses: none when the value is dropped.
  void MarkUsed(TUsedBlocks& used) const {
    if (dropped_ || !walk_) return;
    for (const int32_t block : walk_->Walked()) used.Mark(block);
  }

 private:
  void Report(std::string_view prefix) {
    found_ = true;
    log_.Log(RecordLine(prefix, request_.record_no, request_.verify));
  }
  void Pin(int32_t block, TPinnedBlock& out, int32_t blocks_ahead) {
    if (!file_.GetBlock(cursor_, block, out, std::max<int32_t>(1, blocks_ahead))) {
      RaiseTableError(VARNEX_MEMOCORRUPT, file_.GetFileName());
    }
  }
  bool Repairing() const { return !request_.verify; }

  TBlobFile& file_;
  TDataCursor* cursor_;
  const TBlobChainRequest& request_;
  TMaintenanceLog& log_;
  // Every finding sets this flag, so in repair Run also returns false once anything was mended.
  bool found_ = false;
  bool dropped_ = false;
  // From the first block on, once the value's size is known to be sound.
  std::optional<TBlobChainWalk> walk_;
};

bool TChainWalk::Run(int32_t& block_no) {
  const int32_t first_block = block_no;
  TPinnedBlock current;
  Pin(first_block, current, 1);
  if (current->BlobId() != request_.blob_id) {
    if (!request_.upgrading) {
      Report(kMsgInvalidBlobOffsetInFile);
      dropped_ = true;
      // Only repair drops the value, by setting the caller's first block to 0; verify leaves
      // block_no as it was.
      if (Repairing()) block_no = 0;
      return false;
    }
    current->SetBlobId(request_.blob_id);
  }
  const int64_t size = current->TotalSize();
  // The first block has no predecessor, so repair clears its previous link.
  if (Repairing()) current->SetPrev(0);
  if (size <= 0) {
    Report(kMsgBlobSizeMismatch);
    dropped_ = true;
    if (Repairing()) block_no = 0;
    return false;
  }

  const int64_t payload = file_.BlockDataBytes();
  const int32_t block_count =
      request_.block_count >= 0 ? request_.block_count : file_.LastUnitNumber();
  TBlobChainWalk& walk = walk_.emplace(first_block, block_count);
  int64_t sum = 0;
  while (current->Next() != 0) {
    const int32_t next = current->Next();
    // Each block before the last must be filled to what is still expected. With payload 500 and
    // size 1200, the first and second blocks must each hold 500 (700 left exceeds 500), which
    // leaves 200 for the last.
    if (int64_t{current->Used()} != std::min(payload, size - sum)) {
      Report(kMsgInvalidBlockSize);
      if (Repairing()) current->SetNext(0);
      break;
    }
    const TBlobChainWalk::TLink link = walk.Classify(next);
    if (link != TBlobChainWalk::TLink::kFollow) {
      Report(link == TBlobChainWalk::TLink::kLoop ? kMsgRecursiveIntraBlockPointer
                                                  : kMsgInvalidIntraBlockPointer);
      if (Repairing()) current->SetNext(0);
      break;
    }
    TPinnedBlock following;
    Pin(next, following,
        std::min(TBlobChainWalk::BlocksAhead(size, file_.UnitSize(), walk.Count()), block_count));
    if (following->BlobId() != request_.blob_id) {
      if (!request_.upgrading) {
        Report(kMsgInvalidIntraBlockPointer);
        if (Repairing()) current->SetNext(0);
        break;
      }
      following->SetBlobId(request_.blob_id);
    }
    // Repair points each reached block back at the block that led to it, so the back links match
    // the chain as kept.
    if (Repairing()) following->SetPrev(current.Number());
    sum += current->Used();
    walk.Enter(next);
    current = std::move(following);
  }

  // The last block holds at most one block's payload.
  if (int64_t{current->Used()} > payload) {
    Report(kMsgInvalidBlockSize);
    if (Repairing()) current->SetUsed(static_cast<uint16_t>(payload));
  }
  // The last block counts for at most one payload, as repair has just clamped it. With sum 1000
  // and a last block claiming 700 of a 500 payload, reached is 1500.
  const int64_t reached = sum + std::min<int64_t>(current->Used(), payload);
  if (size != reached) {
    Report(kMsgBlobSizeMismatch);
    if (Repairing() && reached <= 0) {
      // Nothing of the value is left to keep: a total size of 0 would be
      // refused by the next walk, so the value is dropped as in step 1.
      dropped_ = true;
      block_no = 0;
    } else if (Repairing()) {
      // The current pin is dropped before the first block is pinned again, because in a one-block
      // chain they are the same block.
      current.Release();
      TPinnedBlock first;
      Pin(first_block, first, 1);
      // The total size field is 32-bit, so a larger sum is capped at INT32_MAX.
      first->SetTotalSize(static_cast<int32_t>(std::min<int64_t>(reached, std::numeric_limits<int32_t>::max())));
    }
  }
  return !found_;
}

}  // namespace

bool CheckBlobChain(TBlobFile& file, TDataCursor* cursor, const TBlobChainRequest& request,
                    int32_t& block_no, TMaintenanceLog& log) {
  TChainWalk walk(file, cursor, request, log);
  bool sound = false;
  try {
    sound = walk.Run(block_no);
  } catch (...) {
    // The blocks walked so far stay the value's: never offered as free.
    if (request.used != nullptr) walk.MarkUsed(*request.used);
    throw;
  }
  if (request.used != nullptr) walk.MarkUsed(*request.used);
  return sound;
}

}  // namespace varnex
