/*
 * Keeps the output of parallel tables in batch order. head_ is the first unfinished table: its
 * text is written at once, while later tables queue theirs. Done moves head_ past every finished
 * table and flushes the queue of each table that becomes head. Every public member takes the one
 * mutex, and Emit clears the bar before each piece.
 */
#include "ordered_output.h"

#include <utility>

namespace varnex::cli {

namespace {
constexpr uint16_t kFullPercent = 100;
}  // namespace

TOrderedOutput::TOrderedOutput(std::ostream& out, std::ostream& err, bool bar_enabled,
                               std::vector<std::string> table_names, unsigned jobs)
    : out_(out),
      err_(err),
      bar_(err, bar_enabled),
      names_(std::move(table_names)),
      tables_(names_.size()),
      per_table_bar_(jobs <= 1 || names_.size() <= 1) {}

TOrderedOutput::~TOrderedOutput() {
  std::lock_guard lock(mutex_);
  bar_.Finish();
}

void TOrderedOutput::Emit(const TPiece& piece) {
  bar_.Clear();
  std::ostream& stream = piece.to_err ? err_ : out_;
  stream << piece.text << std::flush;
}

void TOrderedOutput::Write(size_t table, bool to_err, const std::string& text) {
  std::lock_guard lock(mutex_);
  if (table == head_) {
    Emit({to_err, text});
  } else {
    tables_[table].pending.push_back({to_err, text});
  }
}

void TOrderedOutput::Progress(size_t table, const std::string& step, uint16_t percent) {
  if (!per_table_bar_) return;
  std::lock_guard lock(mutex_);
  bar_.Update(names_[table], step, percent);
}

void TOrderedOutput::DrawCount() {
  const size_t total = names_.size();
  // For example, 3 of 4 done gives 75; an empty batch counts as complete.
  const auto percent =
      static_cast<uint16_t>(total == 0 ? kFullPercent : done_count_ * kFullPercent / total);
  bar_.Update("varnex",
              std::to_string(done_count_) + " of " + std::to_string(total) + " tables done",
              percent);
}

void TOrderedOutput::Done(size_t table) {
  std::lock_guard lock(mutex_);
  tables_[table].done = true;
  ++done_count_;
  if (per_table_bar_) bar_.Finish();
  // For example, if tables 1 and 2 finished first, finishing table 0 flushes 1's text, then 2's,
  // and leaves head_ past the end.
  while (head_ < tables_.size() && tables_[head_].done) {
    ++head_;
    if (head_ < tables_.size()) {
      for (const TPiece& piece : tables_[head_].pending) Emit(piece);
      tables_[head_].pending.clear();
    }
  }
  if (!per_table_bar_) DrawCount();
}

}  // namespace varnex::cli
