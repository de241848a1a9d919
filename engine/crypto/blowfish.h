// The Blowfish block cipher (16 rounds, the published P-array and S-boxes,
// 64-bit blocks as two big-endian 32-bit halves) through nettle.
//
// Rules this wrapper keeps:
//  1. A weak key (one whose schedule repeats an S-box entry) is never
//     rejected: nettle's blowfish_set_key reports it but fills the schedule
//     all the same, and the engine uses that schedule like any other.
//  2. The key schedule is the expensive part (tens of microseconds); build a
//     TBlowfish once per key and keep it.
//  3. The object holds nothing but nettle's schedule: S-boxes (4096 bytes)
//     then P-array (72 bytes).
#pragma once

#include <nettle/blowfish.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace varnex {

inline constexpr size_t kBlowfishBlockSize = 8;
inline constexpr size_t kBlowfishMinKeySize = 1;
inline constexpr size_t kBlowfishMaxKeySize = 56;
inline constexpr size_t kBlowfishScheduleSize = 4 * 256 * 4 + 18 * 4;  // 4168

class TBlowfish {
 public:
  // Runs the key schedule; key length 1 to 56 bytes (std::invalid_argument
  // otherwise). Weak keys are accepted (rule 1).
  explicit TBlowfish(std::span<const uint8_t> key);

  // True when nettle calls the key weak. Informational only: the engine
  // never acts on it.
  static bool IsWeakKey(std::span<const uint8_t> key);

  // One block; in and out may be the same 8 bytes.
  void EncryptBlock(const uint8_t* in, uint8_t* out) const;
  void DecryptBlock(const uint8_t* in, uint8_t* out) const;

 private:
  blowfish_ctx ctx_;
};

static_assert(sizeof(blowfish_ctx) == kBlowfishScheduleSize);

}  // namespace varnex
