// Two processes on one table: the exclusive open of the table's files keeps
// the other process out in both directions, and record and semaphore locks
// exclude each other also on table files that can only be read.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <csignal>

#include "core_test_support.h"
#include "varnex/error_codes.h"
#include "engine/locking/data_file_locks.h"

namespace varnex::testing {
namespace {

// A child that waits for a byte from the parent, runs `body` in a session
// of its own and exits with body's result (0 … 255).
class TWaitingChild {
 public:
  explicit TWaitingChild(const std::function<int()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ < 0) std::abort();
    if (pid_ == 0) {
      ::close(fds[1]);
      ::alarm(30);
      char go = 0;
      if (::read(fds[0], &go, 1) != 1) ::_exit(254);
      int result = 253;
      try {
        result = body();
      } catch (...) {
      }
      ::_exit(result);
    }
    ::close(fds[0]);
    to_child_ = fds[1];
  }
  ~TWaitingChild() {
    if (to_child_ >= 0) ::close(to_child_);
  }
  TWaitingChild(const TWaitingChild&) = delete;
  TWaitingChild& operator=(const TWaitingChild&) = delete;

  // Lets the child run and returns its exit status.
  int Run() {
    const char go = 'G';
    (void)!::write(to_child_, &go, 1);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
  }

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;
};

// 0 when the open raised 11013, 1 when it succeeded, 2 for another error.
int OpenInChild(const std::string& path, bool exclusive) {
  TDataSession& session = Engine().CreateSession();
  TDataDirectory& dir = session.OpenDirectory("child", path);
  int result = 1;
  try {
    dir.CloseTable(dir.OpenTable("orders", exclusive));
  } catch (const EVARNEXEngineError& e) {
    result = e.ErrorCode() == VARNEX_OSEACCES ? 0 : 2;
  }
  session.CloseDirectory(dir);
  Engine().FreeSession(session);
  return result;
}

using ProcessTest = TCoreTest;

TEST_F(ProcessTest, SharedAndExclusiveOpensInTwoProcessesConflict) {
  MakeTable("orders");
  const std::string path = dir_.path();
  // Children are forked while nothing is open in this process.
  TWaitingChild exclusive_child([&] { return OpenInChild(path, true); });
  TWaitingChild shared_child([&] { return OpenInChild(path, false); });
  TWaitingChild late_child([&] { return OpenInChild(path, true); });

  TDataDirectory& dir = OpenDir();
  TDataTable& shared = dir.OpenTable("orders", false);
  EXPECT_EQ(exclusive_child.Run(), 0);
  dir.CloseTable(shared);

  TDataTable& exclusive = dir.OpenTable("orders", true);
  EXPECT_EQ(shared_child.Run(), 0);
  dir.CloseTable(exclusive);

  EXPECT_EQ(late_child.Run(), 1);  // nothing open here any more
  Session().CloseDirectory(dir);
}


// The record and semaphore locks a child takes on the table; bit 0: record
// 1, bit 1: record 2, bit 2: semaphore 1, bit 3: semaphore 2 (set when
// taken), 64 when the open failed.
int LockInChild(const std::string& path) {
  TDataSession& session = Engine().CreateSession();
  session.SetLockRetryCount(1);
  session.SetLockWaitTime(1);
  TDataDirectory& dir = session.OpenDirectory("child", path);
  int result = 0;
  try {
    TDataTable& table = dir.OpenTable("orders", false);
    TDataFileLocks& locks = *table.RecordLocks();
    for (const int32_t record : {1, 2}) {
      try {
        if (locks.LockRecord(record)) result |= record == 1 ? 1 : 2;
      } catch (const EVARNEXEngineError&) {
      }
    }
    if (locks.LockSemaphore(1)) result |= 4;
    if (locks.LockSemaphore(2)) result |= 8;
    dir.CloseTable(table);
  } catch (...) {
    result = 64;
  }
  session.CloseDirectory(dir);
  Engine().FreeSession(session);
  return result;
}

TEST_F(ProcessTest, LocksOnReadOnlyTableFilesExcludeTheOtherProcess) {
  MakeTable("orders");
  const std::string path = dir_.path();
  for (const char* ext : {".dat", ".idx"}) {
    ASSERT_EQ(::chmod((path + "/orders" + ext).c_str(), 0444), 0);
  }
  TWaitingChild while_held([&] { return LockInChild(path); });
  TWaitingChild after_release([&] { return LockInChild(path); });

  TDataDirectory& dir = OpenDir();
  TDataTable& table = dir.OpenTable("orders", false);
  ASSERT_TRUE(table.ReadOnly());
  TDataFileLocks& locks = *table.RecordLocks();
  ASSERT_TRUE(locks.LockRecord(1));
  ASSERT_TRUE(locks.LockSemaphore(1));
  // Record 1 and semaphore 1 are refused, 2 and 2 granted.
  EXPECT_EQ(while_held.Run(), 2 | 8);
  locks.UnlockRecord(1);
  EXPECT_TRUE(locks.UnlockSemaphore(1));
  EXPECT_EQ(after_release.Run(), 1 | 2 | 4 | 8);
  dir.CloseTable(table);
  Session().CloseDirectory(dir);
}

}  // namespace
}  // namespace varnex::testing
