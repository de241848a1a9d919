// MD5 (RFC 1321) through nettle. The engine uses it for the file signature,
// table keys (the digest of a password), RecordHash and the compressed-copy
// mark; every caller goes through this header.
#pragma once

#include <nettle/md5.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace varnex {

inline constexpr size_t kMd5DigestSize = 16;
using TMd5Digest = std::array<uint8_t, kMd5DigestSize>;

// The digest of one byte string.
TMd5Digest Md5Digest(std::span<const uint8_t> data);
// The digest of a text's characters (no length byte, no terminator).
TMd5Digest Md5Digest(std::string_view text);

// Incremental form for data that arrives in pieces. Final may be called once;
// afterwards the object starts over as if newly constructed.
class TMd5 {
 public:
  TMd5();
  void Update(std::span<const uint8_t> data);
  void Update(std::string_view text);
  TMd5Digest Final();

 private:
  md5_ctx ctx_;
};

}  // namespace varnex
