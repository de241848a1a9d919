// Cipher contexts and the engine-level cipher operations of table encryption
// (docs/encryption.md).
//
// CryptoInit(key) returns a TCipherContextRef: a shared handle to either the
// built-in Blowfish-CBC context or a context made by the OnCryptoInit event.
// Both are owned by the handle and freed with its last reference (a session
// password and every table it opened share one context).
//
// Rules:
//  1. Cipher-block chaining per 8-byte block P with chain value C:
//     encrypt  X := Blowfish-encrypt(P xor C); output X; C := X
//     decrypt  X := Blowfish-decrypt(Y) xor C; output X; C := Y
//  2. CryptoReset sets C back to the initialisation vector (all zero for
//     every context CryptoInit makes).
//  3. EncryptBuffer / DecryptBuffer process length div 8 blocks from the start
//     in order, then reset, also when a block operation throws; the last
//     length mod 8 bytes stay plain; a buffer shorter than 8 bytes is left
//     alone and the context is not touched. Hence equal buffers encrypt
//     equally and every unit decrypts on its own.
//  4. One buffer operation at a time per context: the chain value lives in
//     the context, so the buffer operations take the context's own lock.
//     The single-block operations do not; whoever uses them chains blocks
//     by hand and must keep others off the context meanwhile.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "engine/crypto/blowfish.h"
#include "engine/crypto/crypto_hooks.h"

namespace varnex {

inline constexpr size_t kCipherBlockSize = 8;
inline constexpr size_t kTableKeySize = 16;  // the MD5 digest of a password
// Initialisation vector, chain value, S-boxes and P-array.
inline constexpr size_t kBuiltinContextSize = 8 + 8 + kBlowfishScheduleSize;  // 4184

using TCipherBlock = std::array<uint8_t, kCipherBlockSize>;

class TCipherContext {
 public:
  virtual ~TCipherContext() = default;
  TCipherContext(const TCipherContext&) = delete;
  TCipherContext& operator=(const TCipherContext&) = delete;

  // One block in place, chained with the running chain value (rule 1).
  virtual void EncryptBlock(std::span<uint8_t, kCipherBlockSize> block) = 0;
  virtual void DecryptBlock(std::span<uint8_t, kCipherBlockSize> block) = 0;
  // Chain value := initialisation vector (rule 2).
  virtual void CryptoReset() = 0;

  // The state as the engine reports it: the built-in state (4184 bytes) or
  // the pointer and size OnCryptoInit returned.
  virtual const void* Data() const = 0;
  virtual size_t Size() const = 0;

  // Whole buffers (rule 3), one at a time (rule 4).
  void EncryptBuffer(std::span<uint8_t> buffer);
  void DecryptBuffer(std::span<uint8_t> buffer);

 protected:
  TCipherContext() = default;

 private:
  template <typename BlockOp>
  void ProcessBuffer(std::span<uint8_t> buffer, BlockOp op);

  std::mutex buffer_lock_;
};

using TCipherContextRef = std::shared_ptr<TCipherContext>;

// The built-in context: Blowfish in CBC mode. CryptoInit always uses the zero
// vector; another vector is accepted for testing against published CBC
// vectors.
class TBuiltinCipherContext final : public TCipherContext {
 public:
  explicit TBuiltinCipherContext(std::span<const uint8_t> key, const TCipherBlock& iv = {});

  void EncryptBlock(std::span<uint8_t, kCipherBlockSize> block) override;
  void DecryptBlock(std::span<uint8_t, kCipherBlockSize> block) override;
  void CryptoReset() override;
  const void* Data() const override { return &state_; }
  size_t Size() const override { return sizeof(state_); }

 private:
  struct TState {
    TCipherBlock iv;
    TCipherBlock chain;
    TBlowfish cipher;
  } state_;
};

static_assert(sizeof(TBlowfish) == kBlowfishScheduleSize);

// CryptoInit: the context for a key (16 bytes for table passwords). With all
// four hooks assigned the context is OnCryptoInit's and no Blowfish schedule
// is built; otherwise the built-in context with the zero vector.
TCipherContextRef CryptoInit(std::span<const uint8_t> key, const TCryptoHooks& hooks);
TCipherContextRef CryptoInit(std::span<const uint8_t> key);

}  // namespace varnex
