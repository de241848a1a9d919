// A closed disk table keeps nothing in its directory: a run over many
// tables holds the memory of the one that is open.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "tests/support/temp_dir.h"

namespace varnex::testing {
namespace {

TEST(ClosedTableTest, ClosedTablesAreFreedAndReopenFromTheirFiles) {
  TTempDir db;
  TDataSession& session = Engine().CreateSession();
  TDataDirectory& dir = session.OpenDirectory("", db.path());
  for (int i = 0; i < 50; ++i) {
    dir.CloseTable(dir.CreateTable("t" + std::to_string(i), TTableDefinition().AddIntegerField("A")));
  }
  for (int i = 0; i < 50; ++i) {
    TDataTable& table = dir.OpenTable("t" + std::to_string(i), false);
    EXPECT_EQ(dir.Tables().size(), 1u);
    EXPECT_EQ(table.DataFile().FieldDefs().size(), 1u);
    dir.CloseTable(table);
  }
  EXPECT_TRUE(dir.Tables().empty());
  session.CloseDirectory(dir);
  Engine().FreeSession(session);
}

}  // namespace
}  // namespace varnex::testing
