// The signature of the engine's table files: bytes 9..24 of the data, index
// and BLOB file headers hold the MD5 digest of the engine signature text
// that wrote the file (docs/file-formats.md). A file is accepted when that
// digest is the one of this engine's signature or of the default signature
// "VARNEX_SIG", whatever this engine's signature is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/crypto/md5.h"

namespace varnex {

inline constexpr const char* kDefaultFileSignature = "VARNEX_SIG";
inline constexpr size_t kFileSignatureSize = kMd5DigestSize;

// The digest a file written under `engine_signature` stores.
TMd5Digest FileSignatureDigest(std::string_view engine_signature);

bool IsAcceptedSignature(std::span<const uint8_t, kFileSignatureSize> stored,
                         std::string_view engine_signature);

}  // namespace varnex
