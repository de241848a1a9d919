// The cursor's verify-and-repair entry points; the routine itself lives in
// verify_repair.cpp and the BLOB chain walk in blob_chain_check.cpp.
#include "engine/cursor/data_cursor.h"
#include "engine/maintenance/repair_backup.h"
#include "engine/maintenance/verify_repair.h"

namespace varnex {

// The handlers are this cursor's own; whether the caller assigned them only
// matters to a remote session, which this engine does not have.
bool TDataCursor::VerifyRepair(bool verify, bool upgrading, bool force_index_rebuild,
                               bool /*progress_assigned*/, bool /*log_assigned*/) {
  return RunVerifyRepair(*this, TVerifyRepairOptions{.verify = verify,
                                                     .upgrading = upgrading,
                                                     .force_index_rebuild = force_index_rebuild});
}

void TDataCursor::RestoreRepairBackup() {
  CheckNotActive();
  varnex::RestoreRepairBackup(*directory_, table_name_);
}

bool TDataCursor::VerifyBlobChain(bool verify, int32_t& block_no, bool upgrading,
                                  int32_t record_no, int32_t blob_id) {
  return VerifyBlobChainOf(*this, verify, block_no, upgrading, record_no, blob_id);
}

}  // namespace varnex
