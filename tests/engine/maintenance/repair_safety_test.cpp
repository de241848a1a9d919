// What repair must never do to a table: act on field definitions that
// contradict the data file, lose the files it started from, or leave
// behind a table that a second repair would still have to fix.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/coding.h"
#include "varnex/error_codes.h"
#include "engine/base/errors.h"
#include "engine/blob/blob_format.h"
#include "engine/collation/text_index.h"
#include "engine/cursor/cursor_format.h"
#include "engine/data/data_format.h"
#include "repair_safety_fixture.h"

namespace varnex {
namespace {

using testing::RepairSafetyFixture;
using testing::ReadWholeFile;
using TLog = std::vector<std::string>;

class RepairSafetyTest : public RepairSafetyFixture {
 public:
  // Offset of a field definition's byte in the data file.
  static int64_t FieldDefOffset(int field_no, size_t at) {
    return static_cast<int64_t>(data::kDataHeaderSize) +
           (field_no - 1) * static_cast<int64_t>(data::kFieldDefSize) + static_cast<int64_t>(at);
  }
  void WriteDataBytes(int64_t offset, const std::vector<uint8_t>& bytes) const {
    testing::TTableDamage::WriteBytes(Damage().DataPath(), offset, bytes);
  }
  // The first BLOB block of a record's memo.
  int32_t FirstNotesBlock(int32_t record_no) const {
    const testing::TTableDamage damage = Damage();
    return DecodeInt32(testing::TTableDamage::ReadBytes(
                           damage.DataPath(), damage.RecordOffset(record_no) + static_cast<int64_t>(notes_offset_), 4)
                           .data());
  }
  // Reads every record's memo whole; an engine error when one cannot be.
  void ReadEveryNotes() {
    std::unique_ptr<TDataCursor> cursor = NewCursor();
    cursor->OpenCursor();
    const int32_t notes = cursor->FieldByName("Notes")->FieldNo();
    for (int32_t record_no = 1; record_no <= cursor->PhysicalRecordCount(); ++record_no) {
      TPinnedRecord record = cursor->ReadPhysicalRecord(record_no);
      if (!TDataCursor::IsDeleted(*record)) cursor->ReadBlobValue(notes, record.Bytes());
      cursor->ReleaseRecord(record);
    }
    cursor->CloseCursor();
  }
  std::string BackupOf(const std::string& ext) const {
    return dir_.File(std::string(kTable) + ext + ".rbk");
  }
};

// Definitions that no longer describe the records: repair refuses before
// writing anything (no backup either), verify says the same.
TEST_F(RepairSafetyTest, DamagedStructureIsRefusedAndLeftAlone) {
  struct TCase {
    const char* name;
    std::function<void(RepairSafetyTest&)> damage;
  };
  const std::vector<TCase> cases = {
      {"field count zero",
       [](RepairSafetyTest& t) { t.WriteDataBytes(data::kHdrFieldCount, {0, 0}); }},
      {"field offset flipped",
       [](RepairSafetyTest& t) { t.WriteDataBytes(FieldDefOffset(2, data::kFdOffset), {0x7F}); }},
      {"fixed-size field grown",
       [](RepairSafetyTest& t) {
         t.WriteDataBytes(FieldDefOffset(2, data::kFdPhysicalSize), {9, 0});
       }},
      {"record size changed",
       [](RepairSafetyTest& t) { t.WriteDataBytes(data::kHdrRecordSize, {0x40, 0x01}); }},
      {"unknown field type",
       [](RepairSafetyTest& t) { t.WriteDataBytes(FieldDefOffset(1, data::kFdType), {0xC8}); }},
      // Values the open refuses: verify used to stop on them with an error.
      {"field count past the limit",
       [](RepairSafetyTest& t) { t.WriteDataBytes(data::kHdrFieldCount, {0x00, 0x10}); }},
      {"field count past the file's end",
       [](RepairSafetyTest& t) { t.WriteDataBytes(data::kHdrFieldCount, {0xE8, 0x03}); }},
      {"BLOB block size no table can have",
       [](RepairSafetyTest& t) { t.WriteDataBytes(data::kHdrBlobBlockSize, {0xA0, 0x86, 0x01, 0x00}); }},
      // Repair would fix the count and then find the size unusable.
      {"BLOB block size no table can have, BLOB field count 0",
       [](RepairSafetyTest& t) {
         t.WriteDataBytes(data::kHdrBlobFieldCount, {0, 0, 0x14, 0x00, 0x08, 0x00});
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    CreateTable();
    c.damage(*this);
    const auto before = DirectoryFiles();

    TLog log;
    try {
      Repair(false, &log);
      ADD_FAILURE() << "repair went ahead";
    } catch (const EVARNEXEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), VARNEX_HEADERCORRUPT);
      EXPECT_NE(std::string(e.what()).find("structure is damaged"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("varnex salvage"), std::string::npos);
      EXPECT_EQ(e.ErrorTableName(), kTable);
    }
    EXPECT_EQ(DirectoryFiles(), before);

    TLog verify_log;
    EXPECT_FALSE(Verify(&verify_log));
    ASSERT_GE(verify_log.size(), 2u);
    EXPECT_EQ(verify_log[1].rfind("Table structure damaged (", 0), 0u) << verify_log[1];
    EXPECT_EQ(DirectoryFiles(), before);
  }
}

// A trailing partial record is still cut, by less than one record.
TEST_F(RepairSafetyTest, PartialLastRecordIsTheOnlyCut) {
  CreateTable();
  const auto size = ReadWholeFile(Damage().DataPath()).size();
  std::vector<uint8_t> tail(5, 0xEE);
  testing::TTableDamage::WriteBytes(Damage().DataPath(), static_cast<int64_t>(size), tail);
  Repair();
  EXPECT_EQ(ReadWholeFile(Damage().DataPath()).size(), size);
  EXPECT_TRUE(Verify());
  EXPECT_EQ(RecordCount(), kRows);
}

// The backup is the files as repair found them; restore swaps them back and
// a second restore undoes the first.
TEST_F(RepairSafetyTest, BackupKeepsTheFilesAndRestoreSwapsThem) {
  CreateTable();
  Damage().SetRecordByte(2, data::kRecRecordHash, 0x5A);
  const auto damaged = TableFiles();

  TLog log;
  Repair(false, &log);
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[1], "Backup of table people kept in people.dat.rbk, people.idx.rbk, "
                    "people.blb.rbk");
  EXPECT_EQ(ReadWholeFile(BackupOf(".dat")), damaged[0]);
  EXPECT_EQ(ReadWholeFile(BackupOf(".idx")), damaged[1]);
  EXPECT_EQ(ReadWholeFile(BackupOf(".blb")), damaged[2]);
  const auto repaired = TableFiles();
  EXPECT_TRUE(Verify());

  NewCursor()->RestoreRepairBackup();
  EXPECT_EQ(TableFiles(), damaged);
  NewCursor()->RestoreRepairBackup();
  EXPECT_EQ(TableFiles(), repaired);

  // Without a backup: nothing is kept, and there is nothing to restore.
  for (const char* ext : {".dat", ".idx", ".blb"}) std::filesystem::remove(BackupOf(ext));
  auto cursor = NewCursor();
  cursor->SetKeepRepairBackup(false);
  cursor->VerifyRepair(false, false, true, false, false);
  EXPECT_FALSE(std::filesystem::exists(BackupOf(".dat")));
  try {
    NewCursor()->RestoreRepairBackup();
    ADD_FAILURE() << "restored a backup that does not exist";
  } catch (const EVARNEXEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), VARNEX_OSENOENT);
  }
}

// A table open elsewhere is not swapped under its users.
TEST_F(RepairSafetyTest, RestoreRefusesATableInUse) {
  CreateTable();
  Repair(true);
  TDataCursor user(*directory_);
  user.SetTableName(kTable);
  user.OpenCursor();
  const auto before = DirectoryFiles();
  EXPECT_THROW(NewCursor()->RestoreRepairBackup(), EVARNEXEngineError);
  user.CloseCursor();
  EXPECT_EQ(DirectoryFiles(), before);
}

// Values the index rebuild cannot read: one repair leaves a table that
// verifies clean, every record it keeps with its keys.
TEST_F(RepairSafetyTest, OneRepairConverges) {
  struct TCase {
    const char* name;
    std::function<void(RepairSafetyTest&)> damage;
  };
  const std::vector<TCase> cases = {
      {"memo chain cut short",
       [](RepairSafetyTest& t) { t.Damage().SetBlockInt32(1, kBlockNextOffset, 0); }},
      {"memo total size too large",
       [](RepairSafetyTest& t) { t.Damage().SetBlockInt32(1, kBlockTotalSizeOffset, 90000); }},
      {"memo second block used bytes zero",
       [](RepairSafetyTest& t) { t.Damage().SetBlockUsed(2, 0); }},
      {"memo first block used bytes over the block",
       [](RepairSafetyTest& t) { t.Damage().SetBlockUsed(1, 0x7FFF); }},
      {"memo points into another chain",
       [](RepairSafetyTest& t) { t.Damage().SetBlockInt32(1, kBlockNextOffset, 3); }},
      {"memo reference to a middle block",
       [](RepairSafetyTest& t) { t.Damage().SetRecordInt32(1, t.notes_offset_, 2); }},
      // Nothing of the chain is left to keep: the value goes, not a total
      // size of 0 that the next verify refuses.
      {"memo first block used bytes zero", [](RepairSafetyTest& t) { t.Damage().SetBlockUsed(1, 0); }},
      {"one-block memo used bytes over the block",
       [](RepairSafetyTest& t) { t.Damage().SetBlockUsed(t.FirstNotesBlock(2), 0x7FFF); }},
      {"one-block memo used bytes zero",
       [](RepairSafetyTest& t) { t.Damage().SetBlockUsed(t.FirstNotesBlock(2), 0); }},
      // The header repair renumbers the field; the records pass and the
      // index rebuild must read the field by its repaired number.
      {"text-indexed field's number damaged",
       [](RepairSafetyTest& t) { t.WriteDataBytes(FieldDefOffset(1, 0), {0xFD, 0xC8}); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    CreateTable();
    c.damage(*this);
    TLog log;
    Repair(false, &log);
    TLog after;
    EXPECT_TRUE(Verify(&after)) << ::testing::PrintToString(log) << "\nthen\n"
                                << ::testing::PrintToString(after);
    TLog second;
    EXPECT_TRUE(Repair(false, &second)) << ::testing::PrintToString(second);
    // A damaged BLOB costs its value, never its record, and what is kept
    // reads whole.
    EXPECT_EQ(RecordCount(), kRows);
    EXPECT_NO_THROW(ReadEveryNotes());
  }
}

// A memo that repair empties takes its words out of the text index too: a
// word search must not find the record by a text it no longer holds.
TEST_F(RepairSafetyTest, EmptiedMemoLeavesNoWordsBehind) {
  CreateTable();
  std::vector<TTextKey> words;
  {
    std::unique_ptr<TDataCursor> cursor = NewCursor();
    cursor->OpenCursor();
    cursor->SetActiveIndex(kTextIndexSlotNo);
    TPinnedRecord record = cursor->ReadPhysicalRecord(1);
    words = cursor->TextKeysOf(cursor->FieldByName("Notes")->FieldNo(), record.Bytes());
    cursor->ReleaseRecord(record);
    cursor->CloseCursor();
  }
  ASSERT_FALSE(words.empty());
  Damage().SetBlockUsed(1, 0);
  TLog log;
  Repair(false, &log);
  EXPECT_TRUE(Verify()) << ::testing::PrintToString(log);
  std::unique_ptr<TDataCursor> cursor = NewCursor();
  cursor->OpenCursor();
  cursor->SetActiveIndex(kTextIndexSlotNo);
  for (const TTextKey& word : words) EXPECT_FALSE(cursor->FindKeyForRecord(word.data(), 1));
  cursor->CloseCursor();
  EXPECT_EQ(RecordCount(), kRows);
}

}  // namespace
}  // namespace varnex
