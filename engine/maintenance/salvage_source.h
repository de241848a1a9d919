// Reading what is left of a damaged table, byte by byte and read-only: the
// files are opened for reading only and never through the engine's table
// objects (which would re-create a missing index file or write headers).
//
//  1. Shape: the field definitions, record size, BLOB block size, index page
//     size, locale and attributes, from a data file whose header is sound:
//     version 6, a known signature, 1 to 1024 fields whose stored sizes and
//     offsets agree with the layout rules and the header's record size.
//  2. Index shape: the primary, secondary and text index descriptors of an
//     index file whose header is sound (version 6, known signature, at most
//     30 secondary indexes).
//  3. Records: physical record n lies at 512 + 768 x field count +
//     (n - 1) x record size of the shape; a record is decrypted on its own.
//  4. BLOBs: a chain is whole when every block lies in the file, carries the
//     record's BLOB ID, holds min(block size - 18, bytes still to come) bytes,
//     no block repeats, and the bytes add up to the first block's total.
//     Compressed values are uncompressed; one that does not is not whole.
#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/crypto/data_password.h"
#include "engine/data/data_header.h"
#include "engine/data/field_def.h"
#include "engine/crypto/file_signature.h"
#include "engine/index/index_descriptor.h"

namespace varnex {

struct TTableShape {
  data::TDataHeader header;  // as read; its counters are trusted only from the table's own header
  std::vector<data::TFieldDef> fields;
  std::optional<TDataPassword> password;  // the matching one when encrypted
};

struct TIndexShape {
  std::vector<TIndexDescriptor> indexes;  // slot 0 (primary), then the secondary ones
  TIndexDescriptor text;                  // slot 31
};

// The signatures a table file may carry: the engine's and the default one
// (engine/crypto/file_signature.h).
struct TKnownSignatures {
  std::string engine_signature;
  bool Accepts(std::span<const uint8_t, kFileSignatureSize> signature) const {
    return IsAcceptedSignature(signature, engine_signature);
  }
};

// The shape of a data file, or nullopt when its header or definitions are
// not sound. An encrypted header that none of the passwords matches raises
// 10498 naming the table.
std::optional<TTableShape> ReadTableShape(const std::string& data_path,
                                          const std::string& table_name,
                                          const TKnownSignatures& signatures,
                                          const std::vector<std::string>& passwords);

// The index definitions of an index file, or nullopt when it is missing or
// its header is not sound.
std::optional<TIndexShape> ReadIndexShape(const std::string& index_path,
                                          const TKnownSignatures& signatures,
                                          const TDataPassword* password);

// Records of the data file in the given shape, read one at a time.
class TSalvageRecords {
 public:
  TSalvageRecords(const std::string& data_path, const TTableShape& shape,
                  const TDataPassword* password);
  int64_t Count() const { return count_; }
  // Record n (1-based), decrypted.
  std::vector<uint8_t> Read(int64_t record_no);

 private:
  std::ifstream file_;
  const TDataPassword* password_;
  int64_t start_ = 0;
  int64_t size_ = 0;
  int64_t count_ = 0;
};

// True when an active record's stored checksum matches its fields.
bool ChecksumMatches(std::span<const uint8_t> record, const std::vector<data::TFieldDef>& fields);

// BLOB chains of the BLOB file (rule 4); a missing file has no whole chain.
class TSalvageBlobs {
 public:
  TSalvageBlobs(const std::string& blob_path, int32_t block_size, const TDataPassword* password,
                std::string table_name);
  // The value of a BLOB field of the record, or nullopt when its chain is
  // not whole. A NULL field is not asked for.
  std::optional<std::vector<uint8_t>> Read(const data::TFieldDef& def,
                                           std::span<const uint8_t> record);

 private:
  std::optional<std::vector<uint8_t>> Block(int32_t block_no);

  std::ifstream file_;
  int32_t block_size_;
  const TDataPassword* password_;
  std::string table_name_;
  int64_t block_count_ = 0;
};

}  // namespace varnex
