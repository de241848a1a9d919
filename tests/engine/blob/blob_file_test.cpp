// TBlobFile: creating and opening, header checks, file-level parameters,
// encryption of header and blocks, emptying.
#include <gtest/gtest.h>

#include "blob_fixture.h"
#include "varnex/error_codes.h"
#include "engine/crypto/md5.h"

namespace varnex::testing {
namespace {

using BlobFileTest = BlobFileFixture;

TEST_F(BlobFileTest, CreatedFileHasFreshHeader) {
  FlushAndClose();
  const std::vector<uint8_t> disk = Disk();
  ASSERT_EQ(disk.size(), kBlobHeaderSize);
  const TBlobHeader header = TBlobHeader::DecodeFrom(disk.data());
  EXPECT_EQ(header.version, 6);
  EXPECT_EQ(header.signature, Md5Digest(std::string_view("VARNEX_SIG")));
  EXPECT_EQ(header.next_block, 1);
  EXPECT_EQ(header.free_head, 0);
  EXPECT_EQ(header.change_count, 1);

  Open();
  EXPECT_EQ(file_->LastUnitNumber(), 0);
  EXPECT_FALSE(file_->HeaderIsChanged());
  EXPECT_EQ(file_->GetFileName(), "blobtable");
  EXPECT_EQ(file_->UnitSize(), 512);
  EXPECT_EQ(file_->HeaderSize(), 512);
  EXPECT_EQ(file_->AllocGranularity(), 512);
  EXPECT_EQ(file_->PoolSize(), 32);
  EXPECT_EQ(file_->ProbeDepth(), 4);
  EXPECT_EQ(file_->GrowBy(), 32);
  EXPECT_EQ(file_->MaxBufferCount(), 32768 / 512);
  EXPECT_EQ(file_->CorruptErrorCode(), VARNEX_MEMOCORRUPT);
}

TEST_F(BlobFileTest, HeaderIsWrittenOnlyWhenChanged) {
  EXPECT_FALSE(file_->WriteHeader(false));
  const int64_t count = file_->ChangeCount();
  file_->SetFreeHead(0);  // same value: no change
  EXPECT_FALSE(file_->HeaderIsChanged());
  Write(TestBytes(10), 1);
  EXPECT_TRUE(file_->HeaderIsChanged());
  EXPECT_TRUE(file_->WriteHeader(false));
  EXPECT_EQ(file_->ChangeCount(), count + 1);
}

TEST_F(BlobFileTest, OpenRejectsForeignHeaders) {
  FlushAndClose();
  const std::vector<uint8_t> good = Disk();
  struct Case {
    const char* what;
    size_t offset;
    uint8_t value;
    uint16_t code;
  };
  const Case cases[] = {
      {"older version", kBlobVersionOffset, 5, VARNEX_OLDVERSION},
      {"version 0", kBlobVersionOffset, 0, VARNEX_OLDVERSION},
      {"newer version", kBlobVersionOffset, 7, VARNEX_BADSIGNATURE},
      {"signature", kBlobSignatureOffset + 3, 0x00, VARNEX_BADSIGNATURE},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    bytes[c.offset] = c.value;
    WriteWholeFile(Path(), bytes);
    EXPECT_EQ(ErrorCodeRaisedBy([&] { Open(); }), c.code) << c.what;
    EXPECT_FALSE(file_->IsOpen()) << c.what;
  }
  // A header cut short is no BLOB file (as for the data and index files),
  // not a read error and not a crash.
  WriteWholeFile(Path(), std::vector<uint8_t>(good.begin(), good.begin() + 100));
  EXPECT_EQ(ErrorCodeRaisedBy([&] { Open(); }), VARNEX_BADSIGNATURE);
  EXPECT_FALSE(file_->IsOpen());
  // An impossible block size from the data header.
  WriteWholeFile(Path(), good);
  EXPECT_EQ(ErrorCodeRaisedBy([&] { Open(0); }), VARNEX_HEADERCORRUPT);
}

TEST_F(BlobFileTest, SignatureOfTheEngineOrTheDefault) {
  // Made under another engine signature: opens only under that signature.
  owner_.settings.signature = "OTHER_SIG";
  Create();
  FlushAndClose();
  EXPECT_NO_THROW(Open());
  file_->Close();
  owner_.settings.signature = "VARNEX_SIG";
  EXPECT_EQ(ErrorCodeRaisedBy([&] { Open(); }), VARNEX_BADSIGNATURE);
  // Made under the default signature: opens under any.
  Create();
  FlushAndClose();
  owner_.settings.signature = "THIRD_SIG";
  EXPECT_NO_THROW(Open());
}

TEST_F(BlobFileTest, VerifyHeaderChecksFreeHead) {
  struct Case {
    int32_t next_block;
    int32_t free_head;
    bool sound;
  };
  const Case cases[] = {{1, 0, true}, {1, 1, false}, {5, 4, true},
                        {5, 5, false}, {5, -3, false}, {0, 0, false}};
  for (const Case& c : cases) {
    file_->SetNextBlockNumber(c.next_block);
    file_->SetFreeHead(c.free_head);
    EXPECT_EQ(ErrorCodeRaisedBy([&] { file_->VerifyHeader(); }),
              c.sound ? 0 : VARNEX_HEADERCORRUPT)
        << c.next_block << "/" << c.free_head;
    // The file holds no blocks: only next block 1 with no free block agrees
    // with its size.
    EXPECT_EQ(file_->RepairHeader(nullptr, true), c.next_block == 1 && c.free_head == 0);
  }
  file_->SetNextBlockNumber(1);
  file_->SetFreeHead(0);
}

TEST_F(BlobFileTest, BadHeaderCountersRaiseInsteadOfCrashing) {
  // Free head beyond the blocks, negative free head, negative block count.
  struct Case {
    int32_t next_block;
    int32_t free_head;
  };
  for (const Case& c : {Case{1, 7}, Case{3, -1}, Case{-4, 0}}) {
    Create();
    Write(TestBytes(1000), 1);
    file_->SetNextBlockNumber(c.next_block);
    file_->SetFreeHead(c.free_head);
    EXPECT_EQ(ErrorCodeRaisedBy([&] { Write(TestBytes(10), 2); }), VARNEX_MEMOCORRUPT)
        << c.next_block << "/" << c.free_head;
    EXPECT_EQ(file_->CheckCache(), "");
  }
}

TEST_F(BlobFileTest, EncryptedTablesEncryptHeaderAndBlocks) {
  owner_.encrypted = true;
  Create();
  const std::vector<uint8_t> value = TestBytes(700);
  const TBlobReference ref = Write(value, 5);
  FlushAndClose();

  const std::vector<uint8_t> disk = Disk();
  ASSERT_EQ(disk.size(), 512u + 2 * 512u);
  // Nothing readable on disk: the header's version and the block's BLOB ID
  // are scrambled.
  EXPECT_NE(disk[kBlobVersionOffset], 6);
  EXPECT_NE(DecodeInt32(&disk[512 + kBlockBlobIdOffset]), 5);

  Open();
  EXPECT_EQ(file_->LastUnitNumber(), 2);
  EXPECT_EQ(Read(ref), value);
  // Without the key the header does not even look like a BLOB file.
  file_->Close();
  owner_.encrypted = false;
  EXPECT_NE(ErrorCodeRaisedBy([&] { Open(); }), 0);
}

TEST_F(BlobFileTest, EmptyFileDropsEveryBlock) {
  Write(TestBytes(2000), 1);
  file_->FlushDirty();
  Write(TestBytes(600), 2);  // dirty blocks still cached
  file_->EmptyFile();
  EXPECT_EQ(file_->NextBlockNumber(), 1);
  EXPECT_EQ(file_->FreeHead(), 0);
  EXPECT_EQ(file_->CacheCount(), 0);
  FlushAndClose();
  EXPECT_EQ(Disk().size(), kBlobHeaderSize);
}

TEST_F(BlobFileTest, BlockDataAccessStaysInsideTheDataArea) {
  TPinnedBlock block = file_->AllocateBlock(nullptr);
  const std::vector<uint8_t> bytes = TestBytes(494);
  file_->WriteBlockData(*block, 0, 494, bytes.data());
  EXPECT_EQ(block->Used(), 494);
  file_->WriteBlockData(*block, 10, 20, bytes.data());
  EXPECT_EQ(block->Used(), 30);

  std::vector<uint8_t> out(494, 0);
  EXPECT_EQ(file_->ReadBlockData(*block, 0, 494, out.data()), 30);
  EXPECT_EQ(file_->ReadBlockData(*block, 25, 100, out.data()), 5);
  EXPECT_EQ(file_->ReadBlockData(*block, 40, 10, out.data()), 0);

  for (const auto& range : {std::pair{0, 495}, std::pair{490, 5}, std::pair{-1, 3},
                            std::pair{0, -1}}) {
    const int32_t offset = range.first;
    const int32_t count = range.second;
    EXPECT_EQ(ErrorCodeRaisedBy([&] { file_->ReadBlockData(*block, offset, count, out.data()); }),
              VARNEX_INVALIDBLOBLEN);
    EXPECT_EQ(ErrorCodeRaisedBy(
                  [&] { file_->WriteBlockData(*block, offset, count, bytes.data()); }),
              VARNEX_INVALIDBLOBLEN);
  }
  // A corrupt used count never lets a read run past the data area.
  block->SetUsed(60000);
  EXPECT_EQ(file_->ReadBlockData(*block, 0, 494, out.data()), 494);
}

}  // namespace
}  // namespace varnex::testing
