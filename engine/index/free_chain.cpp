// Page allocation from the free chain or the end of the file.
#include "engine/index/free_chain.h"

#include "varnex/error_codes.h"
#include "engine/base/errors.h"

namespace varnex {

// A free chain head of 0 means the chain is empty and the page is appended instead. A reused page
// must lie within the file and hold no entries, or the index is reported corrupt.
uint32_t AllocatePage(TIndexPageStore& store, int slot, bool parameter) {
  const TPageFormat format = parameter ? TPageFormat::ForParameters(store.PageSize())
                                       : TPageFormat::ForIndex(store.PageSize(), store.Descriptor(slot));
  uint32_t number = store.FirstFreePage();
  if (number != 0) {
    if (number > store.LastPageNumber()) RaiseTableError(VARNEX_INDEXCORRUPT, store.TableName());
    TPinnedPage page(store, slot, number);
    if (page->Count() != 0) RaiseTableError(VARNEX_INDEXCORRUPT, store.TableName());
    // The next free page is read before Init, which would overwrite the link.
    const uint32_t next_free = page->Next();
    page->Init(format);
    if (parameter) page->SetKind(TPageKind::kParameter);
    page->SetModified(true);
    store.SetFirstFreePage(next_free);
    return number;
  }
  TPinnedPage page(store, slot, TPinnedPage::TAppend{});
  number = page.Number();
  page->Init(format);
  if (parameter) page->SetKind(TPageKind::kParameter);
  page->SetModified(true);
  return number;
}

// Pushes the page onto the head of the chain, so the next AllocatePage reuses it first. Clearing
// the entries keeps the zero-count check there passing.
void FreePage(TIndexPageStore& store, TPageContent& page, uint32_t number) {
  page.ClearEntries();
  page.SetNext(store.FirstFreePage());
  store.SetFirstFreePage(number);
}

}  // namespace varnex
