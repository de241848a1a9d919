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
      {300000, 6, 4000000, true, 2},    // runs large enough for the second thread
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

// The same unsigned byte order, without telling the sorter so: it sorts
// through Compare alone.
class TOpaqueByteComparator final : public TIndexKeyComparator {
 public:
  int Compare(const uint8_t* a, const uint8_t* b, size_t n) const override {
    return std::memcmp(a, b, n);
  }
};

// A byte-order comparator sorts on the keys' leading bytes held beside each
// pair; keys shorter and longer than those bytes, differing before, inside
// and after them, come out as a sort through Compare gives them.
TEST(KeyRunSorterTest, LeadingByteSortGivesTheComparatorOrder) {
  const TByteKeyComparator bytes;
  const TOpaqueByteComparator opaque;
  for (const size_t key_length : {1, 3, 8, 9, 12, 13, 41}) {
    for (const int threads : {1, 2}) {
      SCOPED_TRACE(::testing::Message() << "key length " << key_length << ", threads " << threads);
      std::mt19937 random(static_cast<uint32_t>(key_length));
      std::vector<std::vector<uint8_t>> keys;
      for (size_t i = 0; i < 70000; ++i) {
        std::vector<uint8_t> key(key_length, 0x41);
        // Differences at the first byte, at the last byte of the prefix, just
        // after it and at the end; many keys are wholly equal.
        for (const size_t at : {size_t{0}, size_t{11}, size_t{12}, key_length - 1}) {
          if (at < key_length) key[at] = static_cast<uint8_t>(0x7E + random() % 4);
        }
        keys.push_back(std::move(key));
      }
      std::vector<std::vector<TPair>> results;
      for (const TIndexKeyComparator* comparator :
           {static_cast<const TIndexKeyComparator*>(&bytes),
            static_cast<const TIndexKeyComparator*>(&opaque)}) {
        testing::TTempDir spill;
        TKeyRunSorter sorter(key_length, *comparator, 64 << 20, spill.path(), "people", threads);
        // Record numbers descend, so their order is not the order of adding.
        for (size_t i = 0; i < keys.size(); ++i) {
          sorter.Add(keys[i].data(), static_cast<uint32_t>(keys.size() - i));
        }
        std::vector<TPair> got;
        sorter.Drain([&](const uint8_t* key, uint32_t record) {
          got.emplace_back(std::vector<uint8_t>(key, key + key_length), record);
        });
        results.push_back(std::move(got));
      }
      std::vector<TPair> expected;
      for (size_t i = 0; i < keys.size(); ++i) {
        expected.emplace_back(keys[i], static_cast<uint32_t>(keys.size() - i));
      }
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(results[0], expected);
      EXPECT_EQ(results[1], expected);
    }
  }
}

}  // namespace
}  // namespace varnex
