/*
 * Confirms that a key leads, by descent from the root of one index, to a leaf entry that carries a
 * given physical record number. On the way down it checks that each child page begins with the key
 * of the parent entry that led to it. Any mismatch gives false.
 */
#include "engine/cursor/index_search.h"

namespace varnex {

namespace {

constexpr int kMaxTreeDepth = 64;

}  // namespace

bool FindKeyForRecord(TIndexPageStore& store, int slot, const TIndexKeyComparator& comparator,
                      const uint8_t* key, uint32_t record_no) {
  uint32_t page_number = store.RootPage(slot);
  if (page_number == 0) return false;
  const uint16_t length = store.Descriptor(slot).key_length;
  // The depth bound ends a chain of child pointers that never reaches a leaf as "not found".
  for (int depth = 0; depth < kMaxTreeDepth; ++depth) {
    TPinnedPage page(store, slot, page_number);
    const uint32_t position = page->Search(key, comparator);
    // Position 0 means the key sorts below every key on this page.
    if (position == 0) return false;
    if (page->IsLeaf()) {
      return comparator.Compare(page->Key(position), key, length) == 0 &&
             page->Pointer(position) == record_no;
    }
    const uint32_t child = page->Pointer(position);
    if (child == 0) return false;
    TPinnedPage child_page(store, slot, child);
    // Also rejects an empty child page, which has no first key to check.
    if (child_page->Count() == 0 ||
        comparator.Compare(child_page->Key(1), page->Key(position), length) != 0) {
      return false;
    }
    page_number = child;
  }
  return false;
}

}  // namespace varnex
