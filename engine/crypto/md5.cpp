/*
 * Wraps nettle's MD5 context so data can be hashed at once or in pieces. Each one-shot Md5Digest
 * overload builds a fresh TMd5, feeds it once and finalizes it.
 */
#include "engine/crypto/md5.h"

namespace varnex {

TMd5::TMd5() { md5_init(&ctx_); }

void TMd5::Update(std::span<const uint8_t> data) {
  // Empty input makes no nettle call.
  if (!data.empty()) md5_update(&ctx_, data.size(), data.data());
}

void TMd5::Update(std::string_view text) {
  Update(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

TMd5Digest TMd5::Final() {
  TMd5Digest digest;
  md5_digest(&ctx_, digest.size(), digest.data());  // also re-initialises ctx_
  return digest;
}

TMd5Digest Md5Digest(std::span<const uint8_t> data) {
  TMd5 md5;
  md5.Update(data);
  return md5.Final();
}

TMd5Digest Md5Digest(std::string_view text) {
  TMd5 md5;
  md5.Update(text);
  return md5.Final();
}

}  // namespace varnex
