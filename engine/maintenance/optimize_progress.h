// Progress of an optimize: percent of the records copied, reported in steps.
//
//  1. After record k of total, p = trunc(k * 100 / total), never above 100.
//  2. p is reported when it has grown by at least the step size since the
//     last report (the last report starts at 0), except 100: the copy is not
//     the end of the work.
//  3. Finish, called once the new files are in place, reports the one 100
//     of every run; a run that fails never reports 100.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

namespace varnex {

class TOptimizeProgress {
 public:
  using TReport = std::function<void(int32_t percent_done)>;

  TOptimizeProgress(int32_t step, TReport report) : step_(step), report_(std::move(report)) {}

  void RecordCopied(uint64_t k, uint64_t total) {
    if (total == 0) return;
    if (k >= total) return;  // 100 is Finish's
    const auto percent = static_cast<int32_t>(k * 100 / total);
    if (percent >= last_ + step_) Report(percent);
  }
  void Finish() {
    if (last_ != 100) Report(100);
  }
  int32_t Last() const { return last_; }

 private:
  void Report(int32_t percent) {
    last_ = percent;
    if (report_) report_(percent);
  }

  int32_t step_;
  TReport report_;
  int32_t last_ = 0;
};

}  // namespace varnex
