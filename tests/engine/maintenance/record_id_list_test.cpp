// The set of record identifiers a verify or repair pass has seen.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "engine/maintenance/record_id_list.h"

namespace varnex {
namespace {

TEST(RecordIDListTest, RepeatsFoundInAnyOrderAcrossTheWholeRange) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  // The identifiers cover both ends of the int32 range and the values on either side of 65536, and
  // they are added out of order.
  const std::vector<int32_t> ids = {70000, 5, kMax, -1, 65536, 65535, kMin, 1, 4'000'000, 2};
  TRecordIDList list;
  list.Reserve(ids.size());
  for (const int32_t id : ids) {
    EXPECT_FALSE(list.Contains(id)) << id;
    // Add returns true for an identifier not yet held and false for a repeat.
    EXPECT_TRUE(list.Add(id)) << id;
    EXPECT_TRUE(list.Contains(id)) << id;
  }
  for (const int32_t id : ids) EXPECT_FALSE(list.Add(id)) << id;
  // The neighbours of stored identifiers must not be reported as present.
  for (const int32_t absent : {0, 3, 4, 65537, -2, kMax - 1, kMin + 1}) {
    EXPECT_FALSE(list.Contains(absent)) << absent;
  }
  EXPECT_EQ(list.Count(), ids.size());
  list.Clear();
  EXPECT_FALSE(list.Contains(5));
  EXPECT_EQ(list.Count(), 0u);
}

TEST(RecordIDListTest, ShuffledMillionHasNoFalseRepeat) {
  TRecordIDList list;
  list.Reserve(1'000'000);
  // A permutation of 1..1000000 (7919 is prime to the count).
  for (int64_t i = 0; i < 1'000'000; ++i) {
    // Because 7919 and 1000000 share no factor, i*7919 mod 1000000 takes each value 0 to 999999
    // once. Adding 1 gives each id from 1 to 1000000 once, for example i=0 gives 1 and i=1 gives
    // 7920.
    const auto id = static_cast<int32_t>((i * 7919) % 1'000'000 + 1);
    ASSERT_TRUE(list.Add(id)) << id;
  }
  // 1000000 was already added in the loop, so this Add is a repeat and returns false.
  EXPECT_FALSE(list.Add(1'000'000));
  EXPECT_EQ(list.Count(), 1'000'000u);
}

}  // namespace
}  // namespace varnex
