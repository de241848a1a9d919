// What optimize tells its caller: 100 percent only once the new files are
// in place, and every error naming the table being optimized, never the
// temporary table the copy is built in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "varnex/error_codes.h"
#include "engine/base/errors.h"
#include "engine/maintenance/optimize_errors.h"
#include "engine/maintenance/table_damage.h"
#include "tests/engine/maintenance/optimize_fixture.h"

namespace varnex::testing {
namespace {

using OptimizeOutcomeTest = OptimizeFixture;

// Seven records make seven reports, each the copied share truncated to a whole percent: 100*1/7
// gives 14, 100*4/7 gives 57 and 100*7/7 gives 100. The third argument of OptimizeTable has to be
// true for any report to be made.
TEST_F(OptimizeOutcomeTest, HundredPercentComesOnlyWithTheNewFilesInPlace) {
  CreatePeople(SevenNames());
  std::vector<int32_t> progress;
  bool in_place_at_100 = false;
  TDataCursor cursor(*directory_);
  cursor.SetTableName(kPeople);
  cursor.SetExclusive(true);
  cursor.SetPercentHandler([&](TDataCursor&, int32_t p) {
    progress.push_back(p);
    // The backup of the old data (.dbk) and the new data file (.dat) must both be on disk when 100
    // is reported, not only after OptimizeTable returns.
    if (p == 100) in_place_at_100 = DbExists(".dbk") && DbExists(".dat");
  });
  cursor.OptimizeTable("ByName", false, true);
  EXPECT_EQ(progress, (std::vector<int32_t>{14, 28, 42, 57, 71, 85, 100}));
  EXPECT_TRUE(in_place_at_100);
}

TEST_F(OptimizeOutcomeTest, AFailedCopyNamesTheTableAndNeverReachesHundred) {
  CreatePeople(SevenNames());
  // Record 2 takes record 1's name: the unique index ByName of the new
  // table rejects it.
  TTableDamage damage(db_dir_.File(kPeople));
  size_t name_offset = 0;
  {
    // The cursor in this block is only used to learn where Name lies in a record, and it closes
    // before any bytes are written.
    TDataCursor cursor(*directory_);
    cursor.SetTableName(kPeople);
    cursor.OpenCursor();
    name_offset = cursor.FieldByName("Name")->DataOffset();
  }
  const int64_t at = static_cast<int64_t>(name_offset);
  // This copies 20 bytes of record 1's Name over the same place in record 2, so the two rows share
  // a name.
  TTableDamage::WriteBytes(damage.DataPath(), damage.RecordOffset(2) + at,
                           TTableDamage::ReadBytes(damage.DataPath(), damage.RecordOffset(1) + at, 20));
  // The bytes of the table files and the directory listing are taken here, so the checks below can
  // show that the failed optimize changed and left nothing.
  const auto before = damage.Snapshot();
  const std::vector<std::string> files = FilesIn(db_dir_.path());

  std::vector<int32_t> progress;
  try {
    TDataCursor cursor(*directory_);
    cursor.SetTableName(kPeople);
    cursor.SetExclusive(true);
    cursor.SetPercentHandler([&progress](TDataCursor&, int32_t p) { progress.push_back(p); });
    // An empty index name copies in primary order, yet the error must still name ByName, the
    // unique index of the new table that refused the row.
    cursor.OptimizeTable("", false, true);
    ADD_FAILURE() << "no error";
  } catch (const EVARNEXEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), VARNEX_KEYVIOL);
    EXPECT_EQ(e.ErrorTableName(), kPeople);
    EXPECT_EQ(e.ErrorIndexName(), "ByName");
    EXPECT_NE(std::string(e.what()).find("'people'"), std::string::npos) << e.what();
  }
  // A failed copy may stop at any share, but it never reports 100.
  EXPECT_TRUE(progress.empty() || progress.back() < 100) << ::testing::PrintToString(progress);
  EXPECT_EQ(damage.Snapshot(), before);
  EXPECT_EQ(FilesIn(db_dir_.path()), files);
  // The temporary table built in the private directory is gone after the failure.
  EXPECT_TRUE(FilesIn(private_dir_.path()).empty());
}

// NamesTable accepts the temporary name alone, as a path with any extension, or under Memory:. A
// longer name such as 1617701 or 161770x does not match.
TEST(OptimizeErrorNamingTest, TheTemporaryTableByNameOrFile) {
  struct TCase {
    const char* named;
    bool names_temporary;
  };
  const TCase cases[] = {
      {"161770", true},           {"/private/161770.dat", true}, {"Memory:Temp/161770.blb", true},
      {"people", false},          {"/db/people.dat", false},     {"1617701", false},
      {"/private/161770x.idx", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.named);
    try {
      RaiseTableError(VARNEX_WRITEERR, c.named);
    } catch (const EVARNEXEngineError& e) {
      EXPECT_EQ(NamesTable(e, "161770"), c.names_temporary);
      // Only an error that names the temporary table is raised again, under the real table's name
      // and with the same code.
      if (!c.names_temporary) continue;
      try {
        RaiseNamingTable(e, "people");
      } catch (const EVARNEXEngineError& renamed) {
        EXPECT_EQ(renamed.ErrorCode(), VARNEX_WRITEERR);
        EXPECT_EQ(renamed.ErrorTableName(), "people");
      }
    }
  }
}

}  // namespace
}  // namespace varnex::testing
