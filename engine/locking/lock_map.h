// The byte-range lock map: every lock region of the lock file "varnex.lck"
// and of a table's data file, with its offset and length. This is the only
// place these numbers appear in code; docs/locking.md repeats the map as a
// table.
//
// Lock offsets are 64-bit and lie far beyond the end of both files. With B
// the lock base (kLockBaseSmall without LargeFileSupport, kLockBaseLarge with
// it), N the maximum record count, t a table number (1 … 4096), r a record
// number (1 … N) and s a semaphore number (1 … 1024):
//
//   region                       file       start                    length
//   directory                    lock file  B − 65535                65535
//   transaction byte of t        lock file  B − 65535 − t            1
//   all transaction bytes        lock file  B − 65535 − 4096         4096
//   table t                      lock file  B − 69631 − t × 65535    65535
//   all tables                   lock file  B − 69631 − 268431360    268431360
//   record r                     data file  B − r                    1
//   all records                  data file  B − N                    N
//   semaphore s                  data file  B − N − s                1
//
// The lock-file regions tile [B − 69631 − 268431360, B) without gaps or
// overlaps, from low to high: table 4096 … table 1, transaction bytes of
// tables 4096 … 1, directory. The data-file regions tile [B − N − 1024, B):
// semaphores 1024 … 1, records N … 1.
//
// The lock file's own contents (the table list) are at its start:
//
//   offset  size   content
//   0       4      change counter (int32; 2147483647 is followed by 1)
//   4       4      list length L (int32), counting these 4 bytes
//   8       L − 4  table names, each a length byte and the characters;
//                  the first name is table number 1
#pragma once

#include <cstdint>

namespace varnex::locking {

// The name of the lock file in every database directory.
inline constexpr char kLockFileName[] = "varnex.lck";

// Lock file contents.
inline constexpr int64_t kLockFileCounterOffset = 0;
inline constexpr int64_t kLockFileListLengthOffset = 4;
inline constexpr int64_t kLockFileNamesOffset = 8;
inline constexpr int32_t kListLengthSize = 4;  // L counts its own 4 bytes
inline constexpr int32_t kMaxLockTableNameLength = 255;

// Limits.
inline constexpr int32_t kMaxLockTables = 4096;
inline constexpr int32_t kMaxSemaphore = 1024;

// Lock bases and maximum record counts of the two file-size regimes.
inline constexpr int64_t kLockBaseSmall = 4294967295LL;           // 0xFFFFFFFF
inline constexpr int64_t kLockBaseLarge = 9223372036854775807LL;  // 0x7FFFFFFFFFFFFFFF
inline constexpr int64_t kMaxRecordsSmall = 200'000'000;
inline constexpr int64_t kMaxRecordsLarge = 1'000'000'000;

// Region sizes of the lock file.
inline constexpr int64_t kDirectoryRegionLength = 65535;
inline constexpr int64_t kTableRegionLength = 65535;
inline constexpr int64_t kTransactionBytesLength = kMaxLockTables;  // one byte per table
inline constexpr int64_t kAllTablesLength = kMaxLockTables * kTableRegionLength;  // 268431360
// Distance from B down to the start of the directory region, and down to the
// start of the transaction bytes (= the end of the table regions).
inline constexpr int64_t kDirectoryRegionFromBase = kDirectoryRegionLength;  // 65535
inline constexpr int64_t kTableRegionsEndFromBase =
    kDirectoryRegionFromBase + kMaxLockTables;  // 69631

// A shared lock takes one byte at start + s − 1 with s in 1 … 65534 (the last
// byte of a 65535-byte region is never used by a shared lock).
inline constexpr int32_t kSharedByteChoices = 65534;

// One lock region: the bytes [offset, offset + length).
struct TLockRange {
  int64_t offset = 0;
  int64_t length = 0;
  constexpr int64_t End() const { return offset + length; }
  friend constexpr bool operator==(const TLockRange&, const TLockRange&) = default;
};

constexpr int64_t LockBase(bool large_file_support) {
  return large_file_support ? kLockBaseLarge : kLockBaseSmall;
}
constexpr int64_t MaxLockRecords(bool large_file_support) {
  return large_file_support ? kMaxRecordsLarge : kMaxRecordsSmall;
}

// ---- lock file ----

constexpr TLockRange DirectoryRegion(int64_t base) {
  return {base - kDirectoryRegionFromBase, kDirectoryRegionLength};
}
constexpr TLockRange TransactionByte(int64_t base, int32_t table) {
  return {base - kDirectoryRegionFromBase - table, 1};
}
constexpr TLockRange AllTransactionBytes(int64_t base) {
  return {base - kDirectoryRegionFromBase - kMaxLockTables, kTransactionBytesLength};
}
constexpr TLockRange TableRegion(int64_t base, int32_t table) {
  return {base - kTableRegionsEndFromBase - table * kTableRegionLength, kTableRegionLength};
}
constexpr TLockRange AllTablesRegion(int64_t base) {
  return {base - kTableRegionsEndFromBase - kAllTablesLength, kAllTablesLength};
}

// ---- data file ----

constexpr TLockRange RecordByte(int64_t base, int64_t record) { return {base - record, 1}; }
constexpr TLockRange AllRecordsRegion(int64_t base, int64_t max_records) {
  return {base - max_records, max_records};
}
constexpr TLockRange SemaphoreByte(int64_t base, int64_t max_records, int32_t semaphore) {
  return {base - max_records - semaphore, 1};
}

// ---- data-file locks of a read-only data file, mirrored in the lock file ----
//
// A descriptor opened only for reading can take no write lock, so there a
// record, table or semaphore lock is only a shared lock on its data-file
// range, which two such users both get. Such a table therefore also takes
// every data-file lock exclusively in the lock file, in a window of its own:
// table t's window starts at t × 2^40, and data-file offset o (in
// [B − N − 1024, B)) lands at t × 2^40 + (o − (B − N − 1024)). The windows lie
// above every lock-file region without LargeFileSupport (those end at
// 2^32 − 1) and far below them with it.
inline constexpr int64_t kMirrorWindowStride = int64_t{1} << 40;
constexpr TLockRange MirroredDataRange(int64_t base, int64_t max_records, int32_t table,
                                       TLockRange data_range) {
  const int64_t lowest = base - max_records - kMaxSemaphore;
  return {table * kMirrorWindowStride + (data_range.offset - lowest), data_range.length};
}

// The layout promised above, checked at compile time for both regimes.
namespace detail {
constexpr bool LockFileMapTiles(int64_t b) {
  return DirectoryRegion(b).End() == b &&
         TransactionByte(b, 1).End() == DirectoryRegion(b).offset &&
         AllTransactionBytes(b).End() == DirectoryRegion(b).offset &&
         AllTransactionBytes(b).offset == TransactionByte(b, kMaxLockTables).offset &&
         TableRegion(b, 1).End() == AllTransactionBytes(b).offset &&
         TableRegion(b, 2).End() == TableRegion(b, 1).offset &&
         AllTablesRegion(b).End() == TableRegion(b, 1).End() &&
         AllTablesRegion(b).offset == TableRegion(b, kMaxLockTables).offset &&
         AllTablesRegion(b).offset > 0;
}
constexpr bool DataFileMapTiles(int64_t b, int64_t n) {
  return RecordByte(b, 1).End() == b && AllRecordsRegion(b, n).End() == b &&
         AllRecordsRegion(b, n).offset == RecordByte(b, n).offset &&
         SemaphoreByte(b, n, 1).End() == AllRecordsRegion(b, n).offset &&
         SemaphoreByte(b, n, kMaxSemaphore).offset > 0;
}
constexpr bool MirrorWindowsApart(int64_t b, int64_t n) {
  const TLockRange first = MirroredDataRange(b, n, 1, SemaphoreByte(b, n, kMaxSemaphore));
  const TLockRange last = MirroredDataRange(b, n, kMaxLockTables, RecordByte(b, 1));
  const bool fits = n + kMaxSemaphore < kMirrorWindowStride;
  return fits && (first.offset > b || last.End() < AllTablesRegion(b).offset);
}
}  // namespace detail

static_assert(kAllTablesLength == 268431360);
static_assert(kTableRegionsEndFromBase == 69631);
static_assert(detail::LockFileMapTiles(kLockBaseSmall));
static_assert(detail::LockFileMapTiles(kLockBaseLarge));
static_assert(detail::DataFileMapTiles(kLockBaseSmall, kMaxRecordsSmall));
static_assert(detail::DataFileMapTiles(kLockBaseLarge, kMaxRecordsLarge));
static_assert(detail::MirrorWindowsApart(kLockBaseSmall, kMaxRecordsSmall));
static_assert(detail::MirrorWindowsApart(kLockBaseLarge, kMaxRecordsLarge));

}  // namespace varnex::locking
