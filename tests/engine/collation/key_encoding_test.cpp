// Order-preserving key encodings: exact bytes for a table of values, and
// byte order equal to value order across each table.
#include "engine/collation/key_encoding.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <vector>

namespace varnex {
namespace {

using TBytes = std::vector<uint8_t>;

// Copies a fixed key into a vector so keys compare with operator< as unsigned bytes,
// lexicographically.
template <size_t N>
TBytes Bytes(const std::array<uint8_t, N>& a) {
  return TBytes(a.begin(), a.end());
}

TBytes Int16Key(int16_t v) {
  std::array<uint8_t, 2> k{};
  EncodeKeyInt16(k.data(), v);
  return Bytes(k);
}
TBytes Int32Key(int32_t v) {
  std::array<uint8_t, 4> k{};
  EncodeKeyInt32(k.data(), v);
  return Bytes(k);
}
TBytes Int64Key(int64_t v) {
  std::array<uint8_t, 8> k{};
  EncodeKeyInt64(k.data(), v);
  return Bytes(k);
}
TBytes DoubleKey(double v) {
  std::array<uint8_t, 8> k{};
  EncodeKeyDouble(k.data(), v);
  return Bytes(k);
}

// Flipping the top bit turns two's complement into offset binary: -1 (0xFFFFFFFF) becomes
// 0x7FFFFFFF, 0x12345678 becomes 0x92345678, and min and max become all zeros and all ones.
TEST(KeyEncoding, IntegersAreBigEndianWithTheSignBitInverted) {
  EXPECT_EQ(Int32Key(-1), (TBytes{0x7F, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Int32Key(0), (TBytes{0x80, 0x00, 0x00, 0x00}));
  EXPECT_EQ(Int32Key(1), (TBytes{0x80, 0x00, 0x00, 0x01}));
  EXPECT_EQ(Int32Key(0x12345678), (TBytes{0x92, 0x34, 0x56, 0x78}));
  EXPECT_EQ(Int32Key(std::numeric_limits<int32_t>::min()), (TBytes{0x00, 0x00, 0x00, 0x00}));
  EXPECT_EQ(Int32Key(std::numeric_limits<int32_t>::max()), (TBytes{0xFF, 0xFF, 0xFF, 0xFF}));
  // -2 is 0xFFFE as int16, so its key is 0x7FFE; 256 (0x0100) gives 0x8100.
  EXPECT_EQ(Int16Key(-2), (TBytes{0x7F, 0xFE}));
  EXPECT_EQ(Int16Key(256), (TBytes{0x81, 0x00}));
  EXPECT_EQ(Int64Key(-1), (TBytes{0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Int64Key(1), (TBytes{0x80, 0, 0, 0, 0, 0, 0, 0x01}));
  EXPECT_EQ(DecodeKeyInt32(Int32Key(-123456).data()), -123456);

  std::array<uint8_t, 2> w{};
  EncodeKeyUInt16(w.data(), 0x8001);  // unsigned values are not inverted
  EXPECT_EQ(Bytes(w), (TBytes{0x80, 0x01}));
}

TEST(KeyEncoding, ByteOrderIsNumericOrder) {
  const std::vector<int64_t> ints = {
      std::numeric_limits<int64_t>::min(), -70000, -256, -1, 0, 1, 255, 70000,
      std::numeric_limits<int64_t>::max()};
  for (size_t i = 1; i < ints.size(); ++i) {
    EXPECT_LT(Int64Key(ints[i - 1]), Int64Key(ints[i])) << ints[i - 1] << " < " << ints[i];
    // The int32 encoding is checked only where both neighbours fit in int32, which skips the pairs
    // with the int64 extremes.
    if (ints[i - 1] >= INT32_MIN && ints[i] <= INT32_MAX) {
      EXPECT_LT(Int32Key(static_cast<int32_t>(ints[i - 1])),
                Int32Key(static_cast<int32_t>(ints[i])));
    }
  }
  const std::vector<double> doubles = {-std::numeric_limits<double>::infinity(),
                                       -1e300,
                                       -1.5,
                                       -1.0,
                                       -1e-300,
                                       0.0,
                                       1e-300,
                                       1.0,
                                       1.5,
                                       1e300,
                                       std::numeric_limits<double>::infinity()};
  for (size_t i = 1; i < doubles.size(); ++i) {
    EXPECT_LT(DoubleKey(doubles[i - 1]), DoubleKey(doubles[i]))
        << doubles[i - 1] << " < " << doubles[i];
  }
}

TEST(KeyEncoding, NegativeZeroEncodesAsZero) {
  EXPECT_EQ(DoubleKey(0.0), (TBytes{0x80, 0, 0, 0, 0, 0, 0, 0}));
  // -0.0 has only the sign bit set; inverting its bits like other negatives would give 0x7FFF...,
  // below 0.0, so it encodes exactly as 0.0.
  EXPECT_EQ(DoubleKey(-0.0), (TBytes{0x80, 0, 0, 0, 0, 0, 0, 0}));
  // Positive values only flip the sign bit: 1.0 is 0x3FF0000000000000, so its key starts 0xBF
  // 0xF0.
  EXPECT_EQ(DoubleKey(1.0), (TBytes{0xBF, 0xF0, 0, 0, 0, 0, 0, 0}));
  // Negative values invert every bit: -1.0 is 0xBFF0000000000000, giving 0x400FFFFFFFFFFFFF, so
  // larger magnitudes sort lower.
  EXPECT_EQ(DoubleKey(-1.0), (TBytes{0x40, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

// A stored BCD value: `digits` as a string of decimal digits, `places` of
// them after the decimal point.
std::array<uint8_t, kBcdStoredSize> Bcd(const char* digits, int places, bool negative) {
  // Byte 0 holds the digit count and byte 1 the sign (0x80) with the decimal places; digits pack
  // two per byte from byte 2, high nibble first, so "12345" gives 0x12, 0x34, 0x50.
  std::array<uint8_t, kBcdStoredSize> b{};
  const size_t n = std::strlen(digits);
  b[0] = static_cast<uint8_t>(n);
  b[1] = static_cast<uint8_t>((negative ? 0x80 : 0) | places);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t d = static_cast<uint8_t>(digits[i] - '0');
    b[2 + i / 2] |= (i % 2 == 0) ? static_cast<uint8_t>(d << 4) : d;
  }
  return b;
}

TEST(KeyEncoding, BcdBecomesCurrency) {
  struct TCase {
    const char* digits;
    int places;
    bool negative;
    int64_t currency;
  };
  // Currency is the value times 10000, rounded to four places, e.g. 123.45 -> 1234500; values
  // beyond the int64 range clamp to its ends.
  const TCase cases[] = {
      {"", 0, false, 0},             // precision 0 is 0
      {"0", 0, true, 0},             // -0 is 0
      {"12345", 2, false, 1234500},  // 123.45
      {"12345", 2, true, -1234500},  // -123.45
      {"7", 0, false, 70000},        // 7
      {"123456", 6, false, 1235},    // 0.123456 -> 0.1235
      {"12345", 5, false, 1234},     // 0.12345: a tie goes to the even 0.1234
      {"12355", 5, false, 1236},     // 0.12355: a tie goes to the even 0.1236
      {"123451", 6, false, 1235},    // above the tie
      {"12355", 5, true, -1236},     // ties round the magnitude
      {"99999999999999999999", 0, false, std::numeric_limits<int64_t>::max()},  // clamped
      {"99999999999999999999", 0, true, std::numeric_limits<int64_t>::min()},
  };
  for (const TCase& c : cases) {
    const auto bcd = Bcd(c.digits, c.places, c.negative);
    EXPECT_EQ(BcdToCurrency(bcd.data()), c.currency)
        << (c.negative ? "-" : "") << c.digits << " places " << c.places;
    std::array<uint8_t, 8> key{};
    EncodeKeyBcd(key.data(), bcd.data());
    // The BCD key equals the int64 key of the converted currency, so both kinds of key order
    // alike.
    EXPECT_EQ(Bytes(key), Int64Key(c.currency));
  }
}

}  // namespace
}  // namespace varnex
