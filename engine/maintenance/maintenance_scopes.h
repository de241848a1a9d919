// Scopes of the maintenance routines that build a new table: a directory of
// the session held open, and a cursor closed, until the scope ends.
#pragma once

#include <string_view>

#include "engine/core/data_session.h"
#include "engine/cursor/data_cursor.h"

namespace varnex {

// A directory of the session, released when the scope ends.
class TDirectoryScope {
 public:
  TDirectoryScope(TDataSession& session, std::string_view name, std::string_view path)
      : session_(&session), directory_(&session.OpenDirectory(name, path)) {}
  ~TDirectoryScope() {
    try {
      session_->CloseDirectory(*directory_);
    } catch (...) {
      // Releasing the directory writes nothing of the new table.
    }
  }
  TDirectoryScope(const TDirectoryScope&) = delete;
  TDirectoryScope& operator=(const TDirectoryScope&) = delete;

  TDataDirectory& Get() const { return *directory_; }

 private:
  TDataSession* session_;
  TDataDirectory* directory_;
};

// Closes a cursor when the scope ends.
class TCursorCloser {
 public:
  explicit TCursorCloser(TDataCursor& cursor) : cursor_(&cursor) {}
  ~TCursorCloser() { cursor_->CloseCursor(); }
  TCursorCloser(const TCursorCloser&) = delete;
  TCursorCloser& operator=(const TCursorCloser&) = delete;

 private:
  TDataCursor* cursor_;
};

}  // namespace varnex
