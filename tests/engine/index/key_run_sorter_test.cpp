// The run sorter hands out the same sequence as one sort in memory, whether
// its keys fit the budget or go to disk in many runs, on one thread or two,
// and leaves no file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <tuple>
#include <vector>

#include "engine/index/key_run_sorter.h"
#include "tests/support/temp_dir.h"

namespace varnex {
namespace {

using TPair = std::pair<std::vector<uint8_t>, uint32_t>;

TEST(KeyRunSorterTest, MergedRunsGiveTheInMemoryOrder) {
  struct TCase {
    size_t keys;
    size_t key_length;
    uint64_t budget;
    bool spills;
    int threads = 1;
  };
  const std::vector<TCase> cases = {
      {0, 8, 1024, false},          // nothing to sort
      {500, 8, 1 << 20, false},     // fits: one sort in memory
      {5000, 8, 1024, true},        // dozens of runs
      {3000, 37, 4096, true},       // odd key length
      {2000, 4, 12, true},          // one pair per run
      {150000, 8, 64 << 20, false, 2},  // sorted on two threads
      {200000, 6, 1400000, true, 2},    // runs sorted on two threads
  };
  TByteKeyComparator comparator;
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.keys << " keys of " << c.key_length);
    testing::TTempDir spill;
    std::mt19937 random(static_cast<uint32_t>(c.keys));
    std::vector<TPair> expected;
    TKeyRunSorter sorter(c.key_length, comparator, c.budget, spill.path(), "people", c.threads);
    for (size_t i = 0; i < c.keys; ++i) {
      // Few distinct first bytes, so equal keys meet across runs.
      std::vector<uint8_t> key(c.key_length, 0);
      key[0] = static_cast<uint8_t>(random() % 7);
      if (c.key_length > 1) key[1] = static_cast<uint8_t>(random() % 3);
      const auto record = static_cast<uint32_t>(i + 1);
      sorter.Add(key.data(), record);
      expected.emplace_back(key, record);
    }
    std::sort(expected.begin(), expected.end());
    std::vector<TPair> got;
    sorter.Drain([&](const uint8_t* key, uint32_t record) {
      got.emplace_back(std::vector<uint8_t>(key, key + c.key_length), record);
    });
    EXPECT_EQ(got, expected);
    EXPECT_EQ(sorter.SpilledRuns() > 0, c.spills);
    EXPECT_TRUE(std::filesystem::is_empty(spill.path()));
  }
}

}  // namespace
}  // namespace varnex
