// The progress bar the tool draws on a terminal: one line per table,
// rewritten in place ("\r") with the table, the step and the percentage.
//
//  1. A disabled bar writes nothing at all.
//  2. Clear() wipes the line before other output; Finish() ends the line of the current table (if anything was drawn),
//     so the next output starts on a fresh line.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace varnex::cli {

class TProgressBar {
 public:
  TProgressBar(std::ostream& out, bool enabled) : out_(out), enabled_(enabled) {}
  ~TProgressBar() { Finish(); }
  TProgressBar(const TProgressBar&) = delete;
  TProgressBar& operator=(const TProgressBar&) = delete;

  void Update(const std::string& table, const std::string& step, uint16_t percent_done);
  void Finish();
  // Wipes the drawn line (before other output to the same terminal); the
  // next Update draws it again.
  void Clear();

 private:
  std::ostream& out_;
  bool enabled_;
  bool drawn_ = false;
  size_t last_width_ = 0;
};

}  // namespace varnex::cli
