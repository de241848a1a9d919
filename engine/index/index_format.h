// Format constants of the index file (".idx"). The full layout is described
// in docs/file-formats.md ("Index file"); in short:
//
//   offset   size         content
//   0        512          file header
//   512      24576        index descriptor block: 32 slots x 768 bytes
//   25088    P each       pages; page N (1-based) at 25088 + (N - 1) * P
//
// File header (integers little-endian):
//   0 change counter i32 | 4 reserved | 8 version u8 | 9 signature MD5[16]
//   25 first free page u32 | 29 next page number u32 | 33 secondary count u8
//   34 root page u32[32] | 162 first parameter page u32[32] | 290 unused[222]
//
// Descriptor (768 bytes):
//   0 name text(60) | 61 key length u16 | 63 unused[63] | 126 descending u8
//   127 case-insensitive u8 | 128 unique u8 | 129 compression u8
//   130 key field count u8 | 131 per-field descending u8[128]
//   259 key field numbers i16[128] | 515 no-counts u8 | 516 zero[252]
//
// Page (P bytes):
//   0 kind u8 | 1 entry count u16 | 3 previous page u32 | 7 next page u32
//   11 used bytes u16 (compressed leaves only) | 13 entries or parameter bytes
#pragma once

#include <cstddef>
#include <cstdint>

namespace varnex::index {

inline constexpr size_t kIndexHeaderSize = 512;
inline constexpr size_t kDescriptorSize = 768;
inline constexpr int kSlotCount = 32;
inline constexpr size_t kDescriptorBlockSize = kDescriptorSize * kSlotCount;  // 24576
inline constexpr size_t kDescriptorBlockOffset = kIndexHeaderSize;
inline constexpr size_t kIndexDataStart = kIndexHeaderSize + kDescriptorBlockSize;  // 25088

static_assert(kIndexDataStart == 25088);

// Descriptor slots.
inline constexpr int kPrimarySlot = 0;
inline constexpr int kMaxSecondaryIndexes = 30;
inline constexpr int kTextIndexSlot = 31;
inline constexpr const char* kTextIndexName = "Sys Text";
inline constexpr const char* kPrimaryIndexName = "Primary";

// Format version and signature.
inline constexpr uint8_t kCurrentVersion = 6;
inline constexpr uint8_t kFirstUnknownVersion = 7;
inline constexpr size_t kSignatureSize = 16;

// File header offsets.
inline constexpr size_t kHdrChangeCount = 0;
inline constexpr size_t kHdrVersion = 8;
inline constexpr size_t kHdrSignature = 9;
inline constexpr size_t kHdrFirstFreePage = 25;
inline constexpr size_t kHdrNextPage = 29;
inline constexpr size_t kHdrSecondaryCount = 33;
inline constexpr size_t kHdrRootPages = 34;
inline constexpr size_t kHdrParamPages = 162;
inline constexpr size_t kHdrUnused = 290;

// Descriptor offsets and limits.
inline constexpr size_t kDescName = 0;
inline constexpr size_t kMaxIndexNameLength = 60;
inline constexpr size_t kDescKeyLength = 61;
inline constexpr size_t kDescDescending = 126;
inline constexpr size_t kDescCaseInsensitive = 127;
inline constexpr size_t kDescUnique = 128;
inline constexpr size_t kDescCompression = 129;
inline constexpr size_t kDescFieldCount = 130;
inline constexpr size_t kDescFieldDescending = 131;
inline constexpr size_t kDescFieldNumbers = 259;
inline constexpr size_t kDescNoCounts = 515;
inline constexpr int kMaxKeyFields = 128;

// Pseudo key fields.
inline constexpr int16_t kRecordIdField = -1;
inline constexpr int16_t kRecordHashField = -2;
inline constexpr uint32_t kRecordIdKeySize = 4;
inline constexpr uint32_t kRecordHashKeySize = 16;

// Key length limits: the field part S = sum(key size + 1) of the key fields.
inline constexpr uint32_t kMaxKeyFieldPart = 4106;
inline constexpr uint32_t kKeyFieldPartPageDivisor = 3;
inline constexpr uint16_t kRecordIdSuffixSize = 4;

// Default descriptors.
inline constexpr uint16_t kDefaultPrimaryKeyLength = 5;
inline constexpr uint16_t kTextIndexKeyLength = 68;

// Page header offsets.
inline constexpr size_t kPageKind = 0;
inline constexpr size_t kPageCount = 1;
inline constexpr size_t kPagePrevious = 3;
inline constexpr size_t kPageNext = 7;
inline constexpr size_t kPageUsedBytes = 11;
inline constexpr size_t kPageHeaderSize = 13;

// Entry parts.
inline constexpr size_t kPointerSize = 4;
inline constexpr size_t kCountSize = 4;
inline constexpr size_t kPrefixByteSize = 1;
// Leading-duplicate and trailing-zero counts fit one byte.
inline constexpr uint32_t kMaxCompressCount = 254;

// Deepest path a descent may take.
inline constexpr int kMaxTreeDepth = 64;

// Text-indexing parameters: each character set is 256 bits.
inline constexpr uint32_t kCharSetSize = 32;

// The largest page size whose used-bytes total fits the 16-bit field.
inline constexpr uint32_t kMaxPageSize = kPageHeaderSize + 0xFFFF;

}  // namespace varnex::index
