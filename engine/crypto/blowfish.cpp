#include "engine/crypto/blowfish.h"

#include <stdexcept>

namespace varnex {
namespace {

// Returns nettle's verdict: 1 for a strong key, 0 for a weak one whose
// schedule is nevertheless complete.
int SetKey(blowfish_ctx* ctx, std::span<const uint8_t> key) {
  if (key.size() < kBlowfishMinKeySize || key.size() > kBlowfishMaxKeySize) {
    throw std::invalid_argument("Blowfish key must be 1 to 56 bytes long");
  }
  return blowfish_set_key(ctx, key.size(), key.data());
}

}  // namespace

TBlowfish::TBlowfish(std::span<const uint8_t> key) {
  (void)SetKey(&ctx_, key);  // a weak key is used as it is (rule 1)
}

bool TBlowfish::IsWeakKey(std::span<const uint8_t> key) {
  blowfish_ctx ctx;
  return SetKey(&ctx, key) == 0;
}

void TBlowfish::EncryptBlock(const uint8_t* in, uint8_t* out) const {
  blowfish_encrypt(&ctx_, kBlowfishBlockSize, out, in);
}

void TBlowfish::DecryptBlock(const uint8_t* in, uint8_t* out) const {
  blowfish_decrypt(&ctx_, kBlowfishBlockSize, out, in);
}

}  // namespace varnex
