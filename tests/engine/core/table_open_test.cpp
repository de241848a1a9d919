/*
 * Checks opening and closing tables in a directory. The fixture creates "orders" from the small
 * definition, keeps its directory open for each test and closes it in TearDown. Shared opens of
 * one name return one table object with an open count. An exclusive open conflicts with any other
 * open in this or another session and fails with OSEACCES. Other tests cover a rebuilt index file,
 * a missing data file, header changes written at the last close or by UnlockWrite, renaming and
 * deleting, blob files, and in-memory directories.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core_test_support.h"
#include "varnex/error_codes.h"
#include "engine/file/file_registry.h"
#include "engine/index/index_descriptor.h"
#include "engine/locking/table_locks.h"

namespace varnex::testing {
namespace {

namespace fs = std::filesystem;

class TableOpenTest : public TCoreTest {
 protected:
  void SetUp() override {
    MakeTable("orders");
    dir = &OpenDir();
  }
  // Closing the directory also closes any table it still has open, as
  // FreeingTheDirectoryClosesItsTables shows.
  void TearDown() override { Session().CloseDirectory(*dir); }
  TDataDirectory* dir = nullptr;
};

TEST_F(TableOpenTest, SharedOpensShareOneTable) {
  TDataTable& a = dir->OpenTable("orders", false);
  // Blanks and letter case in the table name are ignored.
  TDataTable& b = dir->OpenTable(" ORDERS ", false);
  EXPECT_EQ(&a, &b);
  EXPECT_EQ(a.OpenCount(), 2);
  EXPECT_FALSE(a.Exclusive());
  EXPECT_NE(a.TableLocks(), nullptr);  // shared tables are listed in the lock file
  dir->CloseTable(b);
  EXPECT_EQ(a.OpenCount(), 1);
  EXPECT_TRUE(a.DataFile().IsOpen());
  EXPECT_TRUE(a.IndexFile().IsOpen());
  // After the last close the directory no longer knows the table.
  dir->CloseTable(a);
  // The last close frees a disk table with its files' buffers.
  EXPECT_EQ(dir->FindTable("orders"), nullptr);
}

TEST_F(TableOpenTest, ExclusiveConflictsWithSharedUntilAllClose) {
  TDataTable& a = dir->OpenTable("orders", false);
  TDataTable& b = dir->OpenTable("orders", false);
  // Any shared open blocks an exclusive one. The failed attempt leaves the open count and the
  // files as they were.
  EXPECT_EQ(ErrorCodeOfCall([&] { dir->OpenTable("orders", true); }), VARNEX_OSEACCES);
  EXPECT_EQ(a.OpenCount(), 2);  // unchanged by the failed open
  EXPECT_TRUE(a.DataFile().IsOpen());
  dir->CloseTable(a);
  // One shared open is still held, and that alone is enough to refuse an exclusive open.
  EXPECT_EQ(ErrorCodeOfCall([&] { dir->OpenTable("orders", true); }), VARNEX_OSEACCES);
  dir->CloseTable(b);

  TDataTable& x = dir->OpenTable("orders", true);
  EXPECT_TRUE(x.Exclusive());
  EXPECT_EQ(x.TableLocks(), nullptr);  // exclusive tables take no lock-file locks
  // An exclusive open refuses both shared and exclusive opens, even from the same session.
  EXPECT_EQ(ErrorCodeOfCall([&] { dir->OpenTable("orders", false); }), VARNEX_OSEACCES);
  EXPECT_EQ(ErrorCodeOfCall([&] { dir->OpenTable("orders", true); }), VARNEX_OSEACCES);
  dir->CloseTable(x);
}

TEST_F(TableOpenTest, ExclusiveOpenKeepsOtherSessionsOut) {
  TDataTable& x = dir->OpenTable("orders", true);
  TDataSession& other = Engine().CreateSession();
  TDataDirectory& d2 = other.OpenDirectory("Other", dir_.path());
  EXPECT_NE(&d2, dir);
  EXPECT_EQ(ErrorCodeOfCall([&] { d2.OpenTable("orders", false); }), VARNEX_OSEACCES);
  EXPECT_EQ(d2.FindTable("orders"), nullptr);  // a failed new table is not kept
  dir->CloseTable(x);
  // Once the exclusive table is closed, the other session can open it shared, and that open now
  // blocks an exclusive open in the first session.
  TDataTable& y = d2.OpenTable("orders", false);
  EXPECT_EQ(ErrorCodeOfCall([&] { dir->OpenTable("orders", true); }), VARNEX_OSEACCES);
  d2.CloseTable(y);
  other.CloseDirectory(d2);
  Engine().FreeSession(other);
}

// A full path and an upper-case data extension name the same table. The three opens are counted,
// so the table needs three closes.
TEST_F(TableOpenTest, DataExtensionInTheNameIsTheSameTable) {
  TDataTable& a = dir->OpenTable("orders", false);
  TDataTable& b = dir->OpenTable("orders.dat", false);
  TDataTable& c = dir->OpenTable(dir_.File("Orders.DAT"), false);
  EXPECT_EQ(&a, &b);
  EXPECT_EQ(&a, &c);
  EXPECT_EQ(a.Name(), "orders");
  // File names are built from the directory path, the stored name and each fixed extension.
  EXPECT_EQ(a.FileName(TTableFileKind::kData), dir->Path() + "orders.dat");
  EXPECT_EQ(a.FileName(TTableFileKind::kIndex), dir->Path() + "orders.idx");
  EXPECT_EQ(a.OpenCount(), 3);
  for (int i = 0; i < 3; ++i) dir->CloseTable(a);
}

TEST_F(TableOpenTest, OtherExtensionIsKeptAndTheFileExtensionAppended) {
  // ".2023" is not the data extension, so it stays part of the name and the file extensions are
  // added after it.
  TDataTable& t = dir->CreateTable("archive.2023", SmallDefinition());
  EXPECT_EQ(t.Name(), "archive.2023");
  dir->CloseTable(t);
  EXPECT_TRUE(fs::exists(dir_.File("archive.2023.dat")));
  EXPECT_TRUE(fs::exists(dir_.File("archive.2023.idx")));
  EXPECT_FALSE(fs::exists(dir_.File("archive.dat")));
  // Only the trailing ".dat" is stripped, so this opens the same table.
  TDataTable& again = dir->OpenTable("archive.2023.dat", false);
  EXPECT_EQ(again.Name(), "archive.2023");
  dir->CloseTable(again);
}

// Opening a table whose index file is missing rebuilds that file with the default primary index
// and the default text descriptor in slot 31. The ByName secondary index of the original
// definition is not kept.
TEST_F(TableOpenTest, MissingIndexFileIsRecreatedWithTheDefaultPrimaryIndex) {
  ASSERT_TRUE(fs::remove(dir_.File("orders.idx")));
  TDataTable& t = dir->OpenTable("orders", false);
  EXPECT_TRUE(t.IndexRecreated());
  EXPECT_TRUE(fs::exists(dir_.File("orders.idx")));
  EXPECT_EQ(t.IndexFile().SecondaryCount(), 0);
  EXPECT_TRUE(IsDefaultPrimary(t.IndexFile().Descriptor(0)));
  EXPECT_EQ(t.IndexFile().Descriptor(31), DefaultTextDescriptor());
  dir->CloseTable(t);
  // The new file is a valid index file: the next open does not re-create it.
  TDataTable& u = dir->OpenTable("orders", false);
  EXPECT_FALSE(u.IndexRecreated());
  EXPECT_EQ(u.IndexFile().SecondaryCount(), 0);
  dir->CloseTable(u);
}

TEST_F(TableOpenTest, MissingDataFileFailsAndLeavesNothingOpen) {
  // The number of registered files is saved so the test can show a failed open releases every file
  // it opened.
  const int32_t files_before = Engine().FileRegistry().Count(false);
  EXPECT_EQ(ErrorCodeOfCall([&] { dir->OpenTable("nothere", false); }), VARNEX_OSENOENT);
  EXPECT_EQ(dir->FindTable("nothere"), nullptr);
  EXPECT_EQ(Engine().FileRegistry().Count(false), files_before);
  EXPECT_FALSE(fs::exists(dir_.File("nothere.idx")));

  // With the index file still present, a missing data file fails with OSENOENT for an exclusive
  // open too.
  ASSERT_TRUE(fs::remove(dir_.File("orders.dat")));
  EXPECT_EQ(ErrorCodeOfCall([&] { dir->OpenTable("orders", true); }), VARNEX_OSENOENT);
  EXPECT_EQ(Engine().FileRegistry().Count(false), files_before);
}

// A change made through one of two shared handles is written at the second, last close, so the
// exclusive reopen reads 77.
TEST_F(TableOpenTest, HeaderChangesAreWrittenBackAtTheLastClose) {
  TDataTable& t = dir->OpenTable("orders", false);
  TDataTable& t2 = dir->OpenTable("orders", false);
  t.DataFile().SetLastAutoIncValue(77);
  dir->CloseTable(t);
  dir->CloseTable(t2);
  TDataTable& u = dir->OpenTable("orders", true);
  EXPECT_EQ(u.DataFile().LastAutoIncValue(), 77);
  dir->CloseTable(u);
}

TEST_F(TableOpenTest, FlushMakesChangesVisibleToAnotherSession) {
  TDataSession& other = Engine().CreateSession();
  TDataDirectory& d2 = other.OpenDirectory("Other", dir_.path());
  TDataTable& mine = dir->OpenTable("orders", false);
  TDataTable& theirs = d2.OpenTable("orders", false);
  ASSERT_NE(&mine, &theirs);
  // Neither session has changed anything yet, so no change is reported.
  EXPECT_FALSE(mine.CheckForChanges(nullptr));

  // The change is made under a write lock. UnlockWrite writes it out so the other session can see
  // it.
  theirs.LockWrite();
  theirs.DataFile().SetLastAutoIncValue(5);
  theirs.UnlockWrite();  // flushes before the lock goes

  // Taking the read lock loads the new header value. After that CheckForChanges reports nothing
  // further.
  EXPECT_TRUE(mine.LockRead());
  EXPECT_EQ(mine.DataFile().LastAutoIncValue(), 5);
  mine.UnlockRead();
  EXPECT_FALSE(mine.CheckForChanges(nullptr));

  d2.CloseTable(theirs);
  dir->CloseTable(mine);
  other.CloseDirectory(d2);
  Engine().FreeSession(other);
}

// Rename and delete are refused with TABLEOPEN while the table is open.
TEST_F(TableOpenTest, RenameAndDeleteMoveAllFiles) {
  TDataTable& t = dir->OpenTable("orders", false);
  EXPECT_EQ(ErrorCodeOfCall([&] { dir->RenameTable("orders", "sales"); }), VARNEX_TABLEOPEN);
  EXPECT_EQ(ErrorCodeOfCall([&] { dir->DeleteTable("orders"); }), VARNEX_TABLEOPEN);
  dir->CloseTable(t);

  // Renaming moves both files. The index is kept as it was: one secondary index and no rebuild.
  dir->RenameTable("orders", "sales");
  EXPECT_FALSE(fs::exists(dir_.File("orders.dat")));
  EXPECT_FALSE(fs::exists(dir_.File("orders.idx")));
  EXPECT_TRUE(fs::exists(dir_.File("sales.dat")));
  EXPECT_TRUE(fs::exists(dir_.File("sales.idx")));
  EXPECT_EQ(dir->FindTable("orders"), nullptr);
  TDataTable& s = dir->OpenTable("sales", true);
  EXPECT_EQ(s.IndexFile().SecondaryCount(), 1);
  EXPECT_FALSE(s.IndexRecreated());
  dir->CloseTable(s);

  MakeTable("orders");
  // Renaming onto an existing table fails with TABLEEXISTS. Deleting a table that is already gone
  // fails with OSENOENT.
  EXPECT_EQ(ErrorCodeOfCall([&] { dir->RenameTable("orders", "sales"); }), VARNEX_TABLEEXISTS);
  dir->DeleteTable("sales");
  EXPECT_FALSE(fs::exists(dir_.File("sales.dat")));
  EXPECT_FALSE(fs::exists(dir_.File("sales.idx")));
  EXPECT_EQ(ErrorCodeOfCall([&] { dir->DeleteTable("sales"); }), VARNEX_OSENOENT);
}

TEST_F(TableOpenTest, BlobFileIsOpenedOnlyForTablesWithBlobFields) {
  TTableDefinition def;
  // The memo field makes the table need a blob file. The block size of 100 is rounded up to 104,
  // the next multiple of 8.
  def.AddIntegerField("Id").AddMemoField("Notes", 6).SetBlobBlockSize(100);
  TDataTable& t = dir->CreateTable("notes", def);
  ASSERT_NE(t.BlobFile(), nullptr);
  EXPECT_TRUE(t.BlobFile()->IsOpen());
  EXPECT_EQ(t.DataFile().BlobBlockSize(), 104);  // rounded up to a multiple of 8
  dir->CloseTable(t);
  EXPECT_TRUE(fs::exists(dir_.File("notes.blb")));
  // Deleting the table removes its blob file along with the data and index files.
  dir->DeleteTable("notes");
  EXPECT_FALSE(fs::exists(dir_.File("notes.blb")));

  // "orders" has no blob field, so no blob file is opened or created for it.
  TDataTable& o = dir->OpenTable("orders", false);
  EXPECT_EQ(o.BlobFile(), nullptr);
  EXPECT_FALSE(fs::exists(dir_.File("orders.blb")));
  dir->CloseTable(o);
}

TEST_F(TableOpenTest, FreeingTheDirectoryClosesItsTables) {
  // The same path returns the fixture's directory, so its count is now 2. Two closes bring it to
  // zero, which closes table t and writes the value 9.
  TDataDirectory& d = Session().OpenDirectory("again", dir_.path());
  ASSERT_EQ(&d, dir);
  TDataTable& t = d.OpenTable("orders", false);
  t.DataFile().SetLastAutoIncValue(9);
  Session().CloseDirectory(d);  // still referenced by the fixture
  Session().CloseDirectory(*dir);
  // The pointer is set to a newly opened directory so TearDown closes a live one.
  dir = &OpenDir();
  TDataTable& u = dir->OpenTable("orders", true);
  EXPECT_EQ(u.DataFile().LastAutoIncValue(), 9);
  dir->CloseTable(u);
}

TEST_F(TableOpenTest, RecordLocksLiveWhileTheTableIsOpen) {
  TDataTable& mine = dir->OpenTable("orders", false);
  ASSERT_NE(mine.RecordLocks(), nullptr);
  EXPECT_TRUE(mine.RecordLocks()->LockRecord(3));
  EXPECT_TRUE(mine.RecordLocks()->RecordLocked(3));
  // Semaphore 0 is refused and returns false, while semaphore 1 is granted.
  EXPECT_FALSE(mine.RecordLocks()->LockSemaphore(0));
  EXPECT_TRUE(mine.RecordLocks()->LockSemaphore(1));
  mine.RecordLocks()->UnlockRecord(3);
  EXPECT_FALSE(mine.RecordLocks()->RecordLocked(3));
  dir->CloseTable(mine);
  // The closed table's locks went with it: a new open takes them again.
  TDataTable& again = dir->OpenTable("orders", false);
  // Closing the earlier table released its locks, so the new open takes semaphore 1 and record 3
  // again.
  EXPECT_TRUE(again.RecordLocks()->LockSemaphore(1));
  EXPECT_TRUE(again.RecordLocks()->LockRecord(3));
  dir->CloseTable(again);
}

TEST_F(TableOpenTest, InMemoryDirectoryTables) {
  // An in-memory directory's tables take no lock-file locks. A table stays in the directory after
  // its close, keeping its definition, until it is deleted.
  TDataDirectory& m = Session().OpenDirectory("Memory", "");
  TDataTable& t = m.CreateTable("scratch", SmallDefinition());
  EXPECT_TRUE(t.InMemory());
  EXPECT_EQ(t.TableLocks(), nullptr);
  m.CloseTable(t);
  EXPECT_TRUE(m.TableExists("scratch"));
  TDataTable& u = m.OpenTable("scratch", false);
  EXPECT_EQ(u.IndexFile().SecondaryCount(), 1);
  m.CloseTable(u);
  m.DeleteTable("scratch");
  EXPECT_FALSE(m.TableExists("scratch"));
  Session().CloseDirectory(m);
}

}  // namespace
}  // namespace varnex::testing
