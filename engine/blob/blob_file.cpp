// TBlobFile: the per-format slots, opening and creating, and the header.
// Block and value operations are in blob_blocks.cpp and blob_values.cpp.
#include "engine/blob/blob_file.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "varnex/error_codes.h"
#include "engine/base/errors.h"
#include "engine/crypto/file_signature.h"
#include "engine/crypto/md5.h"

namespace varnex {
namespace {


bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
  if (suffix.empty() || suffix.size() > text.size()) return false;
  // An empty suffix never matches, so an empty extension setting leaves the name whole.
  return std::equal(suffix.rbegin(), suffix.rend(), text.rbegin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  });
}

}  // namespace

// The header image is sized once here and reused by ReadHeader and WriteHeader.
TBlobFile::TBlobFile(TBufferedFileOwner& owner, int32_t block_size)
    : TBufferedFile(owner), block_size_(block_size), header_image_(kBlobHeaderSize) {}

TBlobFile::TBlobFile(TFileRegistry& registry, TBufferedFileOwner& owner, int32_t block_size)
    : TBufferedFile(registry, owner), block_size_(block_size), header_image_(kBlobHeaderSize) {}

TBlobFile::~TBlobFile() = default;

void TBlobFile::Raise(uint16_t code) const { RaiseTableError(code, Owner().TableName()); }

// The directory and the configured extension are stripped, ignoring case: "/data/Orders.BLB" with
// extension ".blb" gives "Orders".
std::string TBlobFile::GetFileName() const {
  std::string name = FileName();
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const std::string& extension = Owner().EngineSettings().table_blob_extension;
  if (EndsWithNoCase(name, extension)) name.resize(name.size() - extension.size());
  return name;
}

// The header is reset before opening, so a failed open does not leave the previous file's header
// behind.
void TBlobFile::Open() {
  header_ = TBlobHeader{};
  header_changed_ = false;
  TBufferedFile::Open();
  try {
    if (block_size_ < kMinBlobBlockSize || block_size_ > kMaxBlobBlockSize) {
      Raise(VARNEX_HEADERCORRUPT);
    }
    ReadHeader();
    // A version below kBlobFirstForeignVersion is an old format; any other mismatch is treated as
    // a foreign file.
    if (header_.version != kBlobFormatVersion) {
      Raise(header_.version < kBlobFirstForeignVersion ? VARNEX_OLDVERSION
                                                       : VARNEX_BADSIGNATURE);
    }
    if (!IsAcceptedSignature(header_.signature, Owner().EngineSettings().signature)) {
      Raise(VARNEX_BADSIGNATURE);
    }
    ResetCache();
  } catch (...) {
    Close();
    throw;
  }
}

void TBlobFile::CreateFile() {
  // The block size is checked before anything is created on disk.
  if (!IsValidBlobBlockSize(block_size_)) Raise(VARNEX_BLOBLIMIT);
  TBufferedFile::CreateFile();
  header_ = TBlobHeader{};
  header_.version = kBlobFormatVersion;
  header_.signature = FileSignatureDigest(Owner().EngineSettings().signature);
  // Next block 1 means there are no blocks yet, since block numbers start at 1. The changed flag
  // makes the next WriteHeader store the fresh header.
  header_.next_block = 1;
  header_changed_ = true;
  ResetCache();
}

std::unique_ptr<TBuffer> TBlobFile::NewBuffer() { return std::make_unique<TBlock>(*this); }

// This goes through SetNextBlockNumber so that the header is marked for writing.
void TBlobFile::IncUnitCount() { SetNextBlockNumber(header_.next_block + 1); }

int32_t TBlobFile::MaxBufferCount() const {
  const TEngineSettings& settings = Owner().EngineSettings();
  return BufferCountLimit(settings.max_table_blob_buffer_size,
                          settings.max_table_blob_buffer_count, block_size_);
}

int32_t TBlobFile::AllocGranularity() const { return kBlobAllocGranularity; }
int64_t TBlobFile::HeaderSize() const { return static_cast<int64_t>(kBlobHeaderSize); }
int32_t TBlobFile::PoolSize() const { return kBlobPoolSize; }
int32_t TBlobFile::ProbeDepth() const { return kBlobProbeDepth; }
int32_t TBlobFile::GrowBy() const { return kBlobGrowBy; }
uint16_t TBlobFile::CorruptErrorCode() const { return VARNEX_MEMOCORRUPT; }

int32_t TBlobFile::ReadAheadCount(TDataCursor* /*cursor*/, TReadDirection /*direction*/) {
  // The hint is capped at half the cache and is at least 1. With 100 cache buffers, a hint of 128
  // gives 50; with a cache of 1, half is 0 and the floor gives 1.
  const int32_t cache_half = std::max(1, CacheCapacity() / 2);
  return std::clamp(read_ahead_hint_, 1, cache_half);
}

void TBlobFile::ReadHeader() {
  int64_t got = 0;
  {
    // The lock covers only the seek and the read; decryption works on the image afterwards.
    TFileLockGuard lock(*this);
    Seek(platform::TSeekOrigin::kBegin, 0);
    got = ReadBuffer(header_image_.data(), static_cast<int64_t>(kBlobHeaderSize),
                     /*allow_short=*/true);
  }
  // A file shorter than a header is no BLOB file at all.
  if (got < static_cast<int64_t>(kBlobHeaderSize)) Raise(VARNEX_BADSIGNATURE);
  if (Owner().Encrypted()) Owner().DecryptBuffer(header_image_);
  header_ = TBlobHeader::DecodeFrom(header_image_.data());
  header_changed_ = false;
}

bool TBlobFile::WriteHeader(bool force) {
  if (!force && !header_changed_) return false;
  // The counter goes up before encoding, so the header written carries the count of this write.
  ++header_.change_count;
  header_.EncodeTo(header_image_.data(), header_changed_);
  // header_image_ then holds encrypted bytes until the next read or write fills it again.
  if (Owner().Encrypted()) Owner().EncryptBuffer(header_image_);
  {
    TFileLockGuard lock(*this);
    Seek(platform::TSeekOrigin::kBegin, 0);
    WriteBuffer(header_image_.data(), static_cast<int64_t>(kBlobHeaderSize));
  }
  Owner().MarkWritten();
  header_changed_ = false;
  return true;
}

// Unlike SetHeaderChanged, this also bumps the change counter, and WriteHeader bumps it once more.
void TBlobFile::MarkHeaderChanged() {
  ++header_.change_count;
  header_changed_ = true;
}

void TBlobFile::SetHeaderChanged() { header_changed_ = true; }

void TBlobFile::EmptyFile() {
  // Cached blocks are dropped first, so none of them outlives the truncated file.
  DropAll();
  TBufferedFile::EmptyFile();
  // Only the version, next block and free head are reset; the change counter and the signature
  // stay as they were.
  header_.version = kBlobFormatVersion;
  header_.next_block = 1;
  header_.free_head = 0;
  SetHeaderChanged();
}

void TBlobFile::VerifyHeader() {
  if (!header_.IsConsistent()) Raise(VARNEX_HEADERCORRUPT);
}

bool TBlobFile::HeaderChanged() {
  std::vector<uint8_t> image(kBlobHeaderSize);
  {
    TFileLockGuard lock(*this);
    Seek(platform::TSeekOrigin::kBegin, 0);
    ReadBuffer(image.data(), static_cast<int64_t>(kBlobHeaderSize));
  }
  if (Owner().Encrypted()) Owner().DecryptBuffer(image);
  const TBlobHeader on_disk = TBlobHeader::DecodeFrom(image.data());
  // The disk header counts as changed only when its change counter differs. It then replaces the
  // in-memory header, and any unwritten header change is dropped.
  if (on_disk.change_count == header_.change_count) return false;
  header_ = on_disk;
  header_changed_ = false;
  return true;
}

void TBlobFile::SetFreeHead(int32_t block) {
  // Setting the same value leaves the header unmarked, so an unchanged header is not rewritten.
  if (header_.free_head == block) return;
  header_.free_head = block;
  SetHeaderChanged();
}

void TBlobFile::SetNextBlockNumber(int32_t next_block) {
  if (header_.next_block == next_block) return;
  header_.next_block = next_block;
  SetHeaderChanged();
}

std::span<uint8_t> TBlobFile::BlockScratch() {
  // One buffer serves every call, resized to the block size, so a span handed out earlier sees the
  // next caller's bytes.
  block_scratch_.resize(static_cast<size_t>(block_size_));
  return block_scratch_;
}

}  // namespace varnex
