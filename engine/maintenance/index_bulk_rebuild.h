// Bottom-up rebuild of the primary and secondary indexes of an emptied
// index file from the table's active records.
//
//  1. One read of the table's records collects the (key, record number)
//     pairs of every index; each index's pairs are sorted with its
//     comparator (physical order among equal keys) and written by
//     TIndexBulkBuilder, unique indexes first. The engine setting
//     `index_sort_memory` is shared among the indexes in proportion to the
//     size of their pairs; keys beyond a share are sorted in runs spilled to
//     unnamed files in the session's private directory and merged
//     (TKeyRunSorter), so memory stays bounded and the trees come out the
//     same either way.
//  2. For repair the bulk path applies only when every record adds a key to
//     every index: a unique index with a repeated key (the per-record
//     rebuild deletes such records) or any failure while collecting or
//     building returns false. The trees may then be partly built; the caller
//     empties the index file again and takes the per-record path.
//  3. The text index is not touched.
#pragma once

#include <cstdint>

namespace varnex {

class TDataCursor;

// Builds every index of an emptied index file (text index aside); a unique
// index with a repeated key raises 9729 naming it, other failures propagate.
void BuildIndexesBottomUp(TDataCursor& cursor);
// The repair form: false instead of a failure (see 2 above).
bool RebuildIndexesBottomUp(TDataCursor& cursor);

}  // namespace varnex
