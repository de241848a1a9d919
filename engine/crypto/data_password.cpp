/*
 * Keeps one password as its text, its MD5 digest and a cipher context built from that digest. It
 * uses them to make and check a table header's check value and to encrypt or decrypt table
 * buffers. SetPassword must run before the cipher methods, since until then the object has no
 * context.
 */
#include "engine/crypto/data_password.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "engine/base/short_string.h"

namespace varnex {

void TDataPassword::SetPassword(std::string_view text, const TCryptoHooks& hooks) {
  std::string password = ToShortString(text);
  const TMd5Digest digest = Md5Digest(password);
  TCipherContextRef context = CryptoInit(digest, hooks);  // may throw: change nothing before
  password_ = std::move(password);
  digest_ = digest;
  context_ = std::move(context);
}

void TDataPassword::SetPassword(std::string_view text) { SetPassword(text, TCryptoHooks{}); }

bool TDataPassword::SamePassword(std::string_view text) const {
  // The text is cut at kShortStringMax before comparing, so a longer text matches the stored
  // password that SetPassword cut it to.
  return password_ == text.substr(0, kShortStringMax);
}

TCheckValue TDataPassword::CheckValue() const {
  TCheckValue value = digest_;
  RequireContext()->EncryptBuffer(value);
  return value;
}

bool TDataPassword::CheckValueMatches(std::span<const uint8_t, kCheckValueSize> stored) const {
  // Without a context the check simply fails instead of throwing, unlike CheckValue and the buffer
  // methods.
  if (!context_) return false;
  TCheckValue value;
  std::copy(stored.begin(), stored.end(), value.begin());
  context_->DecryptBuffer(value);
  return value == digest_;
}

const TCipherContextRef& TDataPassword::RequireContext() const {
  if (!context_) throw std::logic_error("TDataPassword used without a password");
  return context_;
}

void TDataPassword::EncryptBuffer(std::span<uint8_t> buffer) const {
  RequireContext()->EncryptBuffer(buffer);
}

void TDataPassword::DecryptBuffer(std::span<uint8_t> buffer) const {
  RequireContext()->DecryptBuffer(buffer);
}

}  // namespace varnex
