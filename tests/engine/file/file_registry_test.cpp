/*
 * Checks TFileRegistry, which gives every TEngineFile opened under one name a shared TBaseFile but
 * a handle id of its own, counts the opens, and drops a physical entry when the last one closes.
 * The tests cover exclusive opens within the process and against a forked child, read-only
 * fallbacks, and temporary files deleted on the last close. They also cover refused delete and
 * rename of open files, trimmed case-insensitive names, sorted lists, memory files that outlive
 * their handles, temporary name generation and the OS-to-engine error map. The bool argument of
 * Count, Exists, Find and the others selects the memory list (true) or the physical list (false).
 */
#include "engine/file/file_registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "engine/base/errors.h"
#include "engine/file/engine_file.h"
#include "engine/file/memory_file.h"
#include "engine/file/physical_file.h"
#include "file_test_support.h"
#include "support/temp_dir.h"

namespace varnex {
namespace {

using testing::CatchEngineError;
using testing::InChild;
using testing::TCountingFileSystem;
using testing::TTempDir;

class FileRegistryTest : public ::testing::Test {
 protected:
  // Writes contents into a new file in the temporary directory and returns its full path.
  std::string MakeFile(const std::string& name, const std::string& contents = "hello") {
    const std::string path = dir_.File(name);
    testing::WriteWholeFile(path, std::vector<uint8_t>(contents.begin(), contents.end()));
    return path;
  }

  TTempDir dir_;
  TFileRegistry registry_;
};

TEST_F(FileRegistryTest, TwoOpensShareOneOperatingSystemHandle) {
  const std::string path = MakeFile("a.dat");
  TCountingFileSystem fs;
  platform::TScopedFileSystem scoped(fs);
  TEngineFile first(registry_);
  TEngineFile second(registry_);
  first.SetFileName(path);
  second.SetFileName(path);
  first.Open();
  second.Open();
  // The counting file system sees a single open call, yet each TEngineFile gets its own handle id,
  // and the base file counts two handles.
  EXPECT_EQ(fs.opens, 1);
  ASSERT_EQ(first.BaseFile(), second.BaseFile());
  EXPECT_NE(first.Handle(), second.Handle());
  EXPECT_EQ(first.BaseFile()->OpenHandleCount(), 2);
  EXPECT_EQ(registry_.Count(false), 1);
  const auto* physical = dynamic_cast<TPhysicalFile*>(first.BaseFile());
  ASSERT_NE(physical, nullptr);
  EXPECT_NE(physical->OsHandle(), platform::kInvalidHandle);

  first.Close();
  // Closing one handle keeps the entry and the OS handle alive for the other, which can still
  // read.
  EXPECT_EQ(registry_.Count(false), 1);
  char buf[5];
  second.Seek(platform::TSeekOrigin::kBegin, 0);
  EXPECT_EQ(second.ReadBuffer(buf, 5), 5);
  EXPECT_EQ(std::string(buf, 5), "hello");
  second.Close();
  EXPECT_EQ(registry_.Count(false), 0);  // physical files are forgotten
}

TEST_F(FileRegistryTest, HandleIdsAreNeverReused) {
  const std::string path = MakeFile("a.dat");
  TEngineFile a(registry_);
  TEngineFile b(registry_);
  a.SetFileName(path);
  b.SetFileName(path);
  a.Open();
  const int32_t first = a.Handle();
  b.Open();
  a.Close();
  a.Open();
  // After reopening, a gets a newer id than b even though its old id is free, so ids only grow.
  EXPECT_GT(a.Handle(), b.Handle());
  EXPECT_GT(b.Handle(), first);
}

TEST_F(FileRegistryTest, ExclusiveOpenConflictsWithinTheProcess) {
  const std::string path = MakeFile("a.dat");
  TEngineFile shared(registry_);
  shared.SetFileName(path);
  shared.Open();
  TEngineFile exclusive(registry_);
  exclusive.SetFileName(path);
  exclusive.SetExclusive(true);
  // An already open shared handle makes the exclusive open fail with the access code, and the
  // failed file stays closed.
  const EVARNEXEngineError e = CatchEngineError([&] { exclusive.Open(); });
  EXPECT_EQ(e.ErrorCode(), VARNEX_OSEACCES);
  EXPECT_EQ(e.ErrorTableName(), path);
  EXPECT_FALSE(exclusive.IsOpen());
  shared.Close();

  exclusive.Open();
  TEngineFile again(registry_);
  again.SetFileName(path);
  // While the exclusive handle is open, even a plain open in the same process is refused.
  EXPECT_EQ(CatchEngineError([&] { again.Open(); }).ErrorCode(), VARNEX_OSEACCES);
  exclusive.Close();
  again.Open();  // free again once the exclusive handle is closed
  EXPECT_TRUE(again.IsOpen());
}

TEST_F(FileRegistryTest, ExclusiveOpenConflictsWithAnotherProcess) {
  const std::string path = MakeFile("a.dat");
  TEngineFile exclusive(registry_);
  exclusive.SetFileName(path);
  exclusive.SetExclusive(true);
  exclusive.Open();
  // The child has its own registry, as another process would.
  const auto try_open = [&path](bool exclusive_open) {
    return InChild([&path, exclusive_open] {
      TFileRegistry registry;
      TEngineFile file(registry);
      file.SetFileName(path);
      file.SetExclusive(exclusive_open);
      try {
        file.Open();
      } catch (const EVARNEXEngineError& e) {
        return e.ErrorCode() == VARNEX_OSEACCES ? 13 : 1;
      }
      return 0;
    });
  };
  // While the exclusive open is held, the child is refused in both modes.
  EXPECT_EQ(try_open(false), 13);
  EXPECT_EQ(try_open(true), 13);
  exclusive.Close();

  TEngineFile shared(registry_);
  shared.SetFileName(path);
  shared.Open();
  // With only a shared handle held here, the child can open shared but not exclusively.
  EXPECT_EQ(try_open(true), 13);
  EXPECT_EQ(try_open(false), 0);
}

TEST_F(FileRegistryTest, ReadOnlyAttributeOpensReadOnly) {
  const std::string path = MakeFile("ro.dat");
  // Read-only permission bits make the open take the read-only path by attribute, so a later write
  // raises VARNEX_WRITEERR.
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  TEngineFile file(registry_);
  file.SetFileName(path);
  file.Open();
  EXPECT_TRUE(file.ReadOnly());
  EXPECT_TRUE(file.ReadOnlyByAttribute());
  const EVARNEXEngineError e = CatchEngineError([&] { file.WriteBuffer("x", 1); });
  EXPECT_EQ(e.ErrorCode(), VARNEX_WRITEERR);
  EXPECT_EQ(e.ErrorTableName(), path);
}

TEST_F(FileRegistryTest, FailedReadWriteOpenFallsBackToReadOnlyOnce) {
  const std::string path = MakeFile("a.dat");
  TCountingFileSystem fs;
  fs.fail_read_write_open = true;
  platform::TScopedFileSystem scoped(fs);
  TEngineFile file(registry_);
  file.SetFileName(path);
  file.Open();
  // The first open is the read-write one the wrapper refuses, the second a single read-only retry.
  // ReadOnlyByAttribute stays false because the file's permissions allow writing.
  EXPECT_EQ(fs.opens, 2);
  EXPECT_TRUE(file.ReadOnly());
  EXPECT_FALSE(file.ReadOnlyByAttribute());
}

TEST_F(FileRegistryTest, MissingFileRaisesNotFoundNamingTheFile) {
  TEngineFile file(registry_);
  file.SetFileName(dir_.File("missing.dat"));
  const EVARNEXEngineError e = CatchEngineError([&] { file.Open(); });
  EXPECT_EQ(e.ErrorCode(), VARNEX_OSENOENT);
  EXPECT_EQ(e.ErrorTableName(), dir_.File("missing.dat"));
  EXPECT_EQ(registry_.Count(false), 0);  // a failed open registers nothing
}

TEST_F(FileRegistryTest, TemporaryFileIsDeletedWhenItsLastHandleCloses) {
  const std::string path = dir_.File("t.tmp");
  TEngineFile file(registry_);
  file.SetFileName(path);
  file.SetTemporary(true);
  file.CreateFile();
  TEngineFile second(registry_);
  second.SetFileName(path);
  second.Open();
  // Closing the creating handle does not delete the temporary file while second still holds it.
  // The last close removes both the entry and the disk file.
  file.Close();
  EXPECT_TRUE(registry_.Exists(path, false));
  second.Close();
  EXPECT_FALSE(registry_.Exists(path, false));
  EXPECT_FALSE(platform::FileSystem().GetAttributes(path).exists);
}

TEST_F(FileRegistryTest, DeleteAndRenameOfAnOpenFileAreRefused) {
  const std::string path = MakeFile("a.dat");
  const std::string other = MakeFile("b.dat");
  TEngineFile file(registry_);
  file.SetFileName(path);
  file.Open();
  // Delete and Rename report failures as negated engine codes instead of raising.
  EXPECT_EQ(registry_.Delete(path, false), -VARNEX_OSEACCES);
  EXPECT_EQ(registry_.Rename(path, false, dir_.File("c.dat")), -VARNEX_OSEACCES);
  // Rename onto a registered name.
  EXPECT_EQ(registry_.Rename(other, false, path), -VARNEX_OSEACCES);
  file.Close();

  TEngineFile closed(registry_);
  closed.SetFileName(path);
  // RenameFile on a closed TEngineFile also changes the name it carries.
  closed.RenameFile(dir_.File("c.dat"));
  EXPECT_EQ(closed.FileName(), dir_.File("c.dat"));
  EXPECT_TRUE(closed.FileExists());
  EXPECT_FALSE(registry_.Exists(path, false));
  closed.DeleteFile();
  EXPECT_FALSE(closed.FileExists());
  // Renaming onto an existing file on disk fails (no replace).
  EXPECT_EQ(registry_.Rename(other, false, other), -VARNEX_OSEACCES);
}

TEST_F(FileRegistryTest, NamesAreTrimmedAndCaseInsensitive) {
  // Leading and trailing spaces are trimmed and case is ignored, so 'a' sorts before 'B' and 'ab'
  // after 'A'.
  EXPECT_EQ(TFileRegistry::CompareNames("  Table.DAT ", "table.dat"), 0);
  EXPECT_LT(TFileRegistry::CompareNames("a", "B"), 0);
  EXPECT_GT(TFileRegistry::CompareNames("ab", "A"), 0);

  TEngineFile created(registry_);
  created.SetInMemory(true);
  created.SetFileName("MemTable.dat");
  created.CreateFile();
  TEngineFile opened(registry_);
  opened.SetInMemory(true);
  opened.SetFileName("  memtable.DAT ");
  opened.Open();
  EXPECT_EQ(created.BaseFile(), opened.BaseFile());
  EXPECT_TRUE(registry_.Exists(" MEMTABLE.dat", true));
  // The name is in the memory list only; the physical list, searched with false, does not have it.
  EXPECT_FALSE(registry_.Exists("MemTable.dat", false));
}

TEST_F(FileRegistryTest, RegistryListsStaySorted) {
  for (const char* name : {"d", "B", "a", "C"}) {
    TBaseFile* file = nullptr;
    // Create signals success with a positive value and sets file. Closing through LastHandleId
    // drops the handle, but a memory entry stays registered, so all four names remain.
    ASSERT_GT(registry_.Create(name, true, false, false, file), 0);
    ASSERT_EQ(registry_.Close(file, true, file->LastHandleId()), 0);
  }
  EXPECT_EQ(registry_.Count(true), 4);
  // Lookups ignore case: 'c' finds the entry created as 'C'.
  EXPECT_NE(registry_.Find("c", true), nullptr);
  EXPECT_EQ(registry_.Find("e", true), nullptr);
  // Rename returns 0 on success and files the entry under its new name.
  EXPECT_EQ(registry_.Rename("a", true, "z"), 0);
  EXPECT_NE(registry_.Find("Z", true), nullptr);
  EXPECT_EQ(registry_.Find("a", true), nullptr);
}

TEST_F(FileRegistryTest, MemoryFilesKeepTheirContentsUntilDeleted) {
  TEngineFile file(registry_);
  file.SetInMemory(true);
  file.SetFileName("m.dat");
  file.CreateFile();
  file.WriteBuffer("abc", 3);
  file.Close();
  EXPECT_TRUE(registry_.Exists("m.dat", true));
  // A memory file reopened after a close still holds its bytes.
  file.Open();
  char buf[3];
  EXPECT_EQ(file.ReadBuffer(buf, 3), 3);
  EXPECT_EQ(std::string(buf, 3), "abc");
  // Deleting while open is refused. Only after the close does DeleteFile drop the file, and Open
  // then reports not found.
  EXPECT_EQ(CatchEngineError([&] { file.DeleteFile(); }).ErrorCode(), VARNEX_OSEACCES);
  file.Close();
  file.DeleteFile();
  EXPECT_FALSE(registry_.Exists("m.dat", true));
  EXPECT_EQ(CatchEngineError([&] { file.Open(); }).ErrorCode(), VARNEX_OSENOENT);

  TEngineFile temp(registry_);
  temp.SetInMemory(true);
  temp.SetTemporary(true);
  temp.SetFileName("t.dat");
  temp.CreateFile();
  // A temporary memory file is dropped at its last close instead of being kept.
  temp.Close();
  EXPECT_FALSE(registry_.Exists("t.dat", true));
}

TEST_F(FileRegistryTest, UniqueTemporaryNames) {
  // Names are built from the first 5 digits of the current thread id plus a counter starting at 0.
  // The directory argument is trimmed and gets a separator if it lacks one.
  const std::string thread = std::to_string(platform::FileSystem().CurrentThreadId()).substr(0, 5);
  const std::string first = registry_.UniqueTemporaryName("  " + dir_.path() + " ", ".tmp");
  EXPECT_EQ(first, dir_.path() + "/" + thread + "0.tmp");
  testing::WriteWholeFile(first, {1});
  // Once the ...0.tmp file exists on disk, the counter moves on to 1.
  EXPECT_EQ(registry_.UniqueTemporaryName(dir_.path() + "/", ".tmp"),
            dir_.path() + "/" + thread + "1.tmp");
  // Registered names count too.
  TBaseFile* file = nullptr;
  // This registered memory name counts as taken even though no file exists on disk.
  ASSERT_GT(registry_.Create(dir_.path() + "/" + thread + "0.mem", true, false, false, file), 0);
  EXPECT_EQ(registry_.UniqueTemporaryName(dir_.path(), ".mem", true),
            dir_.path() + "/" + thread + "1.mem");
}

TEST_F(FileRegistryTest, OsErrorsMapToEngineErrors) {
  const struct {
    int32_t os;
    uint16_t engine;
  } cases[] = {{2, 11010},  {3, 11010},   {4, 11012},  {5, 11013},  {32, 11013},
               {65, 11013}, {183, 11013}, {6, 11014},  {8, 11016},  {14, 11016},
               {15, 11023}, {17, 11025},  {33, 11047}, {-1, 11047}, {0, 11047}};
  // Several OS codes share one engine code, and -1 and 0 map to the same value as 33. The OS code
  // is printed when a case fails.
  for (const auto& c : cases) EXPECT_EQ(EngineErrorFromOsError(c.os), c.engine) << c.os;
}

}  // namespace
}  // namespace varnex
