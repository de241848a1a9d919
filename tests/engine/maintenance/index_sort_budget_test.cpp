// Index rebuilds whose keys exceed the sort memory (sorted in runs on disk
// and merged) write the same files as rebuilds sorted wholly in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/engine/maintenance/optimize_fixture.h"

namespace varnex::testing {
namespace {

class IndexSortBudgetTest : public OptimizeFixture {
 protected:
  void SetUp() override {
    OptimizeFixture::SetUp();
    std::vector<std::string> names;
    for (int i = 0; i < 3000; ++i) names.push_back("N" + std::to_string(i * 7919 % 3001));
    std::shuffle(names.begin(), names.end(), std::mt19937(42));
    CreatePeople(names);
    for (const char* ext : {".dat", ".idx", ".blb"}) original_.push_back(ReadWholeFile(DbFile(ext)));
  }
  void TearDown() override {
    Engine().MutableSettings().index_sort_memory = saved_budget_;
    OptimizeFixture::TearDown();
  }

  void RestoreOriginal() {
    const char* exts[] = {".dat", ".idx", ".blb"};
    for (size_t i = 0; i < 3; ++i) {
      std::filesystem::remove(DbFile(exts[i]));
      WriteWholeFile(DbFile(exts[i]), original_[i]);
    }
    for (const char* ext : {".dbk", ".ibk", ".bbk"}) std::filesystem::remove(DbFile(ext));
  }

  // The table's three files after `operation` ran with the given sort memory.
  template <typename TOperation>
  std::vector<std::vector<uint8_t>> FilesAfter(uint64_t budget, TOperation operation) {
    RestoreOriginal();
    Engine().MutableSettings().index_sort_memory = budget;
    operation();
    std::vector<std::vector<uint8_t>> files;
    for (const char* ext : {".dat", ".idx", ".blb"}) files.push_back(ReadWholeFile(DbFile(ext)));
    // The data header's last-update time (8 bytes at 63) is the clock's.
    std::fill_n(files[0].begin() + 63, 8, uint8_t{0});
    return files;
  }

  void ForcedRepair() {
    TDataCursor cursor(*directory_);
    cursor.SetTableName(kPeople);
    cursor.SetExclusive(true);
    cursor.VerifyRepair(false, false, true, false, false);
  }

  std::vector<std::vector<uint8_t>> original_;
  uint64_t saved_budget_ = Engine().Settings().index_sort_memory;
};

TEST_F(IndexSortBudgetTest, ForcedRepairWritesTheSameFilesWithRunsOnDisk) {
  const auto in_memory = FilesAfter(uint64_t{64} << 20, [&] { ForcedRepair(); });
  const auto merged = FilesAfter(2048, [&] { ForcedRepair(); });
  EXPECT_TRUE(in_memory == merged);
  EXPECT_NE(in_memory[1], original_[1]);  // the indexes were rebuilt
  EXPECT_TRUE(std::filesystem::is_empty(private_dir_.path()));
}

TEST_F(IndexSortBudgetTest, OptimizeWritesTheSameFilesWithRunsOnDisk) {
  const auto in_memory = FilesAfter(uint64_t{64} << 20, [&] { Optimize("ByNum"); });
  const auto rows = ReadRows();
  const auto merged = FilesAfter(2048, [&] { Optimize("ByNum"); });
  EXPECT_TRUE(in_memory == merged);
  EXPECT_EQ(rows.size(), 3000u);
  // Nothing of the sort runs is left (the temporary table's directory keeps
  // its lock file).
  for (const auto& entry : std::filesystem::directory_iterator(private_dir_.path())) {
    EXPECT_EQ(entry.path().filename(), "varnex.lck");
  }
}

}  // namespace
}  // namespace varnex::testing
