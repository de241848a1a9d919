// Index structure that later operations rely on: each case damages the
// index file of a table whose indexes are two levels deep (1024-byte pages,
// 400 records) in a way that keeps every record's keys findable, and
// verify must still call the indexes invalid; repair must rebuild them so
// that the next verify is clean and optimize succeeds.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/coding.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/cursor/data_cursor.h"
#include "engine/index/index_format.h"
#include "engine/maintenance/table_damage.h"
#include "support/temp_dir.h"

namespace varnex {
namespace {

using testing::TTableDamage;
using testing::TTempDir;
using TLog = std::vector<std::string>;

constexpr const char* kTable = "items";
constexpr int32_t kPageSize = 1024;
constexpr int kRows = 400;
// Page header fields (kind, count, previous, next).
constexpr size_t kPageKind = 0;
constexpr size_t kPagePrevious = 3;
constexpr size_t kPageNext = 7;
// Interior entries of the 5-byte keys of both indexes: key, child, count.
constexpr size_t kInteriorEntry = 5 + 4 + 4;

std::string MaskTime(const std::string& line) {
  for (const char* marker : {"started at ", "completed at "}) {
    const size_t at = line.find(marker);
    if (at != std::string::npos) return line.substr(0, at) + marker + "<time>";
  }
  return line;
}

class IndexStructureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session_ = &Engine().CreateSession();
    directory_ = &session_->OpenDirectory("db", dir_.path());
    TTableDefinition def;
    def.AddIntegerField("Num").AddIndex("ByNum", {"Num"}, TIndexOptions{.unique = true});
    def.SetIndexPageSize(kPageSize);
    TDataCursor cursor(*directory_);
    cursor.SetTableName(kTable);
    cursor.CreateTable(def, TCreateTableOptions{.replace_existing = true});
    // Descending numbers, so the two indexes order the records differently.
    for (int i = 0; i < kRows; ++i) cursor.InsertRecord(cursor.NewRecord().SetInt32("Num", kRows - i));
    cursor.CloseCursor();
  }
  void TearDown() override {
    session_->CloseDirectory(*directory_);
    Engine().FreeSession(*session_);
  }

  std::pair<bool, TLog> Run(bool verify) {
    TLog log;
    TDataCursor cursor(*directory_);
    cursor.SetTableName(kTable);
    cursor.SetExclusive(true);
    // The findings are compared; backups have their own tests.
    cursor.SetKeepRepairBackup(false);
    cursor.SetLogHandler([&log](TDataCursor&, const std::string& line) { log.push_back(MaskTime(line)); });
    const bool result = cursor.VerifyRepair(verify, false, false, true, true);
    return {result, log};
  }

  void Optimize() {
    TDataCursor cursor(*directory_);
    cursor.SetTableName(kTable);
    cursor.SetExclusive(true);
    cursor.OptimizeTable("ByNum", false, false);
  }

  static void Restore(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  TTableDamage Damage() const { return TTableDamage(dir_.File(kTable)); }
  int32_t HeaderInt32(size_t offset) const {
    return DecodeInt32(TTableDamage::ReadBytes(Damage().IndexPath(), static_cast<int64_t>(offset), 4).data());
  }
  void SetHeaderInt32(size_t offset, int32_t value) const {
    TTableDamage::WriteInt32(Damage().IndexPath(), static_cast<int64_t>(offset), value);
  }
  int32_t Root(int slot) const { return HeaderInt32(index::kHdrRootPages + 4 * static_cast<size_t>(slot)); }
  int32_t PageInt32(int32_t page, size_t offset) const {
    return DecodeInt32(Damage().PageBytes(page, offset, 4).data());
  }
  void SetPageInt32(int32_t page, size_t offset, int32_t value) const {
    std::vector<uint8_t> bytes(4);
    EncodeInt32(bytes.data(), value);
    Damage().SetPageBytes(page, offset, bytes);
  }
  // Child page of entry i (from 1) of an interior page, and the offset of
  // that entry's subtree count.
  static size_t ChildOffset(size_t i) { return index::kPageHeaderSize + (i - 1) * kInteriorEntry + 5; }
  static size_t CountOffset(size_t i) { return ChildOffset(i) + 4; }
  int32_t Child(int32_t page, size_t i) const { return PageInt32(page, ChildOffset(i)); }

  TTempDir dir_;
  TDataSession* session_ = nullptr;
  TDataDirectory* directory_ = nullptr;
};

TEST_F(IndexStructureTest, StructuralDamageMakesIndexesInvalid) {
  struct TCase {
    const char* name;
    std::function<void()> damage;
  };
  const std::vector<TCase> cases = {
      {"a leaf's next link names a leaf of another index",
       [&] { SetPageInt32(Child(Root(0), 1), kPageNext, Child(Root(1), 2)); }},
      {"a leaf's previous link names the wrong sibling",
       [&] { SetPageInt32(Child(Root(1), 3), kPagePrevious, Child(Root(1), 1)); }},
      {"the last leaf's next link is not 0",
       [&] {
         const int32_t root = Root(1);
         const auto last = static_cast<size_t>(Damage().PageBytes(root, 1, 1)[0]);
         SetPageInt32(Child(root, last), kPageNext, Child(root, 1));
       }},
      {"a subtree count off by 7",
       [&] { SetPageInt32(Root(0), CountOffset(2), PageInt32(Root(0), CountOffset(2)) + 7); }},
      {"a leaf of kind root leaf", [&] { Damage().SetPageBytes(Child(Root(1), 2), kPageKind, {3}); }},
      {"a root of kind interior", [&] { Damage().SetPageBytes(Root(0), kPageKind, {1}); }},
      {"the next page number one too high",
       [&] { SetHeaderInt32(index::kHdrNextPage, HeaderInt32(index::kHdrNextPage) + 1); }},
      {"the free chain starts at a leaf in use",
       [&] { SetHeaderInt32(index::kHdrFirstFreePage, Child(Root(1), 2)); }},
      {"the free chain loops",
       [&] {
         // One page more, empty, on the free chain and pointing to itself.
         const int32_t page = HeaderInt32(index::kHdrNextPage);
         SetHeaderInt32(index::kHdrNextPage, page + 1);
         Damage().SetPageBytes(page, 0, std::vector<uint8_t>(kPageSize, 0));
         SetPageInt32(page, kPageNext, page);
         SetHeaderInt32(index::kHdrFirstFreePage, page);
       }},
  };
  const TLog clean = {"Verification of table items started at <time>",
                      "Verification of table items completed at <time>"};
  const TLog invalid = {"Verification of table items started at <time>",
                        "Indexes do not match record data and are invalid",
                        "Verification of table items completed at <time>"};
  const TLog repaired = {"Repair of table items started at <time>",
                         "Indexes do not match record data and are invalid, starting to fix indexes",
                         "Invalid indexes fixed", "Repair of table items completed at <time>"};
  ASSERT_EQ(Run(true), std::make_pair(true, clean));
  const auto sound = Damage().Snapshot();
  ASSERT_GE(Root(0), 1);
  // Both indexes have a root over at least three leaves.
  ASSERT_EQ(Damage().PageBytes(Root(0), kPageKind, 1)[0], 0);
  ASSERT_GE(Damage().PageBytes(Root(1), 1, 1)[0], 3);

  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Restore(Damage().DataPath(), sound[0]);
    Restore(Damage().IndexPath(), sound[1]);
    c.damage();
    const auto damaged = Damage().Snapshot();
    EXPECT_EQ(Run(true), std::make_pair(false, invalid));
    EXPECT_EQ(Damage().Snapshot(), damaged) << "verify changed a file";
    EXPECT_EQ(Run(false), std::make_pair(false, repaired));
    EXPECT_EQ(Run(true), std::make_pair(true, clean));
    EXPECT_NO_THROW(Optimize());
    EXPECT_EQ(Run(true), std::make_pair(true, clean));
  }
}

}  // namespace
}  // namespace varnex
