// The pure pieces of the BLOB file format: header and block header codecs,
// the record reference and the layout of a value over a chain of blocks.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "engine/base/coding.h"
#include "engine/blob/blob_chain.h"
#include "engine/blob/blob_format.h"
#include "engine/blob/blob_header.h"
#include "engine/blob/blob_reference.h"
#include "engine/blob/block_header.h"

namespace varnex {
namespace {

// Layout of the header: the change count at offset 0, four zero bytes at 4, the version at 8, a
// 16-byte signature at 9..24 (0xC0 through 0xCF), the free head at 25, the next block at 29 and
// the changed flag at 33. Filling the buffer with 0xEE first shows that EncodeTo zeroes every byte
// from 34 to the end.
TEST(BlobHeaderTest, EncodesEveryFieldAtItsOffset) {
  TBlobHeader header;
  header.change_count = 0x01020304;
  header.version = 6;
  for (size_t i = 0; i < header.signature.size(); ++i) header.signature[i] = uint8_t(0xC0 + i);
  header.free_head = 17;
  header.next_block = 42;

  std::vector<uint8_t> image(kBlobHeaderSize, 0xEE);
  header.EncodeTo(image.data(), true);
  EXPECT_EQ(DecodeInt32(&image[0]), 0x01020304);
  EXPECT_EQ(DecodeInt32(&image[4]), 0);
  EXPECT_EQ(image[8], 6);
  EXPECT_EQ(image[9], 0xC0);
  EXPECT_EQ(image[24], 0xCF);
  EXPECT_EQ(DecodeInt32(&image[25]), 17);
  EXPECT_EQ(DecodeInt32(&image[29]), 42);
  EXPECT_EQ(image[33], 1);
  for (size_t i = 34; i < kBlobHeaderSize; ++i) ASSERT_EQ(image[i], 0) << "offset " << i;

  // The changed flag is written but not read back.
  EXPECT_EQ(TBlobHeader::DecodeFrom(image.data()), header);
  header.EncodeTo(image.data(), false);
  EXPECT_EQ(image[33], 0);
}

TEST(BlobHeaderTest, ConsistencyOfFreeHeadAndBlockCount) {
  struct Case {
    int32_t next_block;
    int32_t free_head;
    bool consistent;
  };
  // IsConsistent needs next_block to be at least 1 and 0 <= free_head < next_block. For example,
  // with next_block 4 the free heads 0 through 3 pass, while 4 and -1 fail.
  const Case cases[] = {
      {1, 0, true},   {1, 1, false}, {4, 0, true},   {4, 3, true},  {4, 4, false},
      {4, -1, false}, {0, 0, false}, {-5, 0, false}, {2, 1, true},
  };
  for (const Case& c : cases) {
    TBlobHeader header;
    header.next_block = c.next_block;
    header.free_head = c.free_head;
    EXPECT_EQ(header.IsConsistent(), c.consistent)
        << "next " << c.next_block << " free " << c.free_head;
  }
}

TEST(BlockHeaderTest, EncodesEighteenBytes) {
  const TBlockHeader header{.prev = 3, .next = -2, .used = 494, .blob_id = 2147483647,
                            .total_size = 1000};
  // The extra trailing byte, preset to 0x77, must survive encoding, which shows EncodeTo writes
  // exactly 18 bytes: prev, next, a 16-bit used count, the blob id and the total size.
  std::array<uint8_t, kBlockHeaderSize + 1> image{};
  image.back() = 0x77;
  header.EncodeTo(image.data());
  EXPECT_EQ(DecodeInt32(&image[0]), 3);
  EXPECT_EQ(DecodeInt32(&image[4]), -2);
  EXPECT_EQ(DecodeFixed16(&image[8]), 494);
  EXPECT_EQ(DecodeInt32(&image[10]), 2147483647);
  EXPECT_EQ(DecodeInt32(&image[14]), 1000);
  EXPECT_EQ(image.back(), 0x77);
  EXPECT_EQ(TBlockHeader::DecodeFrom(image.data()), header);
}

// The first block comes before the blob id, four bytes each. A reference has a value only when its
// first block is non-zero, whatever its id.
TEST(BlobReferenceTest, FirstBlockThenBlobId) {
  std::array<uint8_t, kBlobRefSize> image{};
  TBlobReference{12, 99}.EncodeTo(image.data());
  EXPECT_EQ(DecodeInt32(&image[0]), 12);
  EXPECT_EQ(DecodeInt32(&image[4]), 99);
  const TBlobReference back = TBlobReference::DecodeFrom(image.data());
  EXPECT_TRUE(back.HasValue());
  EXPECT_EQ(back, (TBlobReference{12, 99}));
  EXPECT_FALSE((TBlobReference{0, 99}).HasValue());
}

TEST(BlobChainTest, LayoutOverBlocks) {
  struct Case {
    int64_t size;
    int32_t block_size;
    std::vector<uint16_t> usage;
  };
  // Each block loses 18 bytes to its header. A 512-byte block therefore holds 494 data bytes, and
  // 1000 bytes lay out as 494 + 494 + 12. A 64-byte block holds 46, so 100 bytes lay out as 46 +
  // 46 + 8. An empty value takes no blocks.
  const Case cases[] = {
      {1000, 512, {494, 494, 12}},
      {0, 512, {}},
      {494, 512, {494}},
      {495, 512, {494, 1}},
      {100, 64, {46, 46, 8}},
      {65518, 65536, {65518}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChainBlockUsage(c.size, c.block_size), c.usage) << c.size << "/" << c.block_size;
    EXPECT_EQ(ChainBlockCount(c.size, c.block_size), static_cast<int32_t>(c.usage.size()));
  }
}

// Block n starts at 512 + (n - 1) * block_size, after the 512-byte file header. The offset is
// computed in int64, because block 100000 of 65536 bytes lies beyond 32 bits. Sizes 64 and 65536
// pass, while 56 and 65544 fall outside that range and 100 is rejected even though it lies inside
// it.
TEST(BlobFormatTest, BlockPlacementAndSizeLimits) {
  EXPECT_EQ(BlockDataSize(512), 494);
  EXPECT_EQ(BlockOffset(1, 512), 512);
  EXPECT_EQ(BlockOffset(3, 512), 512 + 2 * 512);
  EXPECT_EQ(BlockOffset(100000, 65536), 512 + int64_t{99999} * 65536);
  EXPECT_TRUE(IsValidBlobBlockSize(64));
  EXPECT_TRUE(IsValidBlobBlockSize(65536));
  EXPECT_FALSE(IsValidBlobBlockSize(56));
  EXPECT_FALSE(IsValidBlobBlockSize(65544));
  EXPECT_FALSE(IsValidBlobBlockSize(100));
}

}  // namespace
}  // namespace varnex
