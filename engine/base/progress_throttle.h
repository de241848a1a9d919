// TProgressThrottle: stepped progress of one piece of work, the one rule
// every routine that reports a percentage uses.
//
//  1. After `done` of `total` units the percentage is done * 100 / total,
//     rounded down (the maintenance routines) or to the nearest whole
//     number (file copies), in integers; done above total counts as total;
//     a total of 0 or less reports nothing.
//  2. A percentage below 100 is reported when it has grown by at least the
//     step size since the last report (the last report starts at 0); a step
//     size below 1 counts as 1, so a step of 100 reports only 0 and 100.
//  3. 100 is Finish's: reaching the last unit is not the end of the work
//     (a run that fails before Finish never reports 100). Finish reports it
//     once; Start reports 0 for the routines that announce a phase.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>

namespace varnex {

enum class TPercentRounding { kDown, kNearest };

class TProgressThrottle {
 public:
  using TReport = std::function<void(int32_t percent_done)>;

  TProgressThrottle(int32_t step_size, TReport report,
                    TPercentRounding rounding = TPercentRounding::kDown)
      : step_size_(std::max<int32_t>(step_size, 1)),
        report_(std::move(report)),
        rounding_(rounding) {}

  void Start() { Report(0); }
  void Advance(int64_t done, int64_t total) {
    if (total <= 0) return;
    const int64_t part = std::min(done, total);
    const auto percent = static_cast<int32_t>(rounding_ == TPercentRounding::kDown
                                                  ? part * 100 / total
                                                  : (part * 200 + total) / (2 * total));
    if (percent < 100 && percent >= last_ + step_size_) Report(percent);
  }
  void Finish() {
    if (!finished_) Report(100);
    finished_ = true;
  }
  int32_t Last() const { return last_; }

 private:
  void Report(int32_t percent) {
    last_ = percent;
    if (report_) report_(percent);
  }

  int32_t step_size_;
  TReport report_;
  TPercentRounding rounding_;
  int32_t last_ = 0;
  bool finished_ = false;
};

}  // namespace varnex
