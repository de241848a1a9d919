// The storage routines behind the table component's maintenance calls.
// The cursor is closed and set up for exclusive access; the routine opens
// and closes it itself.
#pragma once

#include <string>

namespace varnex {

class TDataCursor;

// Verify (verify = true) or repair; true when the table was found intact.
bool CallVerifyRepair(TDataCursor& cursor, bool verify, bool force_index_rebuild,
                     bool progress_assigned, bool log_assigned);
// Rewrites the table in the order of the index ("" = the primary index).
void CallOptimize(TDataCursor& cursor, const std::string& index_name, bool delete_original,
                 bool progress_assigned);
// Converts a table of an older format version to the current one.
void CallUpgrade(TDataCursor& cursor, bool progress_assigned, bool log_assigned);

}  // namespace varnex
