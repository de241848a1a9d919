/*
 * Checks the byte offsets the lock map gives each lock region, both in the small regime based at
 * kLockBaseSmall and in the large regime based at kLockBaseLarge. The first test compares every
 * region helper against fixed numbers. The second checks that neighbouring table regions and
 * transaction bytes tile without gaps and that the highest regions end exactly at the base.
 */
#include "engine/locking/lock_map.h"

#include <gtest/gtest.h>

namespace varnex::locking {
namespace {

// One row pairs the region a helper yields in each regime, so the computed and expected arrays
// line up row by row.
struct TMapCase {
  const char* region;
  TLockRange small;  // without large file support
  TLockRange large;  // with it
};

// Every region at its first and last table / record / semaphore number.
TEST(LockMapTest, RegionsLieAtTheirFixedOffsetsInBothRegimes) {
  // By the expected numbers, the small base is 4294967295 and the large base is INT64_MAX, and the
  // directory's 65535 bytes end at the base.
  constexpr int64_t bs = kLockBaseSmall;
  constexpr int64_t bl = kLockBaseLarge;
  constexpr int64_t ns = kMaxRecordsSmall;
  // Record n is the byte at base − n, so with 200000000 small records record N sits at 4094967295
  // and semaphore s at base − N − s.
  constexpr int64_t nl = kMaxRecordsLarge;
  const TMapCase cases[] = {
      {"directory", DirectoryRegion(bs), DirectoryRegion(bl)},
      {"transaction byte 1", TransactionByte(bs, 1), TransactionByte(bl, 1)},
      {"transaction byte 4096", TransactionByte(bs, 4096), TransactionByte(bl, 4096)},
      {"all transaction bytes", AllTransactionBytes(bs), AllTransactionBytes(bl)},
      {"table 1", TableRegion(bs, 1), TableRegion(bl, 1)},
      {"table 4096", TableRegion(bs, 4096), TableRegion(bl, 4096)},
      {"all tables", AllTablesRegion(bs), AllTablesRegion(bl)},
      {"record 1", RecordByte(bs, 1), RecordByte(bl, 1)},
      {"record N", RecordByte(bs, ns), RecordByte(bl, nl)},
      {"all records", AllRecordsRegion(bs, ns), AllRecordsRegion(bl, nl)},
      {"semaphore 1", SemaphoreByte(bs, ns, 1), SemaphoreByte(bl, nl, 1)},
      {"semaphore 1024", SemaphoreByte(bs, ns, 1024), SemaphoreByte(bl, nl, 1024)},
  };
  // Table t starts at base − 65535 − 4096 − 65535·t. For small table 1 that is 4294967295 − 135166
  // = 4294832129, which leaves the 4096 transaction bytes between the tables and the directory.
  const TMapCase expected[] = {
      {"directory", {4294901760, 65535}, {9223372036854710272, 65535}},
      {"transaction byte 1", {4294901759, 1}, {9223372036854710271, 1}},
      {"transaction byte 4096", {4294897664, 1}, {9223372036854706176, 1}},
      {"all transaction bytes", {4294897664, 4096}, {9223372036854706176, 4096}},
      {"table 1", {4294832129, 65535}, {9223372036854640641, 65535}},
      {"table 4096", {4026466304, 65535}, {9223372036586274816, 65535}},
      {"all tables", {4026466304, 268431360}, {9223372036586274816, 268431360}},
      {"record 1", {4294967294, 1}, {9223372036854775806, 1}},
      {"record N", {4094967295, 1}, {9223372035854775807, 1}},
      {"all records", {4094967295, 200000000}, {9223372035854775807, 1000000000}},
      {"semaphore 1", {4094967294, 1}, {9223372035854775806, 1}},
      {"semaphore 1024", {4094966271, 1}, {9223372035854774783, 1}},
  };
  // Keeps both arrays the same length, so the loop cannot read past either.
  static_assert(std::size(cases) == std::size(expected));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].region);
    EXPECT_EQ(cases[i].small, expected[i].small);
    EXPECT_EQ(cases[i].large, expected[i].large);
  }
}

// Region t + 1 must end exactly where region t starts, so regions run downward from the base with
// no overlap or gap.
TEST(LockMapTest, EveryTableRegionAndTransactionByteIsDistinct) {
  const int64_t b = kLockBaseSmall;
  for (int32_t t = 1; t < kMaxLockTables; ++t) {
    // ASSERT stops at the first break, and << t names the table number where it happened.
    ASSERT_EQ(TableRegion(b, t + 1).End(), TableRegion(b, t).offset) << t;
    ASSERT_EQ(TransactionByte(b, t + 1).End(), TransactionByte(b, t).offset) << t;
  }
  // Nothing reaches past the largest offset the operating system accepts.
  EXPECT_EQ(DirectoryRegion(kLockBaseLarge).End(), kLockBaseLarge);
  // Record 1 is the byte just below the base, so its end is the base itself.
  EXPECT_EQ(RecordByte(kLockBaseLarge, 1).End(), kLockBaseLarge);
}

}  // namespace
}  // namespace varnex::locking
