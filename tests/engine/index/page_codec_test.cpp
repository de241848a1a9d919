// Page images: byte-exact leaf encodings of every compression kind, interior
// entries, capacity rules and rejection of damaged images.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/base/errors.h"
#include "engine/index/page_content.h"

namespace varnex {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds a format with only page size, key length, uniqueness and compression set; the default
// page size of 128 matches the image buffers below.
TPageFormat LeafFormat(uint16_t l, bool unique, TCompressionKind kind, uint32_t page_size = 128) {
  TPageFormat f;
  f.page_size = page_size;
  f.key_length = l;
  f.unique = unique;
  f.compression = kind;
  return f;
}

// One byte-exact leaf case: the keys are inserted in order, and the encoded entries must equal
// expected_entries exactly, with only zero bytes after them.
struct TLeafCase {
  const char* name;
  TCompressionKind kind;
  bool unique;
  uint16_t key_length;
  std::vector<Bytes> keys;  // record numbers are 1, 2, ...
  Bytes expected_entries;   // bytes from offset 13
};

// Four-byte little-endian record number; only the low byte is filled, so it holds only for numbers
// below 256.
Bytes Rec(uint32_t r) { return {static_cast<uint8_t>(r), 0, 0, 0}; }
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class LeafEncodingTest : public ::testing::TestWithParam<TLeafCase> {};

// Encodes a root leaf, checks the header bytes and entry bytes, then decodes the image into a
// fresh page and checks that keys, pointers and used bytes come back unchanged.
TEST_P(LeafEncodingTest, EncodesByteExactAndDecodesBack) {
  const TLeafCase& c = GetParam();
  TPageContent page;
  page.Init(LeafFormat(c.key_length, c.unique, c.kind));
  page.SetKind(TPageKind::kRootLeaf);
  for (size_t i = 0; i < c.keys.size(); ++i) {
    page.InsertAfter(static_cast<uint32_t>(i), c.keys[i].data(), static_cast<uint32_t>(i + 1), 0);
  }
  Bytes image(128);
  page.Encode(image.data());
  EXPECT_EQ(image[0], 3);
  // Byte 1 holds the entry count.
  EXPECT_EQ(image[1], c.keys.size());
  const bool compressed = c.kind != TCompressionKind::kNone;
  // Bytes 11 and 12 hold the little-endian used-byte count for compressed kinds and stay zero for
  // kNone.
  EXPECT_EQ(image[11] | (image[12] << 8), compressed ? c.expected_entries.size() : 0u);
  EXPECT_EQ(page.UsedBytes(), c.expected_entries.size());
  const Bytes entries(image.begin() + 13, image.begin() + 13 + static_cast<long>(c.expected_entries.size()));
  EXPECT_EQ(entries, c.expected_entries);
  // Everything past the entries must be zero, so the encoder leaves no stale bytes in the image.
  for (size_t i = 13 + c.expected_entries.size(); i < image.size(); ++i) ASSERT_EQ(image[i], 0) << i;

  TPageContent back;
  back.Init(LeafFormat(c.key_length, c.unique, c.kind));
  back.Decode(image.data(), "t");
  ASSERT_EQ(back.Count(), c.keys.size());
  for (size_t i = 0; i < c.keys.size(); ++i) {
    EXPECT_EQ(Bytes(back.Key(i + 1), back.Key(i + 1) + c.key_length), c.keys[i]);
    // Record numbers were 1, 2, ..., so pointer i must equal i.
    EXPECT_EQ(back.Pointer(i + 1), i + 1);
  }
  EXPECT_EQ(back.UsedBytes(), page.UsedBytes());
}

// Each compressed entry begins with small counts and then the stored bytes. In TrailingUnique,
// {1,2,0,0} becomes {2,1,2}: two trailing zeros dropped, then 1 and 2. In FullUnique, the second
// key becomes {2,3,7}: 2 bytes shared with the previous key, 3 trailing zeros dropped, then 7. In
// FullSuffix, the second key becomes {7,0,2}: 7 shared bytes, none dropped, then 2.
INSTANTIATE_TEST_SUITE_P(
    AllKinds, LeafEncodingTest,
    ::testing::Values(
        TLeafCase{"None", TCompressionKind::kNone, true, 4, {{1, 2, 3, 4}, {1, 2, 5, 0}},
                  Cat({{1, 2, 3, 4}, Rec(1), {1, 2, 5, 0}, Rec(2)})},
        TLeafCase{"Duplicate", TCompressionKind::kDuplicate, true, 4, {{1, 2, 3, 4}, {1, 2, 5, 0}},
                  Cat({{0, 1, 2, 3, 4}, Rec(1), {2, 5, 0}, Rec(2)})},
        TLeafCase{"TrailingUnique", TCompressionKind::kTrailing, true, 4, {{1, 2, 0, 0}, {1, 3, 0, 0}, {2, 0, 0, 0}},
                  Cat({{2, 1, 2}, Rec(1), {2, 1, 3}, Rec(2), {3, 2}, Rec(3)})},
        // Zero bytes just before the record identifier suffix are dropped;
        // the suffix stays whole even where it holds zeros.
        TLeafCase{"TrailingSuffix", TCompressionKind::kTrailing, false, 8,
                  {{1, 2, 0, 0, 0x80, 0, 0, 5}, {1, 2, 3, 0, 0x80, 0, 0, 0}},
                  Cat({{2, 1, 2, 0x80, 0, 0, 5}, Rec(1), {1, 1, 2, 3, 0x80, 0, 0, 0}, Rec(2)})},
        TLeafCase{"FullUnique", TCompressionKind::kFull, true, 6, {{1, 2, 3, 0, 0, 0}, {1, 2, 7, 0, 0, 0}},
                  Cat({{0, 3, 1, 2, 3}, Rec(1), {2, 3, 7}, Rec(2)})},
        // With fewer than 5 bytes after the shared prefix, t is 0 and the
        // rest of the key is stored as it is.
        TLeafCase{"FullSuffix", TCompressionKind::kFull, false, 8,
                  {{5, 6, 0, 0, 0x80, 0, 0, 1}, {5, 6, 0, 0, 0x80, 0, 0, 2}, {5, 7, 0, 0, 0x80, 0, 0, 3}},
                  Cat({{0, 2, 5, 6, 0x80, 0, 0, 1}, Rec(1), {7, 0, 2}, Rec(2), {1, 2, 7, 0x80, 0, 0, 3}, Rec(3)})}),
    [](const ::testing::TestParamInfo<TLeafCase>& info) { return std::string(info.param.name); });

// An interior entry is the key, a 4-byte child pointer and, unless no_counts is set, a 4-byte
// subtree count. The count 300 encodes as 44, 1, 0, 0.
TEST(PageCodecTest, InteriorEntriesCarryCountsUnlessDisabled) {
  for (bool no_counts : {false, true}) {
    TPageFormat f = LeafFormat(3, true, TCompressionKind::kFull);
    f.no_counts = no_counts;
    TPageContent page;
    page.Init(f);
    page.SetKind(TPageKind::kRootInterior);
    const uint8_t k1[] = {0, 0, 0};
    const uint8_t k2[] = {9, 0, 0};
    page.InsertAfter(0, k1, 7, 300);
    page.InsertAfter(1, k2, 8, 2);
    Bytes image(128);
    page.Encode(image.data());
    const Bytes expected = no_counts ? Bytes{0, 0, 0, 7, 0, 0, 0, 9, 0, 0, 8, 0, 0, 0}
                                     : Bytes{0, 0, 0, 7, 0, 0, 0, 44, 1, 0, 0, 9, 0, 0, 8, 0, 0, 0, 2, 0, 0, 0};
    EXPECT_EQ(Bytes(image.begin() + 13, image.begin() + 13 + static_cast<long>(expected.size())), expected);
    EXPECT_EQ(image[11], 0);  // used bytes are kept for compressed leaves only
    // SubtreeTotal sums the counts: 300 + 2 = 302. With no_counts set it is 0.
    EXPECT_EQ(page.SubtreeTotal(), no_counts ? 0u : 302u);
    // A page of 128 bytes less the 13-byte header leaves 115. An entry takes 3 + 4 = 7 bytes, or
    // 11 with the count, so MaxEntries is 16 or 10.
    EXPECT_EQ(page.MaxEntries(), 115u / (no_counts ? 7u : 11u));
  }
}

TEST(PageCodecTest, CapacityAndOverfullRules) {
  TPageContent leaf;
  // 28 bytes after the header, with entries of 10 + 4 = 14 bytes, give room for exactly two.
  leaf.Init(LeafFormat(10, true, TCompressionKind::kNone, 13 + 28));
  leaf.SetKind(TPageKind::kLeaf);
  const uint8_t key[10] = {};
  EXPECT_EQ(leaf.MaxEntries(), 2u);
  leaf.InsertAfter(0, key, 1, 0);
  leaf.InsertAfter(1, key, 2, 0);
  EXPECT_FALSE(leaf.Overfull());
  leaf.InsertAfter(2, key, 3, 0);
  // Overfull allows one entry past capacity to be inserted and then reports it, so the caller can
  // split the page afterwards.
  EXPECT_TRUE(leaf.Overfull());

  TPageContent packed;
  // With 20 bytes of room, a whole first entry (1 + 10 + 4 = 15) plus a 6-byte second entry
  // exceeds capacity.
  packed.Init(LeafFormat(10, true, TCompressionKind::kDuplicate, 13 + 20));
  packed.SetKind(TPageKind::kLeaf);
  const uint8_t a[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const uint8_t b[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11};
  packed.InsertAfter(0, a, 1, 0);  // 15 bytes
  packed.InsertAfter(1, b, 2, 0);  // 1 + 1 + 4 = 6 bytes
  EXPECT_EQ(packed.UsedBytes(), 21u);
  // 21 used bytes is more than the 20 available.
  EXPECT_TRUE(packed.Overfull());
  packed.DeleteAt(1);  // b becomes entry 1 and is stored whole
  EXPECT_EQ(packed.UsedBytes(), 15u);
  // Leading is the shared-prefix length stored for the entry; the first entry always shares
  // nothing.
  EXPECT_EQ(packed.Leading(1), 0);
}

// Fuzzes headers and bodies; each decode either succeeds or throws the index-corrupt error naming
// the table passed in.
TEST(PageCodecTest, DamagedImagesRaiseIndexCorruptAndNeverReadPastThePage) {
  const std::vector<TPageFormat> formats = {
      LeafFormat(8, false, TCompressionKind::kFull, 64), LeafFormat(8, true, TCompressionKind::kDuplicate, 64),
      LeafFormat(8, false, TCompressionKind::kTrailing, 64), LeafFormat(8, true, TCompressionKind::kNone, 64)};
  std::mt19937 rng(7);
  int rejected = 0;
  for (int round = 0; round < 4000; ++round) {
    const TPageFormat& f = formats[round % formats.size()];
    // An exactly sized buffer: any read past the page shows under the
    // address sanitizer.
    auto image = std::make_unique<uint8_t[]>(f.page_size);
    // In two rounds of three, bytes lie in 0..7. Small values are more likely to pass the count
    // and length checks, so decoding reaches deeper into the body.
    for (uint32_t i = 0; i < f.page_size; ++i) image[i] = static_cast<uint8_t>(rng() % (round % 3 == 0 ? 256 : 8));
    // The first two header bytes are kept below 6 and 12, and byte 2 is zeroed, so that most
    // images get past the header checks.
    image[0] = static_cast<uint8_t>(rng() % 6);
    image[1] = static_cast<uint8_t>(rng() % 12);
    image[2] = 0;
    TPageContent page;
    page.Init(f);
    try {
      page.Decode(image.get(), "t");
    } catch (const EVARNEXEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), VARNEX_INDEXCORRUPT);
      EXPECT_EQ(e.ErrorTableName(), "t");
      ++rejected;
    }
  }
  // Decodes that succeed are accepted; the test only requires that a good share of the damaged
  // images are rejected.
  EXPECT_GT(rejected, 100);
}

}  // namespace
}  // namespace varnex
