// ShortString: the engine's names, texts, callback texts and log lines are at
// most 255 characters; longer texts are cut.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace varnex {

inline constexpr size_t kShortStringMax = 255;

inline std::string ToShortString(std::string_view text) {
  return std::string(text.substr(0, kShortStringMax));
}

}  // namespace varnex
