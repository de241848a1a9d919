// The verify-and-repair routine of one table, run on a maintenance cursor.
//
// Phases, in this fixed order, each reporting progress under its own step
// name (verify_repair_messages.h):
//  1. headers: the data, index and (with BLOB fields) BLOB file headers and
//     the text indexing parameters;
//  2. records: one pass over the physical records (identifiers, deleted
//     records and the rebuilt free chain, checksums, per-record index keys,
//     auto-increment values, BLOB chains, text index words);
//  3. index pages: the page walk of every index while they are still valid;
//  4. index rebuild (repair only, when invalid or forced): all indexes are
//     emptied and refilled from the records; a record whose unique key is
//     already present is written to the table's loss list (loss_list.h)
//     and deleted with its BLOBs. The indexes are loaded
//     from sorted keys (index_bulk_rebuild.h) unless a unique key repeats
//     or the keys exceed the memory budget; then every record is added in
//     physical order;
//  5. counters: next record ID, next auto-increment value, record count.
// After the end line, a repair that removed records names its loss list.
// Invariants:
//  a. Verify never marks a buffer or header dirty, so it leaves every byte
//     on disk as it was.
//  b. The cursor is closed and its maintenance mark cleared on every exit.
//  c. Problems in the table's data are log lines, never exceptions; the
//     result is true only when nothing was found (or had to be fixed).
#pragma once

#include "engine/base/maintenance_sink.h"

namespace varnex {

class TDataCursor;

struct TVerifyRepairOptions {
  bool verify = true;
  bool upgrading = false;
  // Repair only: rebuild every index and skip the per-record index checks.
  bool force_index_rebuild = false;
  // Progress of every phase and the log lines, the header checks' included.
  TMaintenanceSink sink;
};

bool RunVerifyRepair(TDataCursor& cursor, const TVerifyRepairOptions& options);

}  // namespace varnex
