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
//     already present is deleted with its BLOBs. The indexes are loaded
//     from sorted keys (index_bulk_rebuild.h) unless a unique key repeats
//     or the keys exceed the memory budget; then every record is added in
//     physical order;
//  5. counters: next record ID, next auto-increment value, record count.
// Invariants:
//  a. Verify never marks a buffer or header dirty, so it leaves every byte
//     on disk as it was.
//  b. The cursor is closed and its maintenance mark cleared on every exit.
//  c. Problems in the table's data are log lines, never exceptions; the
//     result is true only when nothing was found (or had to be fixed).
#pragma once

#include <cstdint>

namespace varnex {

class TDataCursor;

struct TVerifyRepairOptions {
  bool verify = true;
  bool upgrading = false;
  // Repair only: rebuild every index and skip the per-record index checks.
  bool force_index_rebuild = false;
};

bool RunVerifyRepair(TDataCursor& cursor, const TVerifyRepairOptions& options);

// The chain check of one BLOB (blob_chain_check.h) on the cursor's table,
// logging through the cursor's log handler.
bool VerifyBlobChainOf(TDataCursor& cursor, bool verify, int32_t& block_no, bool upgrading,
                       int32_t record_no, int32_t blob_id);

}  // namespace varnex
