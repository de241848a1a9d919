// Verify and repair on real tables: each case builds a table with the
// engine, damages chosen bytes on disk, runs the routine and compares the
// whole log (times masked), the result and the repaired files.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/coding.h"
#include "engine/base/errors.h"
#include "engine/blob/blob_format.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/cursor/data_cursor.h"
#include "engine/data/data_format.h"
#include "engine/index/index_format.h"
#include "engine/maintenance/verify_repair.h"
#include "engine/maintenance/table_damage.h"
#include "support/temp_dir.h"

namespace varnex {
namespace {

using testing::TTableDamage;
using testing::TTempDir;
using TLog = std::vector<std::string>;
using TProgress = std::vector<std::pair<std::string, int32_t>>;

// The log handler masks the time in the start and end lines, so these lines compare exactly.
constexpr const char* kTable = "people";
const std::string kVerifyStart = "Verification of table people started at <time>";
const std::string kVerifyEnd = "Verification of table people completed at <time>";
const std::string kRepairStart = "Repair of table people started at <time>";
const std::string kRepairEnd = "Repair of table people completed at <time>";

// Cuts the date and time off the start and end lines.
std::string MaskTime(const std::string& line) {
  // The first marker found wins, and everything after it becomes "<time>". "Repair of table people
  // completed at X" becomes "...completed at <time>". Lines with neither marker are returned
  // unchanged.
  for (const char* marker : {"started at ", "completed at "}) {
    const size_t at = line.find(marker);
    if (at != std::string::npos) return line.substr(0, at) + marker + "<time>";
  }
  return line;
}

// Holds the return value of VerifyRepair, the masked log lines in order, and every (step, percent)
// progress call.
struct TRunResult {
  bool result = false;
  TLog log;
  TProgress progress;
};

// Each test gets a fresh temporary directory opened as "db" in a new session; tables are always
// named people.
class VerifyRepairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session_ = &Engine().CreateSession();
    directory_ = &session_->OpenDirectory("db", dir_.path());
  }
  void TearDown() override {
    session_->CloseDirectory(*directory_);
    Engine().FreeSession(*session_);
  }

  // Name (text-indexed), Num (unique index), Notes (memo), Counter
  // (auto-increment); records: ("alpha beta", 1, 1000-byte memo),
  // ("gamma", 2, 10-byte memo), ("delta", 3, no memo).
  void CreateTable(int rows = 3) {
    // replace_existing lets a test call CreateTable again in a loop to start each case from an
    // undamaged table. rows may be 0 to 3, since there are three names.
    TTableDefinition def;
    def.AddStringField("Name", 20)
        .AddIntegerField("Num")
        .AddMemoField("Notes")
        .AddAutoIncField("Counter")
        .AddIndex("ByNum", {"Num"}, TIndexOptions{.unique = true})
        .SetTextIndexFields({"Name"});
    TDataCursor cursor(*directory_);
    cursor.SetTableName(kTable);
    cursor.CreateTable(def, TCreateTableOptions{.replace_existing = true});
    const std::vector<std::string> names = {"alpha beta", "gamma", "delta"};
    const std::vector<size_t> memo_sizes = {1000, 10, 0};
    for (int i = 0; i < rows; ++i) {
      TRecordImage image = cursor.NewRecord();
      image.SetString("Name", names[i]).SetInt32("Num", i + 1);
      if (memo_sizes[i] > 0) {
        // The memo bytes repeat 'a' for record 1 and 'b' for record 2.
        image.SetBlob("Notes", std::vector<uint8_t>(memo_sizes[i], static_cast<uint8_t>('a' + i)));
      }
      cursor.InsertRecord(image);
    }
    // Taken so that tests can overwrite Num directly inside the record bytes on disk.
    num_offset_ = cursor.FieldByName("Num")->DataOffset();
    cursor.CloseCursor();
  }

  // Each run opens its own exclusive cursor, so the table must be closed between runs. The cursor
  // must be inactive and out of maintenance when VerifyRepair returns, whether it found anything
  // or not.
  TRunResult Run(bool verify, bool force = false) {
    TRunResult run;
    TDataCursor cursor(*directory_);
    cursor.SetTableName(kTable);
    cursor.SetExclusive(true);
    // These cases compare the findings; the backup line and files have
    // their own tests (repair_safety_test.cpp).
    cursor.SetKeepRepairBackup(false);
    cursor.SetLogHandler(
        [&run](TDataCursor&, const std::string& line) { run.log.push_back(MaskTime(line)); });
    cursor.SetProgressHandler([&run](TDataCursor&, const std::string& step, int32_t percent) {
      run.progress.emplace_back(step, percent);
    });
    run.result = cursor.VerifyRepair(verify, false, force, true, true);
    EXPECT_FALSE(cursor.Active());
    EXPECT_FALSE(cursor.MaintenanceOpen());
    return run;
  }

  // Verify, checking that it leaves every file byte-identical and that a
  // second run reports the same lines.
  TRunResult Verify() {
    // The snapshot holds the .dat, .idx and .blb contents, so any byte changed by either verify
    // run fails the test.
    const auto before = Damage().Snapshot();
    TRunResult first = Run(true);
    EXPECT_EQ(Damage().Snapshot(), before) << "verify changed a file";
    TRunResult second = Run(true);
    EXPECT_EQ(second.log, first.log);
    EXPECT_EQ(second.result, first.result);
    EXPECT_EQ(Damage().Snapshot(), before) << "verify changed a file";
    return first;
  }

  // A new TTableDamage is made on each call. It re-reads the data header for every offset, so it
  // stays correct after a repair rewrites the files.
  TTableDamage Damage() const { return TTableDamage(dir_.File(kTable)); }

  TTempDir dir_;
  TDataSession* session_ = nullptr;
  TDataDirectory* directory_ = nullptr;
  // Stays 0 until CreateTable has run.
  size_t num_offset_ = 0;
};

// A sound table gives true and only the start and end lines, in both modes.
TEST_F(VerifyRepairTest, SoundTableLogsOnlyStartAndEnd) {
  CreateTable();
  const TRunResult verify = Verify();
  EXPECT_TRUE(verify.result);
  EXPECT_EQ(verify.log, (TLog{kVerifyStart, kVerifyEnd}));
  const TRunResult repair = Run(false);
  EXPECT_TRUE(repair.result);
  EXPECT_EQ(repair.log, (TLog{kRepairStart, kRepairEnd}));
}

// With no records, the record phase reports only its final 100, with no intermediate steps.
TEST_F(VerifyRepairTest, EmptyTableReportsEachPhase) {
  CreateTable(0);
  const TRunResult verify = Verify();
  EXPECT_TRUE(verify.result);
  EXPECT_EQ(verify.log, (TLog{kVerifyStart, kVerifyEnd}));
  EXPECT_EQ(verify.progress, (TProgress{{"Verifying headers", 0},
                                        {"Verifying headers", 100},
                                        {"Verifying record, index, and BLOB data", 100},
                                        {"Verifying index data", 100}}));
}

// With three records, the record phase reports 33, 66 and 100, which are 100 × 1/3, 100 × 2/3 and
// 100 × 3/3 truncated. After SetProgressSteps(0), only the final 100 remains.
TEST_F(VerifyRepairTest, ProgressIsReportedInSteps) {
  CreateTable();
  const TProgress stepped = {{"Verifying headers", 0},
                             {"Verifying headers", 100},
                             {"Verifying record, index, and BLOB data", 33},
                             {"Verifying record, index, and BLOB data", 66},
                             {"Verifying record, index, and BLOB data", 100},
                             {"Verifying index data", 100}};
  EXPECT_EQ(Run(true).progress, stepped);
  session_->SetProgressSteps(0);
  const TProgress final_only = {{"Verifying headers", 0},
                                {"Verifying headers", 100},
                                {"Verifying record, index, and BLOB data", 100},
                                {"Verifying index data", 100}};
  EXPECT_EQ(Run(true).progress, final_only);
}

// Record 2 gets record 1's ID and record 3 gets 0. The repair gives them new IDs after the
// highest, 3, so they become 4 and 5, and the header's last ID becomes 5. The indexes are also
// reported, because their keys no longer match the records.
TEST_F(VerifyRepairTest, DuplicateAndZeroRecordIDs) {
  CreateTable();
  Damage().SetRecordInt32(2, data::kRecRecordId, 1);
  Damage().SetRecordInt32(3, data::kRecRecordId, 0);
  const TRunResult verify = Verify();
  EXPECT_FALSE(verify.result);
  EXPECT_EQ(verify.log, (TLog{kVerifyStart,
                              "Logical record ID 1 for physical record # 2 is invalid",
                              "Logical record ID 0 for physical record # 3 is invalid",
                              "Indexes do not match record data and are invalid", kVerifyEnd}));

  const TRunResult repair = Run(false);
  EXPECT_FALSE(repair.result);
  EXPECT_EQ(repair.log,
            (TLog{kRepairStart,
                  "Logical record ID 1 for physical record # 2 is invalid, error fixed",
                  "Logical record ID 0 for physical record # 3 is invalid, error fixed",
                  "Indexes do not match record data and are invalid, starting to fix indexes",
                  "Invalid indexes fixed", kRepairEnd}));
  EXPECT_EQ(Damage().RecordInt32(2, data::kRecRecordId), 4);
  EXPECT_EQ(Damage().RecordInt32(3, data::kRecRecordId), 5);
  EXPECT_EQ(Damage().DataHeaderInt32(data::kHdrLastRecordId), 5);
  EXPECT_EQ(Verify().log, (TLog{kVerifyStart, kVerifyEnd}));
}

// Record 1 is marked deleted but still holds its memo pointer, and the header still counts 3
// records while only 2 are active. The repair drops the BLOB, rebuilds the indexes and sets the
// count to 2.
TEST_F(VerifyRepairTest, DeletedRecordStillPointingAtBlob) {
  CreateTable();
  Damage().SetRecordByte(1, data::kRecStatus, data::kRecordDeleted);
  const TRunResult verify = Verify();
  EXPECT_FALSE(verify.result);
  EXPECT_EQ(verify.log,
            (TLog{kVerifyStart, "Invalid BLOB offset into BLOB file for physical record # 1",
                  "Indexes do not match record data and are invalid",
                  "Invalid total record count of 3", kVerifyEnd}));
  const TRunResult repair = Run(false);
  EXPECT_EQ(repair.log,
            (TLog{kRepairStart,
                  "Invalid BLOB offset into BLOB file for physical record # 1, error fixed",
                  "Indexes do not match record data and are invalid, starting to fix indexes",
                  "Invalid indexes fixed", "Invalid total record count of 3, error fixed",
                  kRepairEnd}));
  // The deleted record heads the rebuilt free chain and lost its BLOB.
  EXPECT_EQ(Damage().DataHeaderInt32(data::kHdrFreeHead), 1);
  EXPECT_EQ(Damage().DataHeaderInt32(data::kHdrRecordCount), 2);
  EXPECT_EQ(Verify().log, (TLog{kVerifyStart, kVerifyEnd}));
}

// Records 1 and 3 are deleted while the header's free head names active record 2. The rebuilt
// chain runs 3 → 1 → 0 (the end), and the count becomes the single active record.
TEST_F(VerifyRepairTest, RepairRebuildsFreeChainInPhysicalOrder) {
  CreateTable();
  Damage().SetRecordByte(1, data::kRecStatus, data::kRecordDeleted);
  Damage().SetRecordByte(3, data::kRecStatus, data::kRecordDeleted);
  // A stale head naming an active record must not survive.
  Damage().SetDataHeaderInt32(data::kHdrFreeHead, 2);
  EXPECT_FALSE(Run(false).result);
  EXPECT_EQ(Damage().DataHeaderInt32(data::kHdrFreeHead), 3);
  EXPECT_EQ(Damage().RecordInt32(3, data::kRecLink), 1);
  EXPECT_EQ(Damage().RecordInt32(1, data::kRecLink), 0);
  EXPECT_EQ(Damage().DataHeaderInt32(data::kHdrRecordCount), 1);
  EXPECT_EQ(Verify().log, (TLog{kVerifyStart, kVerifyEnd}));
}

// Changing only the stored hash byte of record 2 gives one checksum line and no index line,
// because no key data changed.
TEST_F(VerifyRepairTest, ChecksumMismatchReportedOnceAndFixed) {
  CreateTable();
  Damage().SetRecordByte(2, data::kRecRecordHash, 0x5A);
  const TRunResult verify = Verify();
  EXPECT_EQ(verify.log, (TLog{kVerifyStart,
                              "Checksum for logical record # 2 (logical record ID of 2) is "
                              "invalid and the data is most likely corrupted",
                              kVerifyEnd}));
  EXPECT_FALSE(verify.result);
  const TRunResult repair = Run(false);
  EXPECT_EQ(repair.log, (TLog{kRepairStart,
                              "Checksum for logical record # 2 (logical record ID of 2) is "
                              "invalid and the data is most likely corrupted, error fixed",
                              kRepairEnd}));
  const TRunResult again = Verify();
  EXPECT_TRUE(again.result);
  EXPECT_EQ(again.log, (TLog{kVerifyStart, kVerifyEnd}));
}

// Record 1's memo takes blocks 1 -> 2 -> 3 (494 + 494 + 12 bytes).
struct TBlobCase {
  const char* name;
  std::function<void(const TTableDamage&)> damage;
  TLog findings;  // verify lines between start and end
};

// The link of 50 lies beyond the BLOB file's blocks, which hold record 1's three and record 2's
// one.
TEST_F(VerifyRepairTest, BlobChainDamage) {
  const std::vector<TBlobCase> cases = {
      {"self pointer",
       [](const TTableDamage& d) { d.SetBlockInt32(2, kBlockNextOffset, 2); },
       {"Recursive intra-block pointer in BLOB file for physical record # 1",
        "BLOB size mismatch in BLOB file for physical record # 1"}},
      {"wrong identifier",
       [](const TTableDamage& d) { d.SetBlockInt32(1, kBlockBlobIdOffset, 999); },
       {"Invalid BLOB offset in BLOB file for physical record # 1"}},
      {"bad size", [](const TTableDamage& d) { d.SetBlockUsed(2, 100); },
       {"Invalid block size in BLOB file for physical record # 1",
        "BLOB size mismatch in BLOB file for physical record # 1"}},
      {"out-of-range link",
       [](const TTableDamage& d) { d.SetBlockInt32(2, kBlockNextOffset, 50); },
       {"Invalid intra-block pointer in BLOB file for physical record # 1",
        "BLOB size mismatch in BLOB file for physical record # 1"}},
      {"zero total size",
       [](const TTableDamage& d) { d.SetBlockInt32(1, kBlockTotalSizeOffset, 0); },
       {"BLOB size mismatch in BLOB file for physical record # 1"}},
      {"two-block loop",
       [](const TTableDamage& d) {
         // Blocks 2 and 3 hold 0 bytes and the total is 494, so the loop 1 → 2 → 3 → 2 still adds
         // up to 494 + 0 + 0. Only the loop is reported, with no size mismatch.
         d.SetBlockInt32(1, kBlockTotalSizeOffset, 494);
         d.SetBlockUsed(2, 0);
         d.SetBlockUsed(3, 0);
         d.SetBlockInt32(3, kBlockNextOffset, 2);
       },
       {"Recursive intra-block pointer in BLOB file for physical record # 1"}},
  };
  for (const TBlobCase& c : cases) {
    SCOPED_TRACE(c.name);
    CreateTable();
    c.damage(Damage());
    TLog expected{kVerifyStart};
    expected.insert(expected.end(), c.findings.begin(), c.findings.end());
    expected.push_back(kVerifyEnd);
    const TRunResult verify = Verify();
    EXPECT_FALSE(verify.result);
    EXPECT_EQ(verify.log, expected);

    TLog repaired{kRepairStart};
    for (const std::string& line : c.findings) repaired.push_back(line + ", error fixed");
    repaired.push_back(kRepairEnd);
    const TRunResult repair = Run(false);
    EXPECT_FALSE(repair.result);
    EXPECT_EQ(repair.log, repaired);
    const TRunResult after = Verify();
    EXPECT_TRUE(after.result);
    EXPECT_EQ(after.log, (TLog{kVerifyStart, kVerifyEnd}));
  }
}

// Cutting the self pointer leaves blocks 1 and 2 reachable, so the total becomes 494 + 494 = 988.
TEST_F(VerifyRepairTest, SelfPointerIsCutAndTotalSizeSetToReachableBytes) {
  CreateTable();
  Damage().SetBlockInt32(2, kBlockNextOffset, 2);
  Run(false);
  EXPECT_EQ(Damage().BlockInt32(2, kBlockNextOffset), 0);
  EXPECT_EQ(Damage().BlockInt32(1, kBlockTotalSizeOffset), 988);
}

// Block 2 still carries the record's BLOB ID, so it is read as the expected value. This call
// returns true and logs no finding, yet block 1 gets that ID back and the table then verifies
// clean.
TEST_F(VerifyRepairTest, UpgradeGivesForeignBlocksTheRecordsBlobID) {
  CreateTable();
  const int32_t blob_id = Damage().BlockInt32(2, kBlockBlobIdOffset);
  Damage().SetBlockInt32(1, kBlockBlobIdOffset, 999);
  TDataCursor cursor(*directory_);
  cursor.SetTableName(kTable);
  cursor.SetExclusive(true);
  TLog log;
  cursor.SetLogHandler(
      [&log](TDataCursor&, const std::string& line) { log.push_back(MaskTime(line)); });
  EXPECT_TRUE(cursor.VerifyRepair(false, true, true, false, true));
  EXPECT_EQ(log, (TLog{kRepairStart, kRepairEnd}));
  EXPECT_EQ(Damage().BlockInt32(1, kBlockBlobIdOffset), blob_id);
  EXPECT_EQ(Verify().log, (TLog{kVerifyStart, kVerifyEnd}));
}

TEST_F(VerifyRepairTest, IndexEntryPointingAtWrongRecord) {
  CreateTable();
  // Entry 1 of the primary index's root leaf (RecordID key, 5 bytes) is
  // made to name record 2.
  const auto header = TTableDamage::ReadBytes(Damage().IndexPath(), 0, index::kIndexHeaderSize);
  // The first root slot of the index header is the primary index's root page.
  const int32_t root = DecodeInt32(header.data() + index::kHdrRootPages);
  ASSERT_GT(root, 0);
  std::vector<uint8_t> pointer(4);
  EncodeInt32(pointer.data(), 2);
  // The 4-byte record number follows the 5-byte key of entry 1, so writing 2 here points the entry
  // at the wrong record.
  Damage().SetPageBytes(root, index::kPageHeaderSize + 5, pointer);

  const TRunResult verify = Verify();
  EXPECT_FALSE(verify.result);
  EXPECT_EQ(verify.log, (TLog{kVerifyStart, "Indexes do not match record data and are invalid",
                              kVerifyEnd}));
  const TRunResult repair = Run(false);
  EXPECT_FALSE(repair.result);
  EXPECT_EQ(repair.log,
            (TLog{kRepairStart,
                  "Indexes do not match record data and are invalid, starting to fix indexes",
                  "Invalid indexes fixed", kRepairEnd}));
  bool rebuilt_reported = false;
  // The repair after a finding must report the "Repairing indexes" step.
  for (const auto& [step, percent] : repair.progress) rebuilt_reported |= step == "Repairing indexes";
  EXPECT_TRUE(rebuilt_reported);
  EXPECT_EQ(Verify().log, (TLog{kVerifyStart, kVerifyEnd}));
}

// Damage inside the ByNum leaf (unique, 5-byte keys, 9-byte entries) that
// keeps the entry count: each must still make the indexes invalid, and a
// repair must leave a table that verifies clean.
TEST_F(VerifyRepairTest, LeafEntryDamageKeepingTheEntryCount) {
  // Each ByNum entry is a 5-byte key followed by a 4-byte record number. entry_at(3) is the page
  // header plus 18, and the last key byte of that entry is 4 further on.
  constexpr size_t kKeyLength = 5;
  constexpr size_t kEntrySize = kKeyLength + 4;
  struct TCase {
    const char* name;
    std::function<void(TTableDamage&, int32_t page)> damage;
  };
  const auto entry_at = [](size_t i) { return index::kPageHeaderSize + (i - 1) * kEntrySize; };
  const std::vector<TCase> cases = {
      {"record numbers of entries 1 and 2 swapped",
       [&](TTableDamage& d, int32_t page) {
         std::vector<uint8_t> pointer(4);
         EncodeInt32(pointer.data(), 2);
         d.SetPageBytes(page, entry_at(1) + kKeyLength, pointer);
         EncodeInt32(pointer.data(), 1);
         d.SetPageBytes(page, entry_at(2) + kKeyLength, pointer);
       }},
      {"entries 1 and 2 swapped whole (keys out of order)",
       [&](TTableDamage& d, int32_t page) {
         const std::vector<uint8_t> first = d.PageBytes(page, entry_at(1), kEntrySize);
         const std::vector<uint8_t> second = d.PageBytes(page, entry_at(2), kEntrySize);
         d.SetPageBytes(page, entry_at(1), second);
         d.SetPageBytes(page, entry_at(2), first);
       }},
      {"key of the last entry changed, order kept",
       [&](TTableDamage& d, int32_t page) {
         d.SetPageBytes(page, entry_at(3) + kKeyLength - 1, {0x7F});
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    CreateTable();
    const auto header = TTableDamage::ReadBytes(Damage().IndexPath(), 0, index::kIndexHeaderSize);
    // The second 4-byte root slot is used here, the ByNum index rather than the primary one.
    const int32_t root = DecodeInt32(header.data() + index::kHdrRootPages + 4);
    ASSERT_GT(root, 0);
    // Copied into a named object because the damage functions take a non-const reference, which
    // cannot bind to the temporary returned by Damage().
    TTableDamage damage = Damage();
    c.damage(damage, root);

    const TRunResult verify = Verify();
    EXPECT_FALSE(verify.result);
    EXPECT_EQ(verify.log, (TLog{kVerifyStart, "Indexes do not match record data and are invalid",
                                kVerifyEnd}));
    EXPECT_FALSE(Run(false).result);
    EXPECT_EQ(Verify().log, (TLog{kVerifyStart, kVerifyEnd}));
  }
}

// Record 2's Num is overwritten with 1 without updating its checksum. The rebuild then cannot
// insert record 2's key into the unique index, so it deletes record 2, and the count drops from 3
// to 2.
TEST_F(VerifyRepairTest, DuplicateUniqueKeyDeletesTheLaterRecord) {
  CreateTable();
  // Record 2 takes record 1's Num, and a matching checksum is not stored.
  Damage().SetRecordInt32(2, num_offset_, 1);
  const TRunResult verify = Verify();
  EXPECT_FALSE(verify.result);
  EXPECT_EQ(verify.log, (TLog{kVerifyStart,
                              "Checksum for logical record # 2 (logical record ID of 2) is "
                              "invalid and the data is most likely corrupted",
                              "Indexes do not match record data and are invalid", kVerifyEnd}));
  const TRunResult repair = Run(false);
  EXPECT_FALSE(repair.result);
  EXPECT_EQ(repair.log,
            (TLog{kRepairStart,
                  "Checksum for logical record # 2 (logical record ID of 2) is invalid and the "
                  "data is most likely corrupted, error fixed",
                  "Indexes do not match record data and are invalid, starting to fix indexes",
                  "Error rebuilding index keys for physical record # 2, error fixed but physical "
                  "record deleted",
                  "Invalid indexes fixed", "Invalid total record count of 3, error fixed",
                  kRepairEnd}));
  EXPECT_EQ(Damage().DataHeaderInt32(data::kHdrRecordCount), 2);
  // Record 2's memo block went back to the BLOB file's free chain.
  const auto blob_header = TTableDamage::ReadBytes(Damage().BlobPath(), 0, kBlobHeaderSize);
  // Record 1's memo fills blocks 1 to 3, so record 2's 10-byte memo was block 4, and it now heads
  // the free chain.
  EXPECT_EQ(DecodeInt32(blob_header.data() + kBlobFreeHeadOffset), 4);
  EXPECT_EQ(Verify().log, (TLog{kVerifyStart, kVerifyEnd}));
}

// Forcing a rebuild of a sound table logs no finding and returns true. Its progress must show
// "Rebuilding indexes" and never the "Repairing indexes" step used after a finding.
TEST_F(VerifyRepairTest, ForcedRebuildOfSoundTable) {
  CreateTable();
  const TRunResult repair = Run(false, true);
  EXPECT_TRUE(repair.result);
  EXPECT_EQ(repair.log, (TLog{kRepairStart, kRepairEnd}));
  bool rebuilding = false;
  for (const auto& [step, percent] : repair.progress) {
    rebuilding |= step == "Rebuilding indexes";
    EXPECT_NE(step, "Repairing indexes");
  }
  EXPECT_TRUE(rebuilding);
  EXPECT_EQ(Verify().log, (TLog{kVerifyStart, kVerifyEnd}));
}

TEST_F(VerifyRepairTest, ForcedRebuildOfManyPagesKeepsEveryIndexInOrder) {
  // Keys spread over many pages and several levels, inserted out of order.
  constexpr int kRows = 4000;
  {
    TTableDefinition def;
    def.AddStringField("Name", 20)
        .AddIntegerField("Num")
        .AddIndex("ByNum", {"Num"}, TIndexOptions{.unique = true})
        .AddIndex("ByName", {"Name"})
        .SetTextIndexFields({"Name"});
    TDataCursor cursor(*directory_);
    cursor.SetTableName(kTable);
    cursor.CreateTable(def, TCreateTableOptions{.replace_existing = true});
    for (int i = 0; i < kRows; ++i) {
      // 7919 is odd and not a multiple of 5, so it shares no factor with 4000 = 2⁵ × 5³. The value
      // num therefore takes each value from 0 to 3999 exactly once, in scattered order: i = 1
      // gives 3919 and i = 2 gives 3838. The unique index rejects nothing.
      const int num = (i * 7919) % kRows;
      TRecordImage image = cursor.NewRecord();
      // num % 97 gives only 97 distinct names, so ByName holds many duplicate keys.
      image.SetString("Name", "n" + std::to_string(num % 97)).SetInt32("Num", num);
      cursor.InsertRecord(image);
    }
    cursor.CloseCursor();
  }
  const TRunResult repair = Run(false, true);
  EXPECT_TRUE(repair.result);
  EXPECT_EQ(repair.log, (TLog{kRepairStart, kRepairEnd}));
  EXPECT_EQ(Verify().log, (TLog{kVerifyStart, kVerifyEnd}));

  TDataCursor cursor(*directory_);
  cursor.SetTableName(kTable);
  cursor.OpenCursor();
  const int32_t num_no = cursor.FieldByName("Num")->FieldNo();
  // Both index slots must hold all 4000 keys, and walking each one with FirstInIndex and
  // NextInIndex must visit 4000 records before returning 0.
  for (const uint8_t slot : {uint8_t{1}, uint8_t{2}}) {
    cursor.SetActiveIndex(slot);
    EXPECT_EQ(cursor.IndexKeyCount(), static_cast<uint64_t>(kRows));
    int walked = 0;
    for (int32_t no = cursor.FirstInIndex(); no != 0; no = cursor.NextInIndex()) ++walked;
    EXPECT_EQ(walked, kRows);
  }
  // The unique index hands the records out by Num, one for each value.
  cursor.SetActiveIndex(1);
  int expected = 0;
  for (int32_t no = cursor.FirstInIndex(); no != 0; no = cursor.NextInIndex(), ++expected) {
    TPinnedRecord record = cursor.ReadPhysicalRecord(no);
    bool is_null = true;
    uint8_t value[4] = {};
    cursor.GetFieldValue(num_no, record.Bytes(), is_null, value);
    // Each pinned record is released before moving on, so the walk does not hold 4000 pins.
    cursor.ReleaseRecord(record);
    // ASSERT stops at the first value out of place instead of reporting thousands of failures.
    ASSERT_EQ(DecodeInt32(value), expected);
  }
  cursor.CloseCursor();
}

// VerifyRepair without exclusive access, and repair on a read-only exclusive cursor, must both
// throw before any log line is written. They must also leave the cursor out of maintenance.
TEST_F(VerifyRepairTest, EntryChecksRaiseBeforeAnythingIsLogged) {
  CreateTable();
  TDataCursor cursor(*directory_);
  cursor.SetTableName(kTable);
  TLog log;
  cursor.SetLogHandler([&log](TDataCursor&, const std::string& line) { log.push_back(line); });
  EXPECT_THROW(cursor.VerifyRepair(true, false, false, false, true), EVARNEXEngineError);
  cursor.SetExclusive(true);
  cursor.SetReadOnly(true);
  EXPECT_THROW(cursor.VerifyRepair(false, false, false, false, true), EVARNEXEngineError);
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(cursor.MaintenanceOpen());
}

}  // namespace
}  // namespace varnex
