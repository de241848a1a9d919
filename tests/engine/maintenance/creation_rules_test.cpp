// Header facts that table creation refuses (some of which the open refuses
// too): verify reports each, repair fixes it, the next verify is clean and optimize (which creates a new
// table from the stored definitions and descriptors) then succeeds. The
// checks at open and in verify keep one rule for each fact. Also: optimize
// copies a record whose value a damaged maximum no longer allows.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/data/data_format.h"
#include "engine/index/index_descriptor.h"
#include "engine/index/index_format.h"
#include "engine/maintenance/table_damage.h"
#include "engine/maintenance/verify_repair_fixture.h"

namespace varnex {
namespace {

// Byte offset of a descriptor field of index slot `slot` in the index file.
int64_t DescriptorByte(int slot, size_t offset) {
  return static_cast<int64_t>(index::kDescriptorBlockOffset + index::kDescriptorSize * slot + offset);
}

// Writes key field number `number` at entry `entry` of slot 1 (ByNum).
void SetKeyField(const TTableDamage& d, int entry, int16_t number) {
  std::vector<uint8_t> bytes(2);
  EncodeInt16(bytes.data(), number);
  TTableDamage::WriteBytes(d.IndexPath(), DescriptorByte(1, index::kDescFieldNumbers + 2 * entry), bytes);
}

class CreationRulesTest : public VerifyRepairTest {
 protected:
  // Name, Num (unique index ByNum), no BLOB field; three records.
  void CreatePlainTable() {
    TTableDefinition def;
    def.AddStringField("Name", 20)
        .AddIntegerField("Num")
        .AddIndex("ByNum", {"Num"}, TIndexOptions{.unique = true});
    TDataCursor cursor(*directory_);
    cursor.SetTableName(kTable);
    cursor.CreateTable(def, TCreateTableOptions{.replace_existing = true});
    for (int i = 1; i <= 3; ++i) {
      TRecordImage image = cursor.NewRecord();
      image.SetString("Name", "row " + std::to_string(i)).SetInt32("Num", i);
      cursor.InsertRecord(image);
    }
    cursor.CloseCursor();
  }

  void Optimize() {
    TDataCursor cursor(*directory_);
    cursor.SetTableName(kTable);
    cursor.SetExclusive(true);
    cursor.OptimizeTable("", false, false);
  }
};

struct TRuleCase {
  const char* name;
  std::function<void(const TTableDamage&)> damage;
  TLog verify_findings;
  TLog repair_findings;
};

TEST_F(CreationRulesTest, VerifyReportsWhatTableCreationRefusesAndRepairFixesIt) {
  const std::vector<TRuleCase> cases = {
      {"a key field after the end of the list (two zeros)",
       [](const TTableDamage& d) { SetKeyField(d, 40, 1); },
       {"Invalid field number 1 in index ByNum", kIndexesInvalid},
       {"Invalid field number 1 in index ByNum, error fixed and field removed from index",
        kIndexesRebuilt, "Invalid indexes fixed"}},
      {"a gap of one zero inside the list",
       [](const TTableDamage& d) { SetKeyField(d, 2, 1); },
       {"Invalid field number 0 in index ByNum", "Invalid key size of 5 for index ByNum",
        "Invalid key field count of 1 for index ByNum", kIndexesInvalid},
       {"Invalid field number 0 in index ByNum, error fixed and field removed from index",
        "Invalid key size of 5 for index ByNum, error fixed",
        "Invalid key field count of 1 for index ByNum, error fixed", kIndexesRebuilt,
        "Invalid indexes fixed"}},
      {"an unknown compression kind",
       [](const TTableDamage& d) {
         TTableDamage::WriteBytes(d.IndexPath(), DescriptorByte(1, index::kDescCompression), {7});
       },
       {"Invalid index definition for index ByNum", kIndexesInvalid},
       {"Invalid index definition for index ByNum, error fixed", kIndexesRebuilt,
        "Invalid indexes fixed"}},
      {"a BLOB block size no table can have, without BLOB fields",
       [](const TTableDamage& d) { d.SetDataHeaderInt32(data::kHdrBlobBlockSize, 1001); },
       {"Invalid BLOB block size in table header"},
       {"Invalid BLOB block size in table header, error fixed"}},
      {"a compression level on a field that is not a BLOB",
       [](const TTableDamage& d) {
         TTableDamage::WriteBytes(d.DataPath(),
                                  static_cast<int64_t>(data::kDataHeaderSize + data::kFieldDefSize +
                                                       data::kFdCompression),
                                  {3});
       },
       {"Invalid field compression for field Num in table header"},
       {"Invalid field compression for field Num in table header, error fixed"}},
      {"an index page size no table can have",
       [](const TTableDamage& d) { d.SetDataHeaderInt32(data::kHdrIndexPageSize, 1001); },
       {"Invalid index page size in table header", kIndexesInvalid},
       {"Invalid index page size in table header, error fixed", kIndexesRebuilt,
        "Invalid indexes fixed"}},
      // Values the open of the index file refuses as well: verify used to
      // stop on them with an error instead of reporting them.
      {"an index page size of 8",
       [](const TTableDamage& d) { d.SetDataHeaderInt32(data::kHdrIndexPageSize, 8); },
       {"Invalid index page size in table header", kIndexesInvalid},
       {"Invalid index page size in table header, error fixed", kIndexesRebuilt,
        "Invalid indexes fixed"}},
      {"an index page size past the largest",
       [](const TTableDamage& d) { d.SetDataHeaderInt32(data::kHdrIndexPageSize, 100000); },
       {"Invalid index page size in table header", kIndexesInvalid},
       {"Invalid index page size in table header, error fixed", kIndexesRebuilt,
        "Invalid indexes fixed"}},
      {"a secondary index count past 30",
       [](const TTableDamage& d) {
         TTableDamage::WriteBytes(d.IndexPath(), static_cast<int64_t>(index::kHdrSecondaryCount), {99});
       },
       {"Invalid index count of 99 in index header", kIndexesInvalid},
       {"Invalid index count of 99 in index header, error fixed", kIndexesRebuilt,
        "Invalid indexes fixed"}},
  };
  for (const TRuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    CreatePlainTable();
    c.damage(Damage());

    ExpectVerifyThenRepair(c.verify_findings, c.repair_findings);

    const TRunResult after = Verify();
    EXPECT_TRUE(after.result);
    EXPECT_EQ(after.log, (TLog{kVerifyStart, kVerifyEnd}));
    EXPECT_NO_THROW(Optimize());
    EXPECT_EQ(Damage().DataHeaderInt32(data::kHdrRecordCount), 3);
    EXPECT_TRUE(Run(true).result) << "the optimized table does not verify clean";
  }
}

// A repaired size is the nearest one a table can have.
TEST_F(CreationRulesTest, RepairTakesTheNearestValidSize) {
  struct TSizeCase {
    size_t offset;
    int32_t stored;
    int32_t repaired;
  };
  for (const TSizeCase& c : std::vector<TSizeCase>{{data::kHdrBlobBlockSize, 1001, 1008},
                                                   {data::kHdrBlobBlockSize, 0, 64},
                                                   {data::kHdrBlobBlockSize, -5, 64},
                                                   {data::kHdrBlobBlockSize, 1 << 20, 65536},
                                                   {data::kHdrIndexPageSize, 3001, 3008},
                                                   {data::kHdrIndexPageSize, 512, 1024},
                                                   {data::kHdrIndexPageSize, 20000, 16384}}) {
    SCOPED_TRACE(std::to_string(c.offset) + ": " + std::to_string(c.stored));
    CreatePlainTable();
    Damage().SetDataHeaderInt32(c.offset, c.stored);
    Run(false);
    EXPECT_EQ(Damage().DataHeaderInt32(c.offset), c.repaired);
    EXPECT_TRUE(Run(true).result);
  }
}

// A stored maximum below a stored value (a damaged or later-changed
// definition): verify has nothing to say about values, and optimize copies
// the record instead of failing with 9731 and losing it.
TEST_F(CreationRulesTest, OptimizeKeepsAValueAboveTheFieldsMaximum) {
  CreatePlainTable();
  const int64_t num_def = static_cast<int64_t>(data::kDataHeaderSize + data::kFieldDefSize);
  TTableDamage::WriteBytes(Damage().DataPath(), num_def + static_cast<int64_t>(data::kFdMaxValue),
                           {1, '0'});  // the text "0", length first
  EXPECT_TRUE(Verify().result);
  EXPECT_NO_THROW(Optimize());
  EXPECT_EQ(Damage().DataHeaderInt32(data::kHdrRecordCount), 3);
}

}  // namespace
}  // namespace varnex
