// TDataPassword: one password as a table key.
//
//  text        up to 255 characters, compared with case significance
//  digest      MD5 of the text's characters: the 16-byte key
//  context     CryptoInit(digest): the cipher state, shared by reference
//
// The check value stored in a data header (offset 173, 16 bytes) is the
// digest encrypted as one buffer with the password's own context: two blocks
// chained from the zero vector.
//
// Copying a TDataPassword copies text and digest and shares the context; that
// is how a table takes the password that opened it. An empty (default)
// object has no context.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/crypto/cipher_context.h"
#include "engine/crypto/crypto_hooks.h"
#include "engine/crypto/md5.h"

namespace varnex {

inline constexpr size_t kCheckValueSize = 16;
using TCheckValue = std::array<uint8_t, kCheckValueSize>;

class TDataPassword {
 public:
  TDataPassword() = default;

  // Stores the text (cut to 255 characters), computes the digest and builds
  // the context once (the built-in cipher, or the hooks when all four are
  // assigned).
  void SetPassword(std::string_view text, const TCryptoHooks& hooks);
  void SetPassword(std::string_view text);

  const std::string& Password() const { return password_; }
  const TMd5Digest& Digest() const { return digest_; }
  const TCipherContextRef& Context() const { return context_; }
  bool HasContext() const { return context_ != nullptr; }

  // Case-sensitive comparison with a text cut the way SetPassword cuts it.
  bool SamePassword(std::string_view text) const;

  // The value a table created with this password stores in its header.
  TCheckValue CheckValue() const;
  // True when a copy of `stored`, decrypted with this context, equals the
  // digest. A wrong password simply does not match.
  bool CheckValueMatches(std::span<const uint8_t, kCheckValueSize> stored) const;

  // The table's buffers, with this password's context. CheckValue and these
  // two throw std::logic_error on an object without a password.
  void EncryptBuffer(std::span<uint8_t> buffer) const;
  void DecryptBuffer(std::span<uint8_t> buffer) const;

 private:
  const TCipherContextRef& RequireContext() const;

  std::string password_;
  TMd5Digest digest_{};
  TCipherContextRef context_;
};

}  // namespace varnex
