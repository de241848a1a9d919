/*
 * Tests record, table and semaphore locks on one data file through TDataFileLocks. The fixture
 * creates a 1024-byte file, opens it once and wraps it in a TRangeLockFile that every table object
 * it makes shares, as sessions of one process would. InOtherProcess runs a body in a child with
 * its own descriptor and table object; the child's result is the body's return value, or the
 * engine error code the body raised. TRecordingFileSystem, scoped over the platform file system,
 * records lock, unlock and sleep calls or makes them fail. The hooks given to a table object stand
 * in for the table's read lock and change checks.
 */
#include "engine/locking/data_file_locks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "varnex/error_codes.h"
#include "engine/locking/lock_map.h"
#include "engine/locking/range_lock_file.h"
#include "lock_test_support.h"
#include "support/temp_dir.h"

namespace varnex {
namespace {

using platform::FileSystem;
using testing::ErrorOf;
using testing::InChild;
using testing::TChildChannel;
using testing::TChildProcess;
using testing::TRecordingFileSystem;

// One data file opened once by this process and shared by its table objects,
// as the file registry shares it between sessions.
class DataFileLocksTest : public ::testing::Test {
 protected:
  // The file is 1024 zero bytes; the large-file test later checks that locks far past this size
  // never grow it.
  void SetUp() override {
    path_ = dir_.File("orders.dat");
    testing::WriteWholeFile(path_, std::vector<uint8_t>(1024, 0));
    handle_ = Open(path_);
    ASSERT_NE(handle_, platform::kInvalidHandle);
    file_ = std::make_unique<TRangeLockFile>(handle_);
  }
  // Gives back every range still held in the shared lock file before its descriptor is closed.
  void TearDown() override {
    file_->ReleaseAll();
    FileSystem().CloseFile(handle_);
  }
  static platform::TOsHandle Open(const std::string& path) {
    return FileSystem().OpenFile(path, platform::TAccess::kReadWrite, platform::TShare::kShared);
  }
  // Each call makes a new table object on the same shared TRangeLockFile, with the fixture's
  // current engine_ and session_ settings.
  std::unique_ptr<TDataFileLocks> Table(TTableLockHooks hooks = {}) {
    return std::make_unique<TDataFileLocks>(file_.get(), "orders", engine_, session_,
                                            std::move(hooks));
  }
  // Runs body on a table object of another process.
  int32_t InOtherProcess(const std::function<int32_t(TDataFileLocks&)>& body) {
    const std::string path = path_;
    const TEngineSettings engine = engine_;
    const TSessionLockSettings session = session_;
    return InChild([&] {
      TRangeLockFile file(Open(path));
      TDataFileLocks table(&file, "orders", engine, session);
      return body(table);
    });
  }

  testing::TTempDir dir_;
  std::string path_;
  platform::TOsHandle handle_ = platform::kInvalidHandle;
  std::unique_ptr<TRangeLockFile> file_;
  TEngineSettings engine_ = testing::FastLockSettings();
  TSessionLockSettings session_ = testing::FastSessionSettings();
};

TEST_F(DataFileLocksTest, RecordLocksExcludeOtherProcesses) {
  auto table = Table();
  // A repeat lock by the same object returns false instead of raising, while another process gets
  // VARNEX_RECLOCKFAILED.
  EXPECT_TRUE(table->LockRecord(7));
  EXPECT_FALSE(table->LockRecord(7));  // already held by this object
  EXPECT_EQ(InOtherProcess([](auto& t) { return t.LockRecord(7) ? 0 : -1; }), VARNEX_RECLOCKFAILED);
  EXPECT_EQ(InOtherProcess([](auto& t) { return t.LockRecord(8) ? 0 : -1; }), 0);
  // The all-records lock is refused with VARNEX_LOCKED while any record is held elsewhere, and it
  // succeeds once record 7 is released.
  EXPECT_EQ(InOtherProcess([](auto& t) {
              t.LockAllRecords();
              return 0;
            }),
            VARNEX_LOCKED);
  table->UnlockRecord(7);
  EXPECT_EQ(InOtherProcess([](auto& t) {
              t.LockAllRecords();
              return 0;
            }),
            0);
}

// Two sessions of this process share the data file's descriptor and still
// exclude each other.
TEST_F(DataFileLocksTest, TableObjectsOnOneDescriptorExcludeEachOther) {
  auto first = Table();
  auto second = Table();
  EXPECT_TRUE(first->LockRecord(7));
  // A second object on the same descriptor is refused record 7 with an error, unlike a repeat by
  // its holder.
  EXPECT_EQ(ErrorOf([&] { second->LockRecord(7); }), VARNEX_RECLOCKFAILED);
  EXPECT_TRUE(second->LockRecord(8));
  EXPECT_EQ(ErrorOf([&] { first->LockAllRecords(); }), VARNEX_LOCKED);  // holds record 7
  first->UnlockRecord(7);
  EXPECT_EQ(ErrorOf([&] { first->LockAllRecords(); }), VARNEX_LOCKED);  // second holds 8
  second->UnlockRecord(8);
  first->LockAllRecords();
  EXPECT_TRUE(first->TableLocked());
  EXPECT_EQ(ErrorOf([&] { first->LockAllRecords(); }), VARNEX_LOCKED);
  // A record covered by this object's own table lock returns false, while the other object is
  // refused with an error.
  EXPECT_FALSE(first->LockRecord(9));  // covered by the table lock
  EXPECT_EQ(ErrorOf([&] { second->LockRecord(9); }), VARNEX_RECLOCKFAILED);
  // The table lock is held through the operating system as well.
  EXPECT_EQ(InOtherProcess([](auto& t) { return t.LockRecord(1) ? 0 : -1; }), VARNEX_RECLOCKFAILED);
  first->UnlockAllRecords();
  EXPECT_TRUE(second->LockRecord(9));
  // An empty string means the shared lock file's bookkeeping is consistent after all the locking
  // and unlocking.
  EXPECT_EQ(file_->CheckInvariants(), "");
}

// The record lock runs the table's read lock and change check, gives a read
// lock it took back before every wait, and raises 10258 at the end.
TEST_F(DataFileLocksTest, FailedRecordLockReleasesItsReadLockBetweenRetries) {
  auto holder = Table();
  // Record 3 stays held for every case, so each LockRecord(3) below runs through all its retries
  // and fails.
  ASSERT_TRUE(holder->LockRecord(3));

  struct TCase {
    const char* what;
    bool read_newly_taken;
    bool strict;
    std::string expected;
  };
  // R marks the read-and-check hook, - the read unlock and s a sleep. Three attempts with two
  // sleeps give "R-sR-sR-". When the hook reports the read lock as already held, it is never
  // unlocked: "RsRsR". Strict change detection records two sleeps and no hook calls.
  const TCase cases[] = {
      {"read lock taken here", true, false, "R-sR-sR-"},
      {"read lock held by the caller", false, false, "RsRsR"},
      {"strict change detection", true, true, "ss"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string events;
    // Sleeps show up as 's' between the hook calls.
    struct TSleepMark : TRecordingFileSystem {
      std::string* events = nullptr;
      void Sleep(uint32_t) override { *events += 's'; }
    } marks;
    marks.events = &events;
    platform::TScopedFileSystem scoped(marks);
    // Table() copies session_, so the flag must be set before the table object is made; it is
    // reset afterwards.
    session_.strict_change_detection = c.strict;
    auto table = Table({.lock_read_and_check =
                            [&] {
                              events += 'R';
                              return c.read_newly_taken;
                            },
                        .unlock_read = [&] { events += '-'; }});
    EXPECT_EQ(ErrorOf([&] { table->LockRecord(3); }), VARNEX_RECLOCKFAILED);
    EXPECT_EQ(events, c.expected);
  }
  session_.strict_change_detection = false;
}

TEST_F(DataFileLocksTest, TableLockChecksForChangesOnlyWithoutTableLocks) {
  for (const bool holds : {false, true}) {
    int checks = 0;
    // check_changes must run once when no table lock is reported, and not at all when
    // holds_table_lock returns true.
    auto table =
        Table({.check_changes = [&] { ++checks; }, .holds_table_lock = [&] { return holds; }});
    table->LockAllRecords();
    EXPECT_EQ(checks, holds ? 0 : 1);
    table->UnlockAllRecords();
  }
}

TEST_F(DataFileLocksTest, SemaphoresOutsideTheirRangeAreRefusedUntouched) {
  auto table = Table();
  TRecordingFileSystem recording;
  {
    platform::TScopedFileSystem scoped(recording);
    // Semaphore numbers run 1..1024. 0, 1025 and -1 are refused, as is unlocking 0, without any
    // lock or unlock call reaching the file system.
    for (const int32_t s : {0, 1025, -1}) EXPECT_FALSE(table->LockSemaphore(s)) << s;
    EXPECT_FALSE(table->UnlockSemaphore(0));
    EXPECT_TRUE(recording.locks.empty());
    EXPECT_TRUE(recording.unlocks.empty());

    EXPECT_TRUE(table->LockSemaphore(1));
    EXPECT_TRUE(table->LockSemaphore(1024));
    // Already ours: the byte is tried again and found taken.
    EXPECT_FALSE(table->LockSemaphore(1));
    EXPECT_TRUE(table->SemaphoreLocked(1));
  }
  // Semaphore bytes are placed from the small lock base and the small record limit, and the two
  // recorded locks must sit at the offsets of semaphores 1 and 1024.
  const int64_t b = locking::kLockBaseSmall;
  const int64_t n = locking::kMaxRecordsSmall;
  ASSERT_EQ(recording.locks.size(), 2u);
  EXPECT_EQ(recording.locks[0].offset, locking::SemaphoreByte(b, n, 1).offset);
  EXPECT_EQ(recording.locks[1].offset, locking::SemaphoreByte(b, n, 1024).offset);

  // Held elsewhere: false after the session's retries, not an error.
  EXPECT_EQ(InOtherProcess([](auto& t) { return t.LockSemaphore(1) ? 1 : 0; }), 0);
  // A semaphore held elsewhere yields false rather than an error, while the free semaphore 2 is
  // granted.
  EXPECT_EQ(InOtherProcess([](auto& t) { return t.LockSemaphore(2) ? 1 : 0; }), 1);
  EXPECT_TRUE(table->UnlockSemaphore(1));
  // A second unlock returns false because the semaphore is no longer held.
  EXPECT_FALSE(table->UnlockSemaphore(1));
  EXPECT_EQ(InOtherProcess([](auto& t) { return t.LockSemaphore(1) ? 1 : 0; }), 1);
  // Semaphores lie outside the all-records region.
  table->LockAllRecords();
  EXPECT_TRUE(table->SemaphoreLocked(1024));
}

TEST_F(DataFileLocksTest, TransactionsKeepRecordLocksUntilTheyEnd) {
  auto table = Table();
  ASSERT_TRUE(table->LockRecord(3));
  ASSERT_TRUE(table->LockRecord(4));
  // Inside a transaction the unlock is deferred; UnlockTransactionRecords then releases every
  // record lock, including record 4, which was never unlocked.
  table->UnlockRecord(3, /*in_transaction=*/true);
  EXPECT_TRUE(table->RecordLocked(3));
  EXPECT_EQ(InOtherProcess([](auto& t) { return t.LockRecord(3) ? 0 : -1; }), VARNEX_RECLOCKFAILED);
  table->UnlockTransactionRecords();
  EXPECT_EQ(table->RecordLockCount(), 0u);
  EXPECT_EQ(InOtherProcess([](auto& t) { return t.LockRecord(3) && t.LockRecord(4) ? 0 : -1; }), 0);
}

TEST_F(DataFileLocksTest, UnlockFailuresRaise10242) {
  auto table = Table();
  ASSERT_TRUE(table->LockRecord(3));
  ASSERT_TRUE(table->LockSemaphore(9));
  TRecordingFileSystem recording;
  recording.fail_unlocks = true;
  platform::TScopedFileSystem scoped(recording);
  // A failed unlock raises VARNEX_UNLOCKFAILED and leaves the lock recorded as held, so it can be
  // released later.
  EXPECT_EQ(ErrorOf([&] { table->UnlockRecord(3); }), VARNEX_UNLOCKFAILED);
  EXPECT_EQ(ErrorOf([&] { table->UnlockSemaphore(9); }), VARNEX_UNLOCKFAILED);
  EXPECT_TRUE(table->RecordLocked(3));
  recording.fail_unlocks = false;
  table->UnlockRecord(3);
  table->LockAllRecords();
  recording.fail_unlocks = true;
  EXPECT_EQ(ErrorOf([&] { table->UnlockAllRecords(); }), VARNEX_UNLOCKFAILED);
  EXPECT_TRUE(table->TableLocked());
  recording.fail_unlocks = false;
}

// An exclusive table refuses record locks and takes no OS locks. A table with no lock file grants
// every lock without touching the file system or sleeping.
TEST_F(DataFileLocksTest, ExclusiveTablesAndDisabledLockingTouchNothing) {
  TRecordingFileSystem recording;
  platform::TScopedFileSystem scoped(recording);
  auto exclusive = Table();
  exclusive->SetExclusive(true);
  EXPECT_FALSE(exclusive->LockRecord(5));
  exclusive->LockAllRecords();
  exclusive->UnlockAllRecords();

  TDataFileLocks disabled(nullptr, "orders", engine_, session_);
  EXPECT_TRUE(disabled.LockRecord(5));
  disabled.UnlockRecord(5);
  disabled.LockAllRecords();
  disabled.UnlockAllRecords();
  EXPECT_TRUE(disabled.LockSemaphore(3));
  EXPECT_TRUE(recording.locks.empty());
  EXPECT_TRUE(recording.sleeps.empty());
}

// With large-file support, record r is locked at kLockBaseLarge − r. Record 1 sits at base − 1 and
// record 1'000'000'000 at base − 1'000'000'000, which comes first in the offset-sorted list.
// Records 0 and 1'000'000'001 fall outside that range and are refused.
TEST_F(DataFileLocksTest, LargeFileRecordLocksLieNearTheTopOfTheOffsetRange) {
  engine_ = testing::FastLockSettings(/*large_file_support=*/true);
  auto table = Table();
  ASSERT_TRUE(table->LockRecord(1));
  ASSERT_TRUE(table->LockRecord(1'000'000'000));
  const auto held = file_->HeldRanges();
  ASSERT_EQ(held.size(), 2u);
  EXPECT_EQ(held[1].range.offset, locking::kLockBaseLarge - 1);
  EXPECT_EQ(held[0].range.offset, locking::kLockBaseLarge - 1'000'000'000);
  EXPECT_EQ(InOtherProcess([](auto& t) { return t.LockRecord(1) ? 0 : -1; }), VARNEX_RECLOCKFAILED);
  EXPECT_EQ(ErrorOf([&] { table->LockRecord(1'000'000'001); }), VARNEX_RECLOCKFAILED);
  EXPECT_EQ(ErrorOf([&] { table->LockRecord(0); }), VARNEX_RECLOCKFAILED);
  EXPECT_EQ(FileSystem().FileSize(handle_), 1024);
}

}  // namespace
}  // namespace varnex
