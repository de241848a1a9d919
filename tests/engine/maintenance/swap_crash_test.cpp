// Optimize and upgrade killed at every rename and flush: a forked child runs
// the operation under a file system that sends it SIGKILL at the n-th such
// call; the parent then opens the table and finds all of it, byte for byte
// the table before or the table after, with nothing of the swap left over.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/maintenance/private_staging.h"
#include "engine/platform/file_system.h"
#include "tests/engine/maintenance/old_table.h"
#include "tests/engine/maintenance/optimize_fixture.h"

namespace varnex::testing {
namespace {

namespace fs = std::filesystem;

// Kills the process at its n-th rename, file flush or directory sync,
// before (or, with after_call, right after) the call takes effect.
class TKillAtCall : public platform::TForwardingFileSystem {
 public:
  TKillAtCall(platform::TFileSystem& target, int kill_at, bool after_call)
      : TForwardingFileSystem(target), kill_at_(kill_at), after_call_(after_call) {}

  bool RenameFile(const std::string& f, const std::string& t) override {
    return Around([&] { return target_.RenameFile(f, t); });
  }
  bool FlushFile(platform::TOsHandle h) override {
    return Around([&] { return target_.FlushFile(h); });
  }
  bool SyncDirectory(const std::string& p) override {
    return Around([&] { return target_.SyncDirectory(p); });
  }
  int Calls() const { return calls_; }

 private:
  bool Around(const std::function<bool()>& call) {
    const bool last = ++calls_ == kill_at_;
    if (last && !after_call_) ::kill(::getpid(), SIGKILL);
    const bool ok = call();
    if (last) ::kill(::getpid(), SIGKILL);
    return ok;
  }

  int kill_at_;
  bool after_call_;
  int calls_ = 0;
};

// Runs `action` in a child under TKillAtCall. Returns the number of calls
// the child made when it was not killed, -1 when it was.
int RunChild(int kill_at, bool after_call, const std::function<void()>& action) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return -2;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    TKillAtCall killer(platform::FileSystem(), kill_at, after_call);
    int calls = -3;
    {
      platform::TScopedFileSystem scope(killer);
      try {
        action();
        calls = killer.Calls();
      } catch (...) {
      }
    }
    if (::write(pipe_fds[1], &calls, sizeof calls) != sizeof calls) ::_exit(3);
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  int calls = -1;
  if (::read(pipe_fds[0], &calls, sizeof calls) != sizeof calls) calls = -1;
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return -1;
  return calls;
}

std::map<std::string, std::vector<uint8_t>> Snapshot(const std::string& dir) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name != "varnex.lck") files[name] = ReadWholeFile(entry.path().string());
  }
  return files;
}

void Restore(const std::string& dir, const std::map<std::string, std::vector<uint8_t>>& files) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename() != "varnex.lck") fs::remove(entry.path());
  }
  for (const auto& [name, bytes] : files) WriteWholeFile(dir + "/" + name, bytes);
}

bool Leftovers(const std::string& dir) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string ext = entry.path().extension().string();
    if (ext == ".swap" || ext == ".new" || ext == ".old") return true;
  }
  return false;
}

// The table's files are those from before the optimize, or the optimized
// ones with the old files kept byte for byte as backups.
void ExpectOldOrNew(const std::string& dir, const std::map<std::string, std::vector<uint8_t>>& before) {
  bool all_old = true;
  bool backups_old = true;
  for (const auto& [ext, backup] : std::vector<std::pair<std::string, std::string>>{
           {".dat", ".dbk"}, {".idx", ".ibk"}, {".blb", ".bbk"}}) {
    const std::string name = std::string(kPeople) + ext;
    all_old = all_old && ReadWholeFile(dir + "/" + name) == before.at(name);
    backups_old = backups_old && ReadWholeFile(dir + "/" + kPeople + backup) == before.at(name);
  }
  EXPECT_TRUE(all_old || backups_old);
}

using SwapCrashTest = OptimizeFixture;

TEST_F(SwapCrashTest, OptimizeKilledAtEveryRenameAndFlushLeavesOldOrNewTable) {
  TTableDefinition def;
  def.AddStringField("Name", 20)
      .AddIntegerField("Num")
      .AddMemoField("Note")
      .AddIntegerField("Level")
      .AddAutoIncField("AutoId")
      .AddIndex("ByName", {"Name"}, TIndexOptions{.unique = true});
  def.SetBlobBlockSize(64);
  CreatePeople({"Gina", "Carl", "Anna", "Fred", "Bert", "Emil", "Dora", "Hugo", "Ines"}, def);
  const std::vector<TRowView> rows_before = ReadRows();
  auto by_name = [](std::vector<TRowView> rows) {
    std::map<std::string, TRowView> out;
    for (const TRowView& r : rows) out[r.name] = r;
    return out;
  };
  const auto expected = by_name(rows_before);
  const auto before = Snapshot(db_dir_.path());
  const auto optimize = [this] { Optimize("ByName"); };

  const int total = RunChild(0, false, optimize);
  ASSERT_GT(total, 5);
  ASSERT_TRUE(fs::exists(DbFile(".dbk")));

  for (const bool after_call : {false, true}) {
    for (int n = 1; n <= total; ++n) {
      SCOPED_TRACE(::testing::Message() << "killed at call " << n << (after_call ? " after" : " before"));
      Restore(db_dir_.path(), before);
      ASSERT_EQ(RunChild(n, after_call, optimize), -1);
      const auto rows = by_name(ReadRows());  // the open settles the swap
      ASSERT_EQ(rows.size(), expected.size());
      for (const auto& [name, row] : expected) {
        ASSERT_TRUE(rows.contains(name));
        const TRowView& got = rows.at(name);
        EXPECT_EQ(got.record_id, row.record_id);
        EXPECT_EQ(got.hash, row.hash);
        EXPECT_EQ(got.num, row.num);
        EXPECT_EQ(got.note, row.note);
      }
      ExpectOldOrNew(db_dir_.path(), before);
      {
        TDataCursor verify(*directory_);
        verify.SetTableName(kPeople);
        verify.SetExclusive(true);
        EXPECT_TRUE(verify.VerifyRepair(true, false, false, false, false));
      }
      EXPECT_FALSE(Leftovers(db_dir_.path()));
      // The killed child's staging directory is stale and goes.
      EXPECT_EQ(RemoveStaleStaging(private_dir_.path()).size(), 1u);
      EXPECT_TRUE(FilesIn(private_dir_.path()).empty());
    }
  }
}

TEST_F(SwapCrashTest, UpgradeKilledAtEveryRenameAndFlushLeavesOldOrNewTable) {
  const std::string dat = db_dir_.File("old.dat");
  WriteWholeFile(dat, OldTable(5, OldFields("Extra"), 4));
  const auto before = Snapshot(db_dir_.path());
  const auto upgrade = [this] {
    TDataCursor cursor(*directory_);
    cursor.SetTableName("old");
    cursor.SetExclusive(true);
    cursor.UpgradeTableFiles(false, false);
  };
  const int total = RunChild(0, false, upgrade);
  ASSERT_GT(total, 3);
  for (int n = 1; n <= total; ++n) {
    SCOPED_TRACE(::testing::Message() << "killed at call " << n);
    Restore(db_dir_.path(), before);
    ASSERT_EQ(RunChild(n, false, upgrade), -1);
    directory_->RecoverTable("old");  // what any open of the table does first
    TDataCursor cursor(*directory_);
    cursor.SetTableName("old");
    const bool upgraded = fs::exists(db_dir_.File("old.dup"));
    if (!upgraded) {
      // The open refuses the old version; the data file is untouched.
      EXPECT_ANY_THROW(cursor.OpenCursor());
      EXPECT_EQ(ReadWholeFile(dat), before.at("old.dat"));
    } else {
      EXPECT_EQ(ReadWholeFile(db_dir_.File("old.dup")), before.at("old.dat"));
      cursor.OpenCursor();
      ASSERT_EQ(cursor.PhysicalRecordCount(), 4);
      for (int32_t no = 1; no <= 4; ++no) {
        TPinnedRecord rec = cursor.ReadPhysicalRecord(no);
        EXPECT_EQ(TDataCursor::RecordIDOf(*rec.Get()), 100 + no);
      }
      cursor.CloseCursor();
    }
    EXPECT_FALSE(Leftovers(db_dir_.path()));
    EXPECT_EQ(RemoveStaleStaging(private_dir_.path()).size(), 1u);
  }
}

}  // namespace
}  // namespace varnex::testing
