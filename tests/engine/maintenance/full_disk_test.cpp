// Repair on a real full file system: a small tmpfs mounted for the test
// (skipped where mounting is not allowed). With room for the backup but not
// for the rebuilt indexes, repair stops with the system's reason and puts
// the backup back; without room for the backup it changes nothing; without a
// backup it claims no fix it could not write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/errors.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/cursor/data_cursor.h"
#include "engine/index/index_format.h"
#include "engine/maintenance/table_damage.h"
#include "support/temp_dir.h"

namespace varnex {
namespace {

constexpr const char* kTable = "orders";
constexpr int64_t kPage = 4096;

int64_t RoundUp(int64_t bytes) { return (bytes + kPage - 1) / kPage * kPage; }

class FullDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mount_point_ = root_.File("disk");
    std::filesystem::create_directory(mount_point_);
    if (::mount("tmpfs", mount_point_.c_str(), "tmpfs", 0, "size=8m") != 0) {
      GTEST_SKIP() << "a tmpfs cannot be mounted here (" << std::strerror(errno)
                   << "); the fault-injection tests cover full disks";
    }
    mounted_ = true;
    session_ = &Engine().CreateSession();
    directory_ = &session_->OpenDirectory("", mount_point_);
    CreateTable();
    // Cut the index file to its descriptors: repair must grow it again.
    std::filesystem::resize_file(Damage().IndexPath(), index::kIndexDataStart);
  }
  void TearDown() override {
    if (!mounted_) return;
    session_->CloseDirectory(*directory_);
    Engine().FreeSession(*session_);
    ::umount2(mount_point_.c_str(), MNT_DETACH);
  }

  void CreateTable() {
    TTableDefinition def;
    def.AddStringField("Name", 40).AddIntegerField("Num").AddMemoField("Notes").AddIndex(
        "ByName", {"Name"});
    TDataCursor cursor(*directory_);
    cursor.SetTableName(kTable);
    cursor.CreateTable(def);
    for (int i = 0; i < 4000; ++i) {
      TRecordImage image = cursor.NewRecord();
      image.SetString("Name", "customer number " + std::to_string(i * 7919 % 4001))
          .SetInt32("Num", i);
      if (i % 50 == 0) image.SetBlob("Notes", std::vector<uint8_t>(300, 'n'));
      cursor.InsertRecord(image);
    }
    cursor.CloseCursor();
  }

  testing::TTableDamage Damage() const {
    return testing::TTableDamage(mount_point_ + "/" + kTable);
  }

  // Fills the file system so that exactly `free_bytes` stay free.
  void LeaveFree(int64_t free_bytes) {
    struct statvfs st {};
    ASSERT_EQ(::statvfs(mount_point_.c_str(), &st), 0);
    const int64_t now_free = static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
    ASSERT_GT(now_free, free_bytes);
    const int fd = ::open((mount_point_ + "/filler").c_str(), O_CREAT | O_WRONLY | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::posix_fallocate(fd, 0, now_free - free_bytes), 0);
    ::close(fd);
  }

  // What a backup of the table takes on disk.
  int64_t BackupBytes() const {
    const testing::TTableDamage damage = Damage();
    int64_t total = 0;
    for (const std::string& path : {damage.DataPath(), damage.IndexPath(), damage.BlobPath()}) {
      total += RoundUp(static_cast<int64_t>(std::filesystem::file_size(path)));
    }
    return total;
  }

  // Runs repair; returns the engine error's text ("" when it succeeded).
  std::string Repair(std::vector<std::string>& log, bool keep_backup = true) {
    TDataCursor cursor(*directory_);
    cursor.SetTableName(kTable);
    cursor.SetExclusive(true);
    cursor.SetKeepRepairBackup(keep_backup);
    cursor.SetLogHandler([&log](TDataCursor&, const std::string& line) { log.push_back(line); });
    try {
      cursor.VerifyRepair(false, false, false, false, true);
    } catch (const EVARNEXEngineError& e) {
      return e.what();
    }
    return "";
  }

  testing::TTempDir root_;
  std::string mount_point_;
  bool mounted_ = false;
  TDataSession* session_ = nullptr;
  TDataDirectory* directory_ = nullptr;
};

TEST_F(FullDiskTest, RoomForTheBackupOnlyStopsRepairAndPutsTheBackupBack) {
  const auto before = Damage().Snapshot();
  LeaveFree(BackupBytes() + 2 * kPage);
  std::vector<std::string> log;
  const std::string error = Repair(log);
  EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find("restored from its backup"), std::string::npos) << log.back();
  for (const std::string& line : log) {
    EXPECT_EQ(line.find("Invalid indexes fixed"), std::string::npos) << line;
  }
  EXPECT_EQ(Damage().Snapshot(), before);
}

TEST_F(FullDiskTest, NoRoomForTheBackupChangesNothing) {
  const auto before = Damage().Snapshot();
  LeaveFree(BackupBytes() / 2);
  std::vector<std::string> log;
  EXPECT_FALSE(Repair(log).empty());
  EXPECT_EQ(Damage().Snapshot(), before);
  for (const auto& entry : std::filesystem::directory_iterator(mount_point_)) {
    EXPECT_NE(entry.path().extension(), ".rbk") << entry.path();
  }
}

// Without a backup nothing can be put back, but no line may claim the
// indexes fixed when they never reached the disk.
TEST_F(FullDiskTest, WithoutABackupNoFixIsClaimedThatWasNotWritten) {
  LeaveFree(2 * kPage);
  std::vector<std::string> log;
  const std::string error = Repair(log, /*keep_backup=*/false);
  EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
  for (const std::string& line : log) {
    EXPECT_EQ(line.find("Invalid indexes fixed"), std::string::npos) << line;
    EXPECT_EQ(line.find("completed"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace varnex
