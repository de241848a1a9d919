// The framing that turns one fuzzer input into the three files of a table.
//
//   0      4        length D of the data file (uint32, little-endian)
//   4      D        data file bytes
//   4+D    4        length I of the index file
//   8+D    I        index file bytes
//   8+D+I  rest     BLOB file bytes (no BLOB file when empty)
//
// Lengths beyond the bytes present are cut to what is there, so every input
// yields three (possibly empty) files.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/base/coding.h"

namespace varnex::fuzz {

struct TTableImage {
  std::vector<uint8_t> data;
  std::vector<uint8_t> index;
  std::vector<uint8_t> blob;
};

inline constexpr size_t kLengthSize = 4;

inline TTableImage Unframe(const uint8_t* bytes, size_t size) {
  TTableImage image;
  size_t at = 0;
  auto take = [&](std::vector<uint8_t>& out) {
    if (size - at < kLengthSize) {
      at = size;
      return;
    }
    const size_t length = std::min<size_t>(DecodeFixed32(bytes + at), size - at - kLengthSize);
    at += kLengthSize;
    out.assign(bytes + at, bytes + at + length);
    at += length;
  };
  take(image.data);
  take(image.index);
  image.blob.assign(bytes + at, bytes + size);
  return image;
}

inline std::vector<uint8_t> Frame(const TTableImage& image) {
  std::vector<uint8_t> out;
  auto put = [&](const std::vector<uint8_t>& part) {
    uint8_t length[kLengthSize];
    EncodeFixed32(length, static_cast<uint32_t>(part.size()));
    out.insert(out.end(), length, length + kLengthSize);
    out.insert(out.end(), part.begin(), part.end());
  };
  put(image.data);
  put(image.index);
  out.insert(out.end(), image.blob.begin(), image.blob.end());
  return out;
}

}  // namespace varnex::fuzz
