// Order-preserving encodings of key values: after encoding, plain unsigned
// byte comparison of two values gives their numeric order.
//
//   signed 16/32/64-bit   big-endian, top bit of the first byte inverted
//                         (-1 -> 7F FF FF FF, 0 -> 80 00 00 00)
//   unsigned 16-bit       big-endian as stored (Boolean, Word)
//   double                >= 0 (-0.0 included): big-endian, top bit set;
//                         < 0: big-endian, every bit inverted
//   BCD                   to currency (value x 10000, rounded half to even,
//                         clamped to the 64-bit range; precision 0 is 0),
//                         then as signed 64-bit
//
// BCD as stored (34 bytes): byte 0 precision (number of digits), byte 1 sign
// in bit 7 and decimal places in bits 0-5, bytes 2-33 the digits, two per
// byte, most significant first (high nibble first).
#pragma once

#include <cstdint>

namespace varnex {

inline constexpr uint16_t kBcdStoredSize = 34;
inline constexpr int kBcdMaxDigits = 64;

void EncodeKeyInt16(uint8_t* p, int16_t v);
void EncodeKeyInt32(uint8_t* p, int32_t v);
void EncodeKeyInt64(uint8_t* p, int64_t v);
void EncodeKeyUInt16(uint8_t* p, uint16_t v);
void EncodeKeyDouble(uint8_t* p, double v);
// The stored 34-byte BCD value as currency (value x 10000).
int64_t BcdToCurrency(const uint8_t* bcd);
void EncodeKeyBcd(uint8_t* p, const uint8_t* bcd);

// The record identifier in a key (the same transform as EncodeKeyInt32).
int32_t DecodeKeyInt32(const uint8_t* p);

}  // namespace varnex
