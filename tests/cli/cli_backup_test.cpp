// The repair backup from the command line: repair keeps one and names it,
// restore swaps it back, --no-backup skips it, and a table whose structure
// is damaged is refused with exit status 2 and left as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/cli/cli_run.h"
#include "tests/engine/maintenance/table_damage.h"

namespace varnex {
namespace {

using testing::ReadWholeFile;
using testing::RunVarnex;
using testing::TTempDir;

TEST(CliBackupTest, RepairKeepsABackupAndRestoreSwapsItBack) {
  TTempDir dir;
  // Fills the temporary directory with the demo tables, among them damaged, archive and orders.
  ASSERT_EQ(RunVarnex({"create-demo", dir.path()}).status, 0);
  const auto original = ReadWholeFile(dir.File("damaged.dat"));

  // Status 1 means problems were found. The output names both backup files, data and index.
  const testing::TCliResult repair = RunVarnex({"repair", dir.File("damaged")});
  EXPECT_EQ(repair.status, 1) << repair.err;
  EXPECT_NE(repair.out.find("Backup of table damaged kept in damaged.dat.rbk, damaged.idx.rbk\n"),
            std::string::npos)
      << repair.out;
  // The data backup holds the table exactly as it was before the repair.
  EXPECT_EQ(ReadWholeFile(dir.File("damaged.dat.rbk")), original);
  const auto repaired = ReadWholeFile(dir.File("damaged.dat"));
  EXPECT_NE(repaired, original);

  // Restore swaps rather than copies. Afterwards the table is the original again and the backup
  // holds the repaired version.
  const testing::TCliResult restore = RunVarnex({"restore", dir.File("damaged")});
  EXPECT_EQ(restore.status, 0) << restore.err;
  EXPECT_EQ(restore.out, "Restored table damaged from its backup\n");
  EXPECT_EQ(ReadWholeFile(dir.File("damaged.dat")), original);
  EXPECT_EQ(ReadWholeFile(dir.File("damaged.dat.rbk")), repaired);

  // With --no-backup, no backup file is made, so a later restore has nothing to swap and fails
  // with status 2.
  EXPECT_EQ(RunVarnex({"repair", "--no-backup", dir.File("archive")}).status, 0);
  EXPECT_FALSE(std::filesystem::exists(dir.File("archive.dat.rbk")));
  const testing::TCliResult none = RunVarnex({"restore", dir.File("archive")});
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("no backup"), std::string::npos) << none.err;
}

TEST(CliBackupTest, DamagedStructureIsRefusedWithExitStatus2) {
  TTempDir dir;
  ASSERT_EQ(RunVarnex({"create-demo", dir.path()}).status, 0);
  // The field count of orders set to 0.
  testing::TTableDamage::WriteBytes(dir.File("orders.dat"), 47, {0, 0});
  // Snapshot taken after the damage, to prove the refused repair changes nothing.
  const auto before = ReadWholeFile(dir.File("orders.dat"));

  const testing::TCliResult repair = RunVarnex({"repair", dir.File("orders")});
  // A damaged structure ends the repair with status 2 and a message pointing to salvage. The file
  // is untouched and no backup is made.
  EXPECT_EQ(repair.status, 2);
  EXPECT_NE(repair.err.find("structure is damaged"), std::string::npos) << repair.err;
  EXPECT_NE(repair.err.find("varnex salvage"), std::string::npos) << repair.err;
  EXPECT_EQ(ReadWholeFile(dir.File("orders.dat")), before);
  EXPECT_FALSE(std::filesystem::exists(dir.File("orders.dat.rbk")));

  // verify still reads such a table and reports the damage with status 1.
  const testing::TCliResult verify = RunVarnex({"verify", dir.File("orders")});
  EXPECT_EQ(verify.status, 1);
  EXPECT_NE(verify.out.find("Table structure damaged ("), std::string::npos) << verify.out;
}

}  // namespace
}  // namespace varnex
