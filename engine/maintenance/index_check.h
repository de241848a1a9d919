// The page walk of one index that verify and repair make after the records
// pass.
//
// An index passes when:
//  1. its root page number is not 0;
//  2. every page reached through a parent entry holds entries and its first
//     key equals that entry's key;
//  3. every leaf entry names a physical record 1..physical record count;
//  4. no page is reached twice, nor claimed by another index or chain of
//     the file (TIndexPageOwners), and the walk stays within 64 levels (a
//     damaged tree that loops is a failure, never an endless walk);
//  5. the root is of a root kind with no siblings, every other page of
//     kind interior or leaf, and every leaf lies at the same depth;
//  6. on every level the sibling links chain the pages left to right in
//     tree order: each page's previous link names the page before it on
//     that level (0 for the first), and the next link the page after it
//     (0 for the last), across parents;
//  7. unless the index keeps no counts, each interior entry's subtree count
//     equals the number of leaf entries below its child.
// With a digest requested the walk also folds every leaf entry (key bytes
// and record number) into a TIndexEntryDigest and requires the leaf keys to
// be in order across the whole level (each not below the one before).
// Pages are not held while their children are walked: an interior page's
// entries are copied and the page released first, so the walk pins one
// page at a time whatever the depth. Damaged page images raise 8965 from
// the page store; the caller counts that as a failure.
#pragma once

#include <cstdint>
#include <span>

#include "engine/index/index_key_comparator.h"
#include "engine/index/index_page_store.h"
#include "engine/maintenance/index_page_owners.h"

namespace varnex {

// An order-independent digest of a set of index entries: two 64-bit sums of
// independent hashes of (key bytes, record number). Equal entry sets give
// equal digests; different sets collide only by chance (about 2^-64 per
// comparison for each sum).
struct TIndexEntryDigest {
  uint64_t sum_a = 0;
  uint64_t sum_b = 0;
  void Add(std::span<const uint8_t> key, uint32_t record_no);
  bool operator==(const TIndexEntryDigest&) const = default;
};

// `leaf_entries` receives the number of leaf entries walked (every entry
// when the walk passes).
bool CheckIndexPages(TIndexPageStore& store, int slot, const TIndexKeyComparator& comparator,
                     int32_t physical_record_count, TIndexPageOwners& owners,
                     int64_t& leaf_entries, TIndexEntryDigest* digest = nullptr);

}  // namespace varnex
