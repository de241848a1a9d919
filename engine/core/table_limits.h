// Limits a new table's definition must keep (checked by CreateTable).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/data/data_format.h"

namespace varnex {

inline constexpr size_t kMaxPasswordLength = 128;
inline constexpr uint16_t kMinFieldCount = 1;
inline constexpr uint16_t kMaxTableFieldCount = 1024;
using data::kMinIndexPageSize;
using data::kMaxIndexPageSize;
inline constexpr int kMaxSecondaryIndexCount = 30;
inline constexpr int32_t kMinTableBlobBlockSize = data::kMinBlobBlockSize;
inline constexpr int32_t kMaxTableBlobBlockSize = data::kMaxBlobBlockSize;
// Index page and BLOB block sizes are rounded up to a multiple of this.
inline constexpr int32_t kSizeGranularity = 8;
inline constexpr uint8_t kMaxCompressionLevel = data::kMaxFieldCompression;

constexpr int32_t RoundUpToGranularity(int32_t size) {
  return (size + kSizeGranularity - 1) / kSizeGranularity * kSizeGranularity;
}

}  // namespace varnex
