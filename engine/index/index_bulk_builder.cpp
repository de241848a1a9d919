// Bottom-up construction of an index tree from sorted keys.
#include "engine/index/index_bulk_builder.h"

#include <cstring>

#include "varnex/error_codes.h"
#include "engine/base/errors.h"
#include "engine/index/free_chain.h"

namespace varnex {

using namespace index;

TIndexBulkBuilder::TIndexBulkBuilder(TIndexPageStore& store, int slot,
                                     const TIndexKeyComparator& comparator)
    : store_(store), slot_(slot), comparator_(comparator),
      key_length_(store.Descriptor(slot).key_length), unique_(store.Descriptor(slot).unique),
      last_key_(store.Descriptor(slot).key_length, 0) {
  // A slot that already has a root would be overwritten when Finish stores the new one, so the
  // build refuses to start on it.
  if (store_.RootPage(slot_) != 0) RaiseTableError(VARNEX_INDEXCORRUPT, store_.TableName());
}

void TIndexBulkBuilder::Add(const uint8_t* key, uint32_t record) {
  // Adding after Finish would start levels again that were cleared, while the root is already
  // stored.
  if (finished_) RaiseTableError(VARNEX_INDEXCORRUPT, store_.TableName());
  if (has_key_) {
    // The first key skips this check; the previous key is the left operand, so a positive order
    // means the new key sorts below it.
    const int order = comparator_.Compare(last_key_.data(), key, key_length_);
    if (order > 0) RaiseTableError(VARNEX_INDEXCORRUPT, store_.TableName());
    // The primary slot's descriptor keeps an empty name (DefinePrimaryIndex clears it), so
    // kPrimaryIndexName is reported instead.
    if (order == 0 && unique_) {
      const std::string name =
          slot_ == kPrimarySlot ? std::string(kPrimaryIndexName) : store_.Descriptor(slot_).name;
      RaiseEngineError(VARNEX_KEYVIOL, TErrorContext{.table = store_.TableName(), .index = name});
    }
  }
  // Leaf entries carry the record as pointer and a count of 0; only entries handed up by ClosePage
  // carry a subtree total.
  AddToLevel(0, key, record, 0);
  std::memcpy(last_key_.data(), key, key_length_);
  has_key_ = true;
}

void TIndexBulkBuilder::OpenPage(size_t level) {
  const uint32_t number = AllocatePage(store_, slot_);
  TPinnedPage page(store_, slot_, number);
  page->SetKind(level == 0 ? TPageKind::kLeaf : TPageKind::kInterior);
  // A level equal to levels_.size() grows the vector by one, so levels only come into being from
  // the bottom up.
  if (level == levels_.size()) levels_.emplace_back();
  TLevel& at = levels_[level];
  if (at.page) {
    (*at.page)->SetNext(number);
    page->SetPrevious(at.page->Number());
  }
  // The old page was already handed up by ClosePage; dropping its pin here leaves each level
  // holding only its newest page.
  at.page.reset();
  at.page.emplace(std::move(page));
}

void TIndexBulkBuilder::AddToLevel(size_t level, const uint8_t* key, uint32_t pointer,
                                   uint32_t count) {
  // The first entry a level receives, either the first key at level 0 or the first closed page
  // from below, opens that level's page.
  if (level == levels_.size()) OpenPage(level);
  {
    TPageContent& page = *levels_[level].page.value();
    // The entry is appended and taken out again if it makes the page overfull, so pages fill
    // exactly as far as the insert path allows.
    page.InsertAfter(page.Count(), key, pointer, count);
    if (!page.Overfull()) {
      // The page's first entry is the key that stands for the page in the level above.
      if (page.Count() == 1) levels_[level].first_key.assign(key, key + key_length_);
      return;
    }
    page.DeleteAt(page.Count());
    // An entry that does not fit even an empty page cannot be placed anywhere, so it is reported
    // as corruption.
    if (page.Count() == 0) RaiseTableError(VARNEX_INDEXCORRUPT, store_.TableName());
  }
  // The full page goes up while still pinned; OpenPage then links it to the new page and only then
  // drops it.
  ClosePage(level);
  OpenPage(level);
  TPageContent& page = *levels_[level].page.value();
  page.InsertAfter(0, key, pointer, count);
  levels_[level].first_key.assign(key, key + key_length_);
}

void TIndexBulkBuilder::ClosePage(size_t level) {
  TLevel& at = levels_[level];
  const TPinnedPage& page = *at.page;
  const uint32_t total = static_cast<uint32_t>(page->SubtreeTotal());
  const uint32_t number = page.Number();
  // The key is copied because AddToLevel may add a level to levels_, and the entry must not point
  // into storage that moves; a level above may itself fill and close in turn.
  const std::vector<uint8_t> first = at.first_key;
  AddToLevel(level + 1, first.data(), number, total);
}

void TIndexBulkBuilder::Finish() {
  if (finished_) return;
  finished_ = true;
  // With no key added no page was allocated, and the root stays 0.
  if (levels_.empty()) return;
  // Lower levels close first, so every level above knows its last child
  // before it is closed itself.
  for (size_t level = 0; level + 1 < levels_.size(); ++level) ClosePage(level);
  TLevel& top = levels_.back();
  TPageContent& root = **top.page;
  // In a single-level build the lone leaf becomes a root leaf.
  root.SetKind(root.IsLeaf() ? TPageKind::kRootLeaf : TPageKind::kRootInterior);
  store_.SetRootPage(slot_, top.page->Number());
  // Clearing levels_ drops the pins on the last page of every level.
  levels_.clear();
}

}  // namespace varnex
