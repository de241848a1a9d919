// Maintenance on a table whose files cannot be written (no write permission
// bit: read-only by attribute, for root as well): repair and optimize refuse
// with 11013 naming the table before anything is logged, and no file
// changes. The table carries one bad checksum, so a repair that went ahead
// would claim a fix.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "varnex/error_codes.h"
#include "engine/base/errors.h"
#include "engine/cursor/data_cursor.h"
#include "engine/data/data_format.h"
#include "engine/maintenance/table_damage.h"
#include "engine/maintenance/verify_repair_fixture.h"

namespace varnex {
namespace {

namespace fs = std::filesystem;

// Adds or removes the write bits for owner, group and others, and leaves every other permission
// bit as it is.
void SetWritable(const std::vector<std::string>& paths, bool writable) {
  for (const std::string& path : paths) {
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    writable ? fs::perm_options::add : fs::perm_options::remove);
  }
}

struct TReadOnlyCase {
  const char* name;
  std::function<void(TDataCursor&)> run;
};

// Three operations times two sets of unwritable files gives six runs. Each run builds a fresh
// table and damages record 2.
TEST_F(VerifyRepairTest, ReadOnlyFilesAreRefusedBeforeAnyFixIsClaimed) {
  const std::vector<TReadOnlyCase> operations = {
      {"repair", [](TDataCursor& c) { c.VerifyRepair(false, false, false, true, true); }},
      {"forced repair", [](TDataCursor& c) { c.VerifyRepair(false, false, true, true, true); }},
      {"optimize", [](TDataCursor& c) { c.OptimizeTable("", false, true); }},
  };
  const std::vector<std::pair<const char*, std::function<std::vector<std::string>(
                                               const TTableDamage&)>>>
      unwritable = {
          {"all three files",
           [](const TTableDamage& d) {
             return std::vector<std::string>{d.DataPath(), d.IndexPath(), d.BlobPath()};
           }},
          {"the BLOB file only",
           [](const TTableDamage& d) { return std::vector<std::string>{d.BlobPath()}; }},
      };
  for (const TReadOnlyCase& op : operations) {
    for (const auto& [files_name, files] : unwritable) {
      SCOPED_TRACE(std::string(op.name) + ", " + files_name);
      CreateTable();
      // One bad record hash means a repair that went ahead would log a fix.
      Damage().SetRecordByte(2, data::kRecRecordHash, 0x5A);
      const std::vector<std::string> paths = files(Damage());
      SetWritable(paths, false);
      const auto before = Damage().Snapshot();
      // Counting the directory entries shows that the refused run created no backup or temporary
      // file.
      const auto listing_before = std::distance(fs::directory_iterator(dir_.path()), {});

      TLog log;
      TDataCursor cursor(*directory_);
      cursor.SetTableName(kTable);
      cursor.SetExclusive(true);
      cursor.SetLogHandler(
          [&log](TDataCursor&, const std::string& line) { log.push_back(MaskTime(line)); });
      try {
        op.run(cursor);
        ADD_FAILURE() << "no error";
      } catch (const EVARNEXEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), VARNEX_OSEACCES);
        EXPECT_EQ(e.ErrorTableName(), kTable);
      }
      // No log line is written, so the refusal comes before the start of the log.
      EXPECT_TRUE(log.empty()) << ::testing::PrintToString(log);
      EXPECT_FALSE(cursor.Active());
      EXPECT_EQ(Damage().Snapshot(), before);
      EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), {}), listing_before);

      // Writable again, the same repair goes ahead.
      SetWritable(paths, true);
      // Once the files are writable, the damage is still there and is fixed. This proves the
      // refused run had left it untouched.
      EXPECT_EQ(Run(false).log,
                (TLog{kRepairStart,
                      "Checksum for logical record # 2 (logical record ID of 2) is invalid and "
                      "the data is most likely corrupted, error fixed",
                      kRepairEnd}));
    }
  }
}

}  // namespace
}  // namespace varnex
