// Record, table and semaphore locks of two sessions of one process on one
// shared table: the data file's OS handle is shared, yet the sessions must
// exclude each other as two processes do.
#include <gtest/gtest.h>

#include "core_test_support.h"
#include "varnex/error_codes.h"
#include "engine/locking/data_file_locks.h"

namespace varnex::testing {
namespace {

// Two sessions each open the same directory and the same "orders" table as shared. Each session
// gets its own table object and its own set of record locks over the one data file.
class SessionRecordLockTest : public TCoreTest {
 protected:
  void SetUp() override {
    MakeTable("orders");
    other_ = &Engine().CreateSession();
    // A retry count of 2 and a wait of 1 let a refused lock fail quickly instead of stalling the
    // test.
    for (TDataSession* s : {session_, other_}) {
      s->SetLockRetryCount(2);
      s->SetLockWaitTime(1);
    }
    dir_a_ = &OpenDir();
    dir_b_ = &other_->OpenDirectory("Other", dir_.path());
    table_a_ = &dir_a_->OpenTable("orders", false);
    table_b_ = &dir_b_->OpenTable("orders", false);
  }
  // Tables are closed before their directories, and the second session is freed last, after it no
  // longer holds anything.
  void TearDown() override {
    dir_b_->CloseTable(*table_b_);
    dir_a_->CloseTable(*table_a_);
    other_->CloseDirectory(*dir_b_);
    Session().CloseDirectory(*dir_a_);
    Engine().FreeSession(*other_);
  }
  TDataFileLocks& A() { return *table_a_->RecordLocks(); }
  TDataFileLocks& B() { return *table_b_->RecordLocks(); }

  TDataSession* other_ = nullptr;
  TDataDirectory* dir_a_ = nullptr;
  TDataDirectory* dir_b_ = nullptr;
  TDataTable* table_a_ = nullptr;
  TDataTable* table_b_ = nullptr;
};

TEST_F(SessionRecordLockTest, RecordLockedInOneSessionIsRefusedInTheOther) {
  // The two table objects differ, so the checks below test exclusion between sessions, not one
  // shared lock set.
  ASSERT_NE(table_a_, table_b_);
  EXPECT_TRUE(A().LockRecord(5));
  // A refused record lock raises RECLOCKFAILED instead of returning false. B's RecordLocked stays
  // false for a record A holds.
  EXPECT_EQ(ErrorCodeOfCall([&] { B().LockRecord(5); }), VARNEX_RECLOCKFAILED);
  EXPECT_FALSE(B().RecordLocked(5));
  EXPECT_TRUE(B().LockRecord(6));
  // The table lock covers record 5, held by the other session.
  EXPECT_EQ(ErrorCodeOfCall([&] { A().LockAllRecords(); }), VARNEX_LOCKED);
  A().UnlockRecord(5);
  // Once A releases record 5, B can lock it.
  EXPECT_TRUE(B().LockRecord(5));
  EXPECT_EQ(ErrorCodeOfCall([&] { A().LockRecord(6); }), VARNEX_RECLOCKFAILED);
  B().UnlockRecord(5);
  B().UnlockRecord(6);
  EXPECT_TRUE(A().LockRecord(6));
  A().UnlockRecord(6);
}

TEST_F(SessionRecordLockTest, TableLockAndSemaphoresExcludeTheOtherSession) {
  A().LockAllRecords();
  EXPECT_EQ(ErrorCodeOfCall([&] { B().LockRecord(5); }), VARNEX_RECLOCKFAILED);
  EXPECT_EQ(ErrorCodeOfCall([&] { B().LockAllRecords(); }), VARNEX_LOCKED);
  A().UnlockAllRecords();
  EXPECT_TRUE(B().LockRecord(5));
  B().UnlockRecord(5);

  EXPECT_TRUE(A().LockSemaphore(3));
  // A refused semaphore returns false instead of raising, unlike a refused record lock.
  EXPECT_FALSE(B().LockSemaphore(3));
  EXPECT_TRUE(B().LockSemaphore(4));
  EXPECT_TRUE(A().UnlockSemaphore(3));
  EXPECT_TRUE(B().LockSemaphore(3));
}

// Closing B's table releases its lock on record 7, so A gets it. table_b_ points to the reopened
// table so TearDown closes a live table.
TEST_F(SessionRecordLockTest, ClosingATableReleasesItsRecordLocks) {
  EXPECT_TRUE(B().LockRecord(7));
  dir_b_->CloseTable(*table_b_);
  table_b_ = &dir_b_->OpenTable("orders", false);
  EXPECT_TRUE(A().LockRecord(7));
  A().UnlockRecord(7);
}

}  // namespace
}  // namespace varnex::testing
