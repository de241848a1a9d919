/*
 * Tests the table list image: a little-endian change counter, a length L, then each name as a
 * one-byte length followed by its characters. It also checks decoding, counter wrapping and name
 * comparison.
 */
#include "engine/locking/table_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnex::locking {
namespace {

TEST(TableListTest, EncodesCounterLengthAndNamesLittleEndian) {
  const std::vector<uint8_t> image = EncodeTableList(0x01020304, {"ab", "", "xyz"});
  const std::vector<uint8_t> expected = {
      0x04, 0x03, 0x02, 0x01,  // counter
      12,   0,    0,    0,     // L = 4 + 3 + 1 + 4
      2,    'a',  'b',         // table 1
      0,                       // table 2 (empty name)
      3,    'x',  'y',  'z',   // table 3
  };
  EXPECT_EQ(image, expected);
  EXPECT_EQ(TableListLength({"ab", "", "xyz"}), 12);
  // An empty list still carries its counter and L = 4, the length field counting only itself.
  EXPECT_EQ(EncodeTableList(7, {}), (std::vector<uint8_t>{7, 0, 0, 0, 4, 0, 0, 0}));
}

TEST(TableListTest, LongNamesAreCutTo255Characters) {
  const std::string long_name(300, 'q');
  const std::vector<uint8_t> image = EncodeTableList(1, {long_name});
  // Eight header bytes, then one length byte of 255 and 255 name bytes; the other 45 characters
  // are dropped.
  ASSERT_EQ(image.size(), 8u + 256u);
  EXPECT_EQ(image[8], 255);
  // Decoding starts after the eight header bytes and returns at most 10 names.
  const std::vector<std::string> names = DecodeTableNames(image.data() + 8, image.size() - 8, 10);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], std::string(255, 'q'));
}

TEST(TableListTest, DecodingStopsAtTruncatedNamesAndAtTheLimit) {
  const std::vector<uint8_t> image = EncodeTableList(1, {"one", "two", "three"});
  const uint8_t* block = image.data() + 8;
  const size_t size = image.size() - 8;
  EXPECT_EQ(DecodeTableNames(block, size, 10), (std::vector<std::string>{"one", "two", "three"}));
  // One byte short cuts into "three", which is dropped whole rather than returned in part.
  EXPECT_EQ(DecodeTableNames(block, size - 1, 10), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(DecodeTableNames(block, size, 2), (std::vector<std::string>{"one", "two"}));
  EXPECT_TRUE(DecodeTableNames(block, 0, 10).empty());
  const uint8_t garbage[] = {200, 1, 2};
  // A length byte of 200 with only two bytes after it yields no names.
  EXPECT_TRUE(DecodeTableNames(garbage, sizeof garbage, 10).empty());
}

TEST(TableListTest, CounterWrapsToOneAndNamesCompareWithoutCase) {
  EXPECT_EQ(NextChangeCounter(0), 1);
  EXPECT_EQ(NextChangeCounter(41), 42);
  // At INT32_MAX the counter wraps to 1, not to 0 or a negative value.
  EXPECT_EQ(NextChangeCounter(2147483647), 1);
  EXPECT_TRUE(SameTableName("Customer", "cUSTOMER"));
  EXPECT_FALSE(SameTableName("Customer", "Customers"));
  // Only letter case is ignored, so '_' and '-' still differ.
  EXPECT_FALSE(SameTableName("a_b", "a-b"));
}

}  // namespace
}  // namespace varnex::locking
