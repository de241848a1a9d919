/*
 * Reads a damaged table's files without changing them. ReadTableShape and ReadIndexShape decode
 * the data header, field definitions and index descriptors, returning nullopt whenever a check
 * fails. TSalvageRecords reads fixed-size records by 1-based number from the data area and
 * decrypts each one. TSalvageBlobs follows a BLOB's block chain, checking every block against the
 * record's reference, then decompresses the result. Both readers keep a password pointer they do
 * not own, so the password must outlive them. Every read goes through ReadAt, which resets the
 * stream state first, so one short read does not spoil later reads on the same stream.
 */
#include "engine/maintenance/salvage_source.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <set>

#include "engine/base/coding.h"
#include "varnex/error_codes.h"
#include "engine/base/errors.h"
#include "engine/blob/blob_compression.h"
#include "engine/blob/blob_format.h"
#include "engine/data/data_format.h"
#include "engine/data/record_layout.h"
#include "engine/index/index_format.h"
#include "engine/index/index_header.h"

namespace varnex {

namespace {

// Data and index headers of any other version are treated as unsound.
constexpr uint8_t kCurrentVersion = 6;

int64_t FileSize(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  // -1 when the size cannot be read, which keeps the record and block counts below at zero.
  return error ? -1 : static_cast<int64_t>(size);
}

// `count` bytes at `offset`, or nullopt when the file ends before.
std::optional<std::vector<uint8_t>> ReadAt(std::ifstream& file, int64_t offset, size_t count) {
  std::vector<uint8_t> bytes(count);
  // Clears the eof/fail state left by an earlier short read; without this, the seek and read would
  // fail.
  file.clear();
  file.seekg(offset);
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
  if (!file || static_cast<size_t>(file.gcount()) != count) return std::nullopt;
  return bytes;
}

// The layout is recomputed on a copy. Each field must be numbered 1..n in order, have a nonzero
// type and a name within kFieldNameMax, and carry the size and offset the layout gives. The
// rounded record size must then equal the header's and not exceed kMaxRecordSize.
bool SoundFields(const data::TDataHeader& header, const std::vector<data::TFieldDef>& fields) {
  std::vector<data::TFieldDef> laid_out = fields;
  const size_t running = data::AssignFieldLayout(laid_out);
  for (size_t i = 0; i < fields.size(); ++i) {
    const data::TFieldDef& def = fields[i];
    if (def.number != i + 1 || def.type == 0 || def.name.empty() ||
        def.stored_name_length > data::kFieldNameMax ||
        def.physical_size != laid_out[i].physical_size || def.offset != laid_out[i].offset) {
      return false;
    }
  }
  const size_t record_size = data::RoundRecordSize(running);
  // BLOB fields are read through blocks of the header's size.
  if (data::BlobFieldCountOf(fields) > 0 && !data::IsValidBlobBlockSize(header.blob_block_size)) {
    return false;
  }
  return record_size == header.record_size && record_size <= data::kMaxRecordSize;
}

}  // namespace

std::optional<TTableShape> ReadTableShape(const std::string& data_path,
                                          const std::string& table_name,
                                          const TKnownSignatures& signatures,
                                          const std::vector<std::string>& passwords) {
  std::ifstream file(data_path, std::ios::binary);
  if (!file) return std::nullopt;
  const auto bytes = ReadAt(file, 0, data::kDataHeaderSize);
  if (!bytes) return std::nullopt;
  TTableShape shape;
  shape.header = data::DecodeDataHeader(bytes->data());
  const data::TDataHeader& header = shape.header;
  // The field count must lie between 1 and kMaxFieldCount before it sizes the definitions read.
  if (header.version != kCurrentVersion || !signatures.Accepts(header.signature) ||
      header.field_count == 0 || header.field_count > data::kMaxFieldCount) {
    return std::nullopt;
  }
  if (header.encrypted) {
    for (const std::string& text : passwords) {
      TDataPassword password;
      password.SetPassword(text);
      if (password.CheckValueMatches(header.password_check)) {
        shape.password = password;
        break;
      }
    }
    // No matching password raises rather than returning nullopt, so salvage stops here instead of
    // falling back to the like table.
    if (!shape.password) RaiseTableError(VARNEX_NOTSUFFTABLERIGHTS, table_name);
  }
  auto defs = ReadAt(file, data::kFieldDefsOffset, data::kFieldDefSize * header.field_count);
  if (!defs) return std::nullopt;
  // The field definitions are stored encrypted as well and are decrypted before decoding.
  if (shape.password) shape.password->DecryptBuffer(*defs);
  for (size_t i = 0; i < header.field_count; ++i) {
    shape.fields.push_back(data::DecodeFieldDef(defs->data() + i * data::kFieldDefSize));
  }
  if (!SoundFields(header, shape.fields)) return std::nullopt;
  return shape;
}

std::optional<TIndexShape> ReadIndexShape(const std::string& index_path,
                                          const TKnownSignatures& signatures,
                                          const TDataPassword* password) {
  std::ifstream file(index_path, std::ios::binary);
  if (!file) return std::nullopt;
  // The header and the descriptor block are read in one read up to the data start. A shorter file
  // is unsound.
  auto head = ReadAt(file, 0, index::kIndexDataStart);
  if (!head) return std::nullopt;
  const std::span<uint8_t> header_bytes(head->data(), index::kIndexHeaderSize);
  const std::span<uint8_t> block(head->data() + index::kDescriptorBlockOffset,
                                 index::kDescriptorBlockSize);
  // The two spans view the same buffer, so the header and the descriptor block are each decrypted
  // in place as separate buffers.
  if (password != nullptr) {
    password->DecryptBuffer(header_bytes);
    password->DecryptBuffer(block);
  }
  const TIndexHeader header = DecodeIndexHeader(header_bytes.data());
  if (header.version != kCurrentVersion || !signatures.Accepts(header.signature) ||
      header.secondary_count > index::kMaxSecondaryIndexes) {
    return std::nullopt;
  }
  TIndexShape shape;
  // Slots 0..secondary_count are decoded, the primary first: a count of 2 gives three descriptors.
  // The text index descriptor comes from its own fixed slot.
  for (int slot = 0; slot <= header.secondary_count; ++slot) {
    shape.indexes.push_back(
        DecodeIndexDescriptor(block.data() + static_cast<size_t>(slot) * index::kDescriptorSize));
  }
  shape.text = DecodeIndexDescriptor(block.data() +
                                     static_cast<size_t>(index::kTextIndexSlot) * index::kDescriptorSize);
  return shape;
}

TSalvageRecords::TSalvageRecords(const std::string& data_path, const TTableShape& shape,
                                 const TDataPassword* password)
    : file_(data_path, std::ios::binary),
      password_(password),
      start_(data::DataAreaOffset(static_cast<uint16_t>(shape.fields.size()))),
      size_(shape.header.record_size) {
  const int64_t file_size = FileSize(data_path);
  // Only whole records count. A file holding start_ plus 2.5 records' bytes gives 2, and the
  // partial tail is ignored.
  if (file_ && size_ > 0 && file_size > start_) count_ = (file_size - start_) / size_;
}

std::vector<uint8_t> TSalvageRecords::Read(int64_t record_no) {
  // A record number past the end makes ReadAt fail, and Read returns an empty vector.
  auto bytes = ReadAt(file_, start_ + (record_no - 1) * size_, static_cast<size_t>(size_));
  if (!bytes) return {};
  if (password_ != nullptr) password_->DecryptBuffer(*bytes);
  return std::move(*bytes);
}

bool ChecksumMatches(std::span<const uint8_t> record, const std::vector<data::TFieldDef>& fields) {
  // A buffer shorter than the system area cannot hold a hash, so it never matches.
  if (record.size() < data::kRecordSystemSize) return false;
  return data::ComputeRecordHash(record, fields) == data::RecordHashOf(record.data());
}

TSalvageBlobs::TSalvageBlobs(const std::string& blob_path, int32_t block_size,
                             const TDataPassword* password, std::string table_name)
    : file_(blob_path, std::ios::binary),
      block_size_(block_size),
      password_(password),
      table_name_(std::move(table_name)) {
  const int64_t file_size = FileSize(blob_path);
  // Only whole blocks after the BLOB file header count, and a block size must exceed the block
  // header size.
  if (file_ && block_size_ > static_cast<int32_t>(kBlockHeaderSize) &&
      file_size > static_cast<int64_t>(kBlobHeaderSize)) {
    block_count_ = (file_size - static_cast<int64_t>(kBlobHeaderSize)) / block_size_;
  }
}

std::optional<std::vector<uint8_t>> TSalvageBlobs::Block(int32_t block_no) {
  // Block numbers are 1-based. Zero, negative and past-the-end numbers fail.
  if (block_no < 1 || block_no > block_count_) return std::nullopt;
  auto bytes = ReadAt(file_,
                      static_cast<int64_t>(kBlobHeaderSize) +
                          static_cast<int64_t>(block_no - 1) * block_size_,
                      static_cast<size_t>(block_size_));
  if (bytes && password_ != nullptr) password_->DecryptBuffer(*bytes);
  return bytes;
}

std::optional<std::vector<uint8_t>> TSalvageBlobs::Read(const data::TFieldDef& def,
                                                        std::span<const uint8_t> record) {
  const size_t at = def.DataOffset();
  if (at + 8 > record.size()) return std::nullopt;
  // The record's reference is the first block number followed by the BLOB id, 4 bytes each.
  int32_t block_no = DecodeInt32(record.data() + at);
  const int32_t blob_id = DecodeInt32(record.data() + at + 4);
  const int32_t payload = block_size_ - static_cast<int32_t>(kBlockHeaderSize);
  std::vector<uint8_t> stored;
  std::set<int32_t> seen;
  int64_t total = -1;
  while (true) {
    // A block number seen twice means the chain loops, so it is treated as broken.
    if (!seen.insert(block_no).second) return std::nullopt;
    const auto block = Block(block_no);
    if (!block) return std::nullopt;
    const uint8_t* b = block->data();
    if (DecodeInt32(b + kBlockBlobIdOffset) != blob_id) return std::nullopt;
    if (total < 0) {
      // The total size is taken from the first block only. A total of 0 or less is treated as
      // broken.
      total = DecodeInt32(b + kBlockTotalSizeOffset);
      if (total <= 0) return std::nullopt;
    }
    const int64_t expected = std::min<int64_t>(payload, total - static_cast<int64_t>(stored.size()));
    // Each block must use exactly min(payload, bytes still missing). With a payload of 500 and a
    // total of 1200, the blocks must use 500, 500 and 200, and the walk then stops.
    if (DecodeFixed16(b + kBlockUsedOffset) != expected) return std::nullopt;
    stored.insert(stored.end(), b + kBlockHeaderSize, b + kBlockHeaderSize + expected);
    if (static_cast<int64_t>(stored.size()) == total) break;
    block_no = DecodeInt32(b + kBlockNextOffset);
  }
  // Compression 0 means the bytes are stored as they are. A decompression failure is treated like
  // a broken chain.
  if (def.compression == 0) return stored;
  try {
    return UncompressBlob(stored, table_name_);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace varnex
