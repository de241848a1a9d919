/*
 * Tests TDataDirectoryLocks, which keeps a lock file in a data directory recording the registered
 * table names and a counter, and hands out one TDataTableLocks per table for read, write and
 * transaction locks. Directory-wide read, write, all-transactions and all-tables-write locks are
 * tested too. Each Open builds a new directory object, like a new session. Children made with
 * TChildProcess or InChild open their own object on the same path, and the Ready/WaitGo handshake
 * keeps a child's lock held while the parent probes. TRecordingFileSystem records or fails lock
 * calls and sleeps, so retry counts and offsets can be checked.
 */
#include "engine/locking/directory_locks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "varnex/error_codes.h"
#include "engine/locking/lock_map.h"
#include "engine/locking/table_list.h"
#include "lock_test_support.h"
#include "support/temp_dir.h"

namespace varnex {
namespace {

using testing::ErrorOf;
using testing::InChild;
using testing::TChildChannel;
using testing::TChildProcess;
using testing::TRecordingFileSystem;

class DirectoryLocksTest : public ::testing::Test {
 protected:
  // The callback supplies the table names to write only when the lock file has to be created; an
  // existing file's list wins.
  std::unique_ptr<TDataDirectoryLocks> Open(std::vector<std::string> listed = {}) {
    auto locks = std::make_unique<TDataDirectoryLocks>("db", dir_.path(), settings_);
    locks->OpenLockFile([listed] { return listed; });
    return locks;
  }
  std::string LockFile() const { return dir_.File(locking::kLockFileName); }

  testing::TTempDir dir_;
  TEngineSettings settings_ = testing::FastLockSettings();
};

TEST_F(DirectoryLocksTest, NewLockFileListsTheDirectorysTables) {
  // Names are matched case-insensitively and empty names are dropped, so "CUSTOMER" and "" add
  // nothing. Numbers follow the listed order from 1, and the first argument of EncodeTableList is
  // the counter.
  auto locks = Open({"customer", "Orders", "CUSTOMER", ""});
  EXPECT_FALSE(locks->LockingDisabled());
  EXPECT_EQ(testing::ReadWholeFile(LockFile()),
            locking::EncodeTableList(1, {"customer", "Orders"}));
  EXPECT_EQ(locks->TableLocks("orders").number(), 2);
  EXPECT_EQ(locks->TableLocks("Customer").number(), 1);
  // Only the lock file is left behind, no private copy.
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    ++files;
  }
  EXPECT_EQ(files, 1u);
}

TEST_F(DirectoryLocksTest, RegisteredTablesKeepTheirNumbersAcrossSessions) {
  auto first = Open({"a"});
  // The lock file exists now, so this listing is ignored and the file's list is read.
  auto second = Open({"ignored: the file exists"});
  ASSERT_EQ(second->TableNames(), std::vector<std::string>{"a"});

  TDataTableLocks& b = second->TableLocks("b");
  EXPECT_EQ(b.number(), 2);
  EXPECT_EQ(&second->TableLocks("B"), &b);        // found again, not registered twice
  // The first session sees b, registered by the second, before numbering c, so c gets 3 rather
  // than 2.
  EXPECT_EQ(first->TableLocks("c").number(), 3);  // sees b first
  EXPECT_EQ(first->TableNames(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(second->TableLocks("c").number(), 3);
  EXPECT_EQ(testing::ReadWholeFile(LockFile()), locking::EncodeTableList(3, {"a", "b", "c"}));
  EXPECT_EQ(second->last_counter(), 3);
}

// 4095 listed names plus t4096 fill all 4096 numbers. The next registration raises
// VARNEX_DATABASEFULL naming the database and leaves the count at 4096.
TEST_F(DirectoryLocksTest, The4097thTableIsRefused) {
  std::vector<std::string> names;
  for (int i = 1; i <= 4095; ++i) names.push_back("t" + std::to_string(i));
  auto locks = Open(names);
  TDataTableLocks& last = locks->TableLocks("t4096");
  EXPECT_EQ(last.number(), 4096);

  try {
    locks->TableLocks("one too many");
    FAIL() << "registered a 4097th table";
  } catch (const EVARNEXEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), VARNEX_DATABASEFULL);
    EXPECT_EQ(e.ErrorDatabaseName(), "db");
  }
  EXPECT_EQ(locks->TableCount(), 4096u);
  // The lowest table region works, and the directory lock was given back.
  EXPECT_TRUE(last.LockWrite(true));
  last.UnlockWrite(true);
  const std::string path = dir_.path();
  const TEngineSettings settings = settings_;
  // A fresh process finds "T4096" case-insensitively under number 4096, which shows the refused
  // registration left the directory usable.
  EXPECT_EQ(InChild([&] {
              TDataDirectoryLocks other("db", path, settings);
              other.OpenLockFile();
              return other.TableLocks("T4096").number();
            }),
            4096);
}

// Several processes open a directory without a lock file at the same moment
// and register tables: one lock file results and no name is lost.
TEST_F(DirectoryLocksTest, ConcurrentProcessesCreateOneFileAndLoseNoName) {
  // 6 children each register 8 names after the shared "base", so the file must end with 1 + 48
  // distinct names.
  constexpr int kChildren = 6;
  constexpr int kNamesEach = 8;
  const std::string path = dir_.path();
  const TEngineSettings settings = settings_;
  std::vector<std::unique_ptr<TChildProcess>> children;
  for (int c = 0; c < kChildren; ++c) {
    children.push_back(std::make_unique<TChildProcess>([=](const TChildChannel& channel) {
      channel.Ready();
      channel.WaitGo();
      TDataDirectoryLocks locks("db", path, settings);
      locks.OpenLockFile([] { return std::vector<std::string>{"base"}; });
      if (locks.LockingDisabled()) return -1;
      for (int i = 0; i < kNamesEach; ++i) {
        locks.TableLocks("c" + std::to_string(c) + "_" + std::to_string(i));
      }
      return 0;
    }));
  }
  // Go is sent only after every child is ready, so all of them open the missing lock file
  // together.
  for (auto& child : children) ASSERT_TRUE(child->WaitReady());
  for (auto& child : children) child->Go();
  for (auto& child : children) EXPECT_EQ(child->Wait(), 0);

  auto locks = Open();
  const std::vector<std::string> names = locks->TableNames();
  // The name count plus the set check show no registration was lost or doubled, and "base" is
  // first whichever child created the file.
  EXPECT_EQ(names.size(), 1u + kChildren * kNamesEach);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
  EXPECT_EQ(names.front(), "base");
}

TEST_F(DirectoryLocksTest, ReadersCoexistAndAWriterFailsAfterItsRetries) {
  auto reader = Open({"orders", "customers"});
  ASSERT_TRUE(reader->TableLocks("orders").LockRead());
  const int32_t byte = reader->TableLocks("orders").read_byte();
  // The read lock takes a single byte, which must lie in 1..65534.
  EXPECT_GE(byte, 1);
  EXPECT_LE(byte, 65534);

  const std::string path = dir_.path();
  const TEngineSettings settings = settings_;
  TChildProcess second_reader([&](const TChildChannel& channel) {
    TDataDirectoryLocks locks("db", path, settings);
    locks.OpenLockFile();
    if (!locks.TableLocks("orders").LockRead()) return -1;
    channel.Ready();
    channel.WaitGo();
    return 0;
  });
  ASSERT_TRUE(second_reader.WaitReady());

  // A writer in another session of this process waits out its retries.
  auto writer = Open();
  TRecordingFileSystem recording;
  {
    platform::TScopedFileSystem scoped(recording);
    // With readers present, the write lock fails with VARNEX_WRITELOCK after three 1 ms sleeps.
    EXPECT_EQ(ErrorOf([&] { writer->TableLocks("orders").LockWrite(true); }), VARNEX_WRITELOCK);
  }
  EXPECT_EQ(recording.sleeps, (std::vector<uint32_t>{1, 1, 1}));
  // The failed attempt leaves no flag set on the table.
  EXPECT_EQ(writer->TableLocks("orders").flags(), 0);
  // The transaction byte taken for the attempt was given back.
  EXPECT_EQ(InChild([&] {
              TDataDirectoryLocks locks("db", path, settings);
              locks.OpenLockFile();
              return locks.TableLocks("orders").LockTransaction() ? 0 : -1;
            }),
            0);

  EXPECT_EQ(second_reader.Wait(), 0);
  reader->TableLocks("orders").UnlockRead();
  // With the readers gone, the same writer now succeeds.
  EXPECT_TRUE(writer->TableLocks("orders").LockWrite(true));
}

TEST_F(DirectoryLocksTest, AWriterBlocksOnlyItsOwnTable) {
  Open({"orders", "customers"});
  const std::string path = dir_.path();
  const TEngineSettings settings = settings_;
  TChildProcess writer([&](const TChildChannel& channel) {
    TDataDirectoryLocks locks("db", path, settings);
    locks.OpenLockFile();
    locks.TableLocks("orders").LockWrite(true);
    channel.Ready();
    channel.WaitGo();
    locks.TableLocks("orders").UnlockWrite(true);
    return 0;
  });
  ASSERT_TRUE(writer.WaitReady());

  auto locks = Open();
  TDataTableLocks& orders = locks->TableLocks("orders");
  TDataTableLocks& customers = locks->TableLocks("customers");
  // Each kind of lock on the table held by the writer fails with its own error code, while the
  // other table is unaffected.
  EXPECT_EQ(ErrorOf([&] { orders.LockRead(); }), VARNEX_READLOCK);
  EXPECT_EQ(ErrorOf([&] { orders.LockWrite(false); }), VARNEX_WRITELOCK);
  EXPECT_EQ(ErrorOf([&] { orders.LockTransaction(); }), VARNEX_TRANSLOCK);
  EXPECT_TRUE(customers.LockRead());
  customers.UnlockRead();
  EXPECT_TRUE(customers.LockWrite(true));
  customers.UnlockWrite(true);

  EXPECT_EQ(writer.Wait(), 0);
  EXPECT_TRUE(orders.LockRead());
}

TEST_F(DirectoryLocksTest, TwoSessionsOfOneProcessExcludeEachOther) {
  auto first = Open({"orders", "customers"});
  auto second = Open();
  TDataTableLocks& first_orders = first->TableLocks("orders");
  TDataTableLocks& second_orders = second->TableLocks("orders");

  EXPECT_TRUE(first_orders.LockRead());
  // Read locks of two sessions coexist, but a write lock is refused while the other session reads.
  EXPECT_TRUE(second_orders.LockRead());  // readers share
  EXPECT_EQ(ErrorOf([&] { second->TableLocks("orders").UnlockRead(); }), 0);
  EXPECT_EQ(ErrorOf([&] { second_orders.LockWrite(true); }), VARNEX_WRITELOCK);
  first_orders.UnlockRead();

  EXPECT_TRUE(first_orders.LockWrite(true));
  EXPECT_EQ(ErrorOf([&] { second_orders.LockRead(); }), VARNEX_READLOCK);
  EXPECT_TRUE(second->TableLocks("customers").LockRead());
  // While one session holds a table write lock, directory-wide locks of another session fail with
  // VARNEX_TRANSLOCK.
  EXPECT_EQ(ErrorOf([&] { second->LockAllTablesWrite(); }), VARNEX_TRANSLOCK);
  EXPECT_EQ(ErrorOf([&] { second->LockAllTransactions(); }), VARNEX_TRANSLOCK);
  first_orders.UnlockWrite(true);
  EXPECT_TRUE(second_orders.LockRead());
}

TEST_F(DirectoryLocksTest, FlagsFollowTheLockRules) {
  auto locks = Open({"t"});
  TDataTableLocks& t = locks->TableLocks("t");
  using F = TDataTableLocks;

  EXPECT_TRUE(t.LockRead());
  EXPECT_FALSE(t.LockRead());
  EXPECT_EQ(t.flags(), F::kReadFlag);
  t.UnlockRead();
  EXPECT_EQ(t.read_byte(), 0);

  // LockWrite(true) also takes the transaction byte, so both flags are set, and UnlockWrite(true)
  // clears both.
  EXPECT_TRUE(t.LockWrite(true));  // the transaction byte was newly taken
  EXPECT_EQ(t.flags(), F::kWriteFlag | F::kTransactionFlag);
  EXPECT_FALSE(t.LockWrite(true));
  EXPECT_FALSE(t.LockRead());  // a lock of another kind is held
  t.UnlockWrite(true);
  EXPECT_EQ(t.flags(), 0);

  EXPECT_TRUE(t.LockTransaction());
  EXPECT_FALSE(t.LockTransaction());
  // Inside a transaction, LockWrite(true) returns false because the byte is already held, yet it
  // still sets the write flag. UnlockWrite(false) then clears only that flag.
  EXPECT_FALSE(t.LockWrite(true));  // inside the transaction: byte already held
  EXPECT_EQ(t.flags(), F::kWriteFlag | F::kTransactionFlag);
  t.UnlockWrite(false);
  EXPECT_EQ(t.flags(), F::kTransactionFlag);
  t.UnlockTransaction();
  EXPECT_EQ(t.flags(), 0);
  // After all unlocks no range is left held.
  EXPECT_TRUE(locks->range_locks()->HeldRanges().empty());
}

TEST_F(DirectoryLocksTest, DirectoryWideLocksCoverEveryTable) {
  auto locks = Open({"a", "b"});
  const std::string path = dir_.path();
  const TEngineSettings settings = settings_;
  auto in_other_process = [&](const std::function<void(TDataDirectoryLocks&)>& body) {
    return InChild([&] {
      TDataDirectoryLocks other("db", path, settings);
      other.OpenLockFile();
      body(other);
      return 0;
    });
  };

  // The all-transactions lock marks every table, including one registered afterwards. Other
  // processes then lose transaction and write locks but can still read.
  locks->LockAllTransactions();
  EXPECT_EQ(locks->TableLocks("a").flags(), TDataTableLocks::kTransactionFlag);
  EXPECT_EQ(locks->TableLocks("new").flags(), TDataTableLocks::kTransactionFlag);
  EXPECT_EQ(in_other_process([](auto& o) { o.TableLocks("b").LockTransaction(); }),
            VARNEX_TRANSLOCK);
  EXPECT_EQ(in_other_process([](auto& o) { o.TableLocks("b").LockWrite(true); }), VARNEX_WRITELOCK);
  EXPECT_EQ(in_other_process([](auto& o) { o.TableLocks("b").LockRead(); }), 0);
  locks->UnlockAllTransactions();
  EXPECT_EQ(locks->TableLocks("a").flags(), 0);

  // The all-tables write lock sets the write flag on each table and keeps readers and a second
  // all-tables lock out.
  locks->LockAllTablesWrite();
  EXPECT_EQ(locks->TableLocks("b").flags(), TDataTableLocks::kWriteFlag);
  EXPECT_EQ(in_other_process([](auto& o) { o.TableLocks("b").LockRead(); }), VARNEX_READLOCK);
  EXPECT_EQ(in_other_process([](auto& o) { o.LockAllTablesWrite(); }), VARNEX_TRANSLOCK);
  locks->UnlockAllTablesWrite();

  // A reader elsewhere keeps the directory-wide write lock out.
  TChildProcess reader([&](const TChildChannel& channel) {
    TDataDirectoryLocks other("db", path, settings);
    other.OpenLockFile();
    other.TableLocks("new").LockRead();
    channel.Ready();
    channel.WaitGo();
    return 0;
  });
  ASSERT_TRUE(reader.WaitReady());
  // A reader in another process makes the directory-wide write lock fail, and no flag is left
  // behind on the tables.
  EXPECT_EQ(ErrorOf([&] { locks->LockAllTablesWrite(); }), VARNEX_TRANSLOCK);
  EXPECT_EQ(locks->TableLocks("a").flags(), 0);
  EXPECT_EQ(reader.Wait(), 0);
}

// Directory locks wait 32768 × 3 ms whatever the settings; the table locks
// follow the settings. The recording file system makes the waits free.
TEST_F(DirectoryLocksTest, LockFailuresRaiseTheirErrorsAfterTheirRetries) {
  auto locks = Open({"t"});
  TDataTableLocks& t = locks->TableLocks("t");
  TRecordingFileSystem recording;
  recording.fail_locks = true;
  recording.instant_sleep = true;
  platform::TScopedFileSystem scoped(recording);

  EXPECT_EQ(ErrorOf([&] { locks->LockDirectoryRead(); }), VARNEX_LOCKREADLOCK);
  // One try plus 32768 retries, each preceded by a 3 ms sleep.
  EXPECT_EQ(recording.locks.size(), 32769u);
  EXPECT_EQ(recording.sleeps, std::vector<uint32_t>(32768, 3));
  const locking::TLockRange directory = locking::DirectoryRegion(locking::kLockBaseSmall);
  // Each directory read attempt locks one shared byte inside the directory region, never the
  // region's last byte.
  for (const auto& call : recording.locks) {
    ASSERT_EQ(call.length, 1);
    ASSERT_FALSE(call.exclusive);
    ASSERT_GE(call.offset, directory.offset);
    ASSERT_LT(call.offset, directory.End() - 1);
  }
  std::set<int64_t> distinct;
  for (const auto& call : recording.locks) distinct.insert(call.offset);
  EXPECT_GT(distinct.size(), 1000u);  // a new random byte every attempt

  recording.locks.clear();
  recording.sleeps.clear();
  // Looking up a table takes a lock over the whole directory region first, and it fails with
  // VARNEX_LOCKWRITELOCK after the same number of tries.
  EXPECT_EQ(ErrorOf([&] { locks->TableLocks("t"); }), VARNEX_LOCKWRITELOCK);
  EXPECT_EQ(recording.locks.size(), 32769u);
  EXPECT_EQ(recording.locks.front().offset, directory.offset);
  EXPECT_EQ(recording.locks.front().length, directory.length);

  recording.locks.clear();
  recording.sleeps.clear();
  // A table lock uses the session settings instead: four tries with three 1 ms sleeps.
  EXPECT_EQ(ErrorOf([&] { t.LockRead(); }), VARNEX_READLOCK);
  EXPECT_EQ(recording.locks.size(), 4u);
  EXPECT_EQ(recording.sleeps, (std::vector<uint32_t>{1, 1, 1}));
  EXPECT_EQ(t.flags(), 0);
}

// Pairs a lock with its unlock and the error the unlock must raise when the file system refuses
// it.
struct TUnlockCase {
  const char* what;
  std::function<void(TDataDirectoryLocks&, TDataTableLocks&)> lock;
  std::function<void(TDataDirectoryLocks&, TDataTableLocks&)> unlock;
  uint16_t error;
};

TEST_F(DirectoryLocksTest, UnlockFailuresRaiseTheMatchingErrors) {
  using D = TDataDirectoryLocks;
  using T = TDataTableLocks;
  const TUnlockCase cases[] = {
      {"table read", [](D&, T& t) { t.LockRead(); }, [](D&, T& t) { t.UnlockRead(); },
       VARNEX_READUNLOCK},
      {"table write", [](D&, T& t) { t.LockWrite(true); }, [](D&, T& t) { t.UnlockWrite(true); },
       VARNEX_WRITEUNLOCK},
      {"transaction", [](D&, T& t) { t.LockTransaction(); },
       [](D&, T& t) { t.UnlockTransaction(); }, VARNEX_TRANSUNLOCK},
      {"directory read", [](D& d, T&) { d.LockDirectoryRead(); },
       [](D& d, T&) { d.UnlockDirectoryRead(); }, VARNEX_LOCKREADUNLOCK},
      {"directory write", [](D& d, T&) { d.LockDirectoryWrite(); },
       [](D& d, T&) { d.UnlockDirectoryWrite(); }, VARNEX_LOCKWRITEUNLOCK},
      {"all transactions", [](D& d, T&) { d.LockAllTransactions(); },
       [](D& d, T&) { d.UnlockAllTransactions(); }, VARNEX_TRANSUNLOCK},
      {"all tables", [](D& d, T&) { d.LockAllTablesWrite(); },
       [](D& d, T&) { d.UnlockAllTablesWrite(); }, VARNEX_TRANSUNLOCK},
  };
  for (const TUnlockCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto locks = Open({"t"});
    TDataTableLocks& table = locks->TableLocks("t");
    c.lock(*locks, table);
    const auto held = locks->range_locks()->HeldRanges();
    TRecordingFileSystem recording;
    recording.fail_unlocks = true;
    platform::TScopedFileSystem scoped(recording);
    try {
      c.unlock(*locks, table);
      ADD_FAILURE() << "no error";
    } catch (const EVARNEXEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), c.error);
      // Table read and write unlock errors name the table; the other errors name the database.
      const bool names_table = c.error == VARNEX_READUNLOCK || c.error == VARNEX_WRITEUNLOCK;
      EXPECT_EQ(names_table ? e.ErrorTableName() : e.ErrorDatabaseName(), names_table ? "t" : "db");
    }
    // What could not be unlocked is still accounted for.
    EXPECT_EQ(locks->range_locks()->HeldRanges().size(), held.size());
  }
}

// Read-only media leaves locking disabled, so every lock succeeds with no file-system lock call
// and no lock file is created.
TEST_F(DirectoryLocksTest, ReadOnlyMediaDisablesLocking) {
  // Without a lock file nothing can be created.
  {
    TRecordingFileSystem media;
    media.read_only_media = true;
    platform::TScopedFileSystem scoped(media);
    auto locks = Open({"orders"});
    EXPECT_TRUE(locks->LockingDisabled());
    TDataTableLocks& orders = locks->TableLocks("orders");
    EXPECT_TRUE(orders.LockRead());
    orders.UnlockRead();
    EXPECT_TRUE(orders.LockWrite(true));
    orders.UnlockWrite(true);
    locks->LockDirectoryWrite();
    locks->UnlockDirectoryWrite();
    EXPECT_TRUE(media.locks.empty());
    EXPECT_FALSE(std::filesystem::exists(LockFile()));
  }
  // An existing lock file is read but never locked or written.
  Open({"orders", "customers"});
  const std::vector<uint8_t> before = testing::ReadWholeFile(LockFile());
  {
    TRecordingFileSystem media;
    media.read_only_media = true;
    platform::TScopedFileSystem scoped(media);
    auto locks = Open();
    EXPECT_TRUE(locks->LockingDisabled());
    EXPECT_EQ(locks->TableNames(), (std::vector<std::string>{"orders", "customers"}));
    EXPECT_EQ(locks->TableLocks("customers").number(), 2);
    // A new name gets number 3 in memory, yet the existing file keeps its old bytes.
    EXPECT_EQ(locks->TableLocks("new one").number(), 3);
    EXPECT_TRUE(locks->TableLocks("customers").LockWrite(true));
    EXPECT_TRUE(media.locks.empty());
    EXPECT_TRUE(media.sleeps.empty());
  }
  EXPECT_EQ(testing::ReadWholeFile(LockFile()), before);
}

TEST_F(DirectoryLocksTest, ALockFileWithoutWritePermissionDisablesLocking) {
  Open({"orders"});
  // A lock file without write permission disables locking for the session that opens it.
  ASSERT_EQ(::chmod(LockFile().c_str(), 0444), 0);
  auto locks = Open();
  EXPECT_TRUE(locks->LockingDisabled());
  EXPECT_EQ(locks->TableLocks("orders").number(), 1);
  // Another process holding a write lock does not matter to this one.
  const std::string path = dir_.path();
  ASSERT_EQ(::chmod(LockFile().c_str(), 0644), 0);
  TEngineSettings settings = settings_;
  TChildProcess writer([&](const TChildChannel& channel) {
    TDataDirectoryLocks other("db", path, settings);
    other.OpenLockFile();
    other.TableLocks("orders").LockWrite(true);
    channel.Ready();
    channel.WaitGo();
    return 0;
  });
  ASSERT_TRUE(writer.WaitReady());
  // The disabled session takes no OS locks, so its read succeeds even while a child holds the
  // write lock.
  EXPECT_TRUE(locks->TableLocks("orders").LockRead());
  EXPECT_EQ(writer.Wait(), 0);
}

TEST_F(DirectoryLocksTest, ACorruptListLengthIsNotTrusted) {
  std::vector<uint8_t> image = locking::EncodeTableList(5, {"one", "two"});
  // Bytes 4 to 7 hold the list length. A huge length still yields the two stored names, and a
  // negative one yields an empty list.
  image[4] = 0xFF;  // L = 0x7FFFFFFF
  image[5] = 0xFF;
  image[6] = 0xFF;
  image[7] = 0x7F;
  testing::WriteWholeFile(LockFile(), image);
  auto locks = Open();
  EXPECT_EQ(locks->TableNames(), (std::vector<std::string>{"one", "two"}));

  image[7] = 0xFF;  // L negative
  testing::WriteWholeFile(LockFile(), image);
  EXPECT_TRUE(Open()->TableNames().empty());

  // An empty file reads as an empty list. Registering x then writes a list with counter 1.
  testing::WriteWholeFile(LockFile(), {});  // empty file: an empty list
  auto empty = Open();
  EXPECT_TRUE(empty->TableNames().empty());
  EXPECT_EQ(empty->TableLocks("x").number(), 1);
  EXPECT_EQ(testing::ReadWholeFile(LockFile()), locking::EncodeTableList(1, {"x"}));
}

TEST_F(DirectoryLocksTest, LargeFileSupportLocksNearTheTopOfTheOffsetRange) {
  settings_ = testing::FastLockSettings(/*large_file_support=*/true);
  auto locks = Open({"t"});
  ASSERT_TRUE(locks->TableLocks("t").LockWrite(true));
  locks->LockDirectoryRead();
  const auto held = locks->range_locks()->HeldRanges();
  // The held ranges are the table region and transaction byte of table 1, plus one directory byte,
  // all placed from the large lock base.
  ASSERT_EQ(held.size(), 3u);  // sorted by offset
  const int64_t b = locking::kLockBaseLarge;
  EXPECT_EQ(held[0].range, locking::TableRegion(b, 1));
  EXPECT_EQ(held[1].range, locking::TransactionByte(b, 1));
  EXPECT_GE(held[2].range.offset, locking::DirectoryRegion(b).offset);
  EXPECT_EQ(held[2].range.length, 1);
  locks->UnlockDirectoryRead();
  const std::string path = dir_.path();
  const TEngineSettings settings = settings_;
  EXPECT_EQ(InChild([&] {
              TDataDirectoryLocks other("db", path, settings);
              other.OpenLockFile();
              other.TableLocks("t").LockRead();
              return 0;
            }),
            VARNEX_READLOCK);
  // Locks near the top of the offset range do not grow the lock file.
  EXPECT_LT(std::filesystem::file_size(LockFile()), 100u);
}

}  // namespace
}  // namespace varnex
