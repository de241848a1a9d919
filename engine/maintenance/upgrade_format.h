// Constants of the older table formats that the upgrade reads, and of the
// upgrade's own log lines.
//
// Old data file (versions 0..5), as far as the upgrade relies on it:
//  1. The file starts with a 512-byte header; the upgrade reads its first
//     127 bytes: +4 int32 BLOB block size, +8 version byte, +9 int32 first
//     free record, +13 int32 next physical record number, +17 int32 last
//     assigned number, +21 uint16 record length, +23 uint16 field count,
//     +25 int16 BLOB field count, +27 8 bytes last-update time, +86 byte
//     encrypted flag.
//  2. Versions 3..5 keep 768-byte field descriptors (the current layout) at
//     offset 512; versions 0..2 keep 265-byte descriptors, which this engine
//     cannot read.
//  3. The record system area is 9 bytes: state, link, RecordID.
//  4. An auto-increment field holds its 4 bytes at its offset, without a
//     null flag.
//  5. A BLOB slot is a null flag and a 4-byte byte offset into the BLOB file
//     (versions up to 3); version 4 adds a 4-byte BLOB identifier; version 5
//     stores the first block number and the identifier.
//  6. A BCD field (versions up to 4) is a null flag and an 8-byte integer
//     scaled by 10000 (the currency form).
//  7. A BLOB file of version 5 has the current layout; BLOB files of older
//     versions keep blocks whose layout this engine cannot read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace varnex::upgrade {

inline constexpr size_t kOldHeaderReadSize = 127;
inline constexpr size_t kOldHeaderSize = 512;
inline constexpr size_t kOldFieldDefSize = 768;

inline constexpr size_t kOldBlobBlockSize = 4;
inline constexpr size_t kOldVersion = 8;
inline constexpr size_t kOldFirstFree = 9;
inline constexpr size_t kOldNextRecordNo = 13;
inline constexpr size_t kOldLastAssigned = 17;
inline constexpr size_t kOldRecordLength = 21;
inline constexpr size_t kOldFieldCount = 23;
inline constexpr size_t kOldBlobFieldCount = 25;
inline constexpr size_t kOldLastUpdate = 27;
inline constexpr size_t kOldLastUpdateSize = 8;
inline constexpr size_t kOldEncrypted = 86;

inline constexpr size_t kOldRecordSystemSize = 9;
inline constexpr size_t kAutoIncValueSize = 4;
inline constexpr size_t kOldBlobOffsetSize = 4;
inline constexpr size_t kOldBlobIdSize = 4;
inline constexpr size_t kOldBcdSize = 8;
inline constexpr int64_t kOldBcdScale = 10000;

// Version bytes.
inline constexpr uint8_t kLastShortDescriptorVersion = 2;  // 265-byte descriptors up to here
inline constexpr uint8_t kLastBlobOffsetOnlyVersion = 3;   // 5-byte BLOB slots up to here
inline constexpr uint8_t kLastByteOffsetVersion = 4;       // byte offsets, old BCD, old texts
inline constexpr uint8_t kCurrentVersion = 6;
inline constexpr const char* kCurrentVersionText = "4.00";

inline constexpr int32_t kNewIndexPageSize = 4096;
inline constexpr int32_t kBlockSizeMultiple = 8;
inline constexpr int32_t kFallbackBlobBlockSize = 512;

// BLOB subtypes kept by the upgrade; any other becomes 0.
inline constexpr uint8_t kMemoSubType = 22;
inline constexpr uint8_t kGraphicSubType = 26;

}  // namespace varnex::upgrade
