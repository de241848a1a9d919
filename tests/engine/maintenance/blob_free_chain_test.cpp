// The BLOB file's free block chain: verify reports a chain that loops,
// leaves the file or runs into a block a value uses; repair rebuilds it from
// the blocks no value uses, after which new values never share a block with
// old ones. The fixture's table uses blocks 1 -> 2 -> 3 (record 1) and 4
// (record 2); each case first appends blocks 5 and 6 as the free chain
// 5 -> 6.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/coding.h"
#include "engine/blob/blob_format.h"
#include "engine/cursor/data_cursor.h"
#include "engine/maintenance/table_damage.h"
#include "engine/maintenance/verify_repair_fixture.h"

namespace varnex {
namespace {

constexpr int32_t kBlockSize = 512;

void AppendFreeChain(const TTableDamage& d) {
  std::filesystem::resize_file(d.BlobPath(), kBlobHeaderSize + 6 * kBlockSize);
  TTableDamage::WriteInt32(d.BlobPath(), kBlobNextBlockOffset, 7);
  TTableDamage::WriteInt32(d.BlobPath(), kBlobFreeHeadOffset, 5);
  d.SetBlockInt32(5, kBlockNextOffset, 6);
}

struct TFreeChainCase {
  const char* name;
  std::function<void(const TTableDamage&)> damage;
};

// The memo of every active record, in physical order.
std::vector<std::vector<uint8_t>> Memos(TDataDirectory& directory) {
  TDataCursor cursor(directory);
  cursor.SetTableName(kTable);
  cursor.OpenCursor();
  const int32_t notes = cursor.FieldByName("Notes")->FieldNo();
  std::vector<std::vector<uint8_t>> memos;
  for (int32_t no = 1; no <= cursor.PhysicalRecordCount(); ++no) {
    TPinnedRecord record = cursor.ReadPhysicalRecord(no);
    memos.push_back(cursor.ReadBlobValue(notes, record.Bytes()));
  }
  cursor.CloseCursor();
  return memos;
}

TEST_F(VerifyRepairTest, SoundFreeBlobChainPasses) {
  CreateTable();
  AppendFreeChain(Damage());
  EXPECT_EQ(Verify().log, (TLog{kVerifyStart, kVerifyEnd}));
  EXPECT_EQ(Run(false).log, (TLog{kRepairStart, kRepairEnd}));
}

TEST_F(VerifyRepairTest, DamagedFreeBlobChainIsRebuiltFromUnusedBlocks) {
  const std::vector<TFreeChainCase> cases = {
      {"loop", [](const TTableDamage& d) { d.SetBlockInt32(6, kBlockNextOffset, 5); }},
      {"self link", [](const TTableDamage& d) { d.SetBlockInt32(6, kBlockNextOffset, 6); }},
      {"link into a value", [](const TTableDamage& d) { d.SetBlockInt32(6, kBlockNextOffset, 4); }},
      {"head on a value",
       [](const TTableDamage& d) {
         TTableDamage::WriteInt32(d.BlobPath(), kBlobFreeHeadOffset, 2);
       }},
      {"link out of range",
       [](const TTableDamage& d) { d.SetBlockInt32(6, kBlockNextOffset, 99); }},
      {"negative link", [](const TTableDamage& d) { d.SetBlockInt32(5, kBlockNextOffset, -3); }},
  };
  for (const TFreeChainCase& c : cases) {
    SCOPED_TRACE(c.name);
    CreateTable();
    AppendFreeChain(Damage());
    const auto memos = Memos(*directory_);
    c.damage(Damage());

    const TRunResult verify = Verify();
    EXPECT_FALSE(verify.result);
    EXPECT_EQ(verify.log, (TLog{kVerifyStart, "Free BLOB block chain is invalid", kVerifyEnd}));

    const TRunResult repair = Run(false);
    EXPECT_FALSE(repair.result);
    EXPECT_EQ(repair.log,
              (TLog{kRepairStart, "Free BLOB block chain is invalid, error fixed", kRepairEnd}));
    // Blocks 5 and 6, the only ones no value uses, pushed in block order.
    EXPECT_EQ(DecodeInt32(TTableDamage::ReadBytes(Damage().BlobPath(), kBlobFreeHeadOffset, 4).data()),
              6);
    EXPECT_EQ(Damage().BlockInt32(6, kBlockNextOffset), 5);
    EXPECT_EQ(Damage().BlockInt32(5, kBlockNextOffset), 0);
    EXPECT_EQ(Verify().log, (TLog{kVerifyStart, kVerifyEnd}));

    // A new three-block value takes the two free blocks and one appended
    // block; the old values are untouched.
    {
      TDataCursor cursor(*directory_);
      cursor.SetTableName(kTable);
      cursor.OpenCursor();
      TRecordImage image = cursor.NewRecord();
      image.SetString("Name", "epsilon").SetInt32("Num", 4);
      image.SetBlob("Notes", std::vector<uint8_t>(1200, 'z'));
      cursor.InsertRecord(image);
      cursor.CloseCursor();
    }
    auto expected = memos;
    expected.push_back(std::vector<uint8_t>(1200, 'z'));
    EXPECT_EQ(Memos(*directory_), expected);
    EXPECT_EQ(Verify().log, (TLog{kVerifyStart, kVerifyEnd}));
  }
}

}  // namespace
}  // namespace varnex
