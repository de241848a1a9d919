// The files around a table rewrite: interrupted swaps settled on open and by
// clean, permissions and owner carried over, private staging, the free-space
// check, and no lock file where no table is.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/base/errors.h"
#include "engine/file/swap_intent.h"
#include "engine/maintenance/leftovers.h"
#include "engine/maintenance/private_staging.h"
#include "engine/platform/file_system.h"
#include "tests/engine/maintenance/optimize_fixture.h"

namespace varnex::testing {
namespace {

namespace fs = std::filesystem;

// These are the three live files of a table, used by Plan and by the checks on staged copies.
const std::vector<std::string> kExts = {".dat", ".idx", ".blb"};

class SwapSafetyTest : public OptimizeFixture {
 protected:
  // Verify's log of the people table.
  std::vector<std::string> VerifyLog() {
    std::vector<std::string> lines;
    TDataCursor cursor(*directory_);
    cursor.SetTableName(kPeople);
    cursor.SetExclusive(true);
    // The handler captures lines by reference, and the cursor dies before lines is returned.
    cursor.SetLogHandler([&lines](TDataCursor&, const std::string& l) { lines.push_back(l); });
    // Verify's open of the table settles any pending swap, so the settle lines appear in this log.
    cursor.VerifyRepair(true, false, false, false, true);
    return lines;
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // This builds an encoded optimize intent for the people table as it is now, before any damage is
  // simulated.
  std::string Plan() {
    TSwapPlan plan;
    plan.operation = "optimize";
    for (const std::string& ext : kExts) {
      const std::string file = std::string(kPeople) + ext;
      const std::string backup = ext == ".dat" ? ".dbk" : ext == ".idx" ? ".ibk" : ".bbk";
      // Each entry gives the staged name, the live name, the backup name and the live file's
      // current size, in that order.
      plan.files.push_back({file + ".new", file, std::string(kPeople) + backup,
                            static_cast<int64_t>(fs::file_size(DbFile(ext)))});
    }
    return EncodeSwapPlan(plan);
  }
};

TEST_F(SwapSafetyTest, InterruptedSwapIsSettledWhenTheTableOpens) {
  struct TCase {
    std::string name;
    bool ready;         // "ready" written
    bool data_aside;    // the data file already renamed to its backup
    std::string intent; // empty: the plan; else these bytes
    std::string line;
  };
  // Without "ready" the swap rolls back. With it, the swap completes even if nothing was renamed.
  // Bytes that do not parse give the generic "swap" wording.
  const std::vector<TCase> cases = {
      {"staged, not ready", false, false, "", "Interrupted optimize of table people rolled back"},
      {"ready, data file set aside", true, true, "", "Interrupted optimize of table people completed"},
      {"ready, nothing renamed yet", true, false, "", "Interrupted optimize of table people completed"},
      {"intent cut short", false, false, "VARNEX SWAP 1\nfile 61", "Interrupted swap of table people rolled back"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The table and any backups from the previous case are removed so each case starts from just
    // the created files.
    if (directory_->TableExists(kPeople)) directory_->DeleteTable(kPeople);
    for (const char* ext : {".dbk", ".ibk", ".bbk"}) fs::remove(DbFile(ext));
    CreatePeople(SevenNames());
    const std::string plan = Plan();
    // The staged copies equal the live files, so 7 rows are expected whichever way the swap
    // settles.
    for (const std::string& ext : kExts) fs::copy_file(DbFile(ext), DbFile(ext + ".new"));
    // The intent is the plan with a trailing "ready" line when the case calls for it, or else the
    // raw bytes.
    std::ofstream(DbFile(".swap")) << (c.intent.empty() ? plan + (c.ready ? "ready\n" : "") : c.intent);
    // This simulates a crash right after the first rename of a completing swap.
    if (c.data_aside) fs::rename(DbFile(".dat"), DbFile(".dbk"));

    const std::vector<std::string> log = VerifyLog();
    EXPECT_TRUE(Has(log, c.line)) << ::testing::PrintToString(log);
    EXPECT_EQ(ReadRows().size(), 7u);
    for (const std::string& ext : kExts) EXPECT_FALSE(fs::exists(DbFile(ext + ".new")));
    EXPECT_FALSE(fs::exists(DbFile(".swap")));
    // A backup exists exactly when the swap was completed, since completing keeps the old data
    // file as .dbk.
    EXPECT_EQ(fs::exists(DbFile(".dbk")), c.ready);
  }
}

TEST_F(SwapSafetyTest, OpeningTheDirectoryBringsBackATableWhoseDataFileWasSetAside) {
  CreatePeople(SevenNames());
  const std::string plan = Plan();
  for (const std::string& ext : kExts) fs::copy_file(DbFile(ext), DbFile(ext + ".new"));
  std::ofstream(DbFile(".swap")) << plan << "ready\n";
  fs::rename(DbFile(".dat"), DbFile(".dbk"));
  // Reopening the directory, not the table, must be what settles the swap here.
  session_->CloseDirectory(*directory_);
  directory_ = &session_->OpenDirectory("", db_dir_.path());
  EXPECT_TRUE(directory_->TableExists(kPeople));  // listed again before any open
  EXPECT_FALSE(fs::exists(DbFile(".swap")));
  EXPECT_EQ(directory_->TakeNotes(kPeople),
            std::vector<std::string>{"Interrupted optimize of table people completed"});
}

TEST_F(SwapSafetyTest, StaleStagedFileIsRemovedAndASwapInProgressIsLeftAlone) {
  CreatePeople(SevenNames());
  // A staged file with no intent file beside it is stale.
  std::ofstream(DbFile(".idx.new")) << "left by a killed run";
  EXPECT_TRUE(Has(VerifyLog(), "Stale staging file people.idx.new of table people removed"));
  EXPECT_FALSE(fs::exists(DbFile(".idx.new")));

  // An intent file held by a running swap: the table is refused, not touched.
  const platform::TOsHandle held = platform::FileSystem().CreateNewFile(
      DbFile(".swap"), platform::TShare::kExclusive);
  ASSERT_NE(held, platform::kInvalidHandle);
  try {
    directory_->RecoverTable(kPeople);
    ADD_FAILURE() << "a held intent file was settled";
  } catch (const EVARNEXEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), VARNEX_OSEACCES);
  }
  platform::FileSystem().CloseFile(held);
  // The refused recovery left the intent file where it was.
  EXPECT_TRUE(fs::exists(DbFile(".swap")));
}

TEST_F(SwapSafetyTest, CleanSettlesLeftoversAndKeepsBackupsAndRepairFiles) {
  CreatePeople(SevenNames());
  // The optimize leaves backups that clean must keep.
  Optimize("ByName");  // backups .dbk/.ibk/.bbk
  const std::vector<std::string> kept = {"people.rbk", "people.dup", "people.iup", "people.bup",
                                         "people.lost.jsonl"};
  for (const std::string& name : kept) std::ofstream(db_dir_.File(name)) << "keep";
  std::ofstream(DbFile(".dat.new")) << "stale";
  // An intent with no plan after its first line, for a table that does not exist, is rolled back
  // under the generic wording.
  std::ofstream(db_dir_.File("other.swap")) << "VARNEX SWAP 1\n";
  // A staging directory whose owner is gone.
  const std::string stale = private_dir_.File("varnex-stage-1-abcdef");
  fs::create_directory(stale);
  std::ofstream(stale + "/.owner") << "";
  std::ofstream(stale + "/123450.dat") << "old copy";
  const std::vector<std::string> before = FilesIn(db_dir_.path());

  const std::vector<std::string> lines =
      CleanLeftovers(db_dir_.path() + "/", {private_dir_.path()}, TTableExtensions{});
  EXPECT_TRUE(Has(lines, "Stale staging file people.dat.new of table people removed"));
  EXPECT_TRUE(Has(lines, "Interrupted swap of table other rolled back"));
  EXPECT_TRUE(Has(lines, "Stale staging directory " + stale + " removed"));
  EXPECT_FALSE(fs::exists(stale));
  // Exactly the stale staged file and the orphan intent go. Backups, repair files and the
  // lost-record file stay.
  std::vector<std::string> expected = before;
  std::erase(expected, "people.dat.new");
  std::erase(expected, "other.swap");
  EXPECT_EQ(FilesIn(db_dir_.path()), expected);
  EXPECT_EQ(ReadRows().size(), 7u);
}

TEST_F(SwapSafetyTest, OptimizeKeepsModeAndOwnerAndStagesPrivately) {
  CreatePeople(SevenNames());
  // Only root may chown, so the owner checks run only then.
  const bool root = ::geteuid() == 0;
  for (const std::string& ext : kExts) {
    ASSERT_EQ(::chmod(DbFile(ext).c_str(), 0640), 0);
    if (root) {
      ASSERT_EQ(::chown(DbFile(ext).c_str(), 1234, 1234), 0);
    }
  }
  // Watches the staging while the new table is written.
  class TWatch : public platform::TForwardingFileSystem {
   public:
    using TForwardingFileSystem::TForwardingFileSystem;
    std::vector<std::string> created;
    platform::TOsHandle CreateFile(const std::string& p, platform::TShare s) override {
      const platform::TOsHandle h = target_.CreateFile(p, s);
      // The stat runs after the create so the new file is already there.
      Note(p);
      return h;
    }
    platform::TOsHandle CreateNewFile(const std::string& p, platform::TShare s) override {
      const platform::TOsHandle h = target_.CreateNewFile(p, s);
      Note(p);
      return h;
    }
    void Note(const std::string& p) {
      // Zero-initialised structs mean a failed stat records mode 0 rather than garbage.
      struct stat file {};
      struct stat dir {};
      ::stat(p.c_str(), &file);
      ::stat(fs::path(p).parent_path().c_str(), &dir);
      // Modes are printed in decimal by std::to_string, so the expectations below build their
      // strings the same way from octal literals.
      created.push_back(p + " " + std::to_string(file.st_mode & 0777) + " " +
                        std::to_string(dir.st_mode & 0777));
    }
  } watch(platform::FileSystem());
  {
    platform::TScopedFileSystem scope(watch);
    Optimize("ByName");
  }
  const std::string staging = private_dir_.path() + "/" + kStagingPrefix;
  int staged = 0;
  for (const std::string& line : watch.created) {
    SCOPED_TRACE(line);
    if (line.starts_with(staging)) {
      ++staged;
      // Staged files must be 0600 inside a 0700 directory.
      EXPECT_TRUE(line.ends_with(" " + std::to_string(0600) + " " + std::to_string(0700)));
    } else if (line.starts_with(db_dir_.path())) {
      // Files created beside the table are also 0600 while they are written. The 0640 mode is
      // restored on the final files, checked below.
      EXPECT_TRUE(line.find(" " + std::to_string(0600) + " ") != std::string::npos);
    }
  }
  // At least one staged file per table file.
  EXPECT_GE(staged, 3);
  for (const std::string& ext : kExts) {
    struct stat st {};
    ASSERT_EQ(::stat(DbFile(ext).c_str(), &st), 0);
    // Masking with 07777 also catches any setuid, setgid or sticky bit that shows up.
    EXPECT_EQ(st.st_mode & 07777, 0640u) << ext;
    if (root) {
      EXPECT_EQ(st.st_uid, 1234u);
      EXPECT_EQ(st.st_gid, 1234u);
    }
  }
  // The staging directory is gone after a successful optimize.
  EXPECT_TRUE(FilesIn(private_dir_.path()).empty());
}

TEST_F(SwapSafetyTest, TooLittleSpaceForTheCopyFailsBeforeWritingBesideTheTable) {
  const TOtherDeviceDir other(db_dir_.path());
  // An empty path means no second file system was found, and the test is skipped.
  if (other.path().empty()) GTEST_SKIP() << "no second file system at /dev/shm";
  // Staging goes to another device, so the copy cannot be a rename on the table's file system.
  session_->SetPrivateDir(other.path() + "/");
  CreatePeople(SevenNames());
  const std::vector<std::string> files = FilesIn(db_dir_.path());
  class TFull : public platform::TForwardingFileSystem {
   public:
    using TForwardingFileSystem::TForwardingFileSystem;
    // Every path reports 100 bytes free, far less than the table needs.
    int64_t AvailableSpace(const std::string&) override { return 100; }
  } full(platform::FileSystem());
  {
    platform::TScopedFileSystem scope(full);
    try {
      Optimize("ByName");
      ADD_FAILURE() << "optimize ignored the free space";
    } catch (const EVARNEXEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), VARNEX_WRITEERR);
    }
  }
  // The failure came before anything was written beside the table, and the table still reads
  // whole.
  EXPECT_EQ(FilesIn(db_dir_.path()), files);
  EXPECT_EQ(ReadRows().size(), 7u);
}

TEST(LockFileTest, OnlyADirectoryWithATableGetsALockFile) {
  TTempDir empty;
  TDataSession& session = Engine().CreateSession();
  {
    TDataDirectory& dir = session.OpenDirectory("", empty.path());
    // Opening a directory alone does not create the lock file.
    EXPECT_FALSE(fs::exists(empty.File("varnex.lck")));
    // The first table opened shared brings the lock file.
    TDataCursor create(dir);
    create.SetTableName("t");
    create.CreateTable(TTableDefinition().AddIntegerField("A"));
    create.CloseCursor();
    TDataCursor shared(dir);
    shared.SetTableName("t");
    shared.OpenCursor();
    EXPECT_TRUE(fs::exists(empty.File("varnex.lck")));
    shared.CloseCursor();
    session.CloseDirectory(dir);
  }
  TTempDir none;
  const std::string missing = none.path() + "/nowhere";
  TDataDirectory& dir = session.OpenDirectory("", missing);
  // Opening a directory that does not exist does not create it.
  EXPECT_FALSE(fs::exists(missing));
  session.CloseDirectory(dir);
  Engine().FreeSession(session);
}

}  // namespace
}  // namespace varnex::testing
