#include "engine/crypto/cipher_context.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace varnex {
namespace {

// Resets the chain when the buffer loop ends (rule 3). The normal path calls
// Finish, so an exception thrown by the reset itself reaches the caller; on
// the error path the destructor resets and must swallow a second failure,
// since the first one is already on its way.
class TChainResetGuard {
 public:
  explicit TChainResetGuard(TCipherContext& context) : context_(context) {}
  TChainResetGuard(const TChainResetGuard&) = delete;
  TChainResetGuard& operator=(const TChainResetGuard&) = delete;
  ~TChainResetGuard() {
    if (armed_) {
      try {
        context_.CryptoReset();
      } catch (...) {  // NOLINT(bugprone-empty-catch): destructors never throw
      }
    }
  }
  void Finish() {
    armed_ = false;
    context_.CryptoReset();
  }

 private:
  TCipherContext& context_;
  bool armed_ = true;
};

// One 64-bit operation per block: buffers of whole files pass through here.
void XorBlock(std::span<uint8_t, kCipherBlockSize> block, const TCipherBlock& with) {
  static_assert(kCipherBlockSize == sizeof(uint64_t));
  uint64_t value = 0;
  uint64_t mask = 0;
  std::memcpy(&value, block.data(), sizeof value);
  std::memcpy(&mask, with.data(), sizeof mask);
  value ^= mask;
  std::memcpy(block.data(), &value, sizeof value);
}

// The context of the four engine events. It keeps its own copy of the events
// so that it stays usable however the engine's events change later.
class THookCipherContext final : public TCipherContext {
 public:
  THookCipherContext(THookContext context, const TCryptoHooks& hooks)
      : context_(std::move(context)),
        on_encrypt_(hooks.OnEncryptBlock),
        on_decrypt_(hooks.OnDecryptBlock),
        on_reset_(hooks.OnCryptoReset) {}

  void EncryptBlock(std::span<uint8_t, kCipherBlockSize> block) override {
    on_encrypt_(context_.data.get(), context_.size, block);
  }
  void DecryptBlock(std::span<uint8_t, kCipherBlockSize> block) override {
    on_decrypt_(context_.data.get(), context_.size, block);
  }
  void CryptoReset() override { on_reset_(context_.data.get(), context_.size); }
  const void* Data() const override { return context_.data.get(); }
  size_t Size() const override { return context_.size; }

 private:
  THookContext context_;
  decltype(TCryptoHooks::OnEncryptBlock) on_encrypt_;
  decltype(TCryptoHooks::OnDecryptBlock) on_decrypt_;
  decltype(TCryptoHooks::OnCryptoReset) on_reset_;
};

}  // namespace

template <typename BlockOp>
void TCipherContext::ProcessBuffer(std::span<uint8_t> buffer, BlockOp op) {
  const size_t blocks = buffer.size() / kCipherBlockSize;
  if (blocks == 0) return;  // shorter than one block: left alone
  std::lock_guard lock(buffer_lock_);
  TChainResetGuard reset(*this);
  for (size_t i = 0; i < blocks; ++i) {
    op(buffer.subspan(i * kCipherBlockSize).first<kCipherBlockSize>());
  }
  reset.Finish();
}

void TCipherContext::EncryptBuffer(std::span<uint8_t> buffer) {
  ProcessBuffer(buffer, [this](std::span<uint8_t, kCipherBlockSize> b) { EncryptBlock(b); });
}

void TCipherContext::DecryptBuffer(std::span<uint8_t> buffer) {
  ProcessBuffer(buffer, [this](std::span<uint8_t, kCipherBlockSize> b) { DecryptBlock(b); });
}

TBuiltinCipherContext::TBuiltinCipherContext(std::span<const uint8_t> key, const TCipherBlock& iv)
    : state_{iv, iv, TBlowfish(key)} {
  static_assert(sizeof(TState) == kBuiltinContextSize);
}

void TBuiltinCipherContext::EncryptBlock(std::span<uint8_t, kCipherBlockSize> block) {
  XorBlock(block, state_.chain);
  state_.cipher.EncryptBlock(block.data(), block.data());
  std::copy(block.begin(), block.end(), state_.chain.begin());
}

void TBuiltinCipherContext::DecryptBlock(std::span<uint8_t, kCipherBlockSize> block) {
  TCipherBlock input;
  std::copy(block.begin(), block.end(), input.begin());
  state_.cipher.DecryptBlock(block.data(), block.data());
  XorBlock(block, state_.chain);
  state_.chain = input;
}

void TBuiltinCipherContext::CryptoReset() { state_.chain = state_.iv; }

TCipherContextRef CryptoInit(std::span<const uint8_t> key, const TCryptoHooks& hooks) {
  if (hooks.AllAssigned()) {
    return std::make_shared<THookCipherContext>(hooks.OnCryptoInit(key), hooks);
  }
  return CryptoInit(key);
}

TCipherContextRef CryptoInit(std::span<const uint8_t> key) {
  return std::make_shared<TBuiltinCipherContext>(key);
}

}  // namespace varnex
