// The one check of a table file's signature digest.
#include "engine/crypto/file_signature.h"

#include <algorithm>

namespace varnex {

TMd5Digest FileSignatureDigest(std::string_view engine_signature) {
  return Md5Digest(engine_signature);
}

bool IsAcceptedSignature(std::span<const uint8_t, kFileSignatureSize> stored,
                         std::string_view engine_signature) {
  // The default digest is computed once, on the first call, and reused. The engine digest is
  // recomputed on each call because the signature text can differ between calls.
  static const TMd5Digest default_digest = Md5Digest(std::string_view(kDefaultFileSignature));
  const TMd5Digest engine_digest = FileSignatureDigest(engine_signature);
  return std::equal(stored.begin(), stored.end(), engine_digest.begin()) ||
         std::equal(stored.begin(), stored.end(), default_digest.begin());
}

}  // namespace varnex
