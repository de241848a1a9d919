// The three callback slots of a cursor and the progress step rule.
//
//  1. Each slot holds at most one handler; an empty slot makes DoProgress,
//     DoLog and DoPercent do nothing.
//  2. Texts handed to a handler are cut to 255 characters.
//  3. Handler results are not asked for: the callbacks cannot cancel.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace varnex {

class TDataCursor;

using TCursorProgressHandler =
    std::function<void(TDataCursor& cursor, const std::string& step, int32_t percent_done)>;
using TCursorLogHandler = std::function<void(TDataCursor& cursor, const std::string& message)>;
using TCursorPercentHandler = std::function<void(TDataCursor& cursor, int32_t percent_done)>;

class TCursorCallbacks {
 public:
  void SetProgressHandler(TCursorProgressHandler handler) { progress_ = std::move(handler); }
  void SetLogHandler(TCursorLogHandler handler) { log_ = std::move(handler); }
  void SetPercentHandler(TCursorPercentHandler handler) { percent_ = std::move(handler); }
  const TCursorLogHandler& LogHandler() const { return log_; }
  bool HasProgressHandler() const { return static_cast<bool>(progress_); }
  bool HasLogHandler() const { return static_cast<bool>(log_); }
  bool HasPercentHandler() const { return static_cast<bool>(percent_); }
  void Clear();

  void DoProgress(TDataCursor& cursor, std::string_view step, int32_t percent_done) const;
  void DoLog(TDataCursor& cursor, std::string_view message) const;
  void DoPercent(TDataCursor& cursor, int32_t percent_done) const;

 private:
  TCursorProgressHandler progress_;
  TCursorLogHandler log_;
  TCursorPercentHandler percent_;
};

}  // namespace varnex
