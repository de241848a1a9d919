// The framing that turns one fuzzer input into a table: a small table made
// with the engine, chosen by the first byte, then a list of patches applied
// to its three files.
//
//   0      1   shape: bit 0 BLOB field, bit 1 encrypted, bits 2-5 row
//              count / 10 (0..150 rows) when bits 6-7 are clear, else
//              the row count itself (0..15 rows: small tables run fastest,
//              so most shape bytes name one)
//   then, repeated to the end of the input:
//   +0     1   operation: low 2 bits 0 data, 1 index, 2 BLOB file: write;
//              3: cut (truncate) the file that the offset's low 2 bits
//              name (3 = the data file)
//   +1     4   offset (uint32, little-endian), taken modulo the file size
//              plus one
//   +5     1   write: byte count n, then n bytes (cut to what is there)
//
// Patches past the end of a file are dropped; the shape's table is made once
// per process and copied for every input.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/base/coding.h"

namespace varnex::fuzz {

struct TTableShape {
  bool with_blobs = false;
  bool encrypted = false;
  int rows = 0;

  // Row counts below 16 are coded exactly, larger ones in tens.
  uint8_t Code() const {
    const int count = rows < 16 ? (rows | 16) : rows / 10;
    return static_cast<uint8_t>((with_blobs ? 1 : 0) | (encrypted ? 2 : 0) | (count << 2));
  }
  static TTableShape FromCode(uint8_t code) {
    const int count = (code >> 2) & 15;
    return TTableShape{.with_blobs = (code & 1) != 0,
                       .encrypted = (code & 2) != 0,
                       .rows = (code & 0xC0) != 0 ? count : count * 10};
  }
};

enum class TFileKind : uint8_t { kData = 0, kIndex = 1, kBlob = 2 };

struct TPatch {
  TFileKind file = TFileKind::kData;
  bool cut = false;
  uint32_t offset = 0;
  std::vector<uint8_t> bytes;
};

struct TFramedInput {
  TTableShape shape;
  std::vector<TPatch> patches;
};

inline TFileKind FileOf(uint32_t bits) {
  const uint32_t kind = bits & 3;
  return kind == 3 ? TFileKind::kData : static_cast<TFileKind>(kind);
}

inline TFramedInput Unframe(const uint8_t* bytes, size_t size) {
  TFramedInput input;
  if (size == 0) return input;
  input.shape = TTableShape::FromCode(bytes[0]);
  size_t at = 1;
  while (size - at >= 5) {
    TPatch patch;
    const uint8_t operation = bytes[at];
    patch.offset = DecodeFixed32(bytes + at + 1);
    at += 5;
    if ((operation & 3) == 3) {
      patch.cut = true;
      patch.file = FileOf(patch.offset);
    } else {
      patch.file = FileOf(operation);
      if (at >= size) break;
      const size_t count = std::min<size_t>(bytes[at], size - at - 1);
      patch.bytes.assign(bytes + at + 1, bytes + at + 1 + count);
      at += 1 + count;
    }
    input.patches.push_back(std::move(patch));
  }
  return input;
}

inline std::vector<uint8_t> Frame(const TFramedInput& input) {
  std::vector<uint8_t> out{input.shape.Code()};
  for (const TPatch& patch : input.patches) {
    uint8_t offset[4];
    const uint32_t value = patch.cut ? ((patch.offset & ~3u) | static_cast<uint32_t>(patch.file))
                                     : patch.offset;
    EncodeFixed32(offset, value);
    out.push_back(patch.cut ? 3 : static_cast<uint8_t>(patch.file));
    out.insert(out.end(), offset, offset + 4);
    if (!patch.cut) {
      out.push_back(static_cast<uint8_t>(patch.bytes.size()));
      out.insert(out.end(), patch.bytes.begin(), patch.bytes.end());
    }
  }
  return out;
}

// Applies the patches to the files' bytes (offsets taken modulo size + 1).
inline void ApplyPatches(const std::vector<TPatch>& patches, std::vector<uint8_t>* files[3]) {
  for (const TPatch& patch : patches) {
    std::vector<uint8_t>& file = *files[static_cast<size_t>(patch.file)];
    if (file.empty()) continue;
    const size_t at = patch.offset % (file.size() + 1);
    if (patch.cut) {
      file.resize(at);
      continue;
    }
    const size_t count = std::min(patch.bytes.size(), file.size() - at);
    std::copy_n(patch.bytes.begin(), count, file.begin() + static_cast<std::ptrdiff_t>(at));
  }
}

}  // namespace varnex::fuzz
