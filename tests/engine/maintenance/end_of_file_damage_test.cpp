// Files cut short by a crash or a full disk, and header counts that claim
// more units than a file holds: verify reports the header findings and
// finishes with its end line, repair fixes them, and the next verify is
// clean. The table is the verify fixture's: record 1's memo takes BLOB
// blocks 1 -> 2 -> 3, record 2's block 4 (when the table has 2 records or
// more).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/blob/blob_format.h"
#include "engine/data/data_format.h"
#include "engine/maintenance/table_damage.h"
#include "engine/maintenance/verify_repair_fixture.h"

namespace varnex {
namespace {

void CutFile(const std::string& path, int64_t bytes) {
  std::filesystem::resize_file(path, std::filesystem::file_size(path) - bytes);
}

struct TEndCase {
  const char* name;
  std::function<void(const TTableDamage&)> damage;
  TLog verify_findings;
  TLog repair_findings;
  int32_t records_after;  // active records after repair
  int rows = 3;           // records in the table before the damage
};

TEST_F(VerifyRepairTest, FilesShorterThanTheirHeadersSay) {
  const std::vector<TEndCase> cases = {
      {"data file cut by one byte",
       [](const TTableDamage& d) { CutFile(d.DataPath(), 1); },
       {"Physical records not aligned on even record size boundaries",
        "Physical record count not correct", kIndexesInvalid, "Invalid total record count of 3"},
       {"Physical records not aligned on even record size boundaries, error fixed",
        "Physical record count not correct, error fixed", kIndexesRebuilt,
        "Invalid indexes fixed", "Invalid total record count of 3, error fixed"},
       2},
      {"data file cut by a whole record",
       [](const TTableDamage& d) {
         CutFile(d.DataPath(), d.RecordOffset(2) - d.RecordOffset(1));
       },
       {"Physical record count not correct", kIndexesInvalid, "Invalid total record count of 3"},
       {"Physical record count not correct, error fixed", kIndexesRebuilt,
        "Invalid indexes fixed", "Invalid total record count of 3, error fixed"},
       2},
      {"next physical record one too high",
       [](const TTableDamage& d) { d.SetDataHeaderInt32(data::kHdrNextRecordNo, 5); },
       {"Physical record count not correct"},
       {"Physical record count not correct, error fixed"},
       3},
      {"next BLOB block one too high",
       [](const TTableDamage& d) {
         TTableDamage::WriteInt32(d.BlobPath(), kBlobNextBlockOffset, 6);
       },
       {"Physical BLOB block count not correct"},
       {"Physical BLOB block count not correct, error fixed"},
       3},
      // Only record 1: the file ends with the tail of its three-block chain,
      // which the chain walk reads ahead into.
      {"next BLOB block one too high after a chain's last block",
       [](const TTableDamage& d) {
         TTableDamage::WriteInt32(d.BlobPath(), kBlobNextBlockOffset, 5);
       },
       {"Physical BLOB block count not correct"},
       {"Physical BLOB block count not correct, error fixed"},
       1,
       1},
      {"BLOB file cut inside its last block",
       [](const TTableDamage& d) { CutFile(d.BlobPath(), 100); },
       {"BLOB blocks not aligned on even block size boundaries",
        "Physical BLOB block count not correct",
        "Invalid BLOB offset into BLOB file for physical record # 2"},
       {"BLOB blocks not aligned on even block size boundaries, error fixed",
        "Physical BLOB block count not correct, error fixed",
        "Invalid BLOB offset into BLOB file for physical record # 2, error fixed"},
       3},
      {"BLOB file cut by a whole block inside a chain",
       [](const TTableDamage& d) { CutFile(d.BlobPath(), 2 * 512); },
       {"Physical BLOB block count not correct",
        "Invalid intra-block pointer in BLOB file for physical record # 1",
        "BLOB size mismatch in BLOB file for physical record # 1",
        "Invalid BLOB offset into BLOB file for physical record # 2"},
       {"Physical BLOB block count not correct, error fixed",
        "Invalid intra-block pointer in BLOB file for physical record # 1, error fixed",
        "BLOB size mismatch in BLOB file for physical record # 1, error fixed",
        "Invalid BLOB offset into BLOB file for physical record # 2, error fixed"},
       3},
      {"index file cut inside its last page",
       [](const TTableDamage& d) { CutFile(d.IndexPath(), 100); },
       {kIndexesInvalid},
       {kIndexesRebuilt, "Invalid indexes fixed"},
       3},
  };
  for (const TEndCase& c : cases) {
    SCOPED_TRACE(c.name);
    CreateTable(c.rows);
    c.damage(Damage());

    ExpectVerifyThenRepair(c.verify_findings, c.repair_findings);
    EXPECT_EQ(Damage().DataHeaderInt32(data::kHdrRecordCount), c.records_after);

    const TRunResult after = Verify();
    EXPECT_TRUE(after.result);
    EXPECT_EQ(after.log, (TLog{kVerifyStart, kVerifyEnd}));
  }
}

}  // namespace
}  // namespace varnex
