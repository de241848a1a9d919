/*
 * Encodes numbers as big-endian bytes whose unsigned order is the numeric order, so keys compare
 * with memcmp. BCD first becomes a four-decimal currency integer, rounded half to even and
 * saturated at the int64 limits.
 */
#include "engine/collation/key_encoding.h"

#include <bit>
#include <limits>

#include "engine/base/coding.h"
#include "engine/collation/key_format.h"

namespace varnex {
namespace {

constexpr uint8_t kSignBit = 0x80;

// Multiplies and adds with saturation; returns false once out of range.
bool MulAdd(uint64_t* acc, uint64_t mul, uint64_t add) {
  uint64_t r = 0;
  if (__builtin_mul_overflow(*acc, mul, &r) || __builtin_add_overflow(r, add, &r)) return false;
  *acc = r;
  return true;
}

}  // namespace

void EncodeKeyInt16(uint8_t* p, int16_t v) {
  EncodeBigEndian16(p, static_cast<uint16_t>(v));
  // Flipping the sign bit puts negatives first: -1 (FFFF) becomes 7FFF and 0 becomes 8000.
  p[0] ^= kSignBit;
}

void EncodeKeyInt32(uint8_t* p, int32_t v) {
  EncodeBigEndian32(p, static_cast<uint32_t>(v));
  p[0] ^= kSignBit;
}

void EncodeKeyInt64(uint8_t* p, int64_t v) {
  EncodeBigEndian64(p, static_cast<uint64_t>(v));
  p[0] ^= kSignBit;
}

void EncodeKeyUInt16(uint8_t* p, uint16_t v) { EncodeBigEndian16(p, v); }

void EncodeKeyDouble(uint8_t* p, double v) {
  uint64_t bits = std::bit_cast<uint64_t>(v);
  if (v >= 0.0) {  // holds for -0.0 too, whose only set bit is the top one
    // Both 0.0 and -0.0 end up as 80 then seven zero bytes, so they compare equal.
    bits |= uint64_t{1} << 63;
  } else {
    // Inverting a negative makes larger magnitudes sort lower, below every non-negative value.
    bits = ~bits;
  }
  EncodeBigEndian64(p, bits);
}

int64_t BcdToCurrency(const uint8_t* bcd) {
  // bcd[0] is the digit count, bcd[1] holds the sign bit and decimal places, digits follow two per
  // byte, high nibble first.
  int precision = bcd[0];
  if (precision == 0) return 0;
  if (precision > kBcdMaxDigits) precision = kBcdMaxDigits;
  const bool negative = (bcd[1] & 0x80) != 0;
  int places = bcd[1] & 0x3F;
  if (places > precision) places = precision;
  auto digit = [bcd](int i) {
    const uint8_t b = bcd[2 + i / 2];
    const int d = (i % 2 == 0) ? (b >> 4) : (b & 0x0F);
    return d > 9 ? 9 : d;
  };

  // Keep the digits down to the fourth decimal place.
  const int kept = precision - places + kCurrencyDecimals;  // digits kept
  // For example 123.45 (precision 5, places 2) keeps 3 + 4 = 7 digits, 1234500; 1.234567
  // (precision 7, places 6) keeps 12345 and the dropped 6 rounds it to 12346.
  uint64_t magnitude = 0;
  bool in_range = true;
  for (int i = 0; i < kept && in_range; ++i) {
    const int d = i < precision ? digit(i) : 0;
    in_range = MulAdd(&magnitude, 10, static_cast<uint64_t>(d));
  }
  if (in_range && kept < precision && kept >= 0) {
    // Round half to even on the dropped digits.
    const int first = digit(kept);
    bool rest_nonzero = false;
    for (int i = kept + 1; i < precision; ++i) rest_nonzero |= digit(i) != 0;
    const bool up = first > 5 || (first == 5 && (rest_nonzero || (magnitude & 1) != 0));
    if (up) in_range = MulAdd(&magnitude, 1, 1);
  }
  constexpr uint64_t kMaxPositive = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (negative) {
    // Out-of-range values saturate; a magnitude of exactly 2^63 is the int64 minimum itself.
    if (!in_range || magnitude > kMaxPositive + 1) return std::numeric_limits<int64_t>::min();
    return magnitude == kMaxPositive + 1 ? std::numeric_limits<int64_t>::min()
                                         : -static_cast<int64_t>(magnitude);
  }
  if (!in_range || magnitude > kMaxPositive) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(magnitude);
}

void EncodeKeyBcd(uint8_t* p, const uint8_t* bcd) { EncodeKeyInt64(p, BcdToCurrency(bcd)); }

int32_t DecodeKeyInt32(const uint8_t* p) {
  return static_cast<int32_t>(DecodeBigEndian32(p) ^ (uint32_t{kSignBit} << 24));
}

}  // namespace varnex
