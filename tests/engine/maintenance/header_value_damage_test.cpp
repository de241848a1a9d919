// Header values that the open of a table refuses, but that verify and repair
// must get past to report: an index page size no table can have, and a
// secondary index count past the limit. Verify finishes with the findings,
// repair fixes them and rebuilds the indexes, and the next verify is clean.
// (Values that leave the records unreadable are the structure check's:
// repair_safety_test.cpp.)
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/data/data_format.h"
#include "engine/index/index_format.h"
#include "engine/maintenance/table_damage.h"
#include "engine/maintenance/verify_repair_fixture.h"

namespace varnex {
namespace {

struct THeaderCase {
  const char* name;
  std::function<void(const TTableDamage&)> damage;
  TLog verify_findings;
  TLog repair_findings;
};

const std::string kIndexesInvalid = "Indexes do not match record data and are invalid";
const std::string kIndexesRebuilt =
    "Indexes do not match record data and are invalid, starting to fix indexes";

TEST_F(VerifyRepairTest, HeaderValuesTheOpenRefuses) {
  const std::vector<THeaderCase> cases = {
      {"index page size 8",
       [](const TTableDamage& d) { d.SetDataHeaderInt32(data::kHdrIndexPageSize, 8); },
       {"Invalid index page size in table header", kIndexesInvalid},
       {"Invalid index page size in table header, error fixed", kIndexesRebuilt,
        "Invalid indexes fixed"}},
      {"index page size past the largest",
       [](const TTableDamage& d) { d.SetDataHeaderInt32(data::kHdrIndexPageSize, 100000); },
       {"Invalid index page size in table header", kIndexesInvalid},
       {"Invalid index page size in table header, error fixed", kIndexesRebuilt,
        "Invalid indexes fixed"}},
      {"secondary index count 99",
       [](const TTableDamage& d) {
         TTableDamage::WriteBytes(d.IndexPath(), static_cast<int64_t>(index::kHdrSecondaryCount), {99});
       },
       {"Invalid index count of 99 in index header", kIndexesInvalid},
       {"Invalid index count of 99 in index header, error fixed", kIndexesRebuilt,
        "Invalid indexes fixed"}},
  };
  for (const THeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    CreateTable();
    c.damage(Damage());

    ExpectVerifyThenRepair(c.verify_findings, c.repair_findings);
    EXPECT_EQ(Damage().DataHeaderInt32(data::kHdrRecordCount), 3);

    const TRunResult after = Verify();
    EXPECT_TRUE(after.result);
    EXPECT_EQ(after.log, (TLog{kVerifyStart, kVerifyEnd}));
  }
}

}  // namespace
}  // namespace varnex
