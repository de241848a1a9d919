// Format constants of the data file (".dat"). The full layout is described in
// docs/file-formats.md ("Data file"); in short:
//
//   offset                          size                 content
//   0                               512                  table header (never encrypted)
//   512                             768 * field count    field definitions, field 1 first
//                                                        (one encrypted buffer)
//   512 + 768 * field count         record size * n      records; record n (1-based) at
//                                                        512 + 768 * fields + (n - 1) * size
//
// Table header (all integers little-endian):
//   0 change counter i32 | 4 reserved | 8 version u8 | 9 signature MD5[16]
//   25 free-chain head u32 | 29 next record number i32 | 33 last record ID i32
//   37 last auto-increment i32 | 41 record count i32 | 45 record size u16
//   47 field count u16 | 49 BLOB field count i16 | 51 BLOB block size i32
//   55 last BLOB ID i32 | 59 index page size i32 | 63 last update f64
//   71 description text(100) | 172 encrypted u8 | 173 password check[16]
//   189 locale i32 | 193 user major u16 | 195 user minor u16
//   197 header-changed flag u8 | 198 reserved[314]
//
// Record: 0 status u8 | 1 own number / next free u32 | 5 RecordID i32
//   9 RecordHash[16] | 25 per stored field: null flag u8 + physical size bytes
//   | zero padding to the record size (a multiple of 8, at most 32768).
#pragma once

#include <cstddef>
#include <cstdint>

namespace varnex::data {

inline constexpr size_t kDataHeaderSize = 512;
inline constexpr size_t kFieldDefSize = 768;

// Format version byte: 6 is "4.00"; 0..5 are the older known versions.
inline constexpr uint8_t kCurrentVersion = 6;
inline constexpr uint8_t kFirstUnknownVersion = 7;
inline constexpr size_t kSignatureSize = 16;
inline constexpr size_t kPasswordCheckSize = 16;

// Table header offsets.
inline constexpr size_t kHdrChangeCount = 0;
inline constexpr size_t kHdrVersion = 8;
inline constexpr size_t kHdrSignature = 9;
inline constexpr size_t kHdrFreeHead = 25;
inline constexpr size_t kHdrNextRecordNo = 29;
inline constexpr size_t kHdrLastRecordId = 33;
inline constexpr size_t kHdrLastAutoInc = 37;
inline constexpr size_t kHdrRecordCount = 41;
inline constexpr size_t kHdrRecordSize = 45;
inline constexpr size_t kHdrFieldCount = 47;
inline constexpr size_t kHdrBlobFieldCount = 49;
inline constexpr size_t kHdrBlobBlockSize = 51;
inline constexpr size_t kHdrLastBlobId = 55;
inline constexpr size_t kHdrIndexPageSize = 59;
inline constexpr size_t kHdrLastUpdate = 63;
inline constexpr size_t kHdrDescription = 71;
inline constexpr size_t kHdrEncrypted = 172;
inline constexpr size_t kHdrPasswordCheck = 173;
inline constexpr size_t kHdrLocale = 189;
inline constexpr size_t kHdrUserMajor = 193;
inline constexpr size_t kHdrUserMinor = 195;
inline constexpr size_t kHdrChangedFlag = 197;

inline constexpr size_t kDescriptionMax = 100;  // text(100)

// Field definition offsets.
inline constexpr size_t kFdNumber = 0;
inline constexpr size_t kFdName = 2;
inline constexpr size_t kFdDescription = 63;
inline constexpr size_t kFdType = 164;
inline constexpr size_t kFdSubType = 165;
inline constexpr size_t kFdSize = 166;
inline constexpr size_t kFdDecimals = 168;
inline constexpr size_t kFdPhysicalSize = 169;
inline constexpr size_t kFdDecimalsCopy = 171;
inline constexpr size_t kFdOffset = 172;
inline constexpr size_t kFdRequired = 174;
inline constexpr size_t kFdCharCase = 175;
inline constexpr size_t kFdMinValue = 176;
inline constexpr size_t kFdMaxValue = 277;
inline constexpr size_t kFdDefaultValue = 378;
inline constexpr size_t kFdCompression = 479;
inline constexpr size_t kFdComputed = 480;
inline constexpr size_t kFdQueryReserved = 481;  // 4 + 104 bytes, query result tables only
inline constexpr size_t kFdQueryReservedSize = 108;
inline constexpr size_t kFdPosition = 589;

inline constexpr size_t kFieldNameMax = 60;   // text(60)
inline constexpr size_t kFieldDescMax = 100;  // text(100)
inline constexpr size_t kValueTextMax = 100;  // text(100)

// Record system area.
inline constexpr size_t kRecStatus = 0;
inline constexpr size_t kRecLink = 1;
inline constexpr size_t kRecRecordId = 5;
inline constexpr size_t kRecRecordHash = 9;
inline constexpr size_t kRecordSystemSize = 25;
inline constexpr uint8_t kRecordActive = 0;
inline constexpr uint8_t kRecordDeleted = 1;

// Limits.
inline constexpr uint16_t kMaxFieldCount = 1024;
inline constexpr int16_t kMaxBlobFieldCount = 128;
inline constexpr size_t kMaxRecordSize = 32768;
inline constexpr size_t kRecordSizeAlign = 8;
inline constexpr int32_t kMaxIdentifier = 2147483647;  // followed by 1

// Last update is stored as (days since 30 December 1899) - kLastUpdateBias.
inline constexpr double kLastUpdateBias = 693594.0;

// Cache parameters of the data file (units are records).
inline constexpr int32_t kDataAllocGranularity = 64;
inline constexpr int32_t kDataPoolSize = 64;
inline constexpr int32_t kDataProbeDepth = 4;
inline constexpr int32_t kDataGrowBy = 64;

// Header bytes of a BLOB block and of an index page: the usable bytes of a
// block or page are its size less these.
inline constexpr int32_t kBlobBlockOverhead = 18;
inline constexpr int32_t kIndexPageOverhead = 13;

// The field definitions start right after the header.
inline constexpr size_t kFieldDefsOffset = kDataHeaderSize;

constexpr int64_t DataAreaOffset(uint16_t field_count) {
  return static_cast<int64_t>(kDataHeaderSize) + static_cast<int64_t>(kFieldDefSize) * field_count;
}
constexpr int64_t RecordOffset(uint16_t field_count, uint16_t record_size, uint32_t record_no) {
  return DataAreaOffset(field_count) + static_cast<int64_t>(record_no - 1) * record_size;
}
constexpr size_t RoundRecordSize(size_t running) {
  return (running + kRecordSizeAlign - 1) / kRecordSizeAlign * kRecordSizeAlign;
}
// The identifier that follows last: last + 1, except that 2147483647 is
// followed by 1.
constexpr int32_t NextIdentifier(int32_t last) { return last == kMaxIdentifier ? 1 : last + 1; }

static_assert(RecordOffset(1, 40, 3) == 1360);

// Limits on the BLOB block size the header stores: a table is created only
// with such a size, and its BLOB file opens only with one.
inline constexpr int32_t kMinBlobBlockSize = 64;
inline constexpr int32_t kMaxBlobBlockSize = 65536;
// The highest compression level a BLOB field may carry (zlib's levels 1-9).
inline constexpr uint8_t kMaxFieldCompression = 9;
inline constexpr int32_t kBlobBlockSizeMultiple = 8;

constexpr bool IsValidBlobBlockSize(int32_t block_size) {
  return block_size >= kMinBlobBlockSize && block_size <= kMaxBlobBlockSize &&
         block_size % kBlobBlockSizeMultiple == 0;
}

// Limits on the index page size the header stores: a table is created only
// with such a size, and its data file opens only with one.
inline constexpr int32_t kMinIndexPageSize = 1024;
inline constexpr int32_t kMaxIndexPageSize = 16384;
inline constexpr int32_t kIndexPageSizeMultiple = 8;

constexpr bool IsValidIndexPageSize(int32_t page_size) {
  return page_size >= kMinIndexPageSize && page_size <= kMaxIndexPageSize &&
         page_size % kIndexPageSizeMultiple == 0;
}

// The valid size nearest to a damaged one: clamped into the limits, rounded
// up to the multiple. Repair stores it; a maintenance open reads with it.
constexpr int32_t NearestValidSize(int32_t size, int32_t low, int32_t high, int32_t multiple) {
  const int32_t kept = size < low ? low : size > high ? high : size;
  return (kept + multiple - 1) / multiple * multiple;
}
constexpr int32_t NearestValidBlobBlockSize(int32_t block_size) {
  return NearestValidSize(block_size, kMinBlobBlockSize, kMaxBlobBlockSize, kBlobBlockSizeMultiple);
}
constexpr int32_t NearestValidIndexPageSize(int32_t page_size) {
  return NearestValidSize(page_size, kMinIndexPageSize, kMaxIndexPageSize, kIndexPageSizeMultiple);
}

}  // namespace varnex::data
