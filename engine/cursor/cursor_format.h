// Constants of the cursor: name limits, index slot numbers and the callback
// text limit.
//
//  1. A cursor's table name is the table name its caller's name stands for
//     (engine/core/table_name.h).
//  2. Index slot kPhysicalOrder selects no index (physical record order);
//     slot 0 is the primary index, 1..30 the secondary indexes and 31 the
//     text index.
//  3. Texts handed to callbacks are cut to kMaxCallbackText characters.
#pragma once

#include <cstddef>
#include <cstdint>

namespace varnex {

inline constexpr size_t kMaxCallbackText = 255;
inline constexpr uint8_t kPrimaryIndexSlot = 0;
inline constexpr uint8_t kTextIndexSlotNo = 31;
inline constexpr uint8_t kPhysicalOrder = 255;
inline constexpr const char* kPrimaryIndexDisplayName = "Primary";
inline constexpr int32_t kMaxIdentifier = 2147483647;

// The identifier after `value`: 2147483647 is followed by 1.
constexpr int32_t SuccessorIdentifier(int32_t value) {
  return value >= kMaxIdentifier ? 1 : value + 1;
}

}  // namespace varnex
