// The reasons for which a table component holds its database. The database
// is acquired when the first reason is set and released when the last one is
// cleared; TDatabaseUse sets one reason for the life of a scope.
//
//  1. There are 16 reasons, one bit each.
//  2. A reason that is already set is not set again by a nested scope: the
//     nested scope leaves it alone and the outer one clears it.
#pragma once

#include <cstdint>

namespace varnex {

enum class TDatabaseUseReason : uint8_t {
  kOpenDataset = 0,
  kMaintenance = 3,
  kIndexDefinitions = 5,
};

inline constexpr int kDatabaseUseReasonCount = 16;

inline constexpr uint16_t ReasonBit(TDatabaseUseReason reason) {
  return static_cast<uint16_t>(1u << static_cast<uint8_t>(reason));
}

}  // namespace varnex
