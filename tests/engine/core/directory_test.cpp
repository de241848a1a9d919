/*
 * Checks how a session opens directories. Paths that name one location share a single
 * reference-counted directory object, and it keeps the first name it was given. A directory name
 * is cut to 60 characters. The name "Memory", in any case, gives an in-memory directory with its
 * own lock file. An empty disk path means the current working directory. ListTables reports table
 * names taken from the data files.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core_test_support.h"
#include "varnex/error_codes.h"
#include "engine/file/file_registry.h"

namespace varnex::testing {
namespace {

namespace fs = std::filesystem;

using DirectoryTest = TCoreTest;

// The trailing slash makes no difference: the second open returns the same object with a count of
// 2, and the stored path always ends in '/'.
TEST_F(DirectoryTest, SamePathSharesOneDirectoryWithReferenceCount) {
  TDataDirectory& a = Session().OpenDirectory("One", dir_.path());
  TDataDirectory& b = Session().OpenDirectory("Two", dir_.path() + "/");
  EXPECT_EQ(&a, &b);
  EXPECT_EQ(a.RefCount(), 2);
  EXPECT_EQ(a.Name(), "One");
  EXPECT_EQ(a.Path().back(), '/');
  EXPECT_NE(a.Locks(), nullptr);
  // Each close lowers the count. The session drops the directory only when the count reaches zero.
  Session().CloseDirectory(b);
  EXPECT_EQ(Session().DirectoryCount(), 1u);
  Session().CloseDirectory(a);
  EXPECT_EQ(Session().DirectoryCount(), 0u);
}

// Paths are compared as text without regard to case, but on a case-sensitive
// file system two spellings are one directory only when they resolve to it.
TEST_F(DirectoryTest, LetterCaseOfThePath) {
  // The symlink makes "data" the same directory as "Data", while "OTHER" and "other" are two real
  // directories on a case-sensitive file system.
  fs::create_directory(dir_.File("Data"));
  fs::create_directory_symlink(dir_.File("Data"), dir_.File("data"));  // the same directory
  fs::create_directory(dir_.File("OTHER"));
  fs::create_directory(dir_.File("other"));  // a different one

  TDataDirectory& upper = Session().OpenDirectory("d", dir_.File("Data"));
  TDataDirectory& lower = Session().OpenDirectory("d", dir_.File("data"));
  EXPECT_EQ(&upper, &lower);
  EXPECT_EQ(upper.RefCount(), 2);

  TDataDirectory& o1 = Session().OpenDirectory("o", dir_.File("OTHER"));
  TDataDirectory& o2 = Session().OpenDirectory("o", dir_.File("other"));
  EXPECT_NE(&o1, &o2);
  for (TDataDirectory* d : {&upper, &lower, &o1, &o2}) Session().CloseDirectory(*d);
  EXPECT_EQ(Session().DirectoryCount(), 0u);
}

TEST_F(DirectoryTest, NameIsCutTo60AndMemoryHasAMemoryLockFile) {
  TDataDirectory& d = Session().OpenDirectory(std::string(70, 'n'), dir_.path());
  EXPECT_EQ(d.Name().size(), 60u);
  // The name chosen with any letter case, together with an empty path, gives an in-memory
  // directory, not the current directory.
  TDataDirectory& m = Session().OpenDirectory("mEmOrY", "");
  EXPECT_TRUE(m.InMemory());
  ASSERT_NE(m.Locks(), nullptr);
  EXPECT_FALSE(m.Locks()->LockingDisabled());
  EXPECT_EQ(m.Locks()->lock_file_name(), "varnex.lck");
  EXPECT_TRUE(Engine().FileRegistry().Exists("varnex.lck", true));
  EXPECT_EQ(m.Path(), "");
  Session().CloseDirectory(m);
  Session().CloseDirectory(d);
}

TEST_F(DirectoryTest, EmptyPathIsTheCurrentDirectory) {
  TDataDirectory& d = Session().OpenDirectory("cwd", "");
  EXPECT_EQ(d.Path(), fs::current_path().string() + "/");
  Session().CloseDirectory(d);
}

// A session closing a directory it never opened leaves the other session's count as it was.
TEST_F(DirectoryTest, ClosingAnUnknownDirectoryChangesNothing) {
  TDataSession& other = Engine().CreateSession();
  TDataDirectory& d = other.OpenDirectory("x", dir_.path());
  Session().CloseDirectory(d);
  EXPECT_EQ(d.RefCount(), 1);
  other.CloseDirectory(d);
  Engine().FreeSession(other);
}

// The names come back sorted although they were made in reverse order. TableExists accepts the
// data extension.
TEST_F(DirectoryTest, ListTablesNamesTheDataFiles) {
  MakeTable("beta");
  MakeTable("alpha");
  TDataDirectory& d = OpenDir();
  EXPECT_EQ(d.ListTables(), (std::vector<std::string>{"alpha", "beta"}));
  EXPECT_TRUE(d.TableExists("alpha.dat"));
  EXPECT_FALSE(d.TableExists("gamma"));
  Session().CloseDirectory(d);
}

}  // namespace
}  // namespace varnex::testing
