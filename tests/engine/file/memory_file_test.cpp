/*
 * Tests an in-memory file that keeps its bytes in fixed-size chunks and gives each open handle its
 * own position. Seeking past the end and then writing grows the file, and bytes never written read
 * as zero. A zero-byte write sets the size to the current position but does not free chunks, while
 * CreateFile clears every chunk. The last test covers a list of locked byte ranges that is kept
 * sorted by start: ranges may touch but not overlap, and an unlock must name an existing start.
 */
#include "engine/file/memory_file.h"

#include <gtest/gtest.h>

#include <vector>

#include "varnex/error_codes.h"

namespace varnex {
namespace {

using platform::TSeekOrigin;

TEST(MemoryFileTest, WriteAt70000GrowsToTwoChunks) {
  TMemoryFile file("m");
  const int32_t h = file.CreateFile();
  ASSERT_GT(h, 0);
  EXPECT_EQ(file.Seek(h, TSeekOrigin::kBegin, 70000), 70000);
  EXPECT_EQ(file.Write(h, "0123456789", 10), 10);
  EXPECT_EQ(file.GetSize(), 70010);
  EXPECT_EQ(file.ChunkCount(), 2);
  // Two chunks holding 131072 bytes fits 65536-byte chunks, so byte 70009 lands in the second one.
  EXPECT_EQ(file.AllocatedSize(), 131072);

  // Reading past the size returns 0 bytes; reading across it is cut.
  char buf[32];
  EXPECT_EQ(file.Seek(h, TSeekOrigin::kBegin, 70010), 70010);
  EXPECT_EQ(file.Read(h, buf, 10), 0);
  EXPECT_EQ(file.Seek(h, TSeekOrigin::kBegin, 80000), 80000);
  EXPECT_EQ(file.Read(h, buf, 10), 0);
  // Seeking from the end gives 70010 - 4 = 70006, so a 32-byte read stops after the last 4 written
  // bytes.
  EXPECT_EQ(file.Seek(h, TSeekOrigin::kEnd, -4), 70006);
  EXPECT_EQ(file.Read(h, buf, 32), 4);
  EXPECT_EQ(std::string(buf, 4), "6789");
  // The gap reads as zeros.
  file.Seek(h, TSeekOrigin::kBegin, 65530);
  // The buffer is pre-filled with 'x' so that any byte the read skipped would show; the range
  // 65530..65541 straddles the 65536 chunk boundary.
  std::vector<char> gap(12, 'x');
  EXPECT_EQ(file.Read(h, gap.data(), 12), 12);
  EXPECT_EQ(gap, std::vector<char>(12, 0));
}

TEST(MemoryFileTest, WritesCrossChunkBoundaries) {
  TMemoryFile file("m");
  const int32_t h = file.CreateFile();
  std::vector<uint8_t> data(200000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  file.Seek(h, TSeekOrigin::kBegin, 100);
  EXPECT_EQ(file.Write(h, data.data(), static_cast<int64_t>(data.size())), 200000);
  // The write covers bytes 100..200099, which touches chunks 0 to 3 when chunks are 65536 bytes.
  EXPECT_EQ(file.ChunkCount(), 4);
  std::vector<uint8_t> back(data.size());
  file.Seek(h, TSeekOrigin::kBegin, 100);
  EXPECT_EQ(file.Read(h, back.data(), static_cast<int64_t>(back.size())), 200000);
  EXPECT_EQ(back, data);
}

TEST(MemoryFileTest, EveryHandleHasItsOwnPosition) {
  TMemoryFile file("m");
  const int32_t a = file.CreateFile();
  const int32_t b = file.OpenFile();
  EXPECT_NE(a, b);
  file.Write(a, "abcdef", 6);
  char buf[3];
  EXPECT_EQ(file.Read(b, buf, 3), 3);  // b is still at 0
  EXPECT_EQ(std::string(buf, 3), "abc");
  EXPECT_EQ(file.Seek(a, TSeekOrigin::kCurrent, 0), 6);
  EXPECT_EQ(file.Seek(b, TSeekOrigin::kCurrent, 0), 3);
  // Handle 99 was never handed out, so the call returns the negated bad-handle code.
  EXPECT_EQ(file.Read(99, buf, 3), -VARNEX_OSEBADF);
}

TEST(MemoryFileTest, WriteOfZeroBytesSetsTheSizeAndKeepsChunks) {
  TMemoryFile file("m");
  const int32_t h = file.CreateFile();
  std::vector<uint8_t> data(70000, 0xAB);
  file.Write(h, data.data(), 70000);
  file.Seek(h, TSeekOrigin::kBegin, 10);
  // A zero-length write at position 10 truncates the size to 10, yet both chunks stay allocated.
  EXPECT_EQ(file.Write(h, nullptr, 0), 0);
  EXPECT_EQ(file.GetSize(), 10);
  EXPECT_EQ(file.ChunkCount(), 2);
  // Growing again does not resurrect the old bytes.
  file.Seek(h, TSeekOrigin::kBegin, 20);
  file.Write(h, "z", 1);
  uint8_t buf[11];
  file.Seek(h, TSeekOrigin::kBegin, 10);
  EXPECT_EQ(file.Read(h, buf, 11), 11);
  // Bytes 10..19 held 0xAB before the truncation and must now read as zero; buf[10] is the 'z'.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(buf[i], 0) << i;
  // CreateFile frees every chunk.
  file.CreateFile();
  EXPECT_EQ(file.ChunkCount(), 0);
  EXPECT_EQ(file.GetSize(), 0);
}

TEST(MemoryFileTest, LockedRangesAreSortedAndNeverOverlap) {
  TMemoryFile file("m");
  file.CreateFile();
  EXPECT_EQ(file.LockRange(100, 10), 0);  // 100..109
  EXPECT_EQ(file.LockRange(120, 5), 0);   // 120..124
  EXPECT_EQ(file.LockRange(110, 10), 0);  // 110..119 fits between
  EXPECT_LT(file.LockRange(105, 2), 0);   // inside the first
  EXPECT_LT(file.LockRange(95, 6), 0);    // overlaps 100
  EXPECT_LT(file.LockRange(124, 1), 0);   // overlaps the last
  EXPECT_EQ(file.LockRange(0, 100), 0);   // 0..99 touches, no overlap
  // Entries are sorted by start with end = start + length - 1, so a range at 100 with length 10
  // ends at 109.
  ASSERT_EQ(file.LockedRanges().size(), 4u);
  EXPECT_EQ(file.LockedRanges()[0].start, 0);
  EXPECT_EQ(file.LockedRanges()[1].start, 100);
  EXPECT_EQ(file.LockedRanges()[1].end, 109);
  EXPECT_EQ(file.LockedRanges()[2].start, 110);
  EXPECT_EQ(file.LockedRanges()[3].length, 5);
  // Unlock needs exactly the start.
  EXPECT_LT(file.UnlockRange(101, 9), 0);
  EXPECT_EQ(file.UnlockRange(100, 10), 0);
  EXPECT_EQ(file.LockRange(105, 2), 0);
  // After the relock, no range starts at 100 any more, because 105..106 has its own start, so this
  // unlock fails.
  EXPECT_LT(file.UnlockRange(100, 10), 0);
}

}  // namespace
}  // namespace varnex
