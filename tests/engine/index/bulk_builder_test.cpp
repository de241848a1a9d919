// Bottom-up index builds checked against every tree invariant, for every
// compression kind, unique and non-unique, two page sizes and sizes from
// empty to many pages; a built tree then takes inserts and deletes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>

#include "engine/base/coding.h"
#include "engine/base/errors.h"
#include "engine/index/free_chain.h"
#include "engine/index/index_bulk_builder.h"
#include "engine/index/index_tree.h"
#include "engine/index/memory_page_store.h"
#include "tree_checker.h"

namespace varnex {
namespace {

using Bytes = std::vector<uint8_t>;
// Bytes in the single key field; a non-unique key adds a 4-byte tail after it, which gives 12 or
// 16 bytes.
constexpr uint16_t kFieldPart = 12;

TIndexDescriptor MakeDescriptor(TCompressionKind kind, bool unique, bool no_counts) {
  TIndexDescriptor d;
  d.name = "ByKey";
  d.unique = unique;
  d.key_length = static_cast<uint16_t>(kFieldPart + (unique ? 0 : 4));
  d.compression = static_cast<uint8_t>(kind);
  d.field_count = 1;
  d.field_numbers[0] = 1;
  d.no_counts = no_counts;
  return d;
}

// Sorted keys with shared prefixes and zero tails; distinct for a unique
// index, with repeated field parts otherwise.
std::vector<Bytes> SortedKeys(size_t n, bool unique, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<Bytes> keys;
  while (keys.size() < n) {
    Bytes key(kFieldPart + (unique ? 0 : 4), 0);
    key[0] = 1;
    // Non-zero bytes run from index 1 to len - 1, and len is 2..11, so the field part always ends
    // in zeros. Indexes 1..3 draw from only 'A'..'C', which forces shared prefixes.
    const uint32_t len = 2 + rng() % (kFieldPart - 2);
    for (uint32_t i = 1; i < len; ++i) key[i] = static_cast<uint8_t>('A' + rng() % (i < 4 ? 3 : 20));
    if (!unique) {
      // The tail is the key's creation index with its top bit set, so every non-unique key is
      // distinct even when, about one time in four, the field part is copied from the previous
      // key.
      EncodeBigEndian32(key.data() + kFieldPart, static_cast<uint32_t>(keys.size()) ^ 0x80000000u);
      if (!keys.empty() && rng() % 4 == 0) std::copy_n(keys.back().begin(), kFieldPart, key.begin());
    }
    keys.push_back(std::move(key));
  }
  std::sort(keys.begin(), keys.end());
  // Duplicates are dropped here, so a unique set can come back smaller than n; the tests therefore
  // use keys.size(), not the requested size.
  if (unique) keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

class BulkBuilderTest
    : public ::testing::TestWithParam<std::tuple<TCompressionKind, bool, uint32_t>> {};

TEST_P(BulkBuilderTest, BuildsValidTreesOfEverySize) {
  const auto [kind, unique, page_size] = GetParam();
  for (const bool no_counts : {false, true}) {
    // Estimates entries per page from the key part plus 8 bytes; the sizes below probe both sides
    // of this estimate.
    const uint32_t per_page = (page_size - index::kPageHeaderSize) / (kFieldPart + 8);
    for (const size_t size : {size_t{0}, size_t{1}, size_t{per_page}, size_t{per_page + 1}, size_t{5000}}) {
      SCOPED_TRACE("size " + std::to_string(size) + (no_counts ? " no counts" : ""));
      TMemoryPageStore store(page_size);
      store.SetRoundTrip(true);
      store.SetDescriptor(1, MakeDescriptor(kind, unique, no_counts));
      // A freed page is taken from the chain first.
      const uint32_t spare = AllocatePage(store, 1);
      {
        TPinnedPage page(store, 1, spare);
        FreePage(store, *page, spare);
      }
      TByteKeyComparator comparator;
      // The seed depends on the page size and the kind, so each parameter set builds its own
      // repeatable keys.
      const std::vector<Bytes> keys = SortedKeys(size, unique, page_size + static_cast<uint32_t>(kind));
      TIndexBulkBuilder builder(store, 1, comparator);
      for (size_t i = 0; i < keys.size(); ++i) builder.Add(keys[i].data(), static_cast<uint32_t>(i + 1));
      builder.Finish();

      // Runs every structural check: the tree invariants, the free chain, page coverage across
      // both reports, the entry count, and that no page is left pinned.
      auto check = [&](size_t expected) {
        const auto report = testing::CheckIndexTree(store, 1, comparator);
        ASSERT_TRUE(report.Ok()) << report.Text();
        const auto free_chain = testing::CheckFreeChain(store);
        ASSERT_TRUE(free_chain.Ok()) << free_chain.Text();
        const auto coverage = testing::CheckPageCoverage(store, {&report, &free_chain});
        ASSERT_TRUE(coverage.empty()) << coverage.front();
        ASSERT_EQ(report.entries.size(), expected);
        ASSERT_EQ(store.PinnedPages(), 0);
      };
      check(keys.size());
      // An ASSERT failure inside the lambda only returns from the lambda, so the test has to stop
      // here itself.
      if (HasFatalFailure()) return;
      const auto report = testing::CheckIndexTree(store, 1, comparator);
      for (size_t i = 0; i < keys.size(); ++i) {
        ASSERT_EQ(report.entries[i].first, keys[i]);
        ASSERT_EQ(report.entries[i].second, i + 1);
      }
      if (keys.size() > 1) {
        EXPECT_EQ(store.FirstFreePage(), 0u);
      }

      TIndexTree tree(store, 1, comparator);
      if (!no_counts) {
        ASSERT_EQ(tree.KeyCount(), keys.size());
        // SeekLogical takes 1-based positions, so position i + 1 must hold record i + 1. Counts
        // exist only when no_counts is false.
        for (size_t i = 0; i < keys.size(); i += 97) {
          ASSERT_EQ(tree.RecordAt(tree.SeekLogical(i + 1)), i + 1);
        }
      }
      // The built tree keeps working under the insert and delete paths.
      for (size_t i = 0; i < keys.size(); i += 2) tree.Delete(keys[i].data());
      check(keys.size() / 2);
      if (HasFatalFailure()) return;
      // Reinserting with the original record numbers brings the count back to keys.size().
      for (size_t i = 0; i < keys.size(); i += 2) tree.Insert(keys[i].data(), static_cast<uint32_t>(i + 1));
      check(keys.size());
      if (HasFatalFailure()) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    AllKinds, BulkBuilderTest,
    ::testing::Combine(::testing::Values(TCompressionKind::kNone, TCompressionKind::kDuplicate,
                                         TCompressionKind::kTrailing, TCompressionKind::kFull),
                       ::testing::Bool(), ::testing::Values(128u, 1024u)),
    [](const auto& info) {
      // Produces names such as Kind0UniquePage128 from the kind's integer value, the unique flag
      // and the page size.
      return "Kind" + std::to_string(static_cast<int>(std::get<0>(info.param))) +
             (std::get<1>(info.param) ? "Unique" : "NonUnique") + "Page" +
             std::to_string(std::get<2>(info.param));
    });

TEST(BulkBuilderOrder, RejectsDescendingAndDuplicateUniqueKeys) {
  TByteKeyComparator comparator;
  for (const bool unique : {true, false}) {
    TMemoryPageStore store(1024);
    store.SetDescriptor(1, MakeDescriptor(TCompressionKind::kNone, unique, false));
    TIndexBulkBuilder builder(store, 1, comparator);
    // Every byte of low is 1 and every byte of high is 2, so high sorts above low; high is added
    // first so that the second Add is descending.
    Bytes low(kFieldPart + (unique ? 0 : 4), 1);
    Bytes high(low.size(), 2);
    builder.Add(high.data(), 1);
    try {
      builder.Add(low.data(), 2);
      FAIL() << "descending key accepted";
    } catch (const EVARNEXEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), VARNEX_INDEXCORRUPT);
    }
    if (unique) {
      try {
        // Only the unique index rejects an equal key, and the error carries the descriptor's name.
        builder.Add(high.data(), 3);
        FAIL() << "duplicate accepted";
      } catch (const EVARNEXEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), VARNEX_KEYVIOL);
        EXPECT_EQ(e.ErrorIndexName(), "ByKey");
      }
    }
  }
}

}  // namespace
}  // namespace varnex
