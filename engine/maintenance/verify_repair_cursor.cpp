// The cursor's maintenance calls: each runs its routine (verify_repair.cpp,
// optimize_table.cpp, upgrade_table.cpp) with the cursor's own handlers as
// the routine's sink. The handlers are copied first, since closing the
// cursor clears its slots and the routines report after that.
#include "engine/cursor/data_cursor.h"
#include "engine/maintenance/optimize_table.h"
#include "engine/maintenance/repair_backup.h"
#include "engine/maintenance/upgrade_table.h"
#include "engine/maintenance/verify_repair.h"

namespace varnex {

namespace {

// Stepped progress and log lines to the cursor's progress and log handlers;
// a slot without a handler stays empty.
TMaintenanceSink HandlerSink(TDataCursor& cursor) {
  const TCursorCallbacks callbacks = cursor.Callbacks();
  TMaintenanceSink::TProgress progress;
  TMaintenanceSink::TLine log;
  if (callbacks.HasProgressHandler()) {
    progress = [&cursor, callbacks](const std::string& step, int32_t percent_done) {
      callbacks.DoProgress(cursor, step, percent_done);
    };
  }
  if (callbacks.HasLogHandler()) {
    log = [&cursor, callbacks](const std::string& line) { callbacks.DoLog(cursor, line); };
  }
  return TMaintenanceSink(std::move(progress), std::move(log));
}

}  // namespace

// Whether the caller assigned the handlers only matters to a remote session,
// which this engine does not have.
bool TDataCursor::VerifyRepair(bool verify, bool upgrading, bool force_index_rebuild,
                               bool /*progress_assigned*/, bool /*log_assigned*/) {
  return RunVerifyRepair(*this, TVerifyRepairOptions{.verify = verify,
                                                     .upgrading = upgrading,
                                                     .force_index_rebuild = force_index_rebuild,
                                                     .sink = HandlerSink(*this)});
}

void TDataCursor::UpgradeTableFiles(bool /*progress_assigned*/, bool /*log_assigned*/) {
  RunUpgrade(*this, TUpgradeOptions{.sink = HandlerSink(*this)});
}

void TDataCursor::OptimizeTable(const std::string& index_name, bool delete_original,
                                bool progress_assigned) {
  TOptimizeOptions options{.index_name = index_name, .delete_original = delete_original};
  if (progress_assigned) {
    const TCursorCallbacks callbacks = callbacks_;
    options.sink = TMaintenanceSink(
        [this, callbacks](const std::string&, int32_t percent_done) {
          callbacks.DoPercent(*this, percent_done);
        },
        {});
  }
  RunOptimize(*this, options);
}

void TDataCursor::RestoreRepairBackup() {
  CheckNotActive();
  varnex::RestoreRepairBackup(*directory_, table_name_);
}

}  // namespace varnex
