// Explicit byte-order helpers for every integer the engine stores.
// File fields are little-endian; index keys are big-endian (with the sign bit
// of signed values inverted, done by the key builder). Never copy structs to
// disk: encode each field through these helpers.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace varnex {

inline void EncodeFixed16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void EncodeFixed32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void EncodeFixed64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint16_t DecodeFixed16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t DecodeFixed32(const uint8_t* p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
inline uint64_t DecodeFixed64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

inline void EncodeInt16(uint8_t* p, int16_t v) { EncodeFixed16(p, static_cast<uint16_t>(v)); }
inline void EncodeInt32(uint8_t* p, int32_t v) { EncodeFixed32(p, static_cast<uint32_t>(v)); }
inline void EncodeInt64(uint8_t* p, int64_t v) { EncodeFixed64(p, static_cast<uint64_t>(v)); }
inline int16_t DecodeInt16(const uint8_t* p) { return static_cast<int16_t>(DecodeFixed16(p)); }
inline int32_t DecodeInt32(const uint8_t* p) { return static_cast<int32_t>(DecodeFixed32(p)); }
inline int64_t DecodeInt64(const uint8_t* p) { return static_cast<int64_t>(DecodeFixed64(p)); }

// IEEE 754 double, stored little-endian.
inline void EncodeDouble(uint8_t* p, double v) { EncodeFixed64(p, std::bit_cast<uint64_t>(v)); }
inline double DecodeDouble(const uint8_t* p) { return std::bit_cast<double>(DecodeFixed64(p)); }

// Big-endian forms, used inside index keys.
inline void EncodeBigEndian16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
inline void EncodeBigEndian32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * (3 - i)));
}
inline void EncodeBigEndian64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * (7 - i)));
}
inline uint16_t DecodeBigEndian16(const uint8_t* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline uint32_t DecodeBigEndian32(const uint8_t* p) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | p[i];
  return v;
}
inline uint64_t DecodeBigEndian64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
  return v;
}

// text(n) in a file: a length byte followed by up to n characters, n + 1
// bytes in all. Encoding cuts the text to n characters and zero-fills the rest.
inline void EncodeText(uint8_t* p, size_t n, std::string_view text) {
  const size_t len = text.size() < n ? text.size() : n;
  std::memset(p, 0, n + 1);
  p[0] = static_cast<uint8_t>(len);
  std::memcpy(p + 1, text.data(), len);
}
// Decoding never reads past the n characters, whatever the length byte says.
inline std::string DecodeText(const uint8_t* p, size_t n) {
  const size_t len = p[0] < n ? p[0] : n;
  return std::string(reinterpret_cast<const char*>(p + 1), len);
}

}  // namespace varnex
