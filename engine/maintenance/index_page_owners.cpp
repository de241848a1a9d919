/*
 * Checks page ownership for verify. Each page is claimed once before it is read. The free chain
 * and the text-parameter chain are then walked from their heads, and every page on them is
 * claimed, pinned and checked until a next link of 0 ends the chain.
 */
#include "engine/maintenance/index_page_owners.h"

#include "engine/index/index_file.h"
#include "engine/index/index_format.h"

namespace varnex {

bool TIndexPageOwners::Claim(uint32_t page) {
  if (page == 0 || page >= claimed_.size() || claimed_[page]) return false;
  claimed_[page] = true;
  return true;
}

bool CheckIndexFileChains(TIndexFile& file, TIndexPageOwners& owners) {
  // The file-size check runs first, so neither walk can read a page the file does not hold.
  const int64_t needed = static_cast<int64_t>(index::kIndexDataStart) +
                         static_cast<int64_t>(file.LastPageNumber()) * file.PageSize();
  if (file.GetFileSize() < needed) return false;

  for (uint32_t page = file.FirstFreePage(); page != 0;) {
    // Claiming happens before pinning, so a chain that loops back on itself fails here instead of
    // looping forever.
    if (!owners.Claim(page)) return false;
    TPinnedPage free_page(file, index::kPrimarySlot, page);
    if (free_page->Count() != 0) return false;
    page = free_page->Next();
  }
  for (uint32_t page = file.FirstParamPage(index::kTextIndexSlot); page != 0;) {
    if (!owners.Claim(page)) return false;
    TPinnedPage parameter_page(file, index::kTextIndexSlot, page);
    if (parameter_page->Kind() != TPageKind::kParameter) return false;
    page = parameter_page->Next();
  }
  return true;
}

}  // namespace varnex
