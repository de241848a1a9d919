/*
 * Tests TVARNEXTable as a component: splitting a table name into directory and name, refusing
 * changes while open, reading the table version and definitions without opening, cleaning up after
 * a failure, and finding its database (made on demand, application-defined, or the memory
 * directory), plus optimizing with progress. Many checks expect DatabaseUseReasons() to be 0 after
 * a call. That shows a call which borrowed a database released it when it finished. The two
 * helpers turn thrown errors into a message or an error code, so a case can compare them directly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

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
using testing::SetVersionByte;
using testing::TTempDir;

std::string DatabaseErrorText(const std::function<void()>& action) {
  try {
    action();
  } catch (const EDatabaseError& e) {
    return e.what();
  }
  return "";
}

// Returns the ErrorCode of an EVARNEXEngineError, or 0 when the action threw nothing.
uint16_t EngineErrorCode(const std::function<void()>& action) {
  try {
    action();
  } catch (const EVARNEXEngineError& e) {
    return e.ErrorCode();
  }
  return 0;
}

// The directory part, with its trailing slash, becomes DatabaseName; TableName keeps the name as
// given; CursorTableName drops ".dat" in any case but keeps other extensions such as ".bak".
TEST(TableComponentTest, TableNameSplitsPathsAndDropsOnlyTheDataExtension) {
  struct TCase {
    std::string table_name;
    std::string database_name;
    std::string stored_name;
    std::string cursor_name;
  } cases[] = {
      {"/data/x/customer.dat", "/data/x/", "customer.dat", "customer"},
      {"orders.DAT", "", "orders.DAT", "orders"},
      {"orders.bak", "", "orders.bak", "orders.bak"},
      {"orders", "", "orders", "orders"},
      {"rel/dir/items", "rel/dir/", "items", "items"},
  };
  for (const TCase& c : cases) {
    TVARNEXTable table;
    table.SetTableName(c.table_name);
    EXPECT_EQ(table.DatabaseName(), c.database_name) << c.table_name;
    EXPECT_EQ(table.TableName(), c.stored_name) << c.table_name;
    EXPECT_EQ(table.CursorTableName(), c.cursor_name) << c.table_name;
  }
  TVARNEXTable table;
  // An 80-character name gives a cursor name cut to 60 characters.
  table.SetTableName(std::string(80, 'n'));
  EXPECT_EQ(table.CursorTableName().size(), 60u);
}

TEST(TableComponentTest, NameAndFlagChangesAreRefusedWhileOpen) {
  TTempDir dir;
  MakeCustomerTable(dir.path(), "customer", 2);
  TVARNEXTable table;
  table.SetTableName(dir.File("customer"));
  table.Open();
  ASSERT_TRUE(table.Active());
  // An open dataset holds exactly one use reason, the kOpenDataset bit.
  EXPECT_EQ(table.DatabaseUseReasons(), ReasonBit(TDatabaseUseReason::kOpenDataset));
  const std::string text = "Cannot perform this operation on an open dataset";
  EXPECT_EQ(DatabaseErrorText([&] { table.SetTableName("other"); }), text);
  EXPECT_EQ(DatabaseErrorText([&] { table.SetDatabaseName("/elsewhere/"); }), text);
  EXPECT_EQ(DatabaseErrorText([&] { table.SetSessionName("Other"); }), text);
  EXPECT_EQ(DatabaseErrorText([&] { table.SetReadOnly(true); }), text);
  // Maintenance operations are refused on an open table, just as renames are.
  EXPECT_EQ(DatabaseErrorText([&] { table.VerifyTable(); }), text);
  EXPECT_EQ(DatabaseErrorText([&] { table.OptimizeTable("", false); }), text);
  // Unchanged values are no change, except SessionName, which an open
  // dataset refuses whatever the value.
  EXPECT_NO_THROW(table.SetTableName("customer"));
  EXPECT_NO_THROW(table.SetReadOnly(table.ReadOnly()));
  EXPECT_EQ(DatabaseErrorText([&] { table.SetSessionName(table.SessionName()); }), text);
  // The open dataset answers from its own cursor.
  EXPECT_EQ(table.TableVersion(), "4.00");
  EXPECT_EQ(table.RecordCount(), 2);
  table.Close();
  // Closing drops the use reason and the database, after which the name changes are accepted
  // again.
  EXPECT_EQ(table.DatabaseUseReasons(), 0);
  EXPECT_EQ(table.Database(), nullptr);
  EXPECT_NO_THROW(table.SetDatabaseName("/elsewhere/"));
}

// Version codes are read from the stored byte without opening the table: 0, 4 and 5 give "1.00",
// "2.00" and "3.00", and unknown codes give an empty string.
TEST(TableComponentTest, TableVersionReadsTheStoredCode) {
  TTempDir dir;
  MakeCustomerTable(dir.path(), "t", 0);
  TVARNEXTable table;
  table.SetTableName(dir.File("t.dat"));
  EXPECT_EQ(table.TableVersion(), "4.00");
  struct TCase {
    uint8_t code;
    std::string name;
  } cases[] = {{0, "1.00"}, {4, "2.00"}, {5, "3.00"}, {7, ""}, {200, ""}};
  for (const TCase& c : cases) {
    // The byte is rewritten between calls, so each TableVersion call rereads the file.
    SetVersionByte(dir.File("t.dat"), c.code);
    EXPECT_EQ(table.TableVersion(), c.name) << int(c.code);
    EXPECT_EQ(table.DatabaseUseReasons(), 0);
  }
}

TEST(TableComponentTest, TableVersionRejectsForeignAndMissingFiles) {
  TTempDir dir;
  MakeCustomerTable(dir.path(), "t", 0);
  std::vector<uint8_t> bytes = testing::ReadWholeFile(dir.File("t.dat"));
  // Flipping every bit of the signature byte makes the file foreign; a 100-byte file is refused
  // the same way, while a missing file gives VARNEX_OSENOENT.
  bytes.at(data::kHdrSignature) ^= 0xFF;
  testing::WriteWholeFile(dir.File("bad.dat"), bytes);
  testing::WriteWholeFile(dir.File("short.dat"), std::vector<uint8_t>(100, 6));

  TVARNEXTable table;
  table.SetTableName(dir.File("bad"));
  EXPECT_EQ(EngineErrorCode([&] { table.TableVersion(); }), VARNEX_BADSIGNATURE);
  TVARNEXTable short_table;
  short_table.SetTableName(dir.File("short"));
  EXPECT_EQ(EngineErrorCode([&] { short_table.TableVersion(); }), VARNEX_BADSIGNATURE);
  TVARNEXTable missing;
  missing.SetTableName(dir.File("missing"));
  EXPECT_EQ(EngineErrorCode([&] { missing.TableVersion(); }), VARNEX_OSENOENT);
  EXPECT_EQ(missing.DatabaseUseReasons(), 0);
}

// Definitions are read without opening the table: the primary index on Id has an empty name, and
// ByName is descending and case-insensitive.
TEST(TableComponentTest, IndexDefsDescribeEveryIndex) {
  TTempDir dir;
  MakeCustomerTable(dir.path(), "customer", 3);
  TVARNEXTable table;
  table.SetTableName(dir.File("customer.dat"));
  const TIndexDefs& defs = table.IndexDefs();
  ASSERT_EQ(defs.size(), 2u);
  EXPECT_EQ(defs[0].name, "");
  EXPECT_EQ(defs[0].fields, "Id");
  EXPECT_TRUE(defs[0].options.primary);
  EXPECT_EQ(defs[1].name, "ByName");
  EXPECT_EQ(defs[1].fields, "Name");
  EXPECT_EQ(defs[1].descending_fields, "Name");
  // Compares the whole options struct, so every other option must keep its default.
  EXPECT_EQ(defs[1].options, (TIndexDefOptions{.case_insensitive = true}));
  EXPECT_TRUE(table.IndexDefsUpToDate());
  EXPECT_EQ(table.DatabaseUseReasons(), 0);

  // GetIndexNames replaces the vector's content, dropping "stale", and lists only named indexes,
  // so the unnamed primary index is left out.
  std::vector<std::string> names = {"stale"};
  table.GetIndexNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"ByName"}));
  ASSERT_EQ(table.FieldDefs().size(), 2u);
  EXPECT_EQ(table.FieldDefs()[1].name, "Name");
  EXPECT_EQ(table.RecordCount(), 3);

  // Renaming marks the read definitions stale.
  table.SetTableName("other");
  EXPECT_FALSE(table.IndexDefsUpToDate());
}

TEST(TableComponentTest, AFailedOperationFreesItsCursorAndReleasesTheDatabase) {
  TTempDir dir;
  MakeCustomerTable(dir.path(), "customer", 1);
  TVARNEXSession& session = TVARNEXEngine::Instance().DefaultSession();
  TVARNEXTable table;
  table.SetTableName(dir.File("missing"));
  EXPECT_THROW(table.VerifyTable(), EDatabaseError);
  EXPECT_THROW(table.UpdateIndexDefs(), EVARNEXEngineError);
  EXPECT_EQ(table.DatabaseUseReasons(), 0);
  EXPECT_EQ(table.Database(), nullptr);
  // The database made on demand is named after the directory with a trailing slash; it stays
  // connected because KeepConnections defaults to true, yet it holds no cursors and no users after
  // the failures.
  TVARNEXDatabase* database = session.FindDatabase(dir.path() + "/");
  ASSERT_NE(database, nullptr);  // kept connected by default
  EXPECT_TRUE(database->Connected());
  EXPECT_TRUE(database->DataDirectory()->Cursors().empty());
  EXPECT_EQ(database->UserCount(), 0u);

  // The same object works normally after the failed calls.
  table.SetTableName("customer");
  EXPECT_EQ(table.TableVersion(), "4.00");
  EXPECT_EQ(table.IndexDefs().size(), 2u);
}

TEST(TableComponentTest, TemporaryDatabaseGoesWithoutKeepConnections) {
  TTempDir dir;
  MakeCustomerTable(dir.path(), "customer", 1);
  TVARNEXSession session("Transient");
  // With KeepConnections false, the database made on demand is dropped once the call ends.
  session.SetKeepConnections(false);
  TVARNEXTable table;
  table.SetSessionName("Transient");
  table.SetTableName(dir.File("customer"));
  EXPECT_EQ(table.TableVersion(), "4.00");
  EXPECT_EQ(session.FindDatabase(dir.path() + "/"), nullptr);
  EXPECT_TRUE(session.Databases().empty());
}

TEST(TableComponentTest, ApplicationDatabaseIsFoundByName) {
  TTempDir dir;
  MakeCustomerTable(dir.path(), "customer", 1);
  TVARNEXSession& session = TVARNEXEngine::Instance().DefaultSession();
  TVARNEXDatabase database(session);
  database.SetDatabaseName("Sales");
  database.SetDirectory(dir.path());
  TVARNEXTable table;
  table.SetDatabaseName("Sales");
  table.SetTableName("customer");
  // The table resolves "Sales" to the application database, and that connects it, after which its
  // directory is locked.
  EXPECT_EQ(table.TableVersion(), "4.00");
  EXPECT_TRUE(database.Connected());
  EXPECT_EQ(DatabaseErrorText([&] { database.SetDirectory("/x/"); }),
            "Cannot perform this operation on a connected database");
  database.Close();
}

TEST(TableComponentTest, TableVersionOfAClosedMemoryTableReadsTheMemoryFile) {
  TDataSession& session = Engine().CreateSession();
  TDataDirectory& memory = session.OpenDirectory("Memory", "");
  // The memory table is created and closed at once, so TableVersion has to read its memory file
  // rather than an open cursor.
  memory.CloseTable(memory.CreateTable("scratchpad", [] {
    TTableDefinition definition;
    definition.AddIntegerField("Id").SetPrimaryIndex("Primary", {"Id"});
    return definition;
  }()));
  TVARNEXTable table;
  table.SetDatabaseName("Memory");
  table.SetTableName("scratchpad");
  EXPECT_EQ(table.TableVersion(), "4.00");
  // A table that exists only on disk, in the working directory, is not the
  // memory table of that name.
  TTempDir dir;
  MakeCustomerTable(dir.path(), "customer", 1);
  const std::filesystem::path previous = std::filesystem::current_path();
  // The working directory now holds customer.dat, yet the Memory database does not fall back to
  // disk.
  std::filesystem::current_path(dir.path());
  table.SetTableName("customer");
  EXPECT_EQ(EngineErrorCode([&] { table.TableVersion(); }), VARNEX_OSENOENT);
  // Restores the working directory before cleanup, which runs as delete table, close directory,
  // free session.
  std::filesystem::current_path(previous);
  memory.DeleteTable("scratchpad");
  session.CloseDirectory(memory);
  Engine().FreeSession(session);
}

}  // namespace
}  // namespace varnex

namespace varnex {
namespace {

// Optimizing leaves a customer.dbk backup beside the table and reports progress to the table's
// handler, ending at 100.
TEST(TableComponentMaintenanceTest, OptimizeKeepsBackupsAndReportsProgress) {
  TTempDir dir;
  testing::MakeCustomerTable(dir.path(), "customer", 5);
  TVARNEXTable table;
  table.SetTableName(dir.File("customer.dat"));
  std::vector<uint16_t> percents;
  table.OnOptimizeProgress = [&](TVARNEXComponent& sender, uint16_t percent) {
    EXPECT_EQ(&sender, &table);
    percents.push_back(percent);
  };
  table.OptimizeTable("ByName", false);
  EXPECT_FALSE(percents.empty());
  EXPECT_EQ(percents.back(), 100);
  EXPECT_TRUE(std::filesystem::exists(dir.File("customer.dbk")));
  EXPECT_EQ(table.DatabaseUseReasons(), 0);
  EXPECT_EQ(table.RecordCount(), 5);

  // An unknown index is the engine's error; the table is left usable.
  EXPECT_THROW(table.OptimizeTable("NoSuchIndex", false), EVARNEXEngineError);
  EXPECT_EQ(table.DatabaseUseReasons(), 0);
  table.OnOptimizeProgress = nullptr;
  // Optimizing still works with no progress handler and an empty index name.
  EXPECT_NO_THROW(table.OptimizeTable("", true));
  EXPECT_EQ(table.RecordCount(), 5);
}

}  // namespace
}  // namespace varnex
