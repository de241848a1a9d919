// Page allocation and the free page chain of the index file.
//
// Invariants:
//  1. The chain starts at the header's first free page and follows the next
//     link of each free page; 0 ends it. A free page has entry count 0.
//  2. Freeing pushes the page on the front of the chain, so the most recently
//     freed page is allocated first.
//  3. Allocation takes the chain head, or appends page NextPageNumber() when
//     the chain is empty; the page comes back cleared for its slot.
//  4. A chain head that lies past the last page or names a page that still
//     holds entries raises 8965 and allocates nothing.
#pragma once

#include <cstdint>

#include "engine/index/index_page_store.h"

namespace varnex {

// Allocates a page initialised for `slot` (a parameter page when slot is the
// text index and `parameter` is set); returns its number.
uint32_t AllocatePage(TIndexPageStore& store, int slot, bool parameter = false);
// Puts `page` (numbered `number`) on the front of the free chain.
void FreePage(TIndexPageStore& store, TPageContent& page, uint32_t number);

}  // namespace varnex
