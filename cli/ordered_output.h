// The output of a batch whose tables run in parallel, kept in table order.
//
//  1. Every piece of text belongs to one table (by its index in the batch)
//     and goes to stdout or stderr. The first table that is not finished
//     yet (the head) writes at once; the others collect their text and
//     write it, in order, when every table before them has finished. So
//     the output of a run is the same whatever the number of jobs.
//  2. The progress bar is drawn under the same lock: with one job it shows
//     the step of the current table, with more it shows how many tables of
//     the batch are done. It is wiped before any text is written.
//  3. All members are safe to call from any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "progress_bar.h"

namespace varnex::cli {

class TOrderedOutput {
 public:
  TOrderedOutput(std::ostream& out, std::ostream& err, bool bar_enabled,
                 std::vector<std::string> table_names, unsigned jobs);
  ~TOrderedOutput();
  TOrderedOutput(const TOrderedOutput&) = delete;
  TOrderedOutput& operator=(const TOrderedOutput&) = delete;

  void Write(size_t table, bool to_err, const std::string& text);
  void Progress(size_t table, const std::string& step, uint16_t percent);
  void Done(size_t table);
  // Runs `action` with the bar wiped and the output held (for a prompt).
  template <typename F>
  auto Exclusive(F&& action) {
    std::lock_guard lock(mutex_);
    bar_.Clear();
    return action();
  }

 private:
  struct TPiece {
    bool to_err;
    std::string text;
  };
  struct TTableOutput {
    std::vector<TPiece> pending;
    bool done = false;
  };
  void Emit(const TPiece& piece);
  void DrawCount();

  std::mutex mutex_;
  std::ostream& out_;
  std::ostream& err_;
  TProgressBar bar_;
  std::vector<std::string> names_;
  std::vector<TTableOutput> tables_;
  size_t head_ = 0;
  size_t done_count_ = 0;
  bool per_table_bar_;
};

}  // namespace varnex::cli
