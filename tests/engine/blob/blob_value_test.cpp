// Writing, reading and freeing BLOB values in their block chains.
#include <gtest/gtest.h>

#include "blob_fixture.h"
#include "varnex/error_codes.h"
#include "engine/blob/blob_compression.h"

namespace varnex::testing {
namespace {

using BlobValueTest = BlobFileFixture;

// Each block is 512 bytes with an 18-byte header, leaving 494 payload bytes, after a 512-byte file
// header; 1000 bytes fill blocks 1 and 2 (494 each) and put the last 12 in block 3.
TEST_F(BlobValueTest, ThousandBytesTakeThreeChainedBlocks) {
  const std::vector<uint8_t> value = TestBytes(1000);
  const TBlobReference ref = Write(value, 7);
  EXPECT_EQ(ref, (TBlobReference{1, 7}));
  FlushAndClose();

  ASSERT_EQ(Disk().size(), 512u + 3 * 512u);
  // Only the first block carries the total size; prev and next link the chain, with 0 ending it at
  // either side.
  const TBlockHeader expected[] = {
      {.prev = 0, .next = 2, .used = 494, .blob_id = 7, .total_size = 1000},
      {.prev = 1, .next = 3, .used = 494, .blob_id = 7, .total_size = 0},
      {.prev = 2, .next = 0, .used = 12, .blob_id = 7, .total_size = 0},
  };
  for (int32_t n = 1; n <= 3; ++n) EXPECT_EQ(DiskBlockHeader(n), expected[n - 1]) << n;
  const std::vector<uint8_t> disk = Disk();
  // Value bytes 988 to 999 (after 2 * 494) start 18 header bytes into block 3, which begins at
  // file offset 512 + 2 * 512.
  EXPECT_TRUE(std::equal(value.begin() + 988, value.end(), disk.begin() + 512 + 2 * 512 + 18));

  Open();
  EXPECT_EQ(file_->NextBlockNumber(), 4);
  EXPECT_EQ(Read(ref), value);
}

TEST_F(BlobValueTest, RewriteReusesFirstBlockAndFreesTheRest) {
  const TBlobReference old_ref = Write(TestBytes(1000), 7);
  const std::vector<uint8_t> shorter = TestBytes(100, 9);
  // Passing the old reference makes this a rewrite: the 100 bytes fit in block 1, which keeps its
  // number but takes ID 8, and blocks 2 and 3 are released.
  const TBlobReference ref = Write(shorter, 8, old_ref);
  EXPECT_EQ(ref, (TBlobReference{1, 8}));
  EXPECT_EQ(Read(ref), shorter);
  // Block 3 is freed first and block 2 last, so 2 heads the free chain.
  EXPECT_EQ(FreeChain(), (std::vector<int32_t>{2, 3}));
  // Freeing does not shrink the file, so the next block number stays 4.
  EXPECT_EQ(file_->NextBlockNumber(), 4);

  // New values take the most recently freed block first, then append.
  EXPECT_EQ(Write(TestBytes(50), 9).first_block, 2);
  EXPECT_EQ(Write(TestBytes(50), 10).first_block, 3);
  EXPECT_EQ(Write(TestBytes(50), 11).first_block, 4);
  EXPECT_EQ(file_->FreeHead(), 0);

  FlushAndClose();
  EXPECT_EQ(DiskBlockHeader(1),
            (TBlockHeader{.prev = 0, .next = 0, .used = 100, .blob_id = 8, .total_size = 100}));
}

TEST_F(BlobValueTest, LongerRewriteKeepsOldBlocksAndAppends) {
  const TBlobReference old_ref = Write(TestBytes(600), 1);  // blocks 1, 2
  Write(TestBytes(10), 2);                                   // block 3
  const std::vector<uint8_t> longer = TestBytes(1400, 4);
  // 1400 bytes need three blocks (494 + 494 + 412); blocks 1 and 2 are reused and, as block 3
  // belongs to value 2, block 4 is appended.
  const TBlobReference ref = Write(longer, 3, old_ref);
  EXPECT_EQ(ref.first_block, 1);
  EXPECT_EQ(Read(ref), longer);
  FlushAndClose();
  EXPECT_EQ(DiskBlockHeader(2).next, 4);
  EXPECT_EQ(DiskBlockHeader(4).prev, 2);
  EXPECT_EQ(DiskBlockHeader(4).used, 1400 - 2 * 494);
}

TEST_F(BlobValueTest, EmptyValueFreesTheChain) {
  const TBlobReference old_ref = Write(TestBytes(1000), 7);
  // An empty value allocates nothing: the reference keeps the new ID with first block 0, and all
  // three old blocks are released.
  const TBlobReference ref = Write({}, 8, old_ref);
  EXPECT_EQ(ref, (TBlobReference{0, 8}));
  EXPECT_FALSE(ref.HasValue());
  // Freed in link order (2, 3) with the first block last: 1 heads the chain.
  EXPECT_EQ(FreeChain(), (std::vector<int32_t>{1, 3, 2}));
  EXPECT_TRUE(Read(ref).empty());
  EXPECT_EQ(Write({}, 9), (TBlobReference{0, 9}));
}

TEST_F(BlobValueTest, CompressedValueStoresCompressedSize) {
  std::vector<uint8_t> value(5000, 'a');
  for (size_t i = 0; i < value.size(); i += 17) value[i] = 'b';
  // With the fourth argument 6, only the compressed bytes are stored; the runs of 'a' compress
  // into a single block, so only block 1 is allocated.
  const TBlobReference ref = Write(value, 4, {}, 6);
  const size_t compressed = CompressBlob(value, 6, "t").size();
  ASSERT_LT(compressed, 494u);
  EXPECT_EQ(file_->NextBlockNumber(), 2);
  Reopen();
  // total_size records the compressed length, not the 5000 bytes the reader returns.
  EXPECT_EQ(DiskBlockHeader(1).total_size, static_cast<int32_t>(compressed));
  EXPECT_EQ(Read(ref, 6), value);

  // Damaged compressed bytes are reported, not returned.
  FlushAndClose();
  std::vector<uint8_t> disk = Disk();
  // 512 skips the file header and 18 the block header, so this flips the fourth stored payload
  // byte.
  disk[512 + 18 + 3] ^= 0xFF;
  WriteWholeFile(Path(), disk);
  Open();
  EXPECT_EQ(ErrorCodeRaisedBy([&] { Read(ref, 6); }), VARNEX_UNCOMPRESS);
}

TEST_F(BlobValueTest, ValueRewrittenByAnotherGivesKeyOrRecDeleted) {
  const TBlobReference ref = Write(TestBytes(1000), 8);
  // The record still says 7 while the blocks carry 8.
  EXPECT_EQ(ErrorCodeRaisedBy([&] { Read({ref.first_block, 7}); }), VARNEX_KEYORRECDELETED);
  // A later block of the chain taken over by another value.
  FlushAndClose();
  PatchBlockHeader(3, [](TBlockHeader& h) { h.blob_id = 99; });
  Open();
  EXPECT_EQ(ErrorCodeRaisedBy([&] { Read(ref); }), VARNEX_KEYORRECDELETED);
  // Writing over it must not touch the other value's first block either.
  EXPECT_EQ(ErrorCodeRaisedBy([&] { Write(TestBytes(10), 9, {ref.first_block, 7}); }),
            VARNEX_KEYORRECDELETED);
  // The rejected rewrite left the file as it was: nothing appended, nothing freed, and block 1
  // cached but not dirty.
  EXPECT_EQ(file_->NextBlockNumber(), 4);
  EXPECT_EQ(file_->FreeHead(), 0);
  ASSERT_NE(file_->FindCached(1), nullptr);
  EXPECT_FALSE(file_->FindCached(1)->Dirty());
}

struct TDamage {
  const char* what;
  int32_t block;
  std::function<void(TBlockHeader&)> change;
  uint16_t code;
};

TEST_F(BlobValueTest, DamagedChainsRaiseOnRead) {
  // Loops and links outside 1..3 give VARNEX_MEMOCORRUPT; chains that stop before total_size bytes
  // are gathered give VARNEX_ENDOFBLOB, e.g. 494 + 10 + 12 is short of 1000.
  const std::vector<TDamage> cases = {
      {"block points to itself", 2, [](TBlockHeader& h) { h.next = 2; }, VARNEX_MEMOCORRUPT},
      {"loop back to the first", 2, [](TBlockHeader& h) { h.next = 1; }, VARNEX_MEMOCORRUPT},
      {"link past the end", 2, [](TBlockHeader& h) { h.next = 40; }, VARNEX_MEMOCORRUPT},
      {"negative link", 1, [](TBlockHeader& h) { h.next = -3; }, VARNEX_MEMOCORRUPT},
      {"negative total", 1, [](TBlockHeader& h) { h.total_size = -1; }, VARNEX_MEMOCORRUPT},
      {"chain ends early", 2, [](TBlockHeader& h) { h.next = 0; }, VARNEX_ENDOFBLOB},
      {"short middle block", 2, [](TBlockHeader& h) { h.used = 10; }, VARNEX_ENDOFBLOB},
      {"huge total", 1, [](TBlockHeader& h) { h.total_size = 2147483647; }, VARNEX_ENDOFBLOB},
  };
  for (const TDamage& c : cases) {
    Create();
    const TBlobReference ref = Write(TestBytes(1000), 7);
    FlushAndClose();
    PatchBlockHeader(c.block, c.change);
    Open();
    EXPECT_EQ(ErrorCodeRaisedBy([&] { Read(ref); }), c.code) << c.what;
    // After the error the cache must still pass its check and hold no pinned block, so a failed
    // read leaves no buffer held.
    EXPECT_EQ(file_->CheckCache(), "") << c.what;
    for (int32_t n = 1; n <= 3; ++n) {
      const TBuffer* cached = file_->FindCached(n);
      EXPECT_TRUE(cached == nullptr || !cached->Pinned()) << c.what << " block " << n;
    }
  }
  // A reference that names no block of the file.
  EXPECT_EQ(ErrorCodeRaisedBy([&] { Read({9, 7}); }), VARNEX_MEMOCORRUPT);
  EXPECT_EQ(ErrorCodeRaisedBy([&] { Read({-1, 7}); }), VARNEX_MEMOCORRUPT);
}

TEST_F(BlobValueTest, FreeingALoopingChainFreesNothing) {
  const TBlobReference ref = Write(TestBytes(1400), 7);  // blocks 1, 2, 3
  FlushAndClose();
  PatchBlockHeader(3, [](TBlockHeader& h) { h.next = 2; });
  Open();
  // The loop is found before any block is released: the free head stays 0.
  EXPECT_EQ(ErrorCodeRaisedBy([&] { file_->FreeBlobChain(nullptr, ref.first_block); }),
            VARNEX_MEMOCORRUPT);
  EXPECT_EQ(file_->FreeHead(), 0);
  EXPECT_EQ(ErrorCodeRaisedBy([&] { file_->FreeBlobChain(nullptr, 0); }), VARNEX_MEMOCORRUPT);
}

TEST_F(BlobValueTest, RewriteOverALoopingChainNeverFollowsTheLoop) {
  const TBlobReference old_ref = Write(TestBytes(1400), 7);  // blocks 1, 2, 3
  FlushAndClose();
  PatchBlockHeader(2, [](TBlockHeader& h) { h.next = 1; });
  Open();
  const std::vector<uint8_t> value = TestBytes(1400, 3);
  const TBlobReference ref = Write(value, 8, old_ref);
  EXPECT_EQ(Read(ref), value);
  // Blocks 1 and 2 were reused, a fresh one appended; 3 is no longer linked.
  EXPECT_EQ(file_->NextBlockNumber(), 5);
  // Block 3 is not put on the free chain either.
  EXPECT_EQ(file_->FreeHead(), 0);
}

TEST_F(BlobValueTest, FreedBlocksAreReusedInFreeingOrder) {
  const TBlobReference a = Write(TestBytes(1000), 1);  // 1, 2, 3
  const TBlobReference b = Write(TestBytes(600), 2);   // 4, 5
  file_->FreeBlobChain(nullptr, a.first_block);        // frees 2, 3, then 1
  file_->FreeBlobChain(nullptr, b.first_block);        // frees 5, then 4
  // Each freed block goes to the head of the chain: a pushes 2, 3, 1 and b pushes 5, 4, giving 4,
  // 5, 1, 3, 2.
  EXPECT_EQ(FreeChain(), (std::vector<int32_t>{4, 5, 1, 3, 2}));

  const std::vector<uint8_t> value = TestBytes(2400, 5);  // five blocks
  const TBlobReference ref = Write(value, 3);
  // 2400 bytes take 4 * 494 + 424, so all five free blocks are used in chain order and none is
  // appended.
  EXPECT_EQ(ref.first_block, 4);
  EXPECT_EQ(file_->FreeHead(), 0);
  EXPECT_EQ(file_->NextBlockNumber(), 6);
  EXPECT_EQ(Read(ref), value);
  FlushAndClose();
  EXPECT_EQ(DiskBlockHeader(4).next, 5);
  EXPECT_EQ(DiskBlockHeader(5).next, 1);
  EXPECT_EQ(DiskBlockHeader(1).next, 3);
  EXPECT_EQ(DiskBlockHeader(3).next, 2);
  // The last block, 2, holds the remaining 2400 - 1976 = 424 bytes.
  EXPECT_EQ(DiskBlockHeader(2), (TBlockHeader{.prev = 3, .next = 0, .used = 2400 - 4 * 494,
                                              .blob_id = 3, .total_size = 0}));
}

TEST_F(BlobValueTest, PostedBuffersMustBelongToOneRecord) {
  TBlobBuffer first(nullptr, TBlobRecordIdentity{4, 40}, 1, 0, TBlobOpenMode::kReadWrite);
  TBlobBuffer second(nullptr, TBlobRecordIdentity{4, 40}, 2, 0, TBlobOpenMode::kReadWrite);
  TBlobBuffer untouched(nullptr, TBlobRecordIdentity{5, 50}, 3, 0, TBlobOpenMode::kRead);
  first.SetValue(TestBytes(700));
  second.SetValue(TestBytes(20));
  int32_t last_id = 2147483646;
  // Issues IDs in sequence and wraps from 2147483647 to 1, so the two written values get
  // 2147483647 and then 1.
  auto next_id = [&] { return last_id = last_id == 2147483647 ? 1 : last_id + 1; };

  TBlobBuffer* posted[] = {&first, &untouched, &second};
  // Only buffers with new values are written: first (700 bytes) takes blocks 1 and 2, second block
  // 3; untouched, a read-only buffer of another identity, is skipped without error.
  file_->WriteBlob(nullptr, posted, next_id);
  EXPECT_EQ(first.Reference(), (TBlobReference{1, 2147483647}));
  EXPECT_EQ(second.Reference(), (TBlobReference{3, 1}));
  EXPECT_EQ(untouched.Reference(), (TBlobReference{}));

  TBlobBuffer stranger(nullptr, TBlobRecordIdentity{5, 50}, 1, 0, TBlobOpenMode::kReadWrite);
  stranger.SetValue(TestBytes(5));
  first.SetValue(TestBytes(5));
  TBlobBuffer* mixed[] = {&first, &stranger};
  EXPECT_EQ(ErrorCodeRaisedBy([&] { file_->WriteBlob(nullptr, mixed, next_id); }),
            VARNEX_MEMOCORRUPT);
  EXPECT_EQ(last_id, 1) << "no ID is issued for a rejected post";
}

TEST_F(BlobValueTest, ReadRestartsWhenTheTableChangedOnDisk) {
  const std::vector<uint8_t> value = TestBytes(1000);
  const TBlobReference ref = Write(value, 7);
  Reopen();
  owner_.changed = true;  // the first cache miss reports a change once
  // Reopen emptied the cache, so the first block read checks for changes; the reported change
  // restarts the read, which still returns the whole value.
  EXPECT_EQ(Read(ref), value);
  EXPECT_FALSE(owner_.changed);
}

TEST_F(BlobValueTest, BufferKeepsACopyToUndoAnEdit) {
  TBlobBuffer buffer(nullptr, TBlobRecordIdentity{1, 1}, 1, 0, TBlobOpenMode::kReadWrite);
  buffer.LoadValue(TestBytes(30));
  EXPECT_FALSE(buffer.Modified());
  buffer.SaveCopy();
  buffer.SetValue(TestBytes(5, 9));
  EXPECT_TRUE(buffer.Modified());
  EXPECT_TRUE(buffer.RestoreCopy());
  EXPECT_EQ(buffer.Value(), TestBytes(30));
  EXPECT_FALSE(buffer.Modified());
  // The buffer starts with one reference: after AddRef the first Release returns false, and the
  // second drops the last one and returns true.
  buffer.AddRef();
  EXPECT_FALSE(buffer.Release());
  EXPECT_TRUE(buffer.Release());
}

}  // namespace
}  // namespace varnex::testing
