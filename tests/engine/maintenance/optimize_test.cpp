// Optimize on real tables: order, identities, counters, defaults, backups,
// progress, encryption and a private directory on another file system.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/base/errors.h"
#include "engine/file/file_registry.h"
#include "engine/maintenance/file_move.h"
#include "tests/engine/maintenance/optimize_fixture.h"

namespace varnex::testing {
namespace {

using OptimizeTest = OptimizeFixture;

// Keys rows by name. A later row with the same name replaces the earlier one, so this suits only
// tables whose names are unique.
std::map<std::string, TRowView> ByName(const std::vector<TRowView>& rows) {
  std::map<std::string, TRowView> result;
  for (const TRowView& row : rows) result[row.name] = row;
  return result;
}

TEST_F(OptimizeTest, PhysicalOrderFollowsTheChosenIndex) {
  struct TCase {
    std::string index;
    std::vector<std::string> expected;
  };
  // All three cases optimize the same table one after the other. The empty case therefore also
  // shows that primary order comes back after two reorders. The lowercase 'bynum' is expected to
  // find ByNum.
  const std::vector<TCase> cases = {
      // ByName: alphabetical.
      {"ByName", {"Anna", "Bert", "Carl", "Dora", "Emil", "Fred", "Gina"}},
      // ByNum descending: Num runs 100, 99, ... in insertion order.
      {"bynum", {"Gina", "Carl", "Anna", "Fred", "Bert", "Emil", "Dora"}},
      // Primary (RecordID): insertion order again.
      {"", {"Gina", "Carl", "Anna", "Fred", "Bert", "Emil", "Dora"}},
  };
  CreatePeople(SevenNames());
  for (const TCase& c : cases) {
    SCOPED_TRACE("index '" + c.index + "'");
    Optimize(c.index);
    std::vector<std::string> names;
    for (const TRowView& row : ReadRows()) names.push_back(row.name);
    EXPECT_EQ(names, c.expected);
  }
}

TEST_F(OptimizeTest, KeepsIdentitiesCountersAndBlobsAndFillsDefaults) {
  CreatePeople(SevenNames());
  const std::map<std::string, TRowView> before = ByName(ReadRows());
  const TCounters counters = ReadCounters();

  Optimize("ByName");

  const std::map<std::string, TRowView> after = ByName(ReadRows());
  // This check stops the test here, so that after.at() below cannot throw for a missing name.
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [name, old_row] : before) {
    SCOPED_TRACE(name);
    const TRowView& row = after.at(name);
    EXPECT_EQ(row.record_id, old_row.record_id);
    EXPECT_EQ(row.hash, old_row.hash);
    EXPECT_EQ(row.auto_id, old_row.auto_id);
    EXPECT_EQ(row.num, old_row.num);
    EXPECT_EQ(row.note, old_row.note);
    // A Level that was set keeps its value; a NULL one takes the default 7.
    EXPECT_FALSE(row.level_null);
    // The default is applied while rows are copied into the new table, so no row leaves the
    // optimize with a NULL Level.
    EXPECT_EQ(row.level, old_row.level_null ? 7 : old_row.level);
  }
  const TCounters now = ReadCounters();
  EXPECT_EQ(now.last_record_id, counters.last_record_id);
  EXPECT_EQ(now.last_auto_inc, counters.last_auto_inc);
  EXPECT_EQ(now.record_count, counters.record_count);

  // The sequences continue where they were.
  TDataCursor cursor(*directory_);
  cursor.SetTableName(kPeople);
  cursor.OpenCursor();
  TRecordImage image = cursor.NewRecord();
  image.SetString("Name", "Hugo");
  cursor.InsertRecord(image);
  // Both counters were copied into the new table, so the next insert gets one more than the last
  // value from before the optimize.
  EXPECT_EQ(cursor.LastRecordID(), counters.last_record_id + 1);
  EXPECT_EQ(cursor.LastAutoIncValue(), counters.last_auto_inc + 1);
}

TEST_F(OptimizeTest, IndexesOfTheNewTableAreComplete) {
  CreatePeople(SevenNames());
  Optimize("ByNum");
  TDataCursor cursor(*directory_);
  cursor.SetTableName(kPeople);
  cursor.OpenCursor();
  // Slots 0 to 2 are the three indexes checked here. Each must hold one key per record, seven in
  // all.
  for (uint8_t slot : {uint8_t{0}, uint8_t{1}, uint8_t{2}}) {
    SCOPED_TRACE(static_cast<int>(slot));
    cursor.SetActiveIndex(slot);
    EXPECT_EQ(cursor.IndexKeyCount(), 7u);
    int visited = 0;
    // FirstInIndex and NextInIndex return record numbers and give 0 once the index is exhausted.
    for (int32_t no = cursor.FirstInIndex(); no != 0; no = cursor.NextInIndex()) {
      TPinnedRecord record = cursor.ReadPhysicalRecord(no);
      // A key is built again from the record it points to, and that exact key with that record
      // number must be found. This proves that each entry points at the right record.
      EXPECT_TRUE(cursor.FindKeyForRecord(cursor.BuildKey(record.Bytes()).data(), no));
      ++visited;
    }
    EXPECT_EQ(visited, 7);
  }
  // The unique index still rejects a duplicate.
  TRecordImage image = cursor.NewRecord();
  image.SetString("Name", "Anna");
  try {
    cursor.InsertRecord(image);
    ADD_FAILURE() << "duplicate accepted";
  } catch (const EVARNEXEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), VARNEX_KEYVIOL);
  }
}

TEST_F(OptimizeTest, BackupsHoldThePreviousStateOnly) {
  CreatePeople(SevenNames());
  const std::vector<uint8_t> original_data = ReadWholeFile(DbFile(".dat"));
  const std::vector<uint8_t> original_blob = ReadWholeFile(DbFile(".blb"));

  Optimize("ByName");
  // The backups are byte copies of the data and BLOB files as they were before the optimize. The
  // index backup is only checked to exist.
  EXPECT_EQ(ReadWholeFile(DbFile(".dbk")), original_data);
  EXPECT_EQ(ReadWholeFile(DbFile(".bbk")), original_blob);
  EXPECT_TRUE(DbExists(".ibk"));
  const std::vector<uint8_t> first_data = ReadWholeFile(DbFile(".dat"));
  const std::vector<uint8_t> first_index = ReadWholeFile(DbFile(".idx"));

  // A second run of the optimized table replaces the older backups.
  Optimize("ByNum");
  // After the second run, the backups hold the first run's output, not the original files.
  EXPECT_EQ(ReadWholeFile(DbFile(".dbk")), first_data);
  EXPECT_EQ(ReadWholeFile(DbFile(".ibk")), first_index);
  EXPECT_EQ(ReadRows().size(), 7u);
  // Exactly six files remain in the directory, and none of them is left from the temporary table.
  EXPECT_EQ(FilesIn(db_dir_.path()),
            (std::vector<std::string>{"people.bbk", "people.blb", "people.dat", "people.dbk",
                                      "people.ibk", "people.idx"}));
  EXPECT_TRUE(FilesIn(private_dir_.path()).empty());
}

TEST_F(OptimizeTest, DeleteOriginalLeavesNoBackups) {
  CreatePeople(SevenNames());
  // With delete_original set, only the three table files remain and no backup is kept.
  Optimize("ByName", /*delete_original=*/true);
  EXPECT_EQ(FilesIn(db_dir_.path()),
            (std::vector<std::string>{"people.blb", "people.dat", "people.idx"}));
  EXPECT_EQ(ReadRows().size(), 7u);
}

TEST_F(OptimizeTest, UnknownIndexFailsBeforeAnyFileIsCreated) {
  CreatePeople(SevenNames());
  const std::vector<std::string> files = FilesIn(db_dir_.path());
  try {
    Optimize("NoSuchIndex");
    ADD_FAILURE() << "no error";
  } catch (const EVARNEXEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), VARNEX_INVALIDINDEXNAME);
    EXPECT_EQ(e.ErrorIndexName(), "NoSuchIndex");
    EXPECT_EQ(e.ErrorTableName(), kPeople);
  }
  // The index name is checked before the temporary table is built, so the private directory stays
  // empty.
  EXPECT_TRUE(std::filesystem::is_empty(private_dir_.path()));
  EXPECT_EQ(FilesIn(db_dir_.path()), files);
  EXPECT_EQ(ReadRows().size(), 7u);
}

TEST_F(OptimizeTest, EntryChecks) {
  CreatePeople(SevenNames());
  TDataCursor cursor(*directory_);
  cursor.SetTableName(kPeople);
  try {
    // The cursor was never made exclusive, so optimize refuses and leaves the cursor closed.
    cursor.OptimizeTable("", false, false);
    ADD_FAILURE() << "shared cursor accepted";
  } catch (const EVARNEXEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), VARNEX_NEEDEXCLACCESS);
  }
  EXPECT_FALSE(cursor.Active());
}

TEST_F(OptimizeTest, ProgressSteps) {
  struct TCase {
    size_t records;
    uint16_t steps;
    std::vector<int32_t> expected;
  };
  const std::vector<TCase> cases = {
      {7, 20, {14, 28, 42, 57, 71, 85, 100}},
      {0, 20, {100}},
      {7, 0, {100}},
      {7, 2, {57, 100}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.records) + " records, " + std::to_string(c.steps) + " steps");
    std::vector<std::string> names = SevenNames();
    names.resize(c.records);
    // Each case needs a fresh table of its own size. The first case finds no table yet.
    if (directory_->TableExists(kPeople)) directory_->DeleteTable(kPeople);
    CreatePeople(names);
    // The step count is set on the session, and Optimize returns the shares that were reported.
    session_->SetProgressSteps(c.steps);
    EXPECT_EQ(Optimize("ByName"), c.expected);
  }
}

TEST_F(OptimizeTest, ProgressNotAssignedReportsNothing) {
  CreatePeople(SevenNames());
  std::vector<int32_t> progress;
  TDataCursor cursor(*directory_);
  cursor.SetTableName(kPeople);
  cursor.SetExclusive(true);
  cursor.SetPercentHandler([&progress](TDataCursor&, int32_t p) { progress.push_back(p); });
  // With false as the third argument, no share is reported even though a handler is set.
  cursor.OptimizeTable("", false, false);
  EXPECT_TRUE(progress.empty());
}

TEST_F(OptimizeTest, EncryptedTableReopensWithItsPassword) {
  // The session must know the password, or the table could not be reopened after the optimize.
  session_->AddPassword("sesame");
  TTableDefinition definition = PeopleDefinition();
  definition.SetPassword("sesame");
  CreatePeople(SevenNames(), definition);
  const std::map<std::string, TRowView> before = ByName(ReadRows());

  Optimize("ByName");

  {
    TDataCursor cursor(*directory_);
    cursor.SetTableName(kPeople);
    cursor.OpenCursor();
    EXPECT_TRUE(cursor.Table()->DataFile().Encrypted());
  }
  const std::vector<TRowView> rows = ReadRows();
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows.front().name, "Anna");
  for (const TRowView& row : rows) EXPECT_EQ(row.note, before.at(row.name).note);
  // The stored bytes are not plain text.
  const std::vector<uint8_t> data = ReadWholeFile(DbFile(".dat"));
  const std::string text(data.begin(), data.end());
  // The new data file is still encrypted, so a name stored in a row does not appear in its bytes.
  EXPECT_EQ(text.find("Anna"), std::string::npos);
}

TEST(OptimizeMemoryTest, InMemoryTableIsRewrittenInMemory) {
  TDataSession& session = Engine().CreateSession();
  TDataDirectory& memory = session.OpenDirectory("Memory", "");
  {
    TTableDefinition definition;
    definition.AddStringField("Name", 20).AddIndex("ByName", {"Name"});
    TDataCursor cursor(memory);
    cursor.SetTableName("words");
    cursor.CreateTable(definition);
    for (const std::string& name : SevenNames()) {
      TRecordImage image = cursor.NewRecord();
      image.SetString("Name", name);
      cursor.InsertRecord(image);
    }
    // The cursor is closed before it is made exclusive and optimized.
    cursor.CloseCursor();

    std::vector<int32_t> progress;
    cursor.SetExclusive(true);
    cursor.SetPercentHandler([&progress](TDataCursor&, int32_t p) { progress.push_back(p); });
    cursor.OptimizeTable("ByName", false, true);
    EXPECT_EQ(progress.back(), 100);

    cursor.OpenCursor();
    std::vector<std::string> names;
    // Physical records are read in file order, so the alphabetical result shows that the rows were
    // rewritten in ByName order.
    for (int32_t no = 1; no <= cursor.PhysicalRecordCount(); ++no) {
      TPinnedRecord record = cursor.ReadPhysicalRecord(no);
      // The zeroed 32-byte buffer leaves a terminator after a Name of up to 20 bytes, so the bytes
      // can be read as a C string.
      std::vector<uint8_t> value(32, 0);
      bool is_null = true;
      cursor.GetFieldValue(1, record.Bytes(), is_null, value.data());
      names.emplace_back(reinterpret_cast<const char*>(value.data()));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Anna", "Bert", "Carl", "Dora", "Emil", "Fred", "Gina"}));
    // The backup of an in-memory table lives in the engine's file registry under the directory
    // path, not on disk.
    EXPECT_TRUE(Engine().FileRegistry().Exists(memory.Path() + "words.dbk", true));
  }
  session.CloseDirectory(memory);
  Engine().FreeSession(session);
}

TEST_F(OptimizeTest, PrivateDirectoryOnAnotherFileSystem) {
  const TOtherDeviceDir other_dir(db_dir_.path());
  const std::string& other = other_dir.path();
  // An empty path means no second file system was found, and the test is skipped.
  if (other.empty()) GTEST_SKIP() << "no second file system at /dev/shm";
  session_->SetPrivateDir(other + "/");
  CreatePeople(SevenNames());
  const std::map<std::string, TRowView> before = ByName(ReadRows());
  Optimize("ByName");
  const std::vector<TRowView> rows = ReadRows();
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows.front().name, "Anna");
  for (const TRowView& row : rows) EXPECT_EQ(row.hash, before.at(row.name).hash);
  EXPECT_TRUE(DbExists(".dbk"));
  // Files moved back from the other file system leave nothing behind there.
  EXPECT_TRUE(FilesIn(other).empty());
}

TEST(FileMoveTest, MovesAcrossFileSystemsAndRefusesToReplace) {
  TTempDir here;
  struct TCase {
    std::string target_dir;
  };
  // The move within the same directory is always tried. The move to another file system is added
  // only when one exists.
  std::vector<TCase> cases = {{here.path()}};
  const TOtherDeviceDir other(here.path());
  if (!other.path().empty()) cases.push_back({other.path()});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.target_dir);
    // A little over 3 MiB is moved, and its content must arrive byte for byte.
    const std::vector<uint8_t> bytes(3 * 1024 * 1024 + 17, 0x5A);
    const std::string from = here.File("source.bin");
    const std::string to = c.target_dir + "/moved.bin";
    WriteWholeFile(from, bytes);
    ASSERT_TRUE(MoveFileAcross(from, to));
    EXPECT_FALSE(std::filesystem::exists(from));
    EXPECT_EQ(ReadWholeFile(to), bytes);

    WriteWholeFile(from, {1, 2, 3});
    // The target already exists, so the move fails and leaves both files as they were.
    EXPECT_FALSE(MoveFileAcross(from, to));
    EXPECT_EQ(ReadWholeFile(to), bytes);
    EXPECT_TRUE(std::filesystem::exists(from));
    std::filesystem::remove(to);
    std::filesystem::remove(from);
  }
}

}  // namespace
}  // namespace varnex::testing
