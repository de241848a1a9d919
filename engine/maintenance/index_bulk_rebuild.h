// Bottom-up rebuild of the primary and secondary indexes of an emptied
// index file from the table's active records.
//
//  1. One index at a time: the (key, record number) pairs of every active
//     record are collected in memory, sorted with the index's comparator
//     (physical order among equal keys) and written by TIndexBulkBuilder.
//     Unique indexes go first.
//  2. For repair the bulk path applies only when every record adds a key to every
//     index: a unique index with a repeated key (the per-record rebuild
//     deletes such records), keys of one index that would take more than
//     `memory_budget` bytes, or any failure while collecting or building
//     returns false. The trees may then be partly built; the caller empties
//     the index file again and takes the per-record path.
//  3. The text index is not touched.
#pragma once

#include <cstdint>

namespace varnex {

class TDataCursor;

// The memory a bulk rebuild may spend on the keys of one index.
inline constexpr uint64_t kBulkRebuildMemoryBudget = uint64_t{64} << 20;

// Whether the keys of `record_count` records fit the budget for every index.
bool BulkRebuildFits(TDataCursor& cursor, uint64_t record_count,
                     uint64_t memory_budget = kBulkRebuildMemoryBudget);
// Builds every index of an emptied index file (text index aside); a unique
// index with a repeated key raises 9729 naming it, other failures propagate.
void BuildIndexesBottomUp(TDataCursor& cursor);
// The repair form: false instead of a failure (see 2 above).
bool RebuildIndexesBottomUp(TDataCursor& cursor, uint64_t memory_budget = kBulkRebuildMemoryBudget);

}  // namespace varnex
