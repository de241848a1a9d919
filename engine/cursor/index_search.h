// Searches over one index's B-tree used by the cursor's maintenance slice.
//
// FindKeyForRecord descends from the root towards `key`:
//  1. an empty index, a key below every key of a page, or more than 64
//     levels fail;
//  2. at every interior entry followed, the first key of the child page
//     must equal the entry's key;
//  3. at the leaf, the entry found must equal the key and carry the given
//     physical record number.
// Damaged pages raise 8965 (from the page store); the caller decides
// whether that is a finding or a failure.
#pragma once

#include <cstdint>

#include "engine/index/index_key_comparator.h"
#include "engine/index/index_page_store.h"

namespace varnex {

bool FindKeyForRecord(TIndexPageStore& store, int slot, const TIndexKeyComparator& comparator,
                      const uint8_t* key, uint32_t record_no);

}  // namespace varnex
