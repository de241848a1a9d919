// The tree under the collation module's key order: a descending key field
// reverses the order of entries, and the tree invariants hold in that order.
#include <gtest/gtest.h>

#include "engine/base/coding.h"
#include "engine/collation/key_compare.h"
#include "engine/collation/locale_collation.h"
#include "engine/index/collation_key_comparator.h"
#include "engine/index/index_tree.h"
#include "engine/index/memory_page_store.h"
#include "tree_checker.h"

namespace varnex {
namespace {

TEST(CollationOrderTest, DescendingFieldReversesTheTree) {
  const TKeyLayout layout = TKeyLayout::Index({TKeyField::Field(6, 0, 25, 4, /*descending=*/true)},
                                              /*unique=*/true, false, 128);
  ASSERT_EQ(layout.Length(), 5u);
  const TKeyComparator collation_order(layout, TLocaleCollation::AnsiStandard());
  const TCollationKeyComparator comparator(collation_order);

  TIndexDescriptor d;
  d.name = "ByQtyDesc";
  d.unique = true;
  d.key_length = 5;
  d.field_count = 1;
  d.field_numbers[0] = 2;
  d.field_descending[0] = 1;
  d.compression = 3;
  TMemoryPageStore store(128);
  store.SetRoundTrip(true);
  store.SetDescriptor(1, d);
  TIndexTree tree(store, 1, comparator);
  for (int32_t v = -300; v < 300; v += 3) {
    uint8_t key[5] = {1};
    EncodeBigEndian32(key + 1, static_cast<uint32_t>(v) ^ 0x80000000u);
    tree.Insert(key, static_cast<uint32_t>(v + 1000));
  }
  const auto report = testing::CheckIndexTree(store, 1, comparator);
  ASSERT_TRUE(report.Ok()) << report.Text();
  EXPECT_GT(report.depth, 2);
  ASSERT_FALSE(report.entries.empty());
  EXPECT_EQ(report.entries.front().second, 297u + 1000u);  // the largest value comes first
  EXPECT_EQ(report.entries.back().second, 700u);
}

}  // namespace
}  // namespace varnex
