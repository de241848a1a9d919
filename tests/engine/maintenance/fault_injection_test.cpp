// Failed reads, writes, flushes, truncations and renames during
// maintenance: every one ends the operation with an engine error, and the
// table is left as it was, or sound with all its records, or its backup
// gives back the bytes it had.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "varnex/error_codes.h"
#include "engine/base/errors.h"
#include "engine/data/data_format.h"
#include "engine/platform/file_system.h"
#include "repair_safety_fixture.h"
#include "support/fault_file_system.h"

namespace varnex {
namespace {

using testing::RepairSafetyFixture;
using testing::TFaultFileSystem;

// Calls per operation that are failed one by one; the small table needs
// fewer, so every call is tried.
constexpr int64_t kMaxCalls = 1500;

class FaultInjectionTest : public RepairSafetyFixture {
 public:
  using TFiles = std::vector<std::pair<std::string, std::vector<uint8_t>>>;
  struct TOperation {
    const char* name;
    const TFiles* start;  // the directory the operation starts from
    std::function<void(FaultInjectionTest&)> run;
  };

  // What the failed run left: the table as before, a sound table with all
  // its records, or a backup that restores the bytes from before.
  ::testing::AssertionResult NothingLost(const std::vector<std::vector<uint8_t>>& before) {
    if (TableFiles() == before) return ::testing::AssertionSuccess();
    if (Verify() && RecordCount() == kRows) return ::testing::AssertionSuccess();
    try {
      NewCursor()->RestoreRepairBackup();
    } catch (const std::exception& e) {
      return ::testing::AssertionFailure() << "table changed, not sound, no backup: " << e.what();
    }
    if (TableFiles() == before) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "table changed, not sound, backup differs";
  }
};

TEST_F(FaultInjectionTest, EveryFailedCallStopsTheOperationAndLosesNothing) {
  CreateTable();
  // A bad checksum: repair writes a record and the header. Optimize and
  // upgrade take the table as it is.
  Damage().SetRecordByte(2, data::kRecRecordHash, 0x5A);
  const auto checksum_dir = DirectoryFiles();
  // And a duplicate record identifier: repair also rebuilds the indexes.
  Damage().SetRecordInt32(3, data::kRecRecordId, 1);
  const auto rebuild_dir = DirectoryFiles();

  const std::vector<TOperation> operations = {
      {"repair", &rebuild_dir, [](FaultInjectionTest& t) { t.Repair(false); }},
      {"forced repair", &checksum_dir, [](FaultInjectionTest& t) { t.Repair(true); }},
      {"optimize", &checksum_dir,
       [](FaultInjectionTest& t) { t.NewCursor()->OptimizeTable("", false, false); }},
      {"upgrade", &checksum_dir,
       [](FaultInjectionTest& t) { t.NewCursor()->UpgradeTableFiles(false, false); }},
  };
  TFaultFileSystem fs;
  for (const TOperation& op : operations) {
    const auto& damaged_dir = *op.start;
    RestoreDirectory(damaged_dir);
    const auto damaged = TableFiles();
    fs.FailCall(0, 0);
    {
      platform::TScopedFileSystem scoped(fs);
      op.run(*this);
    }
    const int64_t calls = std::min(fs.Calls(), kMaxCalls);
    ASSERT_GT(calls, 0) << op.name;

    int64_t failed_runs = 0;
    for (int64_t k = 1; k <= calls; ++k) {
      RestoreDirectory(damaged_dir);
      const int err = k % 2 == 0 ? ENOSPC : EIO;
      fs.FailCall(k, err);
      std::string message;
      {
        platform::TScopedFileSystem scoped(fs);
        try {
          op.run(*this);
        } catch (const EVARNEXEngineError& e) {
          message = e.what();
        }
      }
      if (!fs.Failed()) continue;  // this run never came to call k
      ++failed_runs;
      const std::string where =
          std::string(op.name) + ", call " + std::to_string(k) + " (" + fs.FailedOperation() + ")";
      EXPECT_FALSE(message.empty()) << where << ": reported success";
      const std::string reason = err == ENOSPC ? "No space left on device" : "Input/output error";
      EXPECT_NE(message.find(reason), std::string::npos) << where << ": " << message;
      EXPECT_TRUE(NothingLost(damaged)) << where << ": " << message;
    }
    EXPECT_GT(failed_runs, 0) << op.name;
  }
}

// The last write of a repair fails (the disk is full by then): the error
// reaches the caller, the backup is put back and the log says so.
TEST_F(FaultInjectionTest, FailedRepairPutsTheBackupBackAndSaysSo) {
  CreateTable();
  Damage().SetRecordInt32(3, data::kRecRecordId, 1);
  const auto damaged_dir = DirectoryFiles();
  const auto damaged = TableFiles();
  TFaultFileSystem fs;
  fs.FailCall(0, 0);
  {
    platform::TScopedFileSystem scoped(fs);
    Repair(false);
  }
  for (int64_t k = fs.Calls(); k >= 1; --k) {
    RestoreDirectory(damaged_dir);
    fs.FailCall(k, ENOSPC);
    std::vector<std::string> log;
    bool raised = false;
    {
      platform::TScopedFileSystem scoped(fs);
      try {
        Repair(false, &log);
      } catch (const EVARNEXEngineError& e) {
        raised = true;
        EXPECT_EQ(e.ErrorCode(), VARNEX_WRITEERR) << e.what();
      }
    }
    if (fs.FailedOperation() != "write") continue;
    EXPECT_TRUE(raised);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "Repair of table people failed, the table was restored from its backup");
    EXPECT_EQ(TableFiles(), damaged);
    return;
  }
  FAIL() << "repair wrote nothing";
}

}  // namespace
}  // namespace varnex
