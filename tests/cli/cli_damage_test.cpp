// The tool on damage a crash or a user leaves behind, on copies of the demo
// database: a data file cut short is reported and repaired (never an I/O
// error), read-only table files are refused before any fix is claimed, and
// a failing optimize names the user's table and never says it optimized.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/cli_run.h"
#include "tests/support/temp_dir.h"

namespace varnex {
namespace {

namespace fs = std::filesystem;
using testing::ReadWholeFile;
using testing::RunVarnex;
using testing::TTempDir;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(CliDamageTest, ADataFileCutShortIsReportedAndRepaired) {
  TTempDir dir;
  ASSERT_EQ(RunVarnex({"create-demo", dir.path()}).status, 0);
  const std::string dat = dir.File("orders.dat");
  fs::resize_file(dat, fs::file_size(dat) - 1);

  const testing::TCliResult verify = RunVarnex({"verify", dir.File("orders")});
  EXPECT_EQ(verify.status, 1) << verify.err;
  EXPECT_EQ(verify.err, "");
  EXPECT_TRUE(Has(verify.out, "Physical records not aligned on even record size boundaries\n"
                              "Physical record count not correct\n"))
      << verify.out;
  EXPECT_TRUE(Has(verify.out, "Verification of table orders completed at ")) << verify.out;

  const testing::TCliResult repair = RunVarnex({"repair", dir.File("orders")});
  EXPECT_EQ(repair.status, 1) << repair.err;
  EXPECT_TRUE(Has(repair.out, "Physical record count not correct, error fixed\n")) << repair.out;
  EXPECT_EQ(RunVarnex({"verify", dir.File("orders")}).status, 0);
}

TEST(CliDamageTest, ReadOnlyFilesAreRefusedAndAFailedOptimizeNamesTheTable) {
  TTempDir dir;
  ASSERT_EQ(RunVarnex({"create-demo", dir.path()}).status, 0);
  const std::vector<std::string> files = {dir.File("damaged.dat"), dir.File("damaged.idx")};
  std::vector<std::vector<uint8_t>> before;
  for (const std::string& file : files) before.push_back(ReadWholeFile(file));

  for (const std::string& path : files) {
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  }
  for (const char* command : {"repair", "optimize"}) {
    SCOPED_TRACE(command);
    const testing::TCliResult refused = RunVarnex({command, dir.File("damaged")});
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(Has(refused.err, "# 11013 Access denied to table 'damaged'")) << refused.err;
    EXPECT_FALSE(Has(refused.out, "error fixed")) << refused.out;
    EXPECT_FALSE(Has(refused.out, "Optimized table")) << refused.out;
  }
  for (const std::string& path : files) {
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
  }

  // The demo's damaged table holds a duplicate key: optimize fails, naming
  // it, and leaves it as it was.
  const testing::TCliResult optimize = RunVarnex({"optimize", dir.File("damaged")});
  EXPECT_EQ(optimize.status, 2);
  EXPECT_TRUE(Has(optimize.err, "of the table 'damaged'")) << optimize.err;
  EXPECT_FALSE(Has(optimize.out, "Optimized table")) << optimize.out;
  for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(ReadWholeFile(files[i]), before[i]);
  EXPECT_FALSE(fs::exists(dir.File("damaged.dbk")));
}

}  // namespace
}  // namespace varnex
