// The compressed copy format (docs/file-layer.md has the full
// description). A copy moves the source in 65536-byte chunks from offset 0.
//
//   offset  size  meaning
//   0       16    MD5 digest of the text "VARNEX_COMP" (CompressedCopyMark)
//   16      1     zlib compression level, 1..9
//   17      4     int32 little-endian length n of the first compressed chunk
//   21      n     zlib stream of the first source chunk (<= 65536 bytes)
//   ...           further (length, stream) pairs, one per source chunk
//
// The writer writes no end mark; a reader stops at a zero length, at the end
// of the source, or (copies embedded in an open file) once the given
// uncompressed size has been produced. A source that does not begin with the
// mark is a plain copy: its bytes from offset 0.
#pragma once

#include <array>
#include <cstdint>

namespace varnex {

inline constexpr int64_t kCopyChunkSize = 65536;
inline constexpr int64_t kCopyMarkSize = 16;
inline constexpr int64_t kCopyLevelOffset = 16;
inline constexpr int64_t kCopyHeaderSize = 17;
inline constexpr int64_t kCopyChunkLengthSize = 4;
inline constexpr const char* kCopyMarkText = "VARNEX_COMP";

// MD5("VARNEX_COMP").
const std::array<uint8_t, 16>& CompressedCopyMark();

}  // namespace varnex
