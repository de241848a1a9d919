/*
 * Forwards cursor progress, log and percent events to whichever handlers are set, cutting step and
 * message texts to kMaxCallbackText characters first; Clear empties all three slots.
 */
#include "engine/cursor/cursor_callbacks.h"
#include "engine/base/short_string.h"

#include "engine/cursor/cursor_format.h"

namespace varnex {

namespace {

std::string CutText(std::string_view text) {
  return std::string(CutAtCharacter(text, kMaxCallbackText));
}

}  // namespace

void TCursorCallbacks::Clear() {
  progress_ = nullptr;
  log_ = nullptr;
  percent_ = nullptr;
}

void TCursorCallbacks::DoProgress(TDataCursor& cursor, std::string_view step,
                                  int32_t percent_done) const {
  if (progress_) progress_(cursor, CutText(step), percent_done);
}

void TCursorCallbacks::DoLog(TDataCursor& cursor, std::string_view message) const {
  if (log_) log_(cursor, CutText(message));
}

void TCursorCallbacks::DoPercent(TDataCursor& cursor, int32_t percent_done) const {
  // The percent value is passed unchanged; only texts are cut.
  if (percent_) percent_(cursor, percent_done);
}

}  // namespace varnex
