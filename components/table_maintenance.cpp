// The maintenance calls of the table component. Each one, in this order:
// refuses an open dataset; holds the database for reason 3; makes an
// exclusive maintenance cursor; runs the storage routine with the
// component's events as its sink (the routine's options); and, on every
// path, frees the cursor and lets the database go.
#include <string>

#include "components/table_scopes.h"
#include "engine/base/short_string.h"
#include "engine/cursor/data_cursor.h"
#include "engine/maintenance/optimize_table.h"
#include "engine/maintenance/upgrade_table.h"
#include "engine/maintenance/verify_repair.h"

namespace varnex {

namespace {

uint16_t Percent(int32_t percent_done) {
  if (percent_done < 0) return 0;
  if (percent_done > UINT16_MAX) return UINT16_MAX;
  return static_cast<uint16_t>(percent_done);
}

// The events, read when the routine reports: a handler assigned during the
// run is heard from then on.
TMaintenanceSink SteppedSink(TVARNEXComponent& sender, const TSteppedProgressEvent& progress,
                             const TLogEvent& log) {
  return TMaintenanceSink(
      [&sender, &progress](const std::string& step, int32_t percent_done) {
        if (progress) progress(sender, step, Percent(percent_done));
      },
      [&sender, &log](const std::string& line) {
        if (log) log(sender, line);
      });
}

}  // namespace

bool TVARNEXTable::VerifyTable() {
  CheckClosed();
  TUseScope use(*this, TDatabaseUseReason::kMaintenance);
  TMaintenanceCursor cursor(*this, true);
  return RunVerifyRepair(*cursor, TVerifyRepairOptions{
                                      .verify = true,
                                      .sink = SteppedSink(*this, OnVerifyProgress, OnVerifyLog)});
}

bool TVARNEXTable::RepairTable(bool force_index_rebuild) {
  CheckClosed();
  TUseScope use(*this, TDatabaseUseReason::kMaintenance);
  TMaintenanceCursor cursor(*this, true);
  lost_records_file_.clear();
  cursor->SetKeepRepairBackup(keep_backup_);
  const bool result = RunVerifyRepair(
      *cursor, TVerifyRepairOptions{.verify = false,
                                    .force_index_rebuild = force_index_rebuild,
                                    .sink = SteppedSink(*this, OnRepairProgress, OnRepairLog)});
  lost_records_file_ = cursor->LossListPath();
  return result;
}

void TVARNEXTable::OptimizeTable(const std::string& index_name, bool delete_original) {
  CheckClosed();
  TUseScope use(*this, TDatabaseUseReason::kMaintenance);
  TMaintenanceCursor cursor(*this, true);
  TOptimizeOptions options{.index_name = ToShortString(index_name),
                           .delete_original = delete_original};
  // Unassigned, the optimize reports nothing.
  if (OnOptimizeProgress) {
    options.sink = TMaintenanceSink(
        [this](const std::string&, int32_t percent_done) {
          if (OnOptimizeProgress) OnOptimizeProgress(*this, Percent(percent_done));
        },
        {});
  }
  RunOptimize(*cursor, options);
}

void TVARNEXTable::UpgradeTable() {
  CheckClosed();
  TUseScope use(*this, TDatabaseUseReason::kMaintenance);
  TMaintenanceCursor cursor(*this, true);
  RunUpgrade(*cursor,
             TUpgradeOptions{.sink = SteppedSink(*this, OnUpgradeProgress, OnUpgradeLog)});
}

void TVARNEXTable::RestoreBackup() {
  CheckClosed();
  TUseScope use(*this, TDatabaseUseReason::kMaintenance);
  TMaintenanceCursor cursor(*this, true);
  cursor->RestoreRepairBackup();
}

}  // namespace varnex
