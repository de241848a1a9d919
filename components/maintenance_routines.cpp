/*
 * Thin calls from the component layer into the data cursor's verify/repair, optimize and upgrade
 * routines. The flags are passed through unchanged.
 */
#include "components/maintenance_routines.h"

#include "varnex/component_errors.h"
#include "engine/cursor/data_cursor.h"

namespace varnex {

bool CallVerifyRepair(TDataCursor& cursor, bool verify, bool force_index_rebuild,
                      bool progress_assigned, bool log_assigned) {
  // Upgrading is fixed to false here; upgrades go through CallUpgrade and UpgradeTableFiles
  // instead.
  return cursor.VerifyRepair(verify, /*upgrading=*/false, force_index_rebuild, progress_assigned,
                             log_assigned);
}

void CallOptimize(TDataCursor& cursor, const std::string& index_name, bool delete_original,
                  bool progress_assigned) {
  cursor.OptimizeTable(index_name, delete_original, progress_assigned);
}

void CallUpgrade(TDataCursor& cursor, bool progress_assigned, bool log_assigned) {
  cursor.UpgradeTableFiles(progress_assigned, log_assigned);
}

}  // namespace varnex
