// TBlock: split and joined block images; invariants in block.h.
#include "engine/blob/block.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "engine/blob/blob_file.h"

namespace varnex {

TBlock::TBlock(TBlobFile& file) : TBuffer(file) {}

TBlobFile& TBlock::BlobFile() const { return static_cast<TBlobFile&>(File()); }

int32_t TBlock::DataSize() const { return BlockDataSize(BlobFile().UnitSize()); }

// The header is copied only when other is also a TBlock; otherwise the base bytes change but
// header_ keeps its old value.
void TBlock::Assign(const TBuffer& other) {
  TBuffer::Assign(other);
  if (const auto* block = dynamic_cast<const TBlock*>(&other)) header_ = block->header_;
}

// The index number is unused; resizing before the memset and zeroing AllocatedSize bytes clears
// any allocation beyond the data size too.
void TBlock::Clear(int32_t /*index_number*/) {
  header_ = TBlockHeader{};
  const int32_t size = DataSize();
  Resize(size);
  std::memset(Data(), 0, static_cast<size_t>(AllocatedSize()));
  SetDirty(false);
}

// Encrypted blocks are decrypted in the file's shared scratch image, leaving source untouched; the
// header comes from bytes 0-17 and the data from 18 on, e.g. 494 data bytes for a 512-byte block.
void TBlock::LoadFromDisk(const uint8_t* source) {
  TBlobFile& file = BlobFile();
  const int32_t block_size = file.UnitSize();
  const int32_t data_size = BlockDataSize(block_size);
  Resize(data_size);
  if (file.Owner().Encrypted()) {
    std::span<uint8_t> image = file.BlockScratch();
    std::memcpy(image.data(), source, static_cast<size_t>(block_size));
    file.Owner().DecryptBuffer(image);
    header_ = TBlockHeader::DecodeFrom(image.data());
    std::memcpy(Data(), image.data() + kBlockHeaderSize, static_cast<size_t>(data_size));
  } else {
    header_ = TBlockHeader::DecodeFrom(source);
    std::memcpy(Data(), source + kBlockHeaderSize, static_cast<size_t>(data_size));
  }
  SetDirty(false);
}

// The destination must hold a whole block; encryption runs on it after header and data are joined,
// so header_ and the cached data stay plain.
void TBlock::SaveToDisk(uint8_t* destination) {
  TBlobFile& file = BlobFile();
  const int32_t block_size = file.UnitSize();
  header_.EncodeTo(destination);
  std::memcpy(destination + kBlockHeaderSize, Data(),
              static_cast<size_t>(BlockDataSize(block_size)));
  if (file.Owner().Encrypted()) {
    file.Owner().EncryptBuffer(std::span<uint8_t>(destination, static_cast<size_t>(block_size)));
  }
  SetDirty(false);
}

// A buffer that is not a TBlock never matches; a block must match in both header and data bytes.
bool TBlock::SameAs(const TBuffer& other) const {
  const auto* block = dynamic_cast<const TBlock*>(&other);
  return block != nullptr && block->header_ == header_ && TBuffer::SameAs(other);
}

// Like the other setters below, an unchanged value returns early so the block is not marked dirty
// for a no-op write.
void TBlock::SetPrev(int32_t value) {
  if (header_.prev == value) return;
  header_.prev = value;
  SetDirty(true);
}

void TBlock::SetNext(int32_t value) {
  if (header_.next == value) return;
  header_.next = value;
  SetDirty(true);
}

void TBlock::SetUsed(uint16_t value) {
  if (header_.used == value) return;
  header_.used = value;
  SetDirty(true);
}

void TBlock::SetBlobId(int32_t value) {
  if (header_.blob_id == value) return;
  header_.blob_id = value;
  SetDirty(true);
}

void TBlock::SetTotalSize(int32_t value) {
  if (header_.total_size == value) return;
  header_.total_size = value;
  SetDirty(true);
}

}  // namespace varnex
