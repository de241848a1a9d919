/*
 * Exercises the unit cache of a buffered file against a real temporary file whose unit n is filled
 * with byte n, while TCountingFileSystem records each read, write and flush so tests can assert
 * exactly what reached the disk. The fixture opens the file, resets the cache and the counters,
 * then hands out pinned buffers through GetBuffer; each Get is paired with ReleaseBuffer before
 * the buffer can be recycled. Tests cover hits and recency, read-ahead in both directions,
 * write-back of dirty runs, growth inside transactions, change checks, short files, write
 * failures, trimming and dropping, and a randomised run against a model of the contents.
 */
#include "engine/file/buffered_file.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/base/errors.h"
#include "engine/file/file_registry.h"
#include "file_test_support.h"
#include "support/temp_dir.h"

namespace varnex {
namespace {

using testing::CatchEngineError;
using testing::TCountingFileSystem;
using testing::TTempDir;
using testing::TTestBufferedFile;
using testing::WriteUnitFile;

// A small unit keeps expected byte counts easy: a read of six units is 6 * 64 = 384 bytes.
constexpr int32_t kUnit = 64;

// Units are numbered from 1 and follow the header, so unit 3 starts at kHeaderSize + 128.
int64_t Offset(int32_t unit) { return TTestBufferedFile::kHeaderSize + (unit - 1) * kUnit; }

class BufferedFileTest : public ::testing::Test {
 protected:
  // Opens a file of `units` units (unit n filled with byte n) with a cache of
  // max_buffers buffers.
  void OpenFile(int32_t units, int32_t max_buffers = 8) {
    path_ = dir_.File("t.dat");
    WriteUnitFile(path_, units, kUnit);
    file_ = std::make_unique<TTestBufferedFile>(registry_, owner_, kUnit, max_buffers);
    file_->SetFileName(path_);
    file_->Open();
    file_->ReadHeader();
    // ResetCache clears cached units and statistics, and ResetCounts comes last so the header read
    // is not counted; each test starts from zero.
    file_->ResetCache();
    fs_.ResetCounts();
  }

  // Returns the buffer pinned once; GetBuffer reports false when a change check fails, so the
  // expectation flags an unexpected change.
  TBuffer* Get(int32_t unit, TReadDirection direction = TReadDirection::kNone,
               bool read_ahead = false) {
    TBuffer* buffer = nullptr;
    EXPECT_TRUE(file_->GetBuffer(nullptr, 0, buffer, direction, read_ahead, unit));
    return buffer;
  }

  // Gets a unit, fills it with `fill` (dirty) and releases it.
  void Dirty(int32_t unit, uint8_t fill) {
    TBuffer* b = Get(unit);
    std::vector<uint8_t> data(kUnit, fill);
    // SetData marks the buffer dirty, which is what write-back and trimming act on.
    b->SetData(data.data());
    file_->ReleaseBuffer(b);
  }

  static bool Filled(const TBuffer* b, uint8_t fill) {
    for (int32_t i = 0; i < b->UnitSize(); ++i) {
      if (b->Data()[i] != fill) return false;
    }
    return true;
  }

  // Rereads the whole file on each call, so it shows only what write-back has put on disk, not
  // cached contents.
  std::vector<uint8_t> DiskUnit(int32_t unit) {
    const std::vector<uint8_t> bytes = testing::ReadWholeFile(path_);
    const auto at = bytes.begin() + Offset(unit);
    return std::vector<uint8_t>(at, at + kUnit);
  }

  TTempDir dir_;
  TCountingFileSystem fs_;
  // Declared after fs_, so the counting file system is built before it is installed and destroyed
  // only after the scope ends.
  platform::TScopedFileSystem scoped_{fs_};
  TFileRegistry registry_;
  TBasicBufferedFileOwner owner_;
  // file_ is declared after registry_ and owner_, so it is destroyed before them.
  std::unique_ptr<TTestBufferedFile> file_;
  std::string path_;
};

TEST_F(BufferedFileTest, AppendOfTheNextUnitReadsNothing) {
  OpenFile(3);
  // Unit 4 is one past the last of three units: it is appended as a zero-filled buffer with no
  // disk read.
  TBuffer* b = Get(4);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(fs_.reads.empty());
  EXPECT_EQ(b->UnitNumber(), 4);
  EXPECT_TRUE(Filled(b, 0));
  EXPECT_EQ(b->PinCount(), 1);
  EXPECT_FALSE(b->Dirty());
  EXPECT_EQ(file_->LastUnitNumber(), 4);  // IncUnitCount ran
  EXPECT_EQ(file_->Statistics().gets, 1);
  EXPECT_EQ(file_->CachedUnits(), std::vector<int32_t>{4});
  // The new unit reaches the disk only through write-back.
  std::vector<uint8_t> data(kUnit, 0x44);
  b->SetData(data.data());
  file_->ReleaseBuffer(b);
  EXPECT_TRUE(fs_.writes.empty());
  EXPECT_TRUE(file_->FlushDirty());
  ASSERT_EQ(fs_.writes.size(), 1u);
  EXPECT_EQ(fs_.writes[0].offset, Offset(4));
  EXPECT_EQ(DiskUnit(4), data);
  EXPECT_EQ(file_->CheckCache(), "");
}

TEST_F(BufferedFileTest, UnitZeroRaisesTheFilesCorruptionError) {
  OpenFile(3);
  owner_.table_name = "customer";
  TBuffer* b = nullptr;
  const EVARNEXEngineError e =
      CatchEngineError([&] { file_->GetBuffer(nullptr, 0, b, TReadDirection::kNone, false, 0); });
  EXPECT_EQ(e.ErrorCode(), VARNEX_FILECORRUPT);
  EXPECT_EQ(e.ErrorTableName(), "customer");
  // The out-parameter stays null and no read happens for unit 0.
  EXPECT_EQ(b, nullptr);
  EXPECT_TRUE(fs_.reads.empty());
}

TEST_F(BufferedFileTest, AppendBeyondTheMaximumFileSizeRaisesTableFull) {
  OpenFile(3);
  // Places the last unit so near the size limit that one more unit would pass MaxFileSize.
  file_->last_unit = static_cast<int32_t>((owner_.settings.MaxFileSize() - 512) / kUnit);
  TBuffer* b = nullptr;
  EXPECT_EQ(CatchEngineError([&] {
              file_->GetBuffer(nullptr, 0, b, TReadDirection::kNone, false, file_->last_unit + 1);
            }).ErrorCode(),
            VARNEX_TABLEFULL);
}

TEST_F(BufferedFileTest, HitsComeFromTheCacheAndMoveToTheHead) {
  OpenFile(10);
  for (int32_t u : {1, 2, 3}) file_->ReleaseBuffer(Get(u));
  EXPECT_EQ(fs_.reads.size(), 3u);
  // Recency lists the most recently used unit first.
  EXPECT_EQ(file_->RecencyOrder(), (std::vector<int32_t>{3, 2, 1}));
  TBuffer* b = Get(1);  // beyond the probe depth of 2: found by binary search
  EXPECT_TRUE(Filled(b, 1));
  file_->ReleaseBuffer(b);
  EXPECT_EQ(fs_.reads.size(), 3u);
  // The hit moved unit 1 to the head without a disk read.
  EXPECT_EQ(file_->RecencyOrder(), (std::vector<int32_t>{1, 3, 2}));
  EXPECT_EQ(file_->Statistics().gets, 4);
  EXPECT_EQ(file_->Statistics().read_calls, 3);
  EXPECT_EQ(file_->Statistics().disk_reads, 3);
  EXPECT_EQ(file_->Statistics().bytes_read, 3 * kUnit);
  EXPECT_EQ(owner_.change_checks, 3);  // once per miss
  EXPECT_EQ(file_->CheckCache(), "");
}

TEST_F(BufferedFileTest, ForwardReadAheadFillsUnitsInOneReadAndKeepsDirtyOnes) {
  OpenFile(20, 16);
  Dirty(5, 0xEE);
  TBuffer* pinned = Get(7);  // cached and pinned: kept as well
  pinned->Data()[0] = 0x77;
  fs_.ResetCounts();
  // Six units from unit 3, units 3 to 8, are read in a single 384-byte call.
  file_->read_ahead = 6;
  TBuffer* b = Get(3, TReadDirection::kForward, true);
  ASSERT_EQ(fs_.reads.size(), 1u);
  EXPECT_EQ(fs_.reads[0].offset, Offset(3));
  EXPECT_EQ(fs_.reads[0].count, 6 * kUnit);
  EXPECT_EQ(b->UnitNumber(), 3);
  EXPECT_TRUE(Filled(b, 3));
  EXPECT_EQ(file_->CachedUnits(), (std::vector<int32_t>{3, 4, 5, 6, 7, 8}));
  // Units already cached keep their cached contents: dirty unit 5 and pinned unit 7 are not
  // overwritten by the bytes read from disk.
  EXPECT_TRUE(Filled(file_->FindCached(5), 0xEE));
  EXPECT_TRUE(file_->FindCached(5)->Dirty());
  EXPECT_EQ(file_->FindCached(7)->Data()[0], 0x77);
  EXPECT_TRUE(Filled(file_->FindCached(8), 8));
  // The requested unit was processed last: it heads the recency list.
  EXPECT_EQ(file_->RecencyOrder().front(), 3);
  EXPECT_EQ(file_->ReadWindowLength(), 0);  // cleared after the read
  // Neighbours are now hits.
  fs_.ResetCounts();
  for (int32_t u = 4; u <= 8; ++u) file_->ReleaseBuffer(Get(u, TReadDirection::kForward, true));
  EXPECT_TRUE(fs_.reads.empty());
  file_->ReleaseBuffer(b);
  file_->ReleaseBuffer(pinned);
  EXPECT_EQ(file_->CheckCache(), "");
}

TEST_F(BufferedFileTest, ReadAheadNeverGoesBeyondTheLastUnit) {
  OpenFile(20, 16);
  file_->read_ahead = 8;
  file_->ReleaseBuffer(Get(18, TReadDirection::kForward, true));
  ASSERT_EQ(fs_.reads.size(), 1u);
  // From unit 18 only 18, 19 and 20 exist, so the eight-unit window is cut to 3 * 64 bytes.
  EXPECT_EQ(fs_.reads[0].count, 3 * kUnit);
  EXPECT_EQ(file_->CachedUnits(), (std::vector<int32_t>{18, 19, 20}));
}

TEST_F(BufferedFileTest, BackwardReadAheadEndsWithTheRequestedUnit) {
  OpenFile(20, 16);
  file_->read_ahead = 4;
  TBuffer* b = Get(10, TReadDirection::kBackward, true);
  ASSERT_EQ(fs_.reads.size(), 1u);
  // Backward, the four-unit window is units 7 to 10, so the read starts at unit 7.
  EXPECT_EQ(fs_.reads[0].offset, Offset(7));
  EXPECT_EQ(fs_.reads[0].count, 4 * kUnit);
  EXPECT_EQ(b->UnitNumber(), 10);
  EXPECT_EQ(file_->CachedUnits(), (std::vector<int32_t>{7, 8, 9, 10}));
  // Units are placed from the far end inward, so the requested unit 10 comes last and heads the
  // list.
  EXPECT_EQ(file_->RecencyOrder(), (std::vector<int32_t>{10, 9, 8, 7}));
  file_->ReleaseBuffer(b);
  // Never before unit 1.
  file_->ReleaseBuffer(Get(2, TReadDirection::kBackward, true));
  EXPECT_EQ(fs_.reads.back().offset, Offset(1));
  EXPECT_EQ(fs_.reads.back().count, 2 * kUnit);
}

TEST_F(BufferedFileTest, DefaultReadAheadIsHalfTheCache) {
  OpenFile(100, 16);
  // With 16 buffers the limit is 16 / 2 = 8 units.
  EXPECT_EQ(file_->CurrentReadAheadLimit(), 8);
  file_->ReleaseBuffer(Get(1, TReadDirection::kForward, true));
  EXPECT_EQ(fs_.reads[0].count, 8 * kUnit);
  // Read-ahead only with a direction and when allowed.
  file_->ReleaseBuffer(Get(50, TReadDirection::kNone, true));
  // Without a direction, read-ahead is ignored and only the one 64-byte unit is read.
  EXPECT_EQ(fs_.reads[1].count, kUnit);
  file_->ReleaseBuffer(Get(60, TReadDirection::kForward, false));
  EXPECT_EQ(fs_.reads[2].count, kUnit);
}

TEST_F(BufferedFileTest, WithEveryBufferDirtyANewUnitWritesCoalescedRunsInUnitOrder) {
  OpenFile(10, 4);
  Dirty(7, 0x70);
  Dirty(3, 0x30);
  Dirty(2, 0x20);
  Dirty(4, 0x40);
  ASSERT_EQ(file_->CacheCount(), 4);
  fs_.ResetCounts();
  // All four buffers are dirty and unpinned, so a new unit forces write-back first.
  TBuffer* b = Get(9);
  // Runs 2-4 and 7, in unit order, one write each; then one read for unit 9.
  ASSERT_EQ(fs_.writes.size(), 2u);
  EXPECT_EQ(fs_.writes[0].offset, Offset(2));
  // Units 2, 3 and 4 are adjacent and go out as one write of 192 bytes.
  EXPECT_EQ(fs_.writes[0].count, 3 * kUnit);
  EXPECT_EQ(fs_.writes[1].offset, Offset(7));
  EXPECT_EQ(fs_.writes[1].count, kUnit);
  EXPECT_EQ(fs_.reads.size(), 1u);
  EXPECT_EQ(file_->Statistics().write_runs, 2);
  EXPECT_TRUE(owner_.written);
  EXPECT_EQ(DiskUnit(2), std::vector<uint8_t>(kUnit, 0x20));
  EXPECT_EQ(DiskUnit(3), std::vector<uint8_t>(kUnit, 0x30));
  EXPECT_EQ(DiskUnit(7), std::vector<uint8_t>(kUnit, 0x70));
  // The least recently used (unit 7, dirtied first) was recycled.
  EXPECT_EQ(file_->CachedUnits(), (std::vector<int32_t>{2, 3, 4, 9}));
  // Capacity did not grow: recycling a written buffer was enough.
  EXPECT_EQ(file_->CacheCapacity(), 4);
  EXPECT_TRUE(Filled(b, 9));
  file_->ReleaseBuffer(b);
  EXPECT_EQ(file_->CheckCache(), "");
}

TEST_F(BufferedFileTest, InsideATransactionTheCacheGrowsInsteadOfWriting) {
  OpenFile(10, 4);
  // Inside a transaction dirty buffers are not written, so a miss with a full cache must grow the
  // cache.
  owner_.in_transaction = true;
  for (int32_t u : {1, 2, 3, 4}) Dirty(u, static_cast<uint8_t>(0x10 + u));
  fs_.ResetCounts();
  file_->ReleaseBuffer(Get(9));
  EXPECT_TRUE(fs_.writes.empty());
  EXPECT_EQ(file_->CacheCount(), 5);
  EXPECT_EQ(file_->CacheCapacity(), 4 + 4);  // GrowBy
  EXPECT_EQ(file_->CheckCache(), "");
  // Trimming inside the transaction keeps uncommitted changes.
  file_->TrimCache();
  EXPECT_TRUE(fs_.writes.empty());
  // Count and capacity fall back to 4 with no write, so the dirty units 1 to 4 are the ones kept.
  EXPECT_EQ(file_->CacheCount(), 4);
  EXPECT_EQ(file_->CacheCapacity(), 4);
  EXPECT_EQ(file_->CheckCache(), "");
}

TEST_F(BufferedFileTest, PinnedBuffersAreNeitherRecycledNorWritten) {
  OpenFile(10, 2);
  TBuffer* a = Get(1);
  TBuffer* b = Get(2);
  std::vector<uint8_t> data(kUnit, 0xAA);
  a->SetData(data.data());
  fs_.ResetCounts();
  // With every buffer pinned none can be recycled, so the cache grows to three.
  TBuffer* c = Get(3);  // both pinned: grows
  EXPECT_TRUE(fs_.writes.empty());
  EXPECT_EQ(file_->CacheCount(), 3);
  EXPECT_FALSE(file_->FlushDirty());  // unit 1 is dirty but pinned
  file_->ReleaseBuffer(a);
  file_->ReleaseBuffer(a);  // not below 0
  EXPECT_EQ(a->PinCount(), 0);
  EXPECT_TRUE(file_->FlushDirty());
  file_->ReleaseBuffer(b);
  file_->ReleaseBuffer(c);
  EXPECT_EQ(file_->CheckCache(), "");
}

TEST_F(BufferedFileTest, ChangeCheckOnAMissReturnsFalse) {
  OpenFile(10);
  file_->ReleaseBuffer(Get(1));
  owner_.changed = true;
  // A non-null sentinel shows that a failed change check resets the out-parameter to null.
  TBuffer* b = reinterpret_cast<TBuffer*>(1);
  // The owner reports a change, so the miss on unit 2 returns false.
  EXPECT_FALSE(file_->GetBuffer(nullptr, 0, b, TReadDirection::kNone, false, 2));
  EXPECT_EQ(b, nullptr);
  // A hit needs no check.
  const int checks = owner_.change_checks;
  EXPECT_TRUE(file_->GetBuffer(nullptr, 0, b, TReadDirection::kNone, false, 1));
  file_->ReleaseBuffer(b);
  EXPECT_EQ(owner_.change_checks, checks);
  // With strict change detection the cache does not check.
  owner_.strict_change_detection = true;
  // Unit 2 is still a miss and owner_.changed is still true, yet GetBuffer succeeds without
  // calling the check.
  EXPECT_TRUE(file_->GetBuffer(nullptr, 0, b, TReadDirection::kNone, false, 2));
  file_->ReleaseBuffer(b);
  EXPECT_EQ(owner_.change_checks, checks);
}

// The header may claim more units than the file holds (a crash or a full
// disk cut the file): whatever the open mode, a read that ends at the real
// end delivers the units it read whole, and a unit that is not there is the
// table's corruption, never a read error.
TEST_F(BufferedFileTest, AShortFileDeliversTheUnitsItHolds) {
  struct TCase {
    const char* name;
    bool exclusive_and_written;
  };
  // The second case reopens the file exclusively with the written flag set, the other mix of open
  // mode and write state.
  for (const TCase& c : {TCase{"shared, not written", false}, TCase{"exclusive, written", true}}) {
    SCOPED_TRACE(c.name);
    OpenFile(10);
    if (c.exclusive_and_written) {
      file_->Close();
      file_->SetExclusive(true);
      file_->Open();
      file_->ResetCache();
      owner_.written = true;
    }
    file_->ReleaseBuffer(Get(1));
    file_->last_unit = 14;  // the header claims more units than the file holds
    owner_.table_name = "orders";
    TBuffer* b = nullptr;
    // A unit past the end: corruption naming the table; the cache is as
    // it was.
    const EVARNEXEngineError e = CatchEngineError(
        [&] { file_->GetBuffer(nullptr, 0, b, TReadDirection::kNone, false, 11); });
    EXPECT_EQ(e.ErrorCode(), VARNEX_FILECORRUPT);
    EXPECT_EQ(e.ErrorTableName(), "orders");
    EXPECT_EQ(file_->CachedUnits(), std::vector<int32_t>{1});
    EXPECT_EQ(file_->ReadWindowLength(), 0);
    EXPECT_EQ(file_->CheckCache(), "");
    // Forward: units 9..12 asked, 9 and 10 exist and are delivered.
    file_->read_ahead = 4;
    // Read-ahead asks for 9 to 12; the read ends at the file's end after unit 10, and the two
    // whole units are delivered.
    b = Get(9, TReadDirection::kForward, true);
    EXPECT_TRUE(Filled(b, 9));
    file_->ReleaseBuffer(b);
    EXPECT_EQ(file_->CachedUnits(), (std::vector<int32_t>{1, 9, 10}));
    // Backward from a unit past the end: 11 is not there, whatever was read.
    EXPECT_EQ(CatchEngineError([&] {
                // Backward from 12 with a window of 4 covers 9 to 12; 11 and 12 are beyond the
                // real end.
                file_->GetBuffer(nullptr, 0, b, TReadDirection::kBackward, true, 12);
              }).ErrorCode(),
              VARNEX_FILECORRUPT);
    EXPECT_EQ(file_->CheckCache(), "");
    // Clearing written and destroying the file lets the next case start from a fresh OpenFile.
    owner_.written = false;
    file_->Close();
    file_.reset();
  }
}

TEST_F(BufferedFileTest, AFailedWriteRaisesWriteErrorAndKeepsTheBuffersDirty) {
  OpenFile(10);
  Dirty(1, 0x11);
  Dirty(2, 0x22);
  fs_.fail_writes = true;
  // Units 1 and 2 form one run; the failed write raises WRITEERR naming the file path, not the
  // table.
  const EVARNEXEngineError e = CatchEngineError([&] { file_->FlushDirty(); });
  EXPECT_EQ(e.ErrorCode(), VARNEX_WRITEERR);
  EXPECT_EQ(e.ErrorTableName(), path_);
  // Both stay dirty, so a later flush can retry and succeed.
  EXPECT_TRUE(file_->FindCached(1)->Dirty());
  EXPECT_TRUE(file_->FindCached(2)->Dirty());
  fs_.fail_writes = false;
  EXPECT_TRUE(file_->FlushDirty());
  EXPECT_EQ(DiskUnit(2), std::vector<uint8_t>(kUnit, 0x22));
  EXPECT_FALSE(file_->FindCached(2)->Dirty());
}

TEST_F(BufferedFileTest, TrimDropResetAndEmpty) {
  OpenFile(20, 8);
  owner_.in_transaction = true;
  // In a transaction the 8-buffer cache grows by 4 to 12 to hold nine dirty units.
  for (int32_t u = 1; u <= 9; ++u) Dirty(u, static_cast<uint8_t>(0x90 + u));  // grows to 12
  owner_.in_transaction = false;
  EXPECT_EQ(file_->CacheCapacity(), 12);
  EXPECT_EQ(file_->CacheCount(), 9);
  fs_.ResetCounts();
  file_->TrimCache();  // none clean: flushes once (one run), then trims
  // Units 1 to 9 are contiguous, hence a single write run.
  EXPECT_EQ(fs_.writes.size(), 1u);
  EXPECT_EQ(file_->CacheCount(), 8);
  EXPECT_EQ(file_->CacheCapacity(), 8);
  EXPECT_EQ(file_->FindCached(1), nullptr);  // the least recently used went
  // The trimmed buffer goes to the pool.
  EXPECT_EQ(file_->Pool().Count(), 1);
  Dirty(9, 0xAB);
  file_->DropAll();  // no writing
  EXPECT_EQ(file_->CacheCount(), 0);
  EXPECT_EQ(file_->Pool().Count(), 4);  // PoolSize; the rest freed
  EXPECT_TRUE(file_->RecencyOrder().empty());
  // DropAll discarded 0xAB; the disk keeps 0x99, the fill 0x90 + 9 written by the trim's flush.
  EXPECT_EQ(DiskUnit(9), std::vector<uint8_t>(kUnit, 0x99));  // not 0xAB
  file_->ResetCache();
  EXPECT_EQ(file_->Statistics().gets, 0);
  // EmptyFile cuts the file back to its header and flushes the file system only when the owner
  // asks for forced buffer flushes.
  file_->EmptyFile();
  EXPECT_EQ(file_->GetFileSize(), TTestBufferedFile::kHeaderSize);
  EXPECT_EQ(fs_.flushes, 0);
  owner_.force_buffer_flush = true;
  file_->EmptyFile();
  EXPECT_EQ(fs_.flushes, 1);
  EXPECT_EQ(file_->CheckCache(), "");
}

TEST_F(BufferedFileTest, CloseDropsEveryBufferWithoutWriting) {
  OpenFile(5);
  Dirty(1, 0x55);
  fs_.ResetCounts();
  file_->Close();
  EXPECT_TRUE(fs_.writes.empty());
  EXPECT_EQ(file_->CacheCount(), 0);
  EXPECT_FALSE(file_->IsOpen());
}

TEST_F(BufferedFileTest, BuffersGrowInAllocationGranularity) {
  OpenFile(3);
  TBuffer* b = Get(1);
  EXPECT_EQ(b->UnitSize(), kUnit);
  EXPECT_EQ(b->AllocatedSize() % 64, 0);
  b->Resize(100);
  // Allocation rounds up to a multiple of 64, so 100 bytes take 128.
  EXPECT_EQ(b->AllocatedSize(), 128);
  b->Resize(kUnit);
  file_->ReleaseBuffer(b);
  // The result is the first argument divided by the third, capped by the second and at least 1:
  // 32768 / 64 = 512; the same capped to 100; 100 / 4096 = 0 raised to 1.
  EXPECT_EQ(TBufferedFile::BufferCountLimit(32768, 8192, 64), 512);
  EXPECT_EQ(TBufferedFile::BufferCountLimit(32768, 100, 64), 100);
  EXPECT_EQ(TBufferedFile::BufferCountLimit(100, 8192, 4096), 1);
}

TEST_F(BufferedFileTest, BufferSlotsCopyCompareAndClear) {
  OpenFile(3);
  TBuffer* a = Get(1);
  TBuffer* b = Get(2);
  // a holds unit 1's bytes and b unit 2's, so they differ; SameAs compares data, as the match
  // after SetData shows despite different unit numbers.
  EXPECT_FALSE(a->SameAs(*b));
  std::vector<uint8_t> image(kUnit, 2);
  EXPECT_TRUE(b->SameData(image.data()));
  a->SetData(image.data());
  EXPECT_TRUE(a->Dirty());
  EXPECT_TRUE(a->SameAs(*b));
  std::vector<uint8_t> out(kUnit);
  b->GetData(out.data());
  EXPECT_EQ(out, image);
  // Assign copies the unit number and the dirty flag along with the data.
  b->Assign(*a);
  EXPECT_EQ(b->UnitNumber(), 1);
  EXPECT_TRUE(b->Dirty());
  // Restores the unit number b is cached under before it is cleared and released.
  b->SetUnitNumber(2);
  b->Clear(0);
  EXPECT_FALSE(b->Dirty());
  EXPECT_TRUE(Filled(b, 0));
  // SaveToDisk clears the dirty flag.
  a->SaveToDisk(out.data());
  EXPECT_FALSE(a->Dirty());
  file_->ReleaseBuffer(a);
  file_->ReleaseBuffer(b);
}

// Random operations against a model of the file's contents; the cache
// invariants are checked after every step.
TEST_F(BufferedFileTest, RandomOperationsKeepTheInvariantsAndTheContents) {
  // Six buffers for 40 units keep recycling, write-back and growth frequent.
  OpenFile(40, 6);
  std::map<int32_t, uint8_t> model;
  for (int32_t u = 1; u <= 40; ++u) model[u] = static_cast<uint8_t>(u);
  // A fixed seed makes a failing step reproducible from its number.
  std::mt19937 rng(12345);
  std::vector<TBuffer*> pinned;
  for (int step = 0; step < 5000; ++step) {
    const int op = static_cast<int>(rng() % 100);
    if (op < 50) {
      // Units range up to one past the last, so some gets append.
      const int32_t unit = 1 + static_cast<int32_t>(rng() % (file_->LastUnitNumber() + 1));
      const auto dir = static_cast<TReadDirection>(rng() % 3);
      file_->read_ahead = 1 + static_cast<int32_t>(rng() % 5);
      TBuffer* b = Get(unit, dir, rng() % 2 == 0);
      ASSERT_NE(b, nullptr);
      ASSERT_EQ(b->UnitNumber(), unit);
      const bool appended = model.count(unit) == 0;
      if (appended) model[unit] = 0;
      ASSERT_TRUE(Filled(b, model[unit])) << "unit " << unit << " step " << step;
      // An appended unit must be written, or reading it later would fail.
      if (appended || rng() % 3 == 0) {
        const auto fill = static_cast<uint8_t>(rng());
        std::vector<uint8_t> data(kUnit, fill);
        b->SetData(data.data());
        model[unit] = fill;
      }
      // At most three buffers are held pinned across steps; the next branch releases them.
      if (rng() % 4 == 0 && pinned.size() < 3) {
        pinned.push_back(b);
      } else {
        file_->ReleaseBuffer(b);
      }
    } else if (op < 70 && !pinned.empty()) {
      file_->ReleaseBuffer(pinned.back());
      pinned.pop_back();
    } else if (op < 80) {
      file_->FlushDirty();
    } else if (op < 85) {
      // Toggling the transaction flag mixes write-back with cache growth.
      owner_.in_transaction = !owner_.in_transaction;
    } else if (op < 90) {
      file_->TrimCache();
    }
    // CheckCache returns an empty string while the cache invariants hold.
    ASSERT_EQ(file_->CheckCache(), "") << "step " << step;
  }
  // Everything is released and the transaction left so the final flush can write each dirty unit.
  for (TBuffer* b : pinned) file_->ReleaseBuffer(b);
  owner_.in_transaction = false;
  file_->FlushDirty();
  const std::vector<uint8_t> bytes = testing::ReadWholeFile(path_);
  // The file must be exactly the header plus one unit for each number up to the last.
  EXPECT_EQ(static_cast<int64_t>(bytes.size()), Offset(file_->LastUnitNumber() + 1));
  for (const auto& [unit, fill] : model) {
    EXPECT_EQ(DiskUnit(unit), std::vector<uint8_t>(kUnit, fill)) << unit;
  }
}

}  // namespace
}  // namespace varnex
