// The version rule and the operation of one table of a batch.
#include "varnex/table_batch.h"

#include "varnex/varnex_table.h"

namespace varnex {

// Exact string comparison with kRequiredTableVersion, so any other spelling or an empty version
// fails.
bool IsRequiredTableVersion(const std::string& version) { return version == kRequiredTableVersion; }

TTableStepResult RunTableStep(TVARNEXTable& table, const TTableStep& step) {
  TTableStepResult result;
  result.version = table.TableVersion();
  // A table of another version is left untouched; the caller gets only its version and the
  // outcome's default value.
  if (!IsRequiredTableVersion(result.version)) return result;
  const auto found = [](bool intact) {
    return intact ? TTableStepOutcome::kIntact : TTableStepOutcome::kDamaged;
  };
  switch (step.operation) {
    case TTableOperation::kVerify:
      result.outcome = found(table.VerifyTable());
      break;
    case TTableOperation::kRepair:
      // The backup choice has to be set before RepairTable, which hands keep_backup_ to the
      // maintenance cursor.
      table.SetKeepBackup(step.keep_backup);
      result.outcome = found(table.RepairTable(step.force_index_rebuild));
      break;
    case TTableOperation::kOptimize:
      // Optimize returns no verdict, so reaching the next line is taken to mean it finished.
      table.OptimizeTable(step.index_name, step.delete_original);
      result.outcome = TTableStepOutcome::kOptimized;
      break;
  }
  return result;
}

}  // namespace varnex
