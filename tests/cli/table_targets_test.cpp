// The tables a PATH argument stands for are named as the engine opens them.
#include "cli/table_targets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace varnex {
namespace {

using testing::TTempDir;
using testing::WriteWholeFile;

TEST(TableTargetsTest, OneTableIsNamedAsTheEngineNamesIt) {
  TTempDir dir;
  WriteWholeFile(dir.File("orders.dat"), std::vector<uint8_t>(16, 0));
  struct TCase {
    std::string given;
    std::string name;
  } cases[] = {
      {"orders", "orders"},
      {"orders.dat", "orders"},
      // The engine drops the extension whatever its case and opens orders.dat.
      {"orders.DAT", "orders"},
      {"orders.bak", "orders.bak"},
  };
  for (const TCase& c : cases) {
    const std::vector<cli::TTableTarget> targets = cli::ExpandPath(dir.File(c.given), ".dat");
    ASSERT_EQ(targets.size(), 1u) << c.given;
    EXPECT_EQ(targets[0].name, c.name) << c.given;
    EXPECT_EQ(targets[0].path, dir.File(c.given)) << c.given;
  }
  EXPECT_TRUE(cli::NamesDirectoryOrTable(dir.File("orders.DAT"), ".dat"));
  EXPECT_TRUE(cli::NamesDirectoryOrTable(dir.File("missing"), ".dat"));
  EXPECT_FALSE(cli::NamesDirectoryOrTable(dir.File("nowhere/orders"), ".dat"));
}

}  // namespace
}  // namespace varnex
