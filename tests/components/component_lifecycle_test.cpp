// Object lifetimes of the component layer: sessions, databases and the
// engine deactivated (or let go) while table datasets are open. Run under
// the sanitizer build these catch any use of a freed database, cursor or
// storage directory.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "varnex/varnex_database.h"
#include "varnex/varnex_engine.h"
#include "varnex/varnex_session.h"
#include "varnex/varnex_table.h"
#include "engine/base/errors.h"
#include "tests/support/component_tables.h"
#include "tests/support/temp_dir.h"

namespace varnex {
namespace {

using testing::MakeCustomerTable;
using testing::TTempDir;

// Three open datasets on one table: through a database made on demand in a
// session of its own, through an application database of that session, and
// through the default session.
struct TOpenTables {
  explicit TOpenTables(const TTempDir& dir) : session("Lifecycle"), database(session) {
    database.SetDatabaseName("Sales");
    database.SetDirectory(dir.path());
    tables.push_back(std::make_unique<TVARNEXTable>());
    tables.back()->SetSessionName("Lifecycle");
    tables.back()->SetTableName(dir.File("customer"));
    tables.push_back(std::make_unique<TVARNEXTable>());
    tables.back()->SetSessionName("Lifecycle");
    tables.back()->SetDatabaseName("Sales");
    tables.back()->SetTableName("customer");
    tables.push_back(std::make_unique<TVARNEXTable>());
    tables.back()->SetTableName(dir.File("customer"));
    for (auto& table : tables) table->Open();
  }

  TVARNEXSession session;
  TVARNEXDatabase database;
  std::vector<std::unique_ptr<TVARNEXTable>> tables;
};

TEST(ComponentLifecycleTest, DeactivationInAnyOrderClosesTheDatasetsFirst) {
  struct TCase {
    const char* name;
    std::function<void(TOpenTables&)> deactivate;
    // Which of the three datasets the steps close.
    std::vector<bool> closed;
  };
  TVARNEXEngine& engine = TVARNEXEngine::Instance();
  const std::vector<TCase> cases = {
      {"session, then engine",
       [&](TOpenTables& open) {
         open.session.SetActive(false);
         engine.SetActive(false);
       },
       {true, true, true}},
      {"engine, then session",
       [&](TOpenTables& open) {
         engine.SetActive(false);
         open.session.SetActive(false);
       },
       {true, true, true}},
      {"session only", [](TOpenTables& open) { open.session.SetActive(false); },
       {true, true, false}},
      {"application database closed", [](TOpenTables& open) { open.database.Close(); },
       {false, true, false}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TTempDir dir;
    MakeCustomerTable(dir.path(), "customer", 3);
    {
      TOpenTables open(dir);
      c.deactivate(open);
      for (size_t i = 0; i < open.tables.size(); ++i) {
        SCOPED_TRACE(i);
        TVARNEXTable& table = *open.tables[i];
        EXPECT_EQ(table.Active(), !c.closed[i]);
        if (c.closed[i]) {
          EXPECT_EQ(table.Database(), nullptr);
          EXPECT_EQ(table.DatabaseUseReasons(), 0);
        }
      }
      // Close the first, let the others go while still "open" in their
      // own eyes; neither may touch what deactivation freed.
      open.tables[0]->Close();
      open.tables[0].reset();
      open.tables.pop_back();
      // A table that lost its database opens again on a fresh one.
      EXPECT_EQ(open.tables[1]->RecordCount(), 3);
      open.tables[1]->Open();
      EXPECT_TRUE(open.tables[1]->Active());
    }
    engine.SetActive(false);
  }
}

TEST(ComponentLifecycleTest, FreedApplicationDatabaseReleasesItsTables) {
  TTempDir dir;
  MakeCustomerTable(dir.path(), "customer", 2);
  TVARNEXTable table;
  {
    TVARNEXDatabase database(TVARNEXEngine::Instance().DefaultSession());
    database.SetDatabaseName("Short");
    database.SetDirectory(dir.path());
    table.SetDatabaseName("Short");
    table.SetTableName("customer");
    table.Open();
    EXPECT_EQ(database.UserCount(), 1u);
  }
  EXPECT_FALSE(table.Active());
  EXPECT_EQ(table.Database(), nullptr);
  table.Close();
}

TEST(ComponentLifecycleTest, ApplicationDatabaseOutlivesItsSession) {
  TTempDir dir;
  MakeCustomerTable(dir.path(), "customer", 2);
  TVARNEXTable table;
  auto session = std::make_unique<TVARNEXSession>("Brief");
  TVARNEXDatabase database(*session);
  database.SetDatabaseName("Orphan");
  database.SetDirectory(dir.path());
  table.SetSessionName("Brief");
  table.SetDatabaseName("Orphan");
  table.SetTableName("customer");
  table.Open();
  session.reset();
  EXPECT_FALSE(table.Active());
  EXPECT_FALSE(database.HasSession());
  EXPECT_FALSE(database.Connected());
  try {
    database.Open();
    ADD_FAILURE() << "connected without a session";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Session 'Brief' not found");
  }
  table.Close();
}

TEST(ComponentLifecycleTest, LettingThePlacedEngineGoKeepsTheUnitsEngine) {
  TTempDir dir;
  MakeCustomerTable(dir.path(), "customer", 2);
  TVARNEXEngine& engine = TVARNEXEngine::Instance();
  const int32_t unit_references = engine.ReferenceCount();
  TVARNEXTable table;
  table.SetTableName(dir.File("customer"));
  {
    std::shared_ptr<TVARNEXEngine> placed = TVARNEXEngine::Place();
    EXPECT_EQ(engine.ReferenceCount(), unit_references + 1);
    placed->SetActive(true);
    table.Open();
  }
  EXPECT_EQ(engine.ReferenceCount(), unit_references);
  EXPECT_TRUE(engine.Active());
  EXPECT_TRUE(table.Active());
  EXPECT_EQ(table.RecordCount(), 2);
  table.Close();
  engine.SetActive(false);
}

}  // namespace
}  // namespace varnex
