// Scopes used by the table component's operations (internal to the
// component layer).
//
//  1. TUseScope sets one database-use reason for its life and clears it when
//     it ends, unless Keep() was called (the open dataset keeps reason 0
//     until it closes). A reason already set by an outer scope is left to
//     that scope.
//  2. TMaintenanceCursor is the dataset's own cursor when the dataset is
//     open; otherwise a new cursor on the held database's directory, which
//     it closes and frees when it ends, on every path.
#pragma once

#include <memory>

#include "varnex/varnex_table.h"
#include "engine/cursor/data_cursor.h"

namespace varnex {

class TVARNEXTable::TUseScope {
 public:
  TUseScope(TVARNEXTable& table, TDatabaseUseReason reason)
      : table_(table), reason_(reason), owns_((table.use_reasons_ & ReasonBit(reason)) == 0) {
    if (owns_) table_.AcquireDatabase(reason_);
  }
  ~TUseScope() {
    if (owns_) table_.ReleaseDatabase(reason_);
  }
  TUseScope(const TUseScope&) = delete;
  TUseScope& operator=(const TUseScope&) = delete;
  void Keep() { owns_ = false; }

 private:
  TVARNEXTable& table_;
  TDatabaseUseReason reason_;
  bool owns_;
};

class TVARNEXTable::TMaintenanceCursor {
 public:
  TMaintenanceCursor(TVARNEXTable& table, bool exclusive)
      : owned_(table.own_cursor_ == nullptr ? table.NewCursor(exclusive) : nullptr),
        cursor_(owned_ != nullptr ? *owned_ : *table.own_cursor_) {}
  ~TMaintenanceCursor() {
    if (owned_ != nullptr) owned_->CloseCursor();
  }
  TMaintenanceCursor(const TMaintenanceCursor&) = delete;
  TMaintenanceCursor& operator=(const TMaintenanceCursor&) = delete;

  TDataCursor& operator*() const { return cursor_; }
  TDataCursor* operator->() const { return &cursor_; }

 private:
  std::unique_ptr<TDataCursor> owned_;
  TDataCursor& cursor_;
};

}  // namespace varnex
