// Upgrade of older table versions: tables crafted byte by byte in the old
// layout, converted, read back and verified.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/base/coding.h"
#include "engine/base/errors.h"
#include "engine/collation/key_encoding.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/cursor/data_cursor.h"
#include "engine/data/field_def.h"
#include "engine/maintenance/upgrade_conversion.h"
#include "engine/platform/file_system.h"
#include "engine/platform/os_errors.h"
#include "tests/engine/maintenance/old_table.h"
#include "tests/support/temp_dir.h"

namespace varnex::testing {
namespace {

namespace fs = std::filesystem;

// Reads the whole file into a string so that tests can compare a file byte for byte before and
// after an upgrade.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Each test gets its own database directory and a separate private directory; the session is
// created in SetUp and freed in TearDown, and every table in these tests has the base name "old".
class UpgradeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session_ = &Engine().CreateSession();
    // The private directory is kept apart from db_dir_ so that a test can check it is left empty
    // after a failed upgrade.
    session_->SetPrivateDir(private_dir_.path() + "/");
    directory_ = &session_->OpenDirectory("", db_dir_.path());
  }
  void TearDown() override {
    session_->CloseDirectory(*directory_);
    Engine().FreeSession(*session_);
  }
  // All the table's files share the base "old" in db_dir_ and differ only by extension (.dat,
  // .idx, .dup).
  std::string PathOf(const std::string& ext) const { return db_dir_.path() + "/old" + ext; }
  // Truncates and replaces the file with the crafted bytes.
  void Write(const std::vector<uint8_t>& bytes, const std::string& ext = ".dat") {
    std::ofstream out(PathOf(ext), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Runs the upgrade; the log lines are kept in lines_.
  void Upgrade() {
    // A fresh exclusive cursor is used for each call. lines_ is only appended to, so a test that
    // upgrades more than once clears it between runs.
    TDataCursor cursor(*directory_);
    cursor.SetTableName("old");
    cursor.SetExclusive(true);
    cursor.SetLogHandler([this](TDataCursor&, const std::string& line) { lines_.push_back(line); });
    cursor.UpgradeTableFiles(false, true);
  }
  // Matches a whole line exactly, anywhere in the log.
  bool Logged(const std::string& line) const {
    return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
  }
  // Runs in verify mode, the first argument being true as in the verify tests. It returns true
  // only when nothing was found.
  bool Verifies() {
    TDataCursor cursor(*directory_);
    cursor.SetTableName("old");
    cursor.SetExclusive(true);
    return cursor.VerifyRepair(true, false, false, false, false);
  }

  TTempDir db_dir_;
  TTempDir private_dir_;
  TDataSession* session_ = nullptr;
  TDataDirectory* directory_ = nullptr;
  std::vector<std::string> lines_;
};

TEST_F(UpgradeTest, CurrentAndNewerTablesAreLeftAlone) {
  {
    TDataCursor cursor(*directory_);
    cursor.SetTableName("old");
    cursor.CreateTable(TTableDefinition().AddIntegerField("A"));
    cursor.CloseCursor();
  }
  const std::string before = Slurp(PathOf(".dat"));
  Upgrade();
  EXPECT_EQ(lines_, std::vector<std::string>{
                        "old is already at the highest table version of 4.00, upgrade aborted"});
  EXPECT_EQ(Slurp(PathOf(".dat")), before);
  EXPECT_FALSE(fs::exists(PathOf(".dup")));

  std::vector<uint8_t> newer = OldTable(5, OldFields("Extra"), 1);
  // Byte 8 is where the .dup copy checked in the next test keeps the version passed to OldTable.
  // Setting it to 7 makes the table newer than the engine.
  newer[8] = 7;
  Write(newer);
  lines_.clear();
  Upgrade();
  EXPECT_EQ(lines_, std::vector<std::string>{"old is already at a higher table version then the "
                                             "current engine version, upgrade aborted"});
  EXPECT_FALSE(fs::exists(PathOf(".dup")));
}

TEST_F(UpgradeTest, ConvertsRecordsOfVersions108To300) {
  // Each iteration rewrites the crafted .dat and removes any .idx. The refusal test shows that an
  // .idx beside an old table makes the upgrade refuse it.
  for (uint8_t version : {3, 4, 5}) {
    SCOPED_TRACE(static_cast<int>(version));
    fs::remove(PathOf(".idx"));
    Write(OldTable(version, OldFields("recordid"), 3));
    // A stale .dup is put in place first. Its byte 8 is a space, which differs from 3, 4 and 5, so
    // the check below proves that the upgrade overwrote it with a copy of the old data file.
    std::ofstream(PathOf(".dup")) << "an older upgrade copy";
    lines_.clear();
    Upgrade();
    EXPECT_TRUE(Logged("Field name 'recordid' is a reserved field name and has been changed to "
                       "'_recordid'"));
    EXPECT_TRUE(Logged("3 records of old upgraded to latest table version 4.00"));
    // The first and last log lines bracket every other line the upgrade writes.
    EXPECT_TRUE(lines_.front().starts_with("Upgrade of table old to version 4.00 started at "));
    EXPECT_TRUE(lines_.back().starts_with("Upgrade of table old to version 4.00 completed at "))
        << ::testing::PrintToString(lines_);
    EXPECT_EQ(Slurp(PathOf(".dup")).substr(0, 9)[8], static_cast<char>(version));
    {
      TDataCursor cursor(*directory_);
      cursor.SetTableName("old");
      cursor.OpenCursor();
      // Physical and logical counts are both 3, so the conversion left no deleted records.
      ASSERT_EQ(cursor.PhysicalRecordCount(), 3);
      EXPECT_EQ(cursor.RecordCount(), 3);
      ASSERT_NE(cursor.FieldByName("_recordid"), nullptr);
      for (int32_t n = 1; n <= 3; ++n) {
        TPinnedRecord rec = cursor.ReadPhysicalRecord(n);
        // is_null starts true, so the EXPECT_FALSE below shows that GetFieldValue cleared it.
        bool is_null = true;
        // The 16 zeroed bytes keep the copied string terminated when the stored value is shorter.
        char name[16] = {};
        // For n = 2 the expected values are "row2", 14, 2 and -2, with record ID 102.
        cursor.GetFieldValue(1, rec.Bytes(), is_null, reinterpret_cast<uint8_t*>(name));
        EXPECT_EQ(std::string(name), "row" + std::to_string(n));
        uint8_t value[4];
        cursor.GetFieldValue(2, rec.Bytes(), is_null, value);
        EXPECT_EQ(DecodeInt32(value), n * 7);
        cursor.GetFieldValue(3, rec.Bytes(), is_null, value);
        EXPECT_FALSE(is_null);
        EXPECT_EQ(DecodeInt32(value), n);
        cursor.GetFieldValue(4, rec.Bytes(), is_null, value);
        EXPECT_EQ(DecodeInt32(value), -n);
        EXPECT_EQ(TDataCursor::RecordIDOf(*rec.Get()), 100 + n);
      }
      cursor.CloseCursor();
    }
    EXPECT_TRUE(Verifies());
  }
}

// Every refused case must throw VARNEX_OLDVERSION with the table name in the message. It must log
// exactly one line with the case's reason, leave .dat byte-identical and create no .dup.
TEST_F(UpgradeTest, RefusedTablesAreUnchanged) {
  struct TCase {
    uint8_t version;
    bool encrypted;
    bool index_file;
    std::string reason_part;
  };
  const std::vector<TCase> cases = {{0, false, false, "265-byte field descriptors"},
                                    {2, false, false, "265-byte field descriptors"},
                                    {5, true, false, "cipher"},
                                    {4, false, true, "index descriptors"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.reason_part);
    std::vector<uint8_t> table = OldTable(c.version, OldFields("Extra"), 2);
    // Byte 86 is written in every case, so only the cipher case has it set.
    table[86] = c.encrypted ? 1 : 0;
    Write(table);
    // Any .idx is removed first, so only the index_file case has one, and its contents are
    // arbitrary text.
    fs::remove(PathOf(".idx"));
    if (c.index_file) std::ofstream(PathOf(".idx")) << "old index";
    const std::string before = Slurp(PathOf(".dat"));
    lines_.clear();
    try {
      Upgrade();
      // Makes a run that does not throw count as a failure, while the log and file checks below
      // still run.
      ADD_FAILURE() << "no error";
    } catch (const EVARNEXEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), VARNEX_OLDVERSION);
      EXPECT_NE(std::string(e.what()).find("old"), std::string::npos);
    }
    // Exactly one line: the refusal comes before any "started at" line.
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_TRUE(lines_[0].starts_with("Table old cannot be upgraded: "));
    EXPECT_NE(lines_[0].find(c.reason_part), std::string::npos);
    EXPECT_TRUE(lines_[0].ends_with(", upgrade aborted"));
    EXPECT_EQ(Slurp(PathOf(".dat")), before);
    EXPECT_FALSE(fs::exists(PathOf(".dup")));
  }
}

// Fails every write to files of the private directory after the first n.
class TFailingWrites : public platform::TForwardingFileSystem {
 public:
  // allowed_ is decremented on each Write. With allowed 4, calls one to four leave 3, 2, 1 and 0
  // and are forwarded. The fifth makes it -1 and fails, returning -1 after setting the last OS
  // error, and every later call fails the same way. Calls other than Write are forwarded
  // unchanged.
  TFailingWrites(platform::TFileSystem& target, int allowed)
      : TForwardingFileSystem(target), allowed_(allowed) {}
  int64_t Write(platform::TOsHandle h, const void* b, int64_t n) override {
    if (--allowed_ < 0) {
      platform::SetLastOsError(28, 28);
      return -1;
    }
    return TForwardingFileSystem::Write(h, b, n);
  }

 private:
  int allowed_;
};

// The upgrade of a 4-record table is made to fail after four writes. Afterwards the old .dat must
// be byte-identical, with no .dup and nothing left in the private directory, and a normal upgrade
// of the same files must then succeed and verify.
TEST_F(UpgradeTest, FailureMidwayLeavesTheOldFiles) {
  const std::vector<uint8_t> table = OldTable(5, OldFields("Extra"), 4);
  Write(table);
  const std::string before = Slurp(PathOf(".dat"));
  {
    TFailingWrites failing(platform::FileSystem(), 4);
    // The failing file system is installed only for this block; the normal one is back before the
    // checks and the retry.
    platform::TScopedFileSystem scoped(failing);
    EXPECT_THROW(Upgrade(), EVARNEXEngineError);
  }
  EXPECT_EQ(Slurp(PathOf(".dat")), before);
  EXPECT_FALSE(fs::exists(PathOf(".dup")));
  EXPECT_TRUE(fs::is_empty(private_dir_.path()));
  lines_.clear();
  Upgrade();
  EXPECT_TRUE(Verifies());
}

// Calls the planning and record conversion directly, with no files. In the old slot, a flag byte
// of 1 is followed by a file offset. 512 + 64 × 2 = 640 is block 3 and 512 is block 1, so the
// converted slots must hold block numbers 3 and 1 at +1. The test also pins the second value at
// +5.
TEST(UpgradeConversion, BlobIdentifiersOfVersion108) {
  // Two BLOB fields: slots of 5 bytes at 9 and 14, block size 64.
  upgrade::TOldDataHeader header;
  header.version = 3;
  header.record_length = 24;
  header.blob_block_size = 64;
  std::vector<data::TFieldDef> defs(2);
  for (int i = 0; i < 2; ++i) {
    defs[i].name = "B" + std::to_string(i);
    defs[i].type = 3;
    defs[i].sub_type = 99;
    defs[i].offset = static_cast<uint16_t>(9 + 5 * i);
  }
  upgrade::TConversionPlan plan;
  std::vector<std::string> lines;
  // The test requires PlanConversion to return false for this header, and the BLOB sub_type of 99
  // to become 0 in the plan.
  ASSERT_FALSE(upgrade::PlanConversion(header, defs, plan, lines));
  EXPECT_EQ(plan.defs[0].sub_type, 0);
  std::vector<uint8_t> old(24, 0);
  old[9] = 1;
  EncodeFixed32(&old[10], 512 + 64 * 2);  // block 3
  old[14] = 1;
  EncodeFixed32(&old[15], 512);  // block 1
  std::vector<uint8_t> out(plan.record_size);
  upgrade::ConvertRecord(plan, 3, old, out);
  const uint16_t a = plan.defs[0].offset, b = plan.defs[1].offset;
  EXPECT_EQ(DecodeInt32(&out[a + 1]), 3);
  EXPECT_EQ(DecodeInt32(&out[a + 5]), 5);
  EXPECT_EQ(DecodeInt32(&out[b + 1]), 1);
  EXPECT_EQ(DecodeInt32(&out[b + 5]), 6);
}

TEST(UpgradeConversion, ValueTextsAndBcd) {
  // Keyword texts match regardless of case ("date" becomes CURRENT_DATE), dates are padded to
  // two-digit parts, trailing decimal zeros are dropped, and unparseable text gives nullopt.
  EXPECT_EQ(upgrade::ConvertValueText(2, "date"), "CURRENT_DATE");
  EXPECT_EQ(upgrade::ConvertValueText(11, "NOW"), "CURRENT_TIMESTAMP");
  EXPECT_EQ(upgrade::ConvertValueText(10, "TIME"), "CURRENT_TIME");
  EXPECT_EQ(upgrade::ConvertValueText(2, "2001-2-3"), "2001-02-03");
  EXPECT_EQ(upgrade::ConvertValueText(7, "1.50"), "1.5");
  EXPECT_EQ(upgrade::ConvertValueText(2, "garbage"), std::nullopt);
  struct TBcdCase {
    int64_t scaled;
    uint8_t decimals;
    int64_t expected;
  };
  // With 2 decimals, 123456 comes back as 123500 (56 rounds up) and -123449 as -123400 (49 rounds
  // toward zero). 50000 at 0 decimals, 7 at 6 decimals and 0 come back unchanged.
  for (const TBcdCase& c : std::vector<TBcdCase>{{123456, 2, 123500}, {-123449, 2, -123400},
                                                 {50000, 0, 50000}, {7, 6, 7}, {0, 2, 0}}) {
    uint8_t bcd[34];
    upgrade::EncodeBcd(c.scaled, c.decimals, bcd);
    EXPECT_EQ(BcdToCurrency(bcd), c.expected) << c.scaled;
  }
}

// With every write bit removed, the upgrade must raise VARNEX_OSEACCES naming the table before it
// logs a single line. It must leave .dat unchanged and create neither .dup nor .idx.
TEST_F(UpgradeTest, ReadOnlyFilesAreRefusedBeforeAnythingIsLogged) {
  // No write permission bit: read-only by attribute, for root as well.
  Write(OldTable(5, OldFields("Extra"), 2));
  fs::permissions(PathOf(".dat"),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  const std::string before = Slurp(PathOf(".dat"));
  try {
    Upgrade();
    ADD_FAILURE() << "no error";
  } catch (const EVARNEXEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), VARNEX_OSEACCES);
    EXPECT_EQ(e.ErrorTableName(), "old");
  }
  EXPECT_TRUE(lines_.empty()) << ::testing::PrintToString(lines_);
  EXPECT_EQ(Slurp(PathOf(".dat")), before);
  EXPECT_FALSE(fs::exists(PathOf(".dup")));
  EXPECT_FALSE(fs::exists(PathOf(".idx")));
}

}  // namespace
}  // namespace varnex::testing
