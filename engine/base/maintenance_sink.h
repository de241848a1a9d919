// TMaintenanceSink: the one place a maintenance routine (verify, repair,
// optimize, upgrade) reports to. The component layer fills it from its
// events and hands it down in the routine's options; the routine, and the
// file classes' header checks it calls (as their TMaintenanceLog), report
// to it directly.
//
//  1. An empty slot makes Log or Progress do nothing.
//  2. Texts handed on are cut to 255 characters (short_string.h).
//  3. Optimize reports percentages with an empty step.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/base/maintenance_log.h"
#include "engine/base/short_string.h"

namespace varnex {

class TMaintenanceSink final : public TMaintenanceLog {
 public:
  using TProgress = std::function<void(const std::string& step, int32_t percent_done)>;
  using TLine = std::function<void(const std::string& line)>;

  TMaintenanceSink() = default;
  TMaintenanceSink(TProgress progress, TLine log)
      : progress_(std::move(progress)), log_(std::move(log)) {}

  void Log(const std::string& line) override {
    if (log_) log_(ToShortString(line));
  }
  void Progress(std::string_view step, int32_t percent_done) const {
    if (progress_) progress_(ToShortString(step), percent_done);
  }
  bool HasLog() const { return static_cast<bool>(log_); }

 private:
  TProgress progress_;
  TLine log_;
};

}  // namespace varnex
