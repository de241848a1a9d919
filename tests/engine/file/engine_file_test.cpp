/*
 * Runs the same TEngineFile cases twice, chosen by the bool test parameter: once on a file in a
 * temporary directory and once on an in-memory file. The cases cover positioning, short and
 * zero-length reads and writes, flushing, and byte-range locks shared through one TFileRegistry. A
 * second group installs a counting file system to force write failures, checks that memory-file
 * locks refuse overlaps, and checks what a never-opened file raises. SetUp creates the file, so
 * each parameterised test starts with an empty open file.
 */
#include "engine/file/engine_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/errors.h"
#include "engine/file/file_registry.h"
#include "file_test_support.h"
#include "support/temp_dir.h"

namespace varnex {
namespace {

using platform::TSeekOrigin;
using testing::CatchEngineError;
using testing::TCountingFileSystem;
using testing::TTempDir;

class EngineFileTest : public ::testing::TestWithParam<bool> {
 protected:
  // The parameter picks the backing: true gives a memory file under a bare name, false a file
  // inside the temporary directory, and CreateFile leaves it open and empty.
  void SetUp() override {
    file_.SetInMemory(GetParam());
    file_.SetFileName(GetParam() ? "mem.dat" : dir_.File("a.dat"));
    file_.CreateFile();
  }

  TTempDir dir_;
  TFileRegistry registry_;
  // Declared after registry_, so it is built after the registry it is bound to and destroyed
  // before it.
  TEngineFile file_{registry_};
};

TEST_P(EngineFileTest, GetFileSizeRestoresThePosition) {
  // GetFileSize must not move the position: after seeking to 3, a zero seek from the current
  // position still reports 3, and the next byte read is '3'.
  file_.WriteBuffer("0123456789", 10);
  file_.Seek(TSeekOrigin::kBegin, 3);
  EXPECT_EQ(file_.GetFileSize(), 10);
  EXPECT_EQ(file_.Seek(TSeekOrigin::kCurrent, 0), 3);
  char c;
  file_.ReadBuffer(&c, 1);
  EXPECT_EQ(c, '3');
}

TEST_P(EngineFileTest, ShortReadRaisesReadErrorNamingTheFile) {
  file_.WriteBuffer("0123456789", 10);
  // Asking for 8 bytes at offset 6 of a 10-byte file finds only 4. The strict read raises with the
  // file name, while allow_short returns the 4 it got.
  file_.Seek(TSeekOrigin::kBegin, 6);
  char buf[8];
  const EVARNEXEngineError e = CatchEngineError([&] { file_.ReadBuffer(buf, 8); });
  EXPECT_EQ(e.ErrorCode(), VARNEX_READERR);
  EXPECT_EQ(e.ErrorTableName(), file_.FileName());
  EXPECT_NE(std::string(e.what()).find("Error reading from the table '" + file_.FileName() + "'"),
            std::string::npos);
  file_.Seek(TSeekOrigin::kBegin, 6);
  EXPECT_EQ(file_.ReadBuffer(buf, 8, /*allow_short=*/true), 4);
}

TEST_P(EngineFileTest, WriteOfZeroBytesTruncates) {
  file_.WriteBuffer("0123456789", 10);
  file_.Seek(TSeekOrigin::kBegin, 4);
  // A zero-length write at offset 4 cuts the file there, so the size drops from 10 to 4.
  file_.WriteBuffer(nullptr, 0);
  EXPECT_EQ(file_.GetFileSize(), 4);
}

TEST_P(EngineFileTest, FlushAndLocks) {
  file_.WriteBuffer("x", 1);
  file_.FlushFile();
  // Locking bytes 1000 to 1009, far past the single written byte, still succeeds.
  EXPECT_TRUE(file_.LockRange(1000, 10));
  EXPECT_TRUE(file_.UnlockRange(1000, 10));
  TFileLockGuard guard(file_);  // nests with the file's own operations
  EXPECT_EQ(file_.GetFileSize(), 1);
}

// Two users of one shared file object (two sessions of one process) exclude
// each other's ranges, as two processes would; other ranges stay free.
TEST_P(EngineFileTest, RangesLockedThroughTheSharedFileExcludeEachOther) {
  // The file is closed first so that both objects reach the same registry entry through Open.
  file_.Close();
  TEngineFile other{registry_};
  other.SetInMemory(GetParam());
  other.SetFileName(file_.FileName());
  file_.Open();
  other.Open();
  constexpr int64_t kRecord5 = 4294967290;
  ASSERT_TRUE(file_.LockRange(kRecord5, 1));
  EXPECT_FALSE(other.LockRange(kRecord5, 1));
  EXPECT_FALSE(other.LockRange(kRecord5 - 10, 20));  // overlaps the held byte
  EXPECT_TRUE(other.LockRange(kRecord5 - 1, 1));     // the neighbouring byte is free
  // The byte other locked is now refused to file_ as well, so exclusion works both ways.
  EXPECT_FALSE(file_.LockRange(kRecord5 - 1, 1));
  EXPECT_TRUE(file_.UnlockRange(kRecord5, 1));
  EXPECT_TRUE(other.LockRange(kRecord5, 1));
  EXPECT_TRUE(other.UnlockRange(kRecord5, 1));
  EXPECT_TRUE(other.UnlockRange(kRecord5 - 1, 1));
  // Once both close, nothing is held any more.
  other.Close();
  file_.Close();
  file_.Open();
  EXPECT_TRUE(file_.LockRange(kRecord5 - 10, 20));
  EXPECT_TRUE(file_.UnlockRange(kRecord5 - 10, 20));
}

// Names the two instances Physical and Memory after the bool parameter.
INSTANTIATE_TEST_SUITE_P(PhysicalAndMemory, EngineFileTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Memory" : "Physical"; });

TEST(EngineFileFaultTest, FailedAndShortWritesRaiseWriteErrorNamingTheFile) {
  TTempDir dir;
  TFileRegistry registry;
  TEngineFile file(registry);
  file.SetFileName(dir.File("w.dat"));
  file.CreateFile();
  TCountingFileSystem fs;
  // The counting file system is installed only after CreateFile, so the create goes through the
  // real system and only the writes meet the injected faults.
  platform::TScopedFileSystem scoped(fs);
  fs.fail_writes = true;
  EVARNEXEngineError e = CatchEngineError([&] { file.WriteBuffer("abc", 3); });
  EXPECT_EQ(e.ErrorCode(), VARNEX_WRITEERR);
  EXPECT_EQ(e.ErrorTableName(), dir.File("w.dat"));
  // fail_writes makes the platform write return -1 with ENOSPC, and that value surfaces as the OS
  // error code; short_writes then writes 2 of the 4 bytes, which also raises.
  EXPECT_EQ(e.OSErrorCode(), ENOSPC);
  fs.fail_writes = false;
  fs.short_writes = true;
  e = CatchEngineError([&] { file.WriteBuffer("abcd", 4); });
  EXPECT_EQ(e.ErrorCode(), VARNEX_WRITEERR);
}

TEST(EngineFileFaultTest, MemoryLocksRefuseOverlaps) {
  TFileRegistry registry;
  TEngineFile a(registry);
  a.SetInMemory(true);
  a.SetFileName("m");
  a.CreateFile();
  TEngineFile b(registry);
  b.SetInMemory(true);
  b.SetFileName("m");
  b.Open();
  // b opens the same memory file, so it cannot lock byte 5 inside a's range 0..9 or unlock part of
  // it, but unlocking exactly that range succeeds.
  EXPECT_TRUE(a.LockRange(0, 10));
  EXPECT_FALSE(b.LockRange(5, 1));
  EXPECT_FALSE(b.UnlockRange(5, 1));
  EXPECT_TRUE(b.UnlockRange(0, 10));
}

TEST(EngineFileFaultTest, OperationsOnAClosedFileRaise) {
  TFileRegistry registry;
  TEngineFile file(registry);
  file.SetFileName("/nonexistent/x.dat");
  char c;
  // The file was never opened, so reads and writes raise and locking returns false; creating it in
  // a directory that does not exist raises the not-found code.
  EXPECT_EQ(CatchEngineError([&] { file.ReadBuffer(&c, 1); }).ErrorCode(), VARNEX_READERR);
  EXPECT_EQ(CatchEngineError([&] { file.WriteBuffer(&c, 1); }).ErrorCode(), VARNEX_WRITEERR);
  EXPECT_FALSE(file.LockRange(0, 1));
  EXPECT_EQ(CatchEngineError([&] { file.CreateFile(); }).ErrorCode(), VARNEX_OSENOENT);
}

}  // namespace
}  // namespace varnex
