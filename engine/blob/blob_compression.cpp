// zlib compression of BLOB values; rules in blob_compression.h.
#include "engine/blob/blob_compression.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

#include "varnex/error_codes.h"
#include "engine/base/errors.h"

namespace varnex {
namespace {

// Largest value the engine hands out in one piece (sizes are int32).
constexpr size_t kMaxBlobValueSize = static_cast<size_t>(std::numeric_limits<int32_t>::max());
// Output grows in steps of at least this many bytes while inflating.
constexpr size_t kInflateStep = 4096;

// Owns one inflate stream.
class TInflater {
 public:
  // inflateEnd runs only for a stream whose inflateInit succeeded.
  TInflater() { ok_ = inflateInit(&stream_) == Z_OK; }
  ~TInflater() {
    if (ok_) inflateEnd(&stream_);
  }
  TInflater(const TInflater&) = delete;
  TInflater& operator=(const TInflater&) = delete;

  bool ok() const { return ok_; }
  z_stream& stream() { return stream_; }

 private:
  z_stream stream_{};
  bool ok_ = false;
};

}  // namespace

std::vector<uint8_t> CompressBlob(std::span<const uint8_t> contents, int level,
                                  const std::string& table) {
  // Levels outside 1-9, and inputs too long for the engine's int32 sizes, are refused before zlib
  // is called.
  if (contents.size() > kMaxBlobValueSize || level < 1 || level > 9) {
    RaiseTableError(VARNEX_COMPRESS, table);
  }
  // compressBound is zlib's worst-case output size, so compress2 has room for any input; out_size
  // then holds the real length.
  uLongf out_size = compressBound(static_cast<uLong>(contents.size()));
  std::vector<uint8_t> out(out_size);
  const int rc = compress2(out.data(), &out_size, contents.data(),
                           static_cast<uLong>(contents.size()), level);
  if (rc != Z_OK || out_size > kMaxBlobValueSize) RaiseTableError(VARNEX_COMPRESS, table);
  out.resize(out_size);
  return out;
}

std::vector<uint8_t> UncompressBlob(std::span<const uint8_t> stored, const std::string& table) {
  // An empty input is refused because a zlib stream always has at least a header.
  if (stored.empty() || stored.size() > kMaxBlobValueSize) {
    RaiseTableError(VARNEX_UNCOMPRESS, table);
  }
  TInflater inflater;
  if (!inflater.ok()) RaiseTableError(VARNEX_UNCOMPRESS, table);
  z_stream& z = inflater.stream();
  // zlib's next_in is non-const but inflate only reads through it.
  z.next_in = const_cast<Bytef*>(stored.data());
  z.avail_in = static_cast<uInt>(stored.size());

  std::vector<uint8_t> out;
  size_t produced = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    // The output grows only when it is full. Each step doubles it with a floor of 4096 bytes and a
    // cap at the int32 limit: 0, 4096, 8192, 16384 and so on.
    if (produced == out.size()) {
      if (out.size() >= kMaxBlobValueSize) RaiseTableError(VARNEX_UNCOMPRESS, table);
      const size_t grown = std::min(
          kMaxBlobValueSize, out.size() + std::max(kInflateStep, out.size()));
      out.resize(grown);
    }
    z.next_out = out.data() + produced;
    // The remaining room fits uInt because out never exceeds the int32 limit.
    z.avail_out = static_cast<uInt>(out.size() - produced);
    const uInt before = z.avail_out;
    rc = inflate(&z, Z_NO_FLUSH);
    produced += before - z.avail_out;
    // Z_BUF_ERROR with output room left means the input ran out before the stream ended.
    if (rc == Z_BUF_ERROR && z.avail_out != 0) break;  // no progress: stream cut short
    // Data, memory and dictionary errors stop the loop, and the check below turns them into the
    // uncompress error.
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) break;
  }
  // Input left over after the stream's end also fails, because the stream must end at the last
  // stored byte.
  if (rc != Z_STREAM_END || z.avail_in != 0) RaiseTableError(VARNEX_UNCOMPRESS, table);
  // This trims the unused room left by the last growth step.
  out.resize(produced);
  return out;
}

}  // namespace varnex
