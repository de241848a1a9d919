/*
 * Draws one progress line and rewrites it in place. It remembers the line's width and whether
 * anything is on screen, so Finish and Clear act only on a drawn line.
 */
#include "progress_bar.h"

#include <algorithm>

namespace varnex::cli {

namespace {
constexpr int kBarWidth = 30;
constexpr uint16_t kFullPercent = 100;
}  // namespace

void TProgressBar::Update(const std::string& table, const std::string& step,
                          uint16_t percent_done) {
  if (!enabled_) return;
  const uint16_t percent = std::min(percent_done, kFullPercent);
  // Example: 45% fills 45*30/100 = 13 of the 30 cells (integer division), leaving 17 dots.
  const int filled = percent * kBarWidth / kFullPercent;
  std::string line = table + " [" + std::string(static_cast<size_t>(filled), '#') +
                     std::string(static_cast<size_t>(kBarWidth - filled), '.') + "] " +
                     std::to_string(percent) + "% " + step;
  const size_t width = line.size();
  // The padding spaces make a shorter line fully cover the longer one drawn before it.
  if (width < last_width_) line += std::string(last_width_ - width, ' ');
  last_width_ = width;
  out_ << '\r' << line << std::flush;
  drawn_ = true;
}

void TProgressBar::Finish() {
  if (!enabled_ || !drawn_) return;
  out_ << '\n' << std::flush;
  drawn_ = false;
  last_width_ = 0;
}

void TProgressBar::Clear() {
  if (!enabled_ || !drawn_) return;
  out_ << '\r' << std::string(last_width_, ' ') << '\r' << std::flush;
  drawn_ = false;
  last_width_ = 0;
}

}  // namespace varnex::cli
