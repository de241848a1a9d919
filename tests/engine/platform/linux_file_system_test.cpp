/*
 * Tests the Linux TFileSystem against a fresh temporary directory per test: errno translation and
 * last-error recording, positioned reads and writes with 64-bit offsets, share modes, error
 * numbers of failing calls, rename and delete, attributes, byte-range locks, process facts and
 * interception through TScopedFileSystem. Share modes and locks are checked both in this process
 * and from a forked child, which reports through its exit status. Each fixture owns a TTempDir, so
 * every file a test makes is removed when the test ends.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>

#include "engine/platform/file_system.h"
#include "engine/platform/os_errors.h"
#include "support/temp_dir.h"

namespace varnex::platform {
namespace {

using varnex::testing::TTempDir;

// Runs fn in a child process and returns its exit status.
int InChild(const std::function<int()>& fn) {
  // In the child, _exit ends the process without unwinding the stack, so the child's copy of the
  // fixture's TTempDir never runs remove_all on the parent's directory.
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(fn());
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child that dies by a signal or otherwise fails to exit normally yields 255, which no lambda
  // here returns, so it fails the comparison with 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

class LinuxFileSystemTest : public ::testing::Test {
 protected:
  // Bound to LinuxFileSystem() itself rather than FileSystem(), so a wrapper installed by
  // TScopedFileSystem never sees these calls.
  TFileSystem& fs_ = LinuxFileSystem();
  TTempDir dir_;
};

// Each case checks the plain translation, then that RecordErrno returns the same number and stores
// both it (LastOsError) and the raw errno (LastErrno); several errnos share a number
// (EMFILE/ENFILE, EACCES/EPERM, ENODEV/ENXIO) and unlisted ones such as ENOSPC and EIO fall to
// kOsErrorUnknown.
TEST_F(LinuxFileSystemTest, ErrnoMapsToTheEngineErrorNumbers) {
  const struct {
    int err;
    int32_t expected;
  } cases[] = {
      {ENOENT, 2},  {ENOTDIR, 3}, {EMFILE, 4}, {ENFILE, 4},   {EACCES, 5},  {EPERM, 5},
      {EEXIST, 183}, {EBADF, 6},  {ENOMEM, 8}, {ENODEV, 15},  {ENXIO, 15},  {EXDEV, 17},
      {EWOULDBLOCK, 32}, {ENOSPC, kOsErrorUnknown}, {EIO, kOsErrorUnknown},
  };
  for (const auto& c : cases) {
    // Streaming c.err names the failing errno in the message.
    EXPECT_EQ(OsErrorFromErrno(c.err), c.expected) << c.err;
    EXPECT_EQ(RecordErrno(c.err), c.expected);
    EXPECT_EQ(LastOsError(), c.expected);
    EXPECT_EQ(LastErrno(), c.err);
  }
}

TEST_F(LinuxFileSystemTest, ReadWriteSeekTruncateAtThePosition) {
  const std::string path = dir_.File("a.dat");
  const TOsHandle h = fs_.CreateFile(path, TShare::kExclusive);
  ASSERT_NE(h, kInvalidHandle);
  EXPECT_EQ(fs_.Write(h, "0123456789", 10), 10);
  // Seek returns the new absolute position.
  EXPECT_EQ(fs_.Seek(h, 4, TSeekOrigin::kBegin), 4);
  char buf[16] = {};
  EXPECT_EQ(fs_.Read(h, buf, 3), 3);
  EXPECT_EQ(std::string(buf, 3), "456");
  // Reading 3 bytes from 4 leaves the position at 7, so -2 from the current position gives 5.
  EXPECT_EQ(fs_.Seek(h, -2, TSeekOrigin::kCurrent), 5);
  // From the end of the 10-byte file, -1 gives 9.
  EXPECT_EQ(fs_.Seek(h, -1, TSeekOrigin::kEnd), 9);
  // 64-bit positions: past 4 GiB, sparse.
  const int64_t far = int64_t{5} << 30;
  // far is 5 << 30 = 5368709120, beyond any 32-bit offset; one byte written there makes the size
  // far + 1.
  EXPECT_EQ(fs_.Seek(h, far, TSeekOrigin::kBegin), far);
  EXPECT_EQ(fs_.Write(h, "x", 1), 1);
  EXPECT_EQ(fs_.FileSize(h), far + 1);
  // Truncation at the position.
  EXPECT_EQ(fs_.Seek(h, 6, TSeekOrigin::kBegin), 6);
  // Truncates at the current position (6), not at the old end.
  EXPECT_TRUE(fs_.SetEndOfFile(h));
  EXPECT_EQ(fs_.FileSize(h), 6);
  // The position is still 6 after truncation, so the read finds the end and returns 0 rather than
  // -1.
  EXPECT_EQ(fs_.Read(h, buf, 8), 0);  // at the end: nothing more
  EXPECT_TRUE(fs_.FlushFile(h));
  EXPECT_TRUE(fs_.CloseFile(h));
}

TEST_F(LinuxFileSystemTest, ExclusiveOpenKeepsOthersOutInThisProcessAndOthers) {
  const std::string path = dir_.File("t.dat");
  // Leaves an empty file behind for the opens below.
  ASSERT_TRUE(fs_.CloseFile(fs_.CreateFile(path, TShare::kShared)));

  const TOsHandle shared1 = fs_.OpenFile(path, TAccess::kReadWrite, TShare::kShared);
  const TOsHandle shared2 = fs_.OpenFile(path, TAccess::kRead, TShare::kShared);
  ASSERT_NE(shared1, kInvalidHandle);
  ASSERT_NE(shared2, kInvalidHandle);
  // Any exclusive open fails while shared handles are held, and the failure is a sharing
  // violation.
  EXPECT_EQ(fs_.OpenFile(path, TAccess::kReadWrite, TShare::kExclusive), kInvalidHandle);
  EXPECT_EQ(LastOsError(), kOsErrorSharingViolation);
  // Another process sees the same: shared fine, exclusive refused.
  EXPECT_EQ(InChild([&] {
              // Exit codes 1, 2 and 3 tell which step went wrong; 0 means the shared open worked
              // and the exclusive one was refused with a sharing violation.
              TFileSystem& fs = LinuxFileSystem();
              const TOsHandle s = fs.OpenFile(path, TAccess::kRead, TShare::kShared);
              if (s == kInvalidHandle) return 1;
              if (fs.OpenFile(path, TAccess::kRead, TShare::kExclusive) != kInvalidHandle) return 2;
              return LastOsError() == kOsErrorSharingViolation ? 0 : 3;
            }),
            0);
  fs_.CloseFile(shared1);
  fs_.CloseFile(shared2);

  const TOsHandle exclusive = fs_.OpenFile(path, TAccess::kReadWrite, TShare::kExclusive);
  ASSERT_NE(exclusive, kInvalidHandle);
  // An exclusive holder refuses even shared opens.
  EXPECT_EQ(fs_.OpenFile(path, TAccess::kRead, TShare::kShared), kInvalidHandle);
  EXPECT_EQ(LastOsError(), kOsErrorSharingViolation);
  // Creating (replacing) a file held exclusively fails and leaves its bytes.
  EXPECT_EQ(fs_.Write(exclusive, "keep", 4), 4);
  // Replacing the file fails without truncating it: the size stays at the 4 bytes written.
  EXPECT_EQ(fs_.CreateFile(path, TShare::kExclusive), kInvalidHandle);
  EXPECT_EQ(fs_.FileSize(exclusive), 4);
  EXPECT_EQ(InChild([&] {
              return LinuxFileSystem().OpenFile(path, TAccess::kRead, TShare::kShared) ==
                             kInvalidHandle
                         ? 0
                         : 1;
            }),
            0);
  fs_.CloseFile(exclusive);
  // Closing the exclusive handle releases the hold, so a new exclusive open succeeds.
  const TOsHandle again = fs_.OpenFile(path, TAccess::kRead, TShare::kExclusive);
  EXPECT_NE(again, kInvalidHandle);
  fs_.CloseFile(again);
}

TEST_F(LinuxFileSystemTest, FailuresReportTheirErrorNumbers) {
  EXPECT_EQ(fs_.OpenFile(dir_.File("missing.dat"), TAccess::kRead, TShare::kShared),
            kInvalidHandle);
  EXPECT_EQ(LastOsError(), kOsErrorFileNotFound);
  // A missing parent directory reports file-not-found, the same as a missing file.
  EXPECT_EQ(fs_.OpenFile(dir_.File("nodir/x.dat"), TAccess::kRead, TShare::kShared),
            kInvalidHandle);
  EXPECT_EQ(LastOsError(), kOsErrorFileNotFound);
  // A directory is not a file.
  EXPECT_EQ(fs_.OpenFile(dir_.path(), TAccess::kRead, TShare::kShared), kInvalidHandle);
  EXPECT_EQ(LastOsError(), kOsErrorAccessDenied);
  EXPECT_FALSE(fs_.DeleteFile(dir_.File("missing.dat")));
  EXPECT_EQ(LastOsError(), kOsErrorFileNotFound);
  // A zero-length read returns 0 even with kInvalidHandle and a null buffer.
  EXPECT_EQ(fs_.Read(kInvalidHandle, nullptr, 0), 0);
  char c;
  // 12345 is not a handle opened here, so the read fails with -1 and an invalid-handle error.
  EXPECT_EQ(fs_.Read(12345, &c, 1), -1);
  EXPECT_EQ(LastOsError(), kOsErrorInvalidHandle);
}

TEST_F(LinuxFileSystemTest, RenameNeverReplacesAndDeleteRemoves) {
  const std::string a = dir_.File("a"), b = dir_.File("b"), c = dir_.File("c");
  fs_.CloseFile(fs_.CreateFile(a, TShare::kShared));
  fs_.CloseFile(fs_.CreateFile(b, TShare::kShared));
  // Rename refuses to replace an existing target, reports already-exists and leaves the source in
  // place.
  EXPECT_FALSE(fs_.RenameFile(a, b));
  EXPECT_EQ(LastOsError(), kOsErrorAlreadyExists);
  EXPECT_TRUE(fs_.GetAttributes(a).exists);
  EXPECT_TRUE(fs_.RenameFile(a, c));
  EXPECT_FALSE(fs_.GetAttributes(a).exists);
  EXPECT_TRUE(fs_.GetAttributes(c).exists);
  EXPECT_TRUE(fs_.DeleteFile(c));
  EXPECT_FALSE(fs_.GetAttributes(c).exists);
}

TEST_F(LinuxFileSystemTest, ReadOnlyAttributeAndReadOnlyOpen) {
  const std::string path = dir_.File("ro.dat");
  fs_.CloseFile(fs_.CreateFile(path, TShare::kShared));
  EXPECT_FALSE(fs_.GetAttributes(path).read_only);
  // chmod 0444 clears every write bit, which GetAttributes reports as read_only.
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  const TFileAttributes attrs = fs_.GetAttributes(path);
  EXPECT_TRUE(attrs.exists);
  EXPECT_TRUE(attrs.read_only);
  EXPECT_FALSE(attrs.directory);
  EXPECT_TRUE(fs_.GetAttributes(dir_.path()).directory);
  const TOsHandle h = fs_.OpenFile(path, TAccess::kRead, TShare::kShared);
  ASSERT_NE(h, kInvalidHandle);
  // A handle opened with kRead refuses writes with -1.
  EXPECT_EQ(fs_.Write(h, "x", 1), -1);
  fs_.CloseFile(h);
}

TEST_F(LinuxFileSystemTest, ByteRangeLocksBelongToTheOpenFile) {
  const std::string path = dir_.File("l.dat");
  fs_.CloseFile(fs_.CreateFile(path, TShare::kShared));
  const TOsHandle h1 = fs_.OpenFile(path, TAccess::kReadWrite, TShare::kShared);
  const TOsHandle h2 = fs_.OpenFile(path, TAccess::kReadWrite, TShare::kShared);
  // 2^62 tests lock offsets far past 32 bits; locking a range beyond the end of the file is
  // allowed.
  const int64_t high = (int64_t{1} << 62);  // far beyond the end of the file
  // true asks for an exclusive lock and false for a shared one; h1 now holds [high, high + 10).
  EXPECT_TRUE(fs_.LockRange(h1, high, 10, true));
  // A second open in the same process conflicts.
  EXPECT_FALSE(fs_.LockRange(h2, high + 5, 1, false));
  EXPECT_EQ(LastOsError(), kOsErrorLockViolation);
  // high + 10 is the first byte past h1's range, so there is no overlap.
  EXPECT_TRUE(fs_.LockRange(h2, high + 10, 1, true));
  // Read locks coexist.
  EXPECT_TRUE(fs_.LockRange(h1, 100, 1, false));
  EXPECT_TRUE(fs_.LockRange(h2, 100, 1, false));
  EXPECT_EQ(InChild([&] {
              TFileSystem& fs = LinuxFileSystem();
              // The child is refused a shared lock inside h1's exclusive range, shares byte 100
              // with the parent's two read locks, and is refused an exclusive lock there; codes 1
              // to 3 mark the failing step.
              const TOsHandle h = fs.OpenFile(path, TAccess::kReadWrite, TShare::kShared);
              if (fs.LockRange(h, high, 1, false)) return 1;
              if (!fs.LockRange(h, 100, 1, false)) return 2;
              return fs.LockRange(h, 100, 1, true) ? 3 : 0;
            }),
            0);
  // Closing another descriptor of the file keeps h1's locks.
  fs_.CloseFile(h2);
  const TOsHandle h3 = fs_.OpenFile(path, TAccess::kReadWrite, TShare::kShared);
  // h1's exclusive lock survived the closing of h2, so h3 still conflicts.
  EXPECT_FALSE(fs_.LockRange(h3, high, 1, true));
  // Unlocking h1's whole range frees it for h3.
  EXPECT_TRUE(fs_.UnlockRange(h1, high, 10));
  EXPECT_TRUE(fs_.LockRange(h3, high, 1, true));
  fs_.CloseFile(h1);
  fs_.CloseFile(h3);
}

TEST_F(LinuxFileSystemTest, ProcessFacts) {
  // The value is copied before setenv, because the pointer from getenv may not stay valid.
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  ::setenv("TMPDIR", "/var/tmp", 1);
  // TempPath takes TMPDIR and appends a slash; with TMPDIR unset it falls back to "/tmp/".
  EXPECT_EQ(fs_.TempPath(), "/var/tmp/");
  ::unsetenv("TMPDIR");
  EXPECT_EQ(fs_.TempPath(), "/tmp/");
  // Restored only if it was set; otherwise it stays unset.
  if (old) ::setenv("TMPDIR", saved.c_str(), 1);

  const std::string cwd = fs_.CurrentDirectory();
  ASSERT_TRUE(fs_.SetCurrentDirectory(dir_.path()));
  // Only the final component, from the last '/', is sought, so a differently spelled leading part
  // of the path still passes.
  EXPECT_EQ(fs_.CurrentDirectory().find(dir_.path().substr(dir_.path().rfind('/'))) !=
                std::string::npos,
            true);
  // Restores the working directory before the temporary directory is removed.
  EXPECT_TRUE(fs_.SetCurrentDirectory(cwd));
  EXPECT_FALSE(fs_.SetCurrentDirectory(dir_.File("nope")));
  EXPECT_NE(fs_.CurrentThreadId(), 0u);
  EXPECT_TRUE(fs_.CreateDirectory(dir_.File("sub")));
  // A second creation of the same directory fails with already-exists.
  EXPECT_FALSE(fs_.CreateDirectory(dir_.File("sub")));
  EXPECT_EQ(LastOsError(), kOsErrorAlreadyExists);
}

// A wrapper installed through TScopedFileSystem sees the engine's calls and
// can break them.
TEST_F(LinuxFileSystemTest, ScopedWrapperInterceptsCalls) {
  // Only Write is overridden; every other call forwards to the wrapped Linux implementation.
  struct TFailingWrites : TForwardingFileSystem {
    using TForwardingFileSystem::TForwardingFileSystem;
    int writes = 0;
    int64_t Write(TOsHandle, const void*, int64_t) override {
      ++writes;
      // Records both an engine number and the raw errno, as a real failing write would.
      SetLastOsError(kOsErrorUnknown, ENOSPC);
      return -1;
    }
  } failing(LinuxFileSystem());
  {
    // While scope lives, FileSystem() returns failing; once it ends, FileSystem() reverts to the
    // Linux implementation.
    TScopedFileSystem scope(failing);
    TFileSystem& fs = FileSystem();
    const TOsHandle h = fs.CreateFile(dir_.File("w"), TShare::kExclusive);
    EXPECT_EQ(fs.Write(h, "abc", 3), -1);
    EXPECT_EQ(LastErrno(), ENOSPC);
    fs.CloseFile(h);
  }
  // Exactly one write went through the wrapper.
  EXPECT_EQ(failing.writes, 1);
  EXPECT_EQ(&FileSystem(), &LinuxFileSystem());
}

}  // namespace
}  // namespace varnex::platform
