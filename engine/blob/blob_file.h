// TBlobFile: the buffered file of a table's BLOB values (".blb"). Its units
// are blocks of the table's BLOB block size, cached as TBlock objects; the
// layout is in blob_format.h and docs/file-formats.md ("BLOB file").
//
// Invariants kept by the operations below:
//  1. A block is either on the free chain (linked through its next field,
//     head in the file header) or part of exactly one value's chain.
//  2. Every block of a value's chain carries the value's BLOB ID; the first
//     block holds the total stored size, the others 0; prev links name the
//     block before, the last block's next is 0.
//  3. Bytes used never exceed block size - 18; the bytes used along a chain
//     add up to the total stored size.
//  4. Freed blocks go to the head of the free chain, so the most recently
//     freed block is allocated first; a chain is freed in link order with
//     its first block last.
//  5. Block numbers taken from the file (links, free head, record
//     references) are checked against 1..LastUnitNumber() before use, and
//     walks remember the blocks they have visited: a broken or looping chain
//     raises 8963 and is never followed further.
//  6. The header is written only when changed (or forced), each write
//     adding 1 to the change counter; in encrypted tables it is encrypted
//     as one 512-byte buffer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/blob/blob_buffer.h"
#include "engine/blob/blob_header.h"
#include "engine/blob/block.h"
#include "engine/blob/pinned_block.h"
#include "engine/base/maintenance_log.h"
#include "engine/file/buffered_file.h"

namespace varnex {

// Issues the next BLOB ID of the table (the data file's NextBlobID).
using TNextBlobId = std::function<int32_t()>;

class TBlobFile : public TBufferedFile {
 public:
  TBlobFile(TBufferedFileOwner& owner, int32_t block_size);
  TBlobFile(TFileRegistry& registry, TBufferedFileOwner& owner, int32_t block_size);
  ~TBlobFile() override;

  // ---- TEngineFile slots ----
  // The file name without its directory and without the BLOB extension.
  std::string GetFileName() const override;
  // Opens the file, reads the header and checks version and signature
  // (12035 / 12036). A failed check closes the file again.
  void Open() override;
  // Creates the file with a fresh header (version 6, the engine signature,
  // no blocks), marked changed; WriteHeader puts it on disk.
  void CreateFile() override;

  // ---- TBufferedFile slots ----
  std::unique_ptr<TBuffer> NewBuffer() override;
  void IncUnitCount() override;
  int32_t MaxBufferCount() const override;
  int32_t UnitSize() const override { return block_size_; }
  int32_t AllocGranularity() const override;
  int64_t HeaderSize() const override;
  int32_t LastUnitNumber() const override { return header_.LastBlockNumber(); }
  int64_t ChangeCount() const override { return header_.change_count; }
  int32_t PoolSize() const override;
  int32_t ProbeDepth() const override;
  int32_t GrowBy() const override;
  // The read-ahead hint given with GetBlock, within half the cache.
  int32_t ReadAheadCount(TDataCursor* cursor, TReadDirection direction) override;
  void ReadHeader() override;
  bool WriteHeader(bool force) override;
  void MarkHeaderChanged() override;
  // Drops the cached blocks, truncates after the header and resets the
  // header to an empty file.
  void EmptyFile() override;
  // Raises 8961 when the free head does not fit the block count.
  virtual void VerifyHeader();
  // The header checks of verify (verify = true) and repair
  // (blob_header_repair.cpp): every finding is a line sent to `log` (may be
  // null); repair also fixes the header, cuts a trailing partial block off
  // the file and marks the header for writing. Verify changes nothing. True
  // when no check fired.
  virtual bool RepairHeader(TMaintenanceLog* log, bool verify);
  bool HeaderChanged() override;
  uint16_t CorruptErrorCode() const override;

  // ---- header ----
  const TBlobHeader& Header() const { return header_; }
  bool HeaderIsChanged() const { return header_changed_; }
  int32_t FreeHead() const { return header_.free_head; }
  void SetFreeHead(int32_t block);
  int32_t NextBlockNumber() const { return header_.next_block; }
  void SetNextBlockNumber(int32_t next_block);
  // Usable data bytes per block (block size - 18).
  int32_t BlockDataBytes() const { return BlockDataSize(block_size_); }

  // ---- blocks ----
  // Pins block `block` (1..LastUnitNumber(), else 8963), reading `blocks_ahead` blocks from it in one go when it is not
  // cached. False when the table changed on disk (nothing pinned).
  bool GetBlock(TDataCursor* cursor, int32_t block, TPinnedBlock& out, int32_t blocks_ahead = 1);
  // Copies up to `count` of the block's used bytes from data offset `offset`
  // into destination; returns the bytes copied. 10029 when the range does
  // not fit the data area.
  int32_t ReadBlockData(const TBlock& block, int32_t offset, int32_t count,
                        uint8_t* destination) const;
  // Copies count bytes to data offset `offset`; used := offset + count.
  void WriteBlockData(TBlock& block, int32_t offset, int32_t count, const uint8_t* source);
  // Takes the free head (or appends a block), clears it and returns it pinned.
  TPinnedBlock AllocateBlock(TDataCursor* cursor);
  // Puts a block at the head of the free chain.
  void FreeBlock(TBlock& block);
  // Frees the chain that starts at first_block; the whole chain is checked
  // before any block is freed.
  void FreeBlobChain(TDataCursor* cursor, int32_t first_block);

  // ---- values ----
  // Fills the buffer with the value its reference names (decompressed when
  // the field has a compression level).
  void ReadBlob(TDataCursor* cursor, TBlobBuffer& buffer);
  // Stores every modified buffer of one record being posted, each under a
  // new BLOB ID; the buffers' references then hold what the record's BLOB
  // fields must hold. Buffers of different records raise 8963.
  void WriteBlob(TDataCursor* cursor, std::span<TBlobBuffer* const> buffers,
                 const TNextBlobId& next_blob_id);
  // Stores one value under blob_id.
  void WriteBlob(TDataCursor* cursor, TBlobBuffer& buffer, int32_t blob_id);

  // A block-size scratch area used to decrypt block images.
  std::span<uint8_t> BlockScratch();

 private:
  [[noreturn]] void Raise(uint16_t code) const;
  // GetBlock without the range check (LastUnitNumber() + 1 appends).
  bool PinUnit(TDataCursor* cursor, int32_t block, TPinnedBlock& out, int32_t blocks_ahead);
  // Pins block `block` or raises: 8963 when out of range, 8708 when the
  // table changed on disk during a write.
  TPinnedBlock FetchForWrite(TDataCursor* cursor, int32_t block, int32_t blocks_ahead);
  bool ValidBlockNumber(int32_t block) const {
    return block >= 1 && block <= LastUnitNumber();
  }
  // Blocks of the chain from first_block in link order; 8963 when a link
  // leaves the file or a block comes twice.
  std::vector<int32_t> CollectChain(TDataCursor* cursor, int32_t first_block);
  // The blocks of an old value that a rewrite may reuse: the chain from
  // first_block in link order, up to the first link that is 0, leaves the
  // file, comes back to a block already taken or reaches a block of another
  // BLOB ID. 8708 when the first block itself carries another BLOB ID.
  std::vector<int32_t> ReusableChain(TDataCursor* cursor, int32_t first_block, int32_t blob_id);
  // Frees chain[from..] in link order with chain[from] last.
  void FreeChainTail(TDataCursor* cursor, const std::vector<int32_t>& chain, size_t from);
  // One pass of ReadBlob; false when the table changed on disk.
  bool TryReadChain(TDataCursor* cursor, const TBlobBuffer& buffer, std::vector<uint8_t>& out);
  void StoreValue(TDataCursor* cursor, TBlobBuffer& buffer, int32_t blob_id,
                  std::span<const uint8_t> stored);
  void SetHeaderChanged();

  int32_t block_size_;
  TBlobHeader header_;
  bool header_changed_ = false;
  int32_t read_ahead_hint_ = 1;
  // Consecutive block numbers pinned so far, and the last one pinned.
  static constexpr int32_t kSequentialPinsForRun = 3;
  static constexpr int32_t kSequentialRunBlocks = 128;
  int32_t sequential_pins_ = 0;
  int32_t last_pinned_block_ = -1;
  std::vector<uint8_t> header_image_;
  std::vector<uint8_t> block_scratch_;
};

}  // namespace varnex
