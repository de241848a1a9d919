// Optimize under injected file-system failures: whatever fails, the source
// table stays complete under its name and can be opened and read.
#include <cerrno>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/errors.h"
#include "engine/platform/file_system.h"
#include "engine/platform/os_errors.h"
#include "tests/engine/maintenance/optimize_fixture.h"

namespace varnex::testing {
namespace {

// True when text ends with tail; a tail longer than the text never matches.
bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool StartsWith(const std::string& text, const std::string& head) {
  return text.compare(0, head.size(), head) == 0;
}

// Fails renames whose target matches, and writes to files created under a
// directory after a number of successful writes.
class TFaultyFileSystem : public platform::TForwardingFileSystem {
 public:
  using TForwardingFileSystem::TForwardingFileSystem;

  // When set and true for a rename, the rename fails with access denied and the target file system
  // is never called.
  std::function<bool(const std::string& from, const std::string& to)> fail_rename;
  // Files created under this path prefix have their handles watched for write failures.
  std::string write_dir;
  // A negative value disables write failures. Otherwise each watched write lowers the count, and
  // once it reaches 0 every further watched write fails with ENOSPC.
  int writes_before_failure = -1;

  platform::TOsHandle CreateFile(const std::string& path, platform::TShare share) override {
    const platform::TOsHandle handle = target_.CreateFile(path, share);
    if (!write_dir.empty() && StartsWith(path, write_dir)) watched_.insert(handle);
    return handle;
  }
  platform::TOsHandle CreateNewFile(const std::string& path, platform::TShare share) override {
    const platform::TOsHandle handle = target_.CreateNewFile(path, share);
    if (!write_dir.empty() && StartsWith(path, write_dir)) watched_.insert(handle);
    return handle;
  }
  bool CloseFile(platform::TOsHandle handle) override {
    // Dropping the handle on close keeps a later file that reuses the same handle value from being
    // counted.
    watched_.erase(handle);
    return target_.CloseFile(handle);
  }
  int64_t Write(platform::TOsHandle handle, const void* buffer, int64_t count) override {
    // At 3, three writes go through, and the fourth and every one after it return -1.
    if (writes_before_failure >= 0 && watched_.contains(handle)) {
      if (writes_before_failure == 0) {
        platform::SetLastOsError(platform::kOsErrorUnknown, ENOSPC);
        return -1;
      }
      --writes_before_failure;
    }
    return target_.Write(handle, buffer, count);
  }
  bool RenameFile(const std::string& from, const std::string& to) override {
    if (fail_rename && fail_rename(from, to)) {
      platform::SetLastOsError(platform::kOsErrorAccessDenied, EACCES);
      return false;
    }
    return target_.RenameFile(from, to);
  }

 private:
  // Handles of open files created under write_dir.
  std::set<platform::TOsHandle> watched_;
};

using OptimizeFailureTest = OptimizeFixture;

// Each case arms one failure, and optimize must throw while the database and private directories
// stay as they were.
TEST_F(OptimizeFailureTest, SourceSurvivesEveryInjectedFailure) {
  struct TCase {
    std::string name;
    std::function<void(TFaultyFileSystem&, const std::string& private_dir)> arm;
  };
  const std::vector<TCase> cases = {
      {"write to the new table fails",
       [](TFaultyFileSystem& fs, const std::string& dir) {
         fs.write_dir = dir;
         fs.writes_before_failure = 3;
       }},
      {"staging the new index file fails",
       [](TFaultyFileSystem& fs, const std::string&) {
         fs.fail_rename = [](const std::string&, const std::string& to) { return EndsWith(to, ".idx.new"); };
       }},
      {"renaming the source to its backup fails",
       [](TFaultyFileSystem& fs, const std::string&) {
         fs.fail_rename = [](const std::string&, const std::string& to) { return EndsWith(to, ".ibk"); };
       }},
      {"moving the new BLOB file into place fails",
       [](TFaultyFileSystem& fs, const std::string&) {
         fs.fail_rename = [](const std::string& from, const std::string& to) {
           return EndsWith(from, ".blb.new") && EndsWith(to, "/people.blb");
         };
       }},
  };
  // The snapshot is taken once; a failed run must leave every file unchanged, so later cases start
  // from the same state without restoring.
  CreatePeople(SevenNames());
  const std::vector<uint8_t> data = ReadWholeFile(DbFile(".dat"));
  const std::vector<uint8_t> index = ReadWholeFile(DbFile(".idx"));
  const std::vector<uint8_t> blob = ReadWholeFile(DbFile(".blb"));
  const std::vector<std::string> files = FilesIn(db_dir_.path());

  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The faulty file system wraps the current one, and the scope installs it only for this
      // block, so the checks below run on the real file system.
      TFaultyFileSystem faulty(platform::FileSystem());
      c.arm(faulty, private_dir_.path());
      platform::TScopedFileSystem scope(faulty);
      EXPECT_THROW(Optimize("ByName"), EVARNEXEngineError);
    }
    EXPECT_EQ(FilesIn(db_dir_.path()), files);
    EXPECT_EQ(ReadWholeFile(DbFile(".dat")), data);
    EXPECT_EQ(ReadWholeFile(DbFile(".idx")), index);
    EXPECT_EQ(ReadWholeFile(DbFile(".blb")), blob);
    // Temporary files in the private directory must be gone after each failure.
    EXPECT_TRUE(FilesIn(private_dir_.path()).empty());
    EXPECT_EQ(ReadRows().size(), 7u);
  }
  // And a run without faults still works afterwards.
  Optimize("ByName");
  EXPECT_EQ(ReadRows().front().name, "Anna");
}

TEST_F(OptimizeFailureTest, FailedCopyAcrossFileSystemsLeavesSourceAndNoPartialFile) {
  const TOtherDeviceDir other_dir(db_dir_.path());
  const std::string& other = other_dir.path();
  if (other.empty()) GTEST_SKIP() << "no second file system at /dev/shm";
  // With the private directory on another device, the new files cannot simply be renamed into the
  // database directory.
  session_->SetPrivateDir(other + "/");
  CreatePeople(SevenNames());
  const std::vector<uint8_t> data = ReadWholeFile(DbFile(".dat"));
  const std::vector<std::string> files = FilesIn(db_dir_.path());
  {
    // The copy of the new files into the database directory runs out of
    // space after a few writes.
    TFaultyFileSystem faulty(platform::FileSystem());
    faulty.write_dir = db_dir_.path();
    // Only the first write to a file created in the database directory succeeds.
    faulty.writes_before_failure = 1;
    platform::TScopedFileSystem scope(faulty);
    EXPECT_THROW(Optimize("ByName"), EVARNEXEngineError);
  }
  EXPECT_EQ(FilesIn(db_dir_.path()), files);
  EXPECT_EQ(ReadWholeFile(DbFile(".dat")), data);
  // No partial copy may be left behind in the other file system's directory.
  EXPECT_TRUE(FilesIn(other).empty());
  EXPECT_EQ(ReadRows().size(), 7u);
}

}  // namespace
}  // namespace varnex::testing
