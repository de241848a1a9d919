/*
 * Tests the cipher context that CryptoInit builds from an MD5 key digest. Without hooks, it chains
 * Blowfish over whole 8-byte blocks, each block XORed with the previous ciphertext. A tail shorter
 * than a block is left as plain bytes, and the chain is reset after every buffer. TRecordingHooks
 * supplies the four callbacks that replace the built-in cipher when all four are assigned. The
 * tests check the call order, the state and size handed to each hook, and that the context owns
 * that state until its last reference goes.
 */
#include "engine/crypto/cipher_context.h"

#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/crypto/md5.h"
#include "hex.h"

namespace varnex {
namespace {

using test::ToHex;

// Counts up from start in uint8_t and wraps past 255, so Pattern(3, 7) is 07 08 09 and Pattern(20)
// is 1 to 20.
std::vector<uint8_t> Pattern(size_t size, uint8_t start = 1) {
  std::vector<uint8_t> bytes(size);
  std::iota(bytes.begin(), bytes.end(), start);
  return bytes;
}

// Every test derives its key from the same text, so contexts built at different points encrypt
// alike.
const TMd5Digest kKey = Md5Digest(std::string_view("secret"));

TEST(CipherContextTest, BuiltinContextHoldsVectorChainAndSchedule) {
  const TCipherContextRef context = CryptoInit(kKey);
  EXPECT_EQ(context->Size(), kBuiltinContextSize);
  // Pins the built-in size as a fixed number, so any change to the context layout must show up
  // here.
  EXPECT_EQ(kBuiltinContextSize, 4184u);
  const auto* state = static_cast<const uint8_t*>(context->Data());
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(state[i], 0) << "vector and chain start at zero";
}

// Bytes 0-15 are two blocks chained from the zero vector, 16-19 stay plain.
TEST(CipherContextTest, TwentyByteBufferIsTwoChainedBlocksAndFourPlainBytes) {
  const std::vector<uint8_t> plain = Pattern(20);
  std::vector<uint8_t> buffer = plain;
  CryptoInit(kKey)->EncryptBuffer(buffer);

  // Rebuilds the chain by hand. The first block is encrypted alone, since XOR with the zero vector
  // leaves it unchanged. The second block is XORed with the first ciphertext before it is
  // encrypted.
  const TBlowfish cipher(kKey);
  std::array<uint8_t, 8> first{}, second{};
  cipher.EncryptBlock(plain.data(), first.data());
  for (size_t i = 0; i < 8; ++i) second[i] = plain[8 + i] ^ first[i];
  cipher.EncryptBlock(second.data(), second.data());

  EXPECT_EQ(ToHex(std::span(buffer).first(8)), ToHex(first));
  EXPECT_EQ(ToHex(std::span(buffer).subspan(8, 8)), ToHex(second));
  EXPECT_EQ(ToHex(std::span(buffer).last(4)), ToHex(std::span(plain).last(4)));
}

TEST(CipherContextTest, BufferShorterThanOneBlockIsUnchanged) {
  const TCipherContextRef context = CryptoInit(kKey);
  // Sizes 0 to 7 hold no whole block, so neither direction may touch a byte.
  for (size_t size = 0; size < 8; ++size) {
    std::vector<uint8_t> buffer = Pattern(size);
    context->EncryptBuffer(buffer);
    EXPECT_EQ(buffer, Pattern(size)) << size;
    context->DecryptBuffer(buffer);
    EXPECT_EQ(buffer, Pattern(size)) << size;
  }
}

// The chain is reset after every buffer: equal units encrypt equally and any
// unit decrypts on its own, whatever was processed before.
TEST(CipherContextTest, EqualBuffersEncryptEquallyAndEachDecryptsOnItsOwn) {
  const TCipherContextRef context = CryptoInit(kKey);
  // The sizes cover exactly one block, tails of 1 and 7 bytes, two blocks, and multi-block buffers
  // with a 5-byte tail.
  for (size_t size : {8u, 9u, 15u, 16u, 20u, 512u, 3 * 768u + 5}) {
    const std::vector<uint8_t> plain = Pattern(size, static_cast<uint8_t>(size));
    std::vector<uint8_t> first = plain;
    std::vector<uint8_t> other = Pattern(size, 7);
    std::vector<uint8_t> second = plain;
    context->EncryptBuffer(first);
    // Encrypting a different buffer between first and second would change second if the chain
    // carried over between buffers.
    context->EncryptBuffer(other);
    context->EncryptBuffer(second);
    EXPECT_EQ(first, second) << size;
    EXPECT_NE(first, plain) << size;

    // Decrypting other before second shows that decryption also starts each buffer from a fresh
    // chain.
    context->DecryptBuffer(other);
    context->DecryptBuffer(second);
    EXPECT_EQ(second, plain) << size;
    EXPECT_EQ(other, Pattern(size, 7)) << size;
  }
}

TEST(CipherContextTest, IdenticalBlocksInOneBufferDifferThroughTheChain) {
  // Three equal plain blocks: only the chain makes their ciphertexts differ.
  std::vector<uint8_t> buffer(24, 0x5A);
  CryptoInit(kKey)->EncryptBuffer(buffer);
  EXPECT_NE(ToHex(std::span(buffer).first(8)), ToHex(std::span(buffer).subspan(8, 8)));
  EXPECT_NE(ToHex(std::span(buffer).subspan(8, 8)), ToHex(std::span(buffer).last(8)));
}

TEST(CipherContextTest, SingleBlocksChainUntilReset) {
  const TCipherContextRef context = CryptoInit(kKey);
  std::vector<uint8_t> whole = Pattern(16);
  context->EncryptBuffer(whole);

  std::vector<uint8_t> blocks = Pattern(16);
  // EncryptBlock keeps the chain between calls, so two single blocks match one 16-byte buffer. The
  // reset returns the chain to zero so that decryption starts where encryption did.
  context->EncryptBlock(std::span(blocks).first<8>());
  context->EncryptBlock(std::span(blocks).subspan<8, 8>());
  context->CryptoReset();
  EXPECT_EQ(blocks, whole);
  context->DecryptBlock(std::span(blocks).first<8>());
  context->DecryptBlock(std::span(blocks).subspan<8, 8>());
  context->CryptoReset();
  EXPECT_EQ(blocks, Pattern(16));
}

// Four hooks that record every call and "encrypt" by adding the context's
// marker byte, so their effect on the buffer is visible.
struct THookState {
  uint8_t marker = 0;
  bool* destroyed = nullptr;
  ~THookState() {
    if (destroyed != nullptr) *destroyed = true;
  }
};

struct TRecordingHooks {
  std::vector<std::string> calls;
  std::vector<uint8_t> init_key;
  void* state = nullptr;
  bool state_destroyed = false;
  int throw_on_block = -1;  // 0-based block index that throws, -1 none
  int blocks_seen = 0;

  TCryptoHooks Make() {
    TCryptoHooks hooks;
    // Keeps a copy of the key and returns shared state with marker 3 and size 42. The context must
    // hand this same pointer and size to every other hook.
    hooks.OnCryptoInit = [this](std::span<const uint8_t> key) {
      calls.push_back("init");
      init_key.assign(key.begin(), key.end());
      auto s = std::make_shared<THookState>();
      s->marker = 3;
      s->destroyed = &state_destroyed;
      state = s.get();
      return THookContext{s, 42};
    };
    // Builds the encrypt or decrypt hook. A sign of +1 adds the marker to each byte and -1
    // subtracts it, so decrypt undoes encrypt modulo 256. The call is recorded with the block's
    // first byte before any throw, so a failing block still appears in calls.
    auto block = [this](const char* name, int sign) {
      return [this, name, sign](void* context, size_t size, std::span<uint8_t, 8> b) {
        EXPECT_EQ(context, state);
        EXPECT_EQ(size, 42u);
        calls.push_back(std::string(name) + " " + std::to_string(b[0]));
        if (blocks_seen++ == throw_on_block) throw std::runtime_error("hook failed");
        const auto marker = static_cast<THookState*>(context)->marker;
        for (auto& byte : b) byte = static_cast<uint8_t>(byte + sign * marker);
      };
    };
    hooks.OnEncryptBlock = block("enc", 1);
    hooks.OnDecryptBlock = block("dec", -1);
    hooks.OnCryptoReset = [this](void* context, size_t size) {
      EXPECT_EQ(context, state);
      EXPECT_EQ(size, 42u);
      calls.push_back("reset");
    };
    return hooks;
  }
};

TEST(CipherContextTest, FourHooksReplaceTheBuiltinCipherBlockByBlock) {
  TRecordingHooks recorder;
  TCipherContextRef context = CryptoInit(kKey, recorder.Make());
  ASSERT_EQ(recorder.calls, std::vector<std::string>{"init"});
  EXPECT_EQ(ToHex(recorder.init_key), ToHex(kKey));
  EXPECT_EQ(context->Data(), recorder.state);  // the application's state, no Blowfish
  EXPECT_EQ(context->Size(), 42u);

  // Bytes 1 to 16 plus marker 3 become 4 to 19, and bytes 17 to 20 are a tail that stays as it is.
  // That gives Pattern(20, 4) with its last four bytes put back to i + 1, and shows no chaining is
  // added around the hooks.
  std::vector<uint8_t> buffer = Pattern(20);  // blocks start with 1 and 9
  context->EncryptBuffer(buffer);
  std::vector<uint8_t> expected = Pattern(20, 4);
  for (size_t i = 16; i < 20; ++i) expected[i] = static_cast<uint8_t>(i + 1);
  EXPECT_EQ(buffer, expected);
  context->DecryptBuffer(buffer);
  EXPECT_EQ(buffer, Pattern(20));
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"init", "enc 1", "enc 9", "reset", "dec 4",
                                                      "dec 12", "reset"}));

  std::vector<uint8_t> small = Pattern(7);
  context->EncryptBuffer(small);  // too short: no event at all
  // Seven entries: init, two encrypts, reset, two decrypts, reset.
  EXPECT_EQ(recorder.calls.size(), 7u);

  EXPECT_FALSE(recorder.state_destroyed);
  context.reset();  // the last reference frees the application's state
  EXPECT_TRUE(recorder.state_destroyed);
}

TEST(CipherContextTest, ChainIsResetWhenABlockOperationFails) {
  TRecordingHooks recorder;
  // The second block, index 1, throws after it is recorded. The third block of the 24-byte buffer
  // is never reached, yet reset still runs.
  recorder.throw_on_block = 1;
  const TCipherContextRef context = CryptoInit(kKey, recorder.Make());
  std::vector<uint8_t> buffer = Pattern(24);
  EXPECT_THROW(context->EncryptBuffer(buffer), std::runtime_error);
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"init", "enc 1", "enc 9", "reset"}));

  // The context is usable again afterwards (its buffer lock was released).
  recorder.calls.clear();
  context->DecryptBuffer(buffer);
  EXPECT_EQ(recorder.calls.back(), "reset");
}

TEST(CipherContextTest, HooksOnlyCountWhenAllFourAreAssigned) {
  TRecordingHooks recorder;
  TCryptoHooks hooks = recorder.Make();
  // With one hook missing, the init hook is never called and the context falls back to built-in
  // Blowfish.
  hooks.OnCryptoReset = nullptr;
  const TCipherContextRef context = CryptoInit(kKey, hooks);
  EXPECT_TRUE(recorder.calls.empty());
  EXPECT_EQ(context->Size(), kBuiltinContextSize);

  std::vector<uint8_t> hooked = Pattern(16);
  std::vector<uint8_t> builtin = Pattern(16);
  context->EncryptBuffer(hooked);
  CryptoInit(kKey)->EncryptBuffer(builtin);
  EXPECT_EQ(hooked, builtin);
  EXPECT_TRUE(recorder.calls.empty());
}

}  // namespace
}  // namespace varnex
