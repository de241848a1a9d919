// TDemoRandom: the deterministic number source of the demo database.
//
//  1. A 64-bit xorshift* generator with a fixed seed: the same sequence on
//     every platform and compiler (unlike the std:: distributions).
//  2. Below(n) is in [0, n); n must be positive.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace varnex::demo {

inline constexpr uint64_t kDemoSeed = 0x5EED2024CAFEF00DULL;

class TDemoRandom {
 public:
  explicit TDemoRandom(uint64_t seed = kDemoSeed) : state_(seed == 0 ? 1 : seed) {}

  uint64_t Next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1DULL;
  }
  int32_t Below(int32_t n) { return static_cast<int32_t>(Next() % static_cast<uint64_t>(n)); }
  bool Chance(int32_t percent) { return Below(100) < percent; }
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[static_cast<size_t>(Below(static_cast<int32_t>(items.size())))];
  }

 private:
  uint64_t state_;
};

}  // namespace varnex::demo
