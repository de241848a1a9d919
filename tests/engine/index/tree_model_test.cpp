// The B-tree against an ordered in-memory model: long random insert/delete
// runs for every compression kind, unique and non-unique, two page sizes,
// with every tree invariant checked after each batch.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <tuple>

#include "engine/base/coding.h"
#include "engine/base/errors.h"
#include "engine/index/index_tree.h"
#include "engine/index/memory_page_store.h"
#include "tree_checker.h"

namespace varnex {
namespace {

using Bytes = std::vector<uint8_t>;
// Width of the key's field part; unique keys are exactly this long, while non-unique keys add a
// four-byte record suffix, so key lengths are 12 or 16.
constexpr uint16_t kFieldPart = 12;

// Builds a one-field descriptor for the index under test. The name "ByKey" is what a rejected
// duplicate must report. The key length follows the key layout from RandomKey: 12 bytes for unique
// keys, 16 for non-unique ones.
TIndexDescriptor MakeDescriptor(TCompressionKind kind, bool unique, bool no_counts = false) {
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

// Keys with shared prefixes and zero tails, so both compressions matter.
Bytes RandomKey(std::mt19937& rng, bool unique, uint32_t record_id) {
  // The key starts zeroed, so every byte past the random part stays 0 and keys end in zero tails.
  Bytes key(kFieldPart + (unique ? 0 : 4), 0);
  key[0] = 1;
  // len runs from 2 to 11 (2 plus rng() % 10). The loop fills bytes 1..len-1, so between 1 and 10
  // random bytes follow the fixed leading 1, and byte 11 is always zero.
  const uint32_t len = 2 + rng() % (kFieldPart - 2);
  // Bytes 1 to 3 draw from only 'A'..'C' and later bytes from 'A'..'T'. Many keys therefore share
  // their first few bytes.
  for (uint32_t i = 1; i < len; ++i) key[i] = static_cast<uint8_t>('A' + rng() % (i < 4 ? 3 : 20));
  // The big-endian suffix makes the byte-wise comparator order keys with equal field parts by
  // record id. Each call gets a fresh record_id, so non-unique keys never repeat as whole keys.
  if (!unique) EncodeBigEndian32(key.data() + kFieldPart, record_id ^ 0x80000000u);
  return key;
}

// Parameters are the compression kind, whether the index is unique, and the page size.
class TreeModelTest : public ::testing::TestWithParam<std::tuple<TCompressionKind, bool, uint32_t>> {};

TEST_P(TreeModelTest, RandomRunsKeepEveryInvariant) {
  const TCompressionKind kind = std::get<0>(GetParam());
  const bool unique = std::get<1>(GetParam());
  const uint32_t page_size = std::get<2>(GetParam());
  TMemoryPageStore store(page_size);
  store.SetRoundTrip(true);
  store.SetDescriptor(1, MakeDescriptor(kind, unique));
  TByteKeyComparator comparator;
  TIndexTree tree(store, 1, comparator);
  std::multimap<Bytes, uint32_t> model;
  // The seed comes from the parameters, so each combination replays its own fixed sequence. For
  // example, page 1024 with a unique index seeds 31744 + 7 × kind + 1.
  std::mt19937 rng(static_cast<uint32_t>(page_size) * 31 + static_cast<uint32_t>(kind) * 7 + unique);
  uint32_t next_record = 1;
  int deepest = 0;

  // Runs every structural check and then compares the leaf entries one by one with the sorted
  // model. ASSERTs inside a lambda only return from the lambda, which is why each call is followed
  // by HasFatalFailure.
  auto check = [&](const char* when) {
    const auto report = testing::CheckIndexTree(store, 1, comparator);
    ASSERT_TRUE(report.Ok()) << when << "\n" << report.Text();
    const auto free_chain = testing::CheckFreeChain(store);
    ASSERT_TRUE(free_chain.Ok()) << free_chain.Text();
    const auto coverage = testing::CheckPageCoverage(store, {&report, &free_chain});
    // gtest evaluates the streamed message only on failure, so front() is read only when coverage
    // holds at least one error.
    ASSERT_TRUE(coverage.empty()) << coverage.front();
    ASSERT_EQ(report.entries.size(), model.size());
    size_t i = 0;
    for (const auto& [key, record] : model) {
      ASSERT_EQ(report.entries[i].first, key) << "entry " << i;
      // Only unique indexes compare the stored record number; non-unique keys already carry the
      // record id in their last four bytes.
      if (unique) {
        ASSERT_EQ(report.entries[i].second, record);
      }
      ++i;
    }
    // Every page pinned during the batch must have been released again.
    ASSERT_EQ(store.PinnedPages(), 0);
    ASSERT_EQ(tree.KeyCount(), model.size());
    deepest = std::max(deepest, report.depth);
  };

  // 24 batches of 300 operations. Inserts win 70 of 100 draws in batches 0 to 11 and 25 in batches
  // 12 to 23, so the tree grows deep first and then thins out.
  for (int batch = 0; batch < 24; ++batch) {
    // Grow in the first half, shrink towards empty in the second.
    const int insert_weight = batch < 12 ? 70 : 25;
    for (int op = 0; op < 300; ++op) {
      // An empty model forces an insert, because a delete needs an existing key to pick.
      if (model.empty() || static_cast<int>(rng() % 100) < insert_weight) {
        const Bytes key = RandomKey(rng, unique, next_record);
        const uint32_t record = next_record++;
        // A duplicate in a unique index must be refused with VARNEX_KEYVIOL naming the index. The
        // record number was consumed anyway, and continue keeps the key out of the model.
        if (unique && model.count(key) > 0) {
          try {
            tree.Insert(key.data(), record);
            FAIL() << "duplicate accepted";
          } catch (const EVARNEXEngineError& e) {
            ASSERT_EQ(e.ErrorCode(), VARNEX_KEYVIOL);
            ASSERT_EQ(e.ErrorIndexName(), "ByKey");
          }
          continue;
        }
        tree.Insert(key.data(), record);
        model.emplace(key, record);
      } else {
        // Picks a uniformly random existing entry by stepping rng() % size places from the
        // smallest key.
        auto it = model.begin();
        std::advance(it, rng() % model.size());
        tree.Delete(it->first.data());
        model.erase(it);
      }
    }
    check("after batch");
    // Stops the whole test once check has failed, since its ASSERTs could not do that themselves.
    if (HasFatalFailure()) return;

    // Movement both ways matches the model.
    std::vector<Bytes> forward;
    for (TIndexPosition at = tree.First(); at.Valid(); at = tree.Next(at)) forward.push_back(tree.KeyAt(at));
    std::vector<Bytes> backward;
    for (TIndexPosition at = tree.Last(); at.Valid(); at = tree.Prior(at)) backward.push_back(tree.KeyAt(at));
    ASSERT_EQ(forward.size(), model.size());
    // Backward traversal reversed must equal forward traversal, so Next and Prior walk the same
    // chain.
    ASSERT_TRUE(std::equal(forward.begin(), forward.end(), backward.rbegin(), backward.rend()));

    // Logical record numbers agree with positions in the model.
    uint64_t n = 0;
    // Samples entries 1, 38, 75 and so on, whose 1-based model positions are the logical numbers
    // that LogicalNumber and SeekLogical must agree with.
    for (auto it = model.begin(); it != model.end(); ++it) {
      ++n;
      if (n % 37 != 1) continue;
      if (unique) {
        ASSERT_EQ(tree.LogicalNumber(it->first.data()), n);
      }
      const TIndexPosition at = tree.SeekLogical(n);
      ASSERT_TRUE(at.Valid());
      ASSERT_EQ(tree.KeyAt(at), it->first);
    }
  }
  // Removes the remaining keys smallest first, so repeated deletes from the left edge are
  // exercised.
  while (!model.empty()) {
    tree.Delete(model.begin()->first.data());
    model.erase(model.begin());
  }
  check("after deleting everything");
  // A root of 0 marks the slot's tree as empty again.
  EXPECT_EQ(store.RootPage(1), 0u);
  // Small 128-byte pages must have reached at least four levels during the runs, and 1024-byte
  // pages at least two.
  EXPECT_GE(deepest, page_size < 1024 ? 4 : 2);  // the runs reach several levels
}

// 4 kinds × 2 uniqueness settings × 2 page sizes gives 16 instances. Each instance is named from
// the kind's integer value, its uniqueness and its page size.
INSTANTIATE_TEST_SUITE_P(
    AllKinds, TreeModelTest,
    ::testing::Combine(::testing::Values(TCompressionKind::kNone, TCompressionKind::kDuplicate,
                                         TCompressionKind::kTrailing, TCompressionKind::kFull),
                       ::testing::Bool(), ::testing::Values(128u, 1024u)),
    [](const auto& info) {
      return "Kind" + std::to_string(static_cast<int>(std::get<0>(info.param))) +
             (std::get<1>(info.param) ? "Unique" : "NonUnique") + "Page" + std::to_string(std::get<2>(info.param));
    });

// Puts v big-endian in the first four bytes and zeroes the other eight, so byte order equals
// numeric order.
Bytes KeyOf(uint32_t v) {
  Bytes key(kFieldPart, 0);
  EncodeBigEndian32(key.data(), v);
  return key;
}

TEST(TreeShapeTest, FirstKeyMakesRootLeafAndFirstSplitMakesInteriorRoot) {
  TMemoryPageStore store(13 + 3 * 16);  // three uncompressed 12-byte entries per leaf
  store.SetDescriptor(0, MakeDescriptor(TCompressionKind::kNone, true));
  TByteKeyComparator comparator;
  TIndexTree tree(store, 0, comparator);
  tree.Insert(KeyOf(10).data(), 1);
  EXPECT_EQ(store.RootPage(0), 1u);
  {
    TPinnedPage root(store, 0, 1);
    EXPECT_EQ(root->Kind(), TPageKind::kRootLeaf);
  }
  // Inserts 20, 30 and 40, making four keys. The fourth overflows the three-entry leaf, which
  // splits into two leaves of two under a new interior root.
  for (uint32_t v = 20; v <= 40; v += 10) tree.Insert(KeyOf(v).data(), v);
  TPinnedPage root(store, 0, store.RootPage(0));
  EXPECT_EQ(root->Kind(), TPageKind::kRootInterior);
  ASSERT_EQ(root->Count(), 2u);
  TPinnedPage left(store, 0, root->Pointer(1));
  TPinnedPage right(store, 0, root->Pointer(2));
  EXPECT_EQ(left->Kind(), TPageKind::kLeaf);
  EXPECT_EQ(right->Kind(), TPageKind::kLeaf);
  EXPECT_EQ(left->Count(), 2u);  // the old page keeps n - n div 2
  EXPECT_EQ(right->Count(), 2u);
  EXPECT_EQ(root->EntryCount(1) + root->EntryCount(2), 4u);
}

TEST(TreeShapeTest, DuplicateCompressionStoresZeroLeadingCountOnEveryPageAfterSplits) {
  // A tiny page, so the 200 keys spread over many leaves.
  TMemoryPageStore store(13 + 60);
  store.SetDescriptor(2, MakeDescriptor(TCompressionKind::kDuplicate, true));
  TByteKeyComparator comparator;
  TIndexTree tree(store, 2, comparator);
  // Every key shares its leading bytes 01 01 01 and differs only in the fourth byte, which runs
  // 0x00..0xC7 with no carry. Duplicate compression therefore has a long shared prefix on every
  // page.
  for (uint32_t v = 0; v < 200; ++v) tree.Insert(KeyOf(0x01010100 + v).data(), v + 1);
  Bytes image(store.PageSize());
  int leaves = 0;
  // Walks the leaf chain through each page's Next link, restarting at entry 1 of the next page and
  // ending when the link is 0.
  for (TIndexPosition at = tree.First(); at.Valid();) {
    TPinnedPage page(store, 2, at.page);
    page->Encode(image.data());
    // Per the test's name, the byte right after the first 13 bytes of a page image holds the first
    // entry's leading count, which must be 0 on every leaf.
    EXPECT_EQ(image[13], 0) << "page " << at.page;
    ++leaves;
    const uint32_t next = page->Next();
    at = next == 0 ? TIndexPosition{} : TIndexPosition{next, 1};
  }
  EXPECT_GT(leaves, 5);
}

TEST(TreeShapeTest, DeletingEveryKeyFreesAllPagesAndReusesTheLastFreed) {
  TMemoryPageStore store(13 + 4 * 16);
  store.SetDescriptor(1, MakeDescriptor(TCompressionKind::kNone, true));
  TByteKeyComparator comparator;
  TIndexTree tree(store, 1, comparator);
  // 7919 and 1000 share no factor, so v × 7919 mod 1000 gives 300 distinct keys in scrambled
  // order.
  for (uint32_t v = 0; v < 300; ++v) tree.Insert(KeyOf(v * 7919 % 1000).data(), v);
  const uint32_t pages = store.LastPageNumber();
  for (uint32_t v = 0; v < 300; ++v) tree.Delete(KeyOf(v * 7919 % 1000).data());
  EXPECT_EQ(store.RootPage(1), 0u);
  const auto free_chain = testing::CheckFreeChain(store);
  EXPECT_TRUE(free_chain.Ok()) << free_chain.Text();
  // Every page up to the highest ever used must now sit on the free chain.
  EXPECT_EQ(free_chain.pages.size(), pages);
  // The next allocation must take the free chain's head as the new root page without growing the
  // store.
  const uint32_t head = store.FirstFreePage();
  tree.Insert(KeyOf(5).data(), 1);
  EXPECT_EQ(store.RootPage(1), head);
  EXPECT_EQ(store.LastPageNumber(), pages);
}

TEST(TreeShapeTest, FailedOperationsLeaveTheTreeUnchanged) {
  TMemoryPageStore store(256);
  store.SetDescriptor(1, MakeDescriptor(TCompressionKind::kFull, true));
  TByteKeyComparator comparator;
  TIndexTree tree(store, 1, comparator);
  // Deleting from an empty tree counts as a corrupt index, not as a missing key.
  try {
    tree.Delete(KeyOf(1).data());
    FAIL();
  } catch (const EVARNEXEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), VARNEX_INDEXCORRUPT);
  }
  for (uint32_t v = 0; v < 100; ++v) tree.Insert(KeyOf(v * 2).data(), v);
  const auto before = testing::CheckIndexTree(store, 1, comparator);
  // The keys are 0, 2, …, 198. Probes 0 and 198 are present and must be refused as duplicates,
  // while 3 is absent and its delete must fail.
  for (uint32_t probe : {0u, 3u, 198u}) {
    try {
      if (probe % 2 == 0) {
        tree.Insert(KeyOf(probe).data(), 999);  // duplicate in a unique index
      } else {
        tree.Delete(KeyOf(probe).data());  // absent key
      }
      FAIL() << probe;
    } catch (const EVARNEXEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), probe % 2 == 0 ? VARNEX_KEYVIOL : VARNEX_INDEXCORRUPT);
    }
  }
  const auto after = testing::CheckIndexTree(store, 1, comparator);
  EXPECT_TRUE(after.Ok()) << after.Text();
  // The failed calls must leave exactly the same entries, and must not leave pages pinned.
  EXPECT_EQ(after.entries, before.entries);
  EXPECT_EQ(store.PinnedPages(), 0);
}

TEST(TreeShapeTest, IndexWithoutCountsStillBalances) {
  TMemoryPageStore store(13 + 5 * 20);
  // no_counts turns off the subtree-count check in CheckIndexTree, so only balance, ordering and
  // links are verified.
  store.SetDescriptor(31, MakeDescriptor(TCompressionKind::kFull, false, /*no_counts=*/true));
  TByteKeyComparator comparator;
  TIndexTree tree(store, 31, comparator);
  std::mt19937 rng(3);
  std::multimap<Bytes, uint32_t> model;
  for (uint32_t i = 1; i <= 2000; ++i) {
    // About two of every three steps insert, so the tree keeps growing to more than two levels.
    if (model.empty() || rng() % 3 != 0) {
      const Bytes key = RandomKey(rng, false, i);
      tree.Insert(key.data(), i);
      model.emplace(key, i);
    } else {
      auto it = model.begin();
      std::advance(it, rng() % model.size());
      tree.Delete(it->first.data());
      model.erase(it);
    }
  }
  const auto report = testing::CheckIndexTree(store, 31, comparator);
  ASSERT_TRUE(report.Ok()) << report.Text();
  EXPECT_EQ(report.entries.size(), model.size());
  EXPECT_GT(report.depth, 2);
}

}  // namespace
}  // namespace varnex
