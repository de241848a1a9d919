/*
 * Tests TRangeLockFile, which tracks range locks for many users of one descriptor, or keeps them
 * only in memory when given kInvalidHandle. The fixture writes a 512-byte file and opens it
 * read-write. OtherProcessCanLock asks a forked child with its own descriptor whether the
 * operating system sees a range as locked. The cases cover conflicts between users, shared bytes
 * held until their last user leaves, exact-match unlocking, offsets far past the end of the file,
 * and the read-write descriptor an exclusive lock needs.
 */
#include "engine/locking/range_lock_file.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/platform/file_system.h"
#include "engine/platform/os_errors.h"
#include "lock_test_support.h"
#include "support/temp_dir.h"

namespace varnex {
namespace {

using platform::FileSystem;
using testing::InChild;

class RangeLockFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("data.dat");
    testing::WriteWholeFile(path_, std::vector<uint8_t>(512, 0));
    handle_ =
        FileSystem().OpenFile(path_, platform::TAccess::kReadWrite, platform::TShare::kShared);
    ASSERT_NE(handle_, platform::kInvalidHandle);
  }
  void TearDown() override { FileSystem().CloseFile(handle_); }

  // 1 when another process can lock the range, 0 when it conflicts.
  int32_t OtherProcessCanLock(int64_t offset, int64_t length, bool exclusive) {
    // The lambda captures this local string by value rather than reaching the fixture through
    // this.
    const std::string path = path_;
    return InChild([=] {
      // The child opens its own descriptor, since one inherited from the parent would share the
      // parent's locks and never conflict with them.
      const platform::TOsHandle h =
          FileSystem().OpenFile(path, platform::TAccess::kReadWrite, platform::TShare::kShared);
      return FileSystem().LockRange(h, offset, length, exclusive) ? 1 : 0;
    });
  }

  testing::TTempDir dir_;
  std::string path_;
  platform::TOsHandle handle_ = platform::kInvalidHandle;
};

// One row: a first lock that must succeed, then a second lock on the same object and whether it is
// granted.
struct TConflictCase {
  const char* what;
  int64_t first_offset, first_length;
  bool first_exclusive;
  int64_t second_offset, second_length;
  bool second_exclusive;
  bool second_succeeds;
};

// Users of one descriptor exclude each other like two processes would,
// with the descriptor (the operating system) and without (a memory file).
TEST_F(RangeLockFileTest, UsersOfOneDescriptorExcludeEachOther) {
  // Ranges are half-open: offset 50 with length 100 covers 50 … 149, so a lock at 150 or one
  // ending at 50 does not conflict.
  const TConflictCase cases[] = {
      {"shared and shared on one byte", 100, 1, false, 100, 1, false, true},
      {"shared then exclusive over it", 100, 1, false, 50, 100, true, false},
      {"exclusive then shared inside", 50, 100, true, 120, 1, false, false},
      {"exclusive then exclusive overlapping", 50, 100, true, 149, 10, true, false},
      {"exclusive then adjacent exclusive", 50, 100, true, 150, 10, true, true},
      {"exclusive then exclusive just before", 50, 100, true, 40, 10, true, true},
  };
  // The memory-only mode must report the same conflicts as the real descriptor.
  for (const bool with_descriptor : {true, false}) {
    for (const TConflictCase& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (with_descriptor ? " (descriptor)" : " (memory)"));
      TRangeLockFile file(with_descriptor ? handle_ : platform::kInvalidHandle);
      ASSERT_TRUE(file.LockRange(c.first_offset, c.first_length, c.first_exclusive));
      EXPECT_EQ(file.LockRange(c.second_offset, c.second_length, c.second_exclusive),
                c.second_succeeds);
      if (!c.second_succeeds) {
        EXPECT_EQ(platform::LastOsError(), platform::kOsErrorLockViolation);
      }
      EXPECT_EQ(file.CheckInvariants(), "");
      // Frees the case's locks before the next case locks the same bytes.
      file.ReleaseAll();
    }
  }
}

// Bytes 105 … 109 have three users and 110 … 119 have two, and each byte must stay locked while
// any user still covers it.
TEST_F(RangeLockFileTest, SharedBytesStayLockedUntilTheirLastUserUnlocks) {
  TRangeLockFile file(handle_);
  ASSERT_TRUE(file.LockRange(100, 10, false));  // user A: 100 … 109
  ASSERT_TRUE(file.LockRange(105, 15, false));  // user B: 105 … 119
  ASSERT_TRUE(file.LockRange(105, 15, false));  // user C: the same bytes as B
  EXPECT_EQ(OtherProcessCanLock(100, 1, true), 0);

  ASSERT_TRUE(file.UnlockRange(100, 10));  // A goes: 100 … 104 are free
  EXPECT_EQ(OtherProcessCanLock(100, 5, true), 1);
  EXPECT_EQ(OtherProcessCanLock(105, 1, true), 0);
  EXPECT_EQ(OtherProcessCanLock(119, 1, true), 0);

  ASSERT_TRUE(file.UnlockRange(105, 15));  // B goes, C still holds
  EXPECT_EQ(OtherProcessCanLock(110, 1, true), 0);
  ASSERT_TRUE(file.UnlockRange(105, 15));
  EXPECT_EQ(OtherProcessCanLock(100, 20, true), 1);
  EXPECT_TRUE(file.HeldRanges().empty());
}

TEST_F(RangeLockFileTest, UnlockMustNameAHeldRangeExactly) {
  TRangeLockFile file(handle_);
  ASSERT_TRUE(file.LockRange(1000, 10, true));
  // Unlock needs the exact offset and length of a held range, and a sub-range or an unheld range
  // is refused with nothing released.
  EXPECT_FALSE(file.UnlockRange(1000, 5));
  EXPECT_EQ(platform::LastOsError(), kOsErrorNotLocked);
  EXPECT_FALSE(file.UnlockRange(2000, 10));
  EXPECT_EQ(OtherProcessCanLock(1000, 1, false), 0);  // still held
  EXPECT_TRUE(file.UnlockRange(1000, 10));
  EXPECT_FALSE(file.UnlockRange(1000, 10));
  // A negative offset, a zero length, and an end past INT64_MAX are all refused.
  EXPECT_FALSE(file.LockRange(-1, 1, true));
  EXPECT_FALSE(file.LockRange(10, 0, true));
  EXPECT_FALSE(file.LockRange(INT64_MAX, 2, true));
}

TEST_F(RangeLockFileTest, LocksWorkFarBeyondTheEndOfTheFile) {
  TRangeLockFile file(handle_);
  const int64_t last_byte = INT64_MAX - 1;  // 2^63 − 2, the highest record byte
  ASSERT_TRUE(file.LockRange(last_byte, 1, true));
  // 4294967294 is record 1 of the small regime, and both bytes lie far past the 512-byte file.
  ASSERT_TRUE(file.LockRange(4294967294, 1, true));
  EXPECT_EQ(OtherProcessCanLock(last_byte, 1, false), 0);
  EXPECT_EQ(OtherProcessCanLock(4294967294, 1, false), 0);
  // The byte just below is still free, so only the one byte asked for is locked.
  EXPECT_EQ(OtherProcessCanLock(last_byte - 1, 1, true), 1);
  EXPECT_EQ(FileSystem().FileSize(handle_), 512);  // locking never grows the file
}

TEST_F(RangeLockFileTest, WriteLocksNeedAReadWriteDescriptor) {
  const platform::TOsHandle read_only =
      FileSystem().OpenFile(path_, platform::TAccess::kRead, platform::TShare::kShared);
  ASSERT_NE(read_only, platform::kInvalidHandle);
  {
    TRangeLockFile file(read_only);
    EXPECT_TRUE(file.LockRange(10, 1, false));
    // An exclusive lock through a read-only descriptor fails and leaves no entry, so only the
    // shared lock remains.
    EXPECT_FALSE(file.LockRange(20, 1, true));
    EXPECT_EQ(file.HeldRanges().size(), 1u);
    file.ReleaseAll();
  }
  FileSystem().CloseFile(read_only);
}

}  // namespace
}  // namespace varnex
