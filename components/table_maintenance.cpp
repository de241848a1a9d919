// The maintenance calls of the table component. Each one, in this order:
// refuses an open dataset; holds the database for reason 3; makes an
// exclusive maintenance cursor; installs the adapters that turn the
// cursor's callbacks into the component's events; runs the storage routine;
// and, on every path, frees the cursor and lets the database go.
#include <string>

#include "components/maintenance_routines.h"
#include "components/table_scopes.h"
#include "engine/base/short_string.h"
#include "engine/cursor/data_cursor.h"

namespace varnex {

namespace {

uint16_t Percent(int32_t percent_done) {
  if (percent_done < 0) return 0;
  if (percent_done > UINT16_MAX) return UINT16_MAX;
  return static_cast<uint16_t>(percent_done);
}

void InstallSteppedAdapters(TDataCursor& cursor, TVARNEXComponent& sender,
                            const TSteppedProgressEvent& progress, const TLogEvent& log) {
  cursor.SetProgressHandler(
      [&sender, &progress](TDataCursor&, const std::string& step, int32_t percent_done) {
        if (progress) progress(sender, step, Percent(percent_done));
      });
  cursor.SetLogHandler([&sender, &log](TDataCursor&, const std::string& message) {
    if (log) log(sender, message);
  });
}

}  // namespace

bool TVARNEXTable::VerifyTable() {
  CheckClosed();
  TUseScope use(*this, TDatabaseUseReason::kMaintenance);
  TMaintenanceCursor cursor(*this, true);
  InstallSteppedAdapters(*cursor, *this, OnVerifyProgress, OnVerifyLog);
  return CallVerifyRepair(*cursor, true, false, static_cast<bool>(OnVerifyProgress),
                         static_cast<bool>(OnVerifyLog));
}

bool TVARNEXTable::RepairTable(bool force_index_rebuild) {
  CheckClosed();
  TUseScope use(*this, TDatabaseUseReason::kMaintenance);
  TMaintenanceCursor cursor(*this, true);
  InstallSteppedAdapters(*cursor, *this, OnRepairProgress, OnRepairLog);
  lost_records_file_.clear();
  cursor->SetKeepRepairBackup(keep_backup_);
  const bool result =
      CallVerifyRepair(*cursor, false, force_index_rebuild, static_cast<bool>(OnRepairProgress),
                       static_cast<bool>(OnRepairLog));
  lost_records_file_ = cursor->LossListPath();
  return result;
}

void TVARNEXTable::OptimizeTable(const std::string& index_name, bool delete_original) {
  CheckClosed();
  TUseScope use(*this, TDatabaseUseReason::kMaintenance);
  TMaintenanceCursor cursor(*this, true);
  cursor->SetPercentHandler([this](TDataCursor&, int32_t percent_done) {
    if (OnOptimizeProgress) OnOptimizeProgress(*this, Percent(percent_done));
  });
  CallOptimize(*cursor, ToShortString(index_name), delete_original,
              static_cast<bool>(OnOptimizeProgress));
}

void TVARNEXTable::UpgradeTable() {
  CheckClosed();
  TUseScope use(*this, TDatabaseUseReason::kMaintenance);
  TMaintenanceCursor cursor(*this, true);
  InstallSteppedAdapters(*cursor, *this, OnUpgradeProgress, OnUpgradeLog);
  CallUpgrade(*cursor, static_cast<bool>(OnUpgradeProgress), static_cast<bool>(OnUpgradeLog));
}

void TVARNEXTable::RestoreBackup() {
  CheckClosed();
  TUseScope use(*this, TDatabaseUseReason::kMaintenance);
  TMaintenanceCursor cursor(*this, true);
  cursor->RestoreRepairBackup();
}

}  // namespace varnex
