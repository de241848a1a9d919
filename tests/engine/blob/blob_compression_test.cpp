// zlib compression of BLOB values and its failure codes.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "varnex/error_codes.h"
#include "engine/base/errors.h"
#include "engine/blob/blob_compression.h"

namespace varnex {
namespace {

// The byte values cycle with a period of 13 (each in 0..12), so the data is highly repetitive and
// every compression level must produce output smaller than the input.
std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 7) % 13);
  return bytes;
}

// Returns the engine error code that action raises, or 0 if action completes. Exceptions of any
// other type propagate to the test.
uint16_t CodeOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EVARNEXEngineError& e) {
    return e.ErrorCode();
  }
  return 0;
}

TEST(BlobCompressionTest, RoundTripsAtEveryLevel) {
  const std::vector<uint8_t> contents = Pattern(100000);
  for (int level = 1; level <= 9; ++level) {
    const std::vector<uint8_t> stored = CompressBlob(contents, level, "t");
    EXPECT_LT(stored.size(), contents.size()) << level;
    EXPECT_EQ(UncompressBlob(stored, "t"), contents) << level;
  }
}

TEST(BlobCompressionTest, DamagedStreamsRaiseUncompress) {
  const std::vector<uint8_t> stored = CompressBlob(Pattern(5000), 6, "t");
  // A stream missing its last 6 bytes, a complete stream followed by an extra byte, 64 bytes that
  // are not zlib, and empty input must each raise VARNEX_UNCOMPRESS. Trailing bytes are therefore
  // not silently ignored.
  std::vector<uint8_t> truncated(stored.begin(), stored.end() - 6);
  std::vector<uint8_t> trailing = stored;
  trailing.push_back(0);
  std::vector<uint8_t> garbage(64, 0xAB);
  for (const auto& bytes : {truncated, trailing, garbage, std::vector<uint8_t>{}}) {
    EXPECT_EQ(CodeOf([&] { UncompressBlob(bytes, "t"); }), VARNEX_UNCOMPRESS);
  }
}

// Only levels 1 through 9 are accepted; both 0 and 10 raise VARNEX_COMPRESS.
TEST(BlobCompressionTest, InvalidLevelRaisesCompress) {
  const std::vector<uint8_t> contents = Pattern(10);
  EXPECT_EQ(CodeOf([&] { CompressBlob(contents, 0, "t"); }), VARNEX_COMPRESS);
  EXPECT_EQ(CodeOf([&] { CompressBlob(contents, 10, "t"); }), VARNEX_COMPRESS);
}

}  // namespace
}  // namespace varnex
