// Client-area sizes and control geometry of the utility's windows, in pixels.
#pragma once

namespace varnex::app {

inline constexpr int kMainFormWidth = 187;
inline constexpr int kMainFormHeight = 323;
inline constexpr int kMessagesFormWidth = 312;
inline constexpr int kMessagesFormHeight = 213;
inline constexpr int kPathFormWidth = 262;
inline constexpr int kPathFormHeight = 288;
inline constexpr int kOptimizeDialogWidth = 361;
inline constexpr int kOptimizeDialogHeight = 290;
inline constexpr int kIndexRowHeight = 18;
inline constexpr int kGaugeBarHeight = 20;

}  // namespace varnex::app
