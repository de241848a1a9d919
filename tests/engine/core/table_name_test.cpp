// The one table-name parser every layer uses.
#include "engine/core/table_name.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace varnex::testing {
namespace {

TEST(TableNameTest, DirectoryAndDataExtensionAreRemoved) {
  const std::pair<std::string, std::string> cases[] = {
      {"customers", "customers"},
      {"/data/db/customers.dat", "customers"},
      {"C:\\db\\Customers.DAT", "C:\\db\\Customers"},  // only '/' separates
      {"/data/ord\"q\\ers.dat", "ord\"q\\ers"},
      {"customers.txt", "customers.txt"},
      {std::string(70, 'x') + ".dat", std::string(60, 'x')},
      // Blanks around the name and before the extension are not part of it.
      {"/db/ customers .dat ", "customers"},
      {"  orders  ", "orders"},
      // A name that is only the extension keeps it: a table is never nameless.
      {".dat", ".dat"},
      {"/db/.DAT", ".DAT"},
      {"/db/", ""},
  };
  for (const auto& [given, expected] : cases) {
    EXPECT_EQ(TableNameOf(given, ".dat"), expected) << given;
  }
}

TEST(TableNameTest, LongNamesAreCutOnACharacterBoundary) {
  // 59 ASCII bytes and a two-byte character: the cut drops the whole
  // character rather than leaving half of it.
  const std::string name = std::string(59, 'a') + "\xC3\xA9" + "z";
  EXPECT_EQ(TableNameOf(name, ".dat"), std::string(59, 'a'));
  EXPECT_EQ(TableNameOf(std::string(80, 'n'), ".dat").size(), kMaxTableNameLength);
}

TEST(TableNameTest, PathSplitsAtTheLastSlash) {
  const TTablePathParts parts = SplitTablePath("rel/dir/items.dat");
  EXPECT_EQ(parts.directory, "rel/dir/");
  EXPECT_EQ(parts.file_name, "items.dat");
  EXPECT_EQ(SplitTablePath("items").directory, "");
  EXPECT_EQ(SplitTablePath("items").file_name, "items");
}

}  // namespace
}  // namespace varnex::testing
