// The engine's four crypto events. The engine object owns one TCryptoHooks;
// when all four are assigned they replace the built-in cipher: CryptoInit
// then creates no Blowfish context at all and every block, and every reset,
// of every buffer goes through the events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace varnex {

// A cipher context made by OnCryptoInit. Its contents are the application's;
// the engine only hands data.get() and size back to the other three events.
// Ownership travels with `data`: the application builds it with whatever
// deleter its state needs (for example std::make_shared<TMyState>()), and the
// state is freed when the last engine reference to the context goes.
struct THookContext {
  std::shared_ptr<void> data;
  size_t size = 0;
};

struct TCryptoHooks {
  // Receives the key (16 bytes for table passwords) and returns the context.
  std::function<THookContext(std::span<const uint8_t> key)> OnCryptoInit;
  // Encrypt / decrypt one 8-byte block in place, chaining as the
  // application's cipher sees fit.
  std::function<void(void* context, size_t size, std::span<uint8_t, 8> block)> OnEncryptBlock;
  std::function<void(void* context, size_t size, std::span<uint8_t, 8> block)> OnDecryptBlock;
  // Ends one buffer: the chain starts over.
  std::function<void(void* context, size_t size)> OnCryptoReset;

  // True when the four events replace the built-in cipher.
  bool AllAssigned() const {
    return OnCryptoInit && OnEncryptBlock && OnDecryptBlock && OnCryptoReset;
  }
};

}  // namespace varnex
