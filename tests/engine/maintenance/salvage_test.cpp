// Salvage of damaged tables: each case builds a table with the engine,
// damages its files, salvages it into another directory and checks the
// counts, the records of the new table (which must verify intact) and that
// the source files are byte for byte as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "varnex/error_codes.h"
#include "engine/base/errors.h"
#include "engine/blob/blob_format.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/cursor/data_cursor.h"
#include "engine/data/data_format.h"
#include "engine/maintenance/salvage.h"
#include "engine/maintenance/table_damage.h"
#include "support/temp_dir.h"

namespace varnex {
namespace {

using testing::TTableDamage;
using testing::TTempDir;

// Base name of every table file here. The expected out_path in the first test spells it out as
// "people.dat", so renaming the table means changing that check too.
constexpr const char* kTable = "people";
// The encrypted cases pass this to Salvage after a "wrong" entry, so salvage must try each listed
// password rather than stop at the first.
constexpr const char* kPassword = "sesame";

// Name, 1000-byte memo size or 0: five records, memo chains of 3 blocks.
struct TRow {
  std::string name;
  // This is the byte length given to Notes. With 0 the field is never set, and OutRows must then
  // read back an empty blob for the rows to compare equal.
  size_t memo = 0;
  // The defaulted equality lets EXPECT_EQ compare whole vectors of rows, names and memo sizes
  // together.
  bool operator==(const TRow&) const = default;
};
// The order here is insertion order, not name order, and OutRows returns rows in this order. Four
// rows have a memo, which is where blobs_saved == 4 comes from.
const std::vector<TRow> kRows = {{"alpha", 1000}, {"beta", 10}, {"gamma", 0},
                                 {"delta", 600}, {"epsilon", 5}};

class SalvageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own session, and the first case's directories exist even if the test
    // never calls NewCase.
    session_ = &Engine().CreateSession();
    NewCase("first");
  }
  void TearDown() override { Engine().FreeSession(*session_); }

  // A fresh set of directories src, like and out for the next case.
  void NewCase(const std::string& name) {
    // Case names contain spaces and commas and are used as directory names as they stand.
    root_ = dir_.File(name);
    for (const char* sub : {"src", "like", "out"}) std::filesystem::create_directories(Dir(sub));
    // Dropping passwords left by an encrypted case makes each salvage rely only on the passwords
    // handed to it.
    session_->RemoveAllPasswords();
  }
  std::string Dir(const std::string& name) const { return root_ + "/" + name; }
  // This is a path without extension. Salvage adds ".dat" for its source, while the like table and
  // TTableDamage take the bare base.
  std::string Base(const std::string& dir) const { return Dir(dir) + "/" + kTable; }

  // Name (unique index ByName), Num, Notes (memo); rows written to `dir`.
  void CreateTable(const std::string& dir, const std::vector<TRow>& rows, bool encrypted) {
    TTableDefinition def;
    def.AddStringField("Name", 20)
        .AddIntegerField("Num")
        .AddMemoField("Notes")
        .AddIndex("ByName", {"Name"}, TIndexOptions{.unique = true});
    if (encrypted) {
      session_->AddPassword(kPassword);
      def.SetPassword(kPassword);
    }
    TDataDirectory& directory = session_->OpenDirectory("", Dir(dir));
    {
      TDataCursor cursor(directory);
      cursor.SetTableName(kTable);
      cursor.CreateTable(def);
      // Num is the 1-based insertion position: alpha 1 through epsilon 5.
      int num = 0;
      for (const TRow& row : rows) {
        TRecordImage image = cursor.NewRecord();
        image.SetString("Name", row.name).SetInt32("Num", ++num);
        if (row.memo > 0) image.SetBlob("Notes", std::vector<uint8_t>(row.memo, 'm'));
        cursor.InsertRecord(image);
      }
      cursor.CloseCursor();
    }
    session_->CloseDirectory(directory);
    if (encrypted) session_->RemoveAllPasswords();
  }

  TSalvageResult Salvage(const std::string& like, std::vector<std::string> passwords = {}) {
    const auto before = TTableDamage(Base("src")).Snapshot();
    TSalvageResult result = SalvageTable(
        *session_, TSalvageOptions{.source = Base("src") + ".dat",
                                   .out_dir = Dir("out"),
                                   .like = like.empty() ? "" : Base(like),
                                   .passwords = std::move(passwords)});
    // This is EXPECT, not ASSERT, so the result is still returned for the count checks.
    EXPECT_EQ(TTableDamage(Base("src")).Snapshot(), before) << "salvage wrote to its source";
    return result;
  }

  // The rows of the salvaged table by RecordID; the table verifies intact.
  std::vector<TRow> OutRows() {
    std::vector<TRow> rows;
    TDataDirectory& directory = session_->OpenDirectory("", Dir("out"));
    {
      TDataCursor check(directory);
      check.SetTableName(kTable);
      // Verify runs on its own exclusive cursor, which goes out of scope only with the block. The
      // reading cursor is a separate one.
      check.SetExclusive(true);
      EXPECT_TRUE(check.VerifyRepair(true, false, false, false, false));
      TDataCursor cursor(directory);
      cursor.SetTableName(kTable);
      cursor.OpenCursor();
      cursor.SetActiveIndex(0);
      // A record number of 0 ends the walk.
      for (int32_t no = cursor.FirstInIndex(); no != 0; no = cursor.NextInIndex()) {
        TPinnedRecord record = cursor.ReadPhysicalRecord(no);
        // 21 bytes: the 20-character Name field plus a zero terminator that the buffer's zero fill
        // provides.
        char name[21] = {};
        bool is_null = true;
        cursor.GetFieldValue(cursor.FieldByName("Name")->FieldNo(), record.Bytes(), is_null,
                             reinterpret_cast<uint8_t*>(name));
        const std::vector<uint8_t> memo =
            cursor.ReadBlobValue(cursor.FieldByName("Notes")->FieldNo(), record.Bytes());
        rows.push_back({name, memo.size()});
        // Each record read is pinned and must be released before the next read.
        cursor.ReleaseRecord(record);
      }
      cursor.CloseCursor();
    }
    session_->CloseDirectory(directory);
    return rows;
  }

  // A fresh damage helper is built on each call, always pointing at the current case's src
  // directory.
  TTableDamage Source() const { return TTableDamage(Base("src")); }

  TTempDir dir_;
  std::string root_;
  TDataSession* session_ = nullptr;
};

TEST_F(SalvageTest, RecoversEveryRecordWithASoundChecksum) {
  struct TCase {
    const char* what;
    bool encrypted;
    // Damage is applied after the source table is written and before salvage runs.
    std::function<void(const TTableDamage&)> damage;
    bool use_like;
    // This is where salvage reports it took the field definitions from. The zeroed-data-header
    // cases expect the like table, and the others expect the surviving header.
    TSalvageDefinitionSource fields_from;
    TSalvageDefinitionSource indexes_from;
  };
  const auto zero_header = [](const TTableDamage& d) {
    TTableDamage::WriteBytes(d.DataPath(), 0, std::vector<uint8_t>(data::kDataHeaderSize, 0));
  };
  // Without an index file, indexes come from kDefault, or from kLike when a like table is given.
  const auto no_index = [](const TTableDamage& d) { std::filesystem::remove(d.IndexPath()); };
  const TCase cases[] = {
      {"zeroed data header", false, zero_header, true, TSalvageDefinitionSource::kLike,
       TSalvageDefinitionSource::kHeader},
      {"missing index file", false, no_index, false, TSalvageDefinitionSource::kHeader,
       TSalvageDefinitionSource::kDefault},
      {"missing index file, like", false, no_index, true, TSalvageDefinitionSource::kHeader,
       TSalvageDefinitionSource::kLike},
      {"zeroed BLOB header", false,
       [](const TTableDamage& d) {
         // Only the BLOB file's header is zeroed. All four memos must still be saved, so the
         // chains are read without it.
         TTableDamage::WriteBytes(d.BlobPath(), 0, std::vector<uint8_t>(kBlobHeaderSize, 0));
       },
       false, TSalvageDefinitionSource::kHeader, TSalvageDefinitionSource::kHeader},
      {"encrypted, zeroed data header", true, zero_header, true,
       TSalvageDefinitionSource::kLike, TSalvageDefinitionSource::kHeader},
      {"encrypted, missing index file", true, no_index, false,
       TSalvageDefinitionSource::kHeader, TSalvageDefinitionSource::kDefault},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    NewCase(c.what);
    CreateTable("src", kRows, c.encrypted);
    // The like table has the same definition as the source and no rows, and it is encrypted
    // whenever the source is.
    if (c.use_like) CreateTable("like", {}, c.encrypted);
    c.damage(Source());

    const TSalvageResult result =
        Salvage(c.use_like ? "like" : "", c.encrypted ? std::vector<std::string>{"wrong", kPassword}
                                                      : std::vector<std::string>{});
    EXPECT_EQ(result.saved, 5);
    EXPECT_EQ(result.skipped, 0);
    EXPECT_EQ(result.blobs_lost, 0);
    EXPECT_EQ(result.blobs_saved, 4);
    EXPECT_EQ(result.fields_from, c.fields_from);
    EXPECT_EQ(result.indexes_from, c.indexes_from);
    EXPECT_EQ(result.out_path, Dir("out") + "/people.dat");
    // CreateTable removed every password, and the salvaged output is opened by OutRows, so the
    // password is needed again.
    if (c.encrypted) session_->AddPassword(kPassword);
    EXPECT_EQ(OutRows(), kRows);
  }
}

TEST_F(SalvageTest, SkipsBadChecksumsAndLosesBrokenBlobChains) {
  CreateTable("src", kRows, false);
  // Record 3 is gamma, the third row inserted. The byte written at this offset falls inside its
  // Name.
  const size_t name_at = data::kRecordSystemSize + 1;
  // gamma's name changes under its checksum; alpha's memo chain is cut at
  // its second block (its BLOB ID no longer matches).
  Source().SetRecordByte(3, name_at, 'G');
  Source().SetBlockInt32(2, kBlockBlobIdOffset, 999);
  const TSalvageResult result = Salvage("");
  // Gamma's record fails its checksum and is skipped. Alpha is saved, but its cut chain counts as
  // one lost blob, leaving 3 of 4 saved.
  EXPECT_EQ(result.saved, 4);
  EXPECT_EQ(result.skipped, 1);
  EXPECT_EQ(result.blobs_lost, 1);
  EXPECT_EQ(result.blobs_saved, 3);
  // Alpha survives with no memo, and gamma is gone. The remaining rows keep insertion order.
  EXPECT_EQ(OutRows(), (std::vector<TRow>{{"alpha", 0}, {"beta", 10}, {"delta", 600},
                                          {"epsilon", 5}}));
}

TEST_F(SalvageTest, RefusesWithoutDefinitionsAndNeverOverwrites) {
  CreateTable("src", kRows, false);
  // An existing table of that name in the output directory stays.
  CreateTable("out", {{"kept", 0}}, false);
  // The output directory already has a people table, so salvage refuses.
  EXPECT_THROW(Salvage(""), EVARNEXEngineError);
  // The existing output table still holds only its own row.
  EXPECT_EQ(OutRows(), (std::vector<TRow>{{"kept", 0}}));

  // A fresh set of directories, so out holds no table and only the missing definitions can cause a
  // failure.
  NewCase("no definitions");
  CreateTable("src", kRows, false);
  // With the data header zeroed and no like table given, there is no source of field definitions.
  TTableDamage::WriteBytes(Source().DataPath(), 0, std::vector<uint8_t>(data::kDataHeaderSize, 0));
  try {
    Salvage("");
    ADD_FAILURE() << "salvage without definitions succeeded";
  } catch (const EVARNEXEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), VARNEX_HEADERCORRUPT);
  }
}

}  // namespace
}  // namespace varnex
