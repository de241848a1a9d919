// TTableDamage: writes chosen bytes into the closed files of a table, so
// that tests can damage a table made with the engine and check what verify
// and repair find.
//
//  1. Offsets are computed from the data file header as it is on disk:
//     record n at 512 + 768 x field count + (n - 1) x record size, BLOB
//     block n at 512 + (n - 1) x block size, index page n at 25088 +
//     (n - 1) x page size.
//  2. Integers are written little-endian through engine/base/coding.h.
//  3. The table must be closed while it is damaged; nothing is cached here.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "engine/base/coding.h"
#include "engine/blob/blob_format.h"
#include "engine/data/data_format.h"
#include "engine/index/index_format.h"
#include "support/temp_dir.h"

namespace varnex::testing {

class TTableDamage {
 public:
  // `base` is the directory path plus the table name, without extension.
  explicit TTableDamage(std::string base)
      : dat_(base + ".dat"), idx_(base + ".idx"), blb_(base + ".blb") {}

  const std::string& DataPath() const { return dat_; }
  const std::string& IndexPath() const { return idx_; }
  const std::string& BlobPath() const { return blb_; }

  // ---- layout read from the data header ----
  int64_t RecordOffset(int32_t record_no) const {
    const auto header = ReadBytes(dat_, 0, data::kDataHeaderSize);
    const int64_t fields = DecodeFixed16(header.data() + data::kHdrFieldCount);
    const int64_t size = DecodeFixed16(header.data() + data::kHdrRecordSize);
    return static_cast<int64_t>(data::kDataHeaderSize) +
           fields * static_cast<int64_t>(data::kFieldDefSize) + (record_no - 1) * size;
  }
  int64_t BlockOffsetOf(int32_t block_no) const {
    return BlockOffset(block_no, DataHeaderInt32(data::kHdrBlobBlockSize));
  }
  int64_t PageOffset(int32_t page_no) const {
    return static_cast<int64_t>(index::kIndexDataStart) +
           (page_no - 1) * static_cast<int64_t>(DataHeaderInt32(data::kHdrIndexPageSize));
  }
  int32_t DataHeaderInt32(size_t offset) const {
    return DecodeInt32(ReadBytes(dat_, static_cast<int64_t>(offset), 4).data());
  }

  // ---- damage ----
  void SetDataHeaderInt32(size_t offset, int32_t value) const {
    WriteInt32(dat_, static_cast<int64_t>(offset), value);
  }
  void SetRecordByte(int32_t record_no, size_t offset, uint8_t value) const {
    WriteBytes(dat_, RecordOffset(record_no) + static_cast<int64_t>(offset), {value});
  }
  void SetRecordInt32(int32_t record_no, size_t offset, int32_t value) const {
    WriteInt32(dat_, RecordOffset(record_no) + static_cast<int64_t>(offset), value);
  }
  int32_t RecordInt32(int32_t record_no, size_t offset) const {
    return DecodeInt32(
        ReadBytes(dat_, RecordOffset(record_no) + static_cast<int64_t>(offset), 4).data());
  }
  void SetBlockInt32(int32_t block_no, size_t offset, int32_t value) const {
    WriteInt32(blb_, BlockOffsetOf(block_no) + static_cast<int64_t>(offset), value);
  }
  void SetBlockUsed(int32_t block_no, uint16_t used) const {
    std::vector<uint8_t> bytes(2);
    EncodeFixed16(bytes.data(), used);
    WriteBytes(blb_, BlockOffsetOf(block_no) + static_cast<int64_t>(kBlockUsedOffset), bytes);
  }
  int32_t BlockInt32(int32_t block_no, size_t offset) const {
    return DecodeInt32(
        ReadBytes(blb_, BlockOffsetOf(block_no) + static_cast<int64_t>(offset), 4).data());
  }
  void SetPageBytes(int32_t page_no, size_t offset, const std::vector<uint8_t>& bytes) const {
    WriteBytes(idx_, PageOffset(page_no) + static_cast<int64_t>(offset), bytes);
  }
  std::vector<uint8_t> PageBytes(int32_t page_no, size_t offset, size_t count) const {
    return ReadBytes(idx_, PageOffset(page_no) + static_cast<int64_t>(offset), count);
  }

  // ---- whole files ----
  std::vector<std::vector<uint8_t>> Snapshot() const {
    return {ReadWholeFile(dat_), ReadWholeFile(idx_), ReadWholeFile(blb_)};
  }

  static std::vector<uint8_t> ReadBytes(const std::string& path, int64_t offset, size_t count) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(offset);
    std::vector<uint8_t> bytes(count);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
    return bytes;
  }
  static void WriteBytes(const std::string& path, int64_t offset, const std::vector<uint8_t>& bytes) {
    std::fstream io(path, std::ios::binary | std::ios::in | std::ios::out);
    io.seekp(offset);
    io.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  static void WriteInt32(const std::string& path, int64_t offset, int32_t value) {
    std::vector<uint8_t> bytes(4);
    EncodeInt32(bytes.data(), value);
    WriteBytes(path, offset, bytes);
  }

 private:
  std::string dat_;
  std::string idx_;
  std::string blb_;
};

}  // namespace varnex::testing
