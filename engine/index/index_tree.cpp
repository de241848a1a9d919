// B+-tree search, insert with splits, delete with interior rebalancing,
// ordered movement and logical record numbers.
#include "engine/index/index_tree.h"

#include "varnex/error_codes.h"
#include "engine/base/errors.h"
#include "engine/index/free_chain.h"

namespace varnex {

using namespace index;

namespace {

// Copies entry i's key into an owned buffer of the page's key length, so the result outlives the
// page pin.
std::vector<uint8_t> CopyKey(const TPageContent& page, uint32_t i) {
  return std::vector<uint8_t>(page.Key(i), page.Key(i) + page.KeyLength());
}

}  // namespace

// The key length is read once from the slot's descriptor and used for every comparison and key
// copy.
TIndexTree::TIndexTree(TIndexPageStore& store, int slot, const TIndexKeyComparator& comparator)
    : store_(store), slot_(slot), comparator_(comparator),
      key_length_(store.Descriptor(slot).key_length) {}

// Every structural check in the tree ends here; it raises the index-corruption error naming the
// table and does not return.
void TIndexTree::Corrupt() const { RaiseTableError(VARNEX_INDEXCORRUPT, store_.TableName()); }

std::string TIndexTree::IndexName() const {
  if (slot_ == kPrimarySlot) return kPrimaryIndexName;
  return store_.Descriptor(slot_).name;
}

// Returns the leaf and the position that Search gives there. The path gets one step per interior
// level, root first, each holding the page and the entry followed, so path.size() is the leaf's
// level. An empty index gives an invalid position and an empty path.
TIndexPosition TIndexTree::Descend(const uint8_t* key, TPath& path) const {
  path.clear();
  uint32_t number = store_.RootPage(slot_);
  if (number == 0) return {};
  for (;;) {
    TPinnedPage page(store_, slot_, number);
    // An empty page or a parameter page reached during descent means the tree is damaged.
    if (page->Count() == 0 || page->Kind() == TPageKind::kParameter) Corrupt();
    uint32_t position = page->Search(key, comparator_);
    if (page->IsLeaf()) return {number, position};
    // Position 0 means the key sorts before the page's first key; the first child is then the only
    // subtree that can hold it or its insertion point.
    if (position == 0) position = 1;
    // Caps the depth at kMaxTreeDepth, so a cycle in the page links ends in an error instead of
    // looping.
    if (path.size() >= static_cast<size_t>(kMaxTreeDepth)) Corrupt();
    path.push_back({number, position});
    number = page->Pointer(position);
    if (number == 0) Corrupt();
  }
}

// Adds delta to the subtree count of each interior entry on the path. Callers run this before
// changing the leaf, and Split later resets the counts of the pages it touches from their real
// totals.
void TIndexTree::AdjustCounts(const TPath& path, int delta) {
  if (store_.Descriptor(slot_).no_counts) return;
  for (const TStep& step : path) {
    TPinnedPage page(store_, slot_, step.page);
    page->SetEntryCount(step.position, static_cast<uint32_t>(page->EntryCount(step.position) + delta));
  }
}

// Rewrites the separator key above the page at `level`, walking toward the root. It stops at the
// first step that is not its parent's first entry, because higher separators then keep their old
// first key.
void TIndexTree::PropagateFirstKey(const TPath& path, size_t level, const uint8_t* key) {
  const std::vector<uint8_t> copy(key, key + key_length_);
  for (size_t d = level; d > 0; --d) {
    const TStep& step = path[d - 1];
    TPinnedPage parent(store_, slot_, step.page);
    parent->SetKey(step.position, copy.data());
    if (step.position != 1) break;
  }
}

// Insert into an empty index creates a root leaf holding the single entry; no path or counts exist
// yet.
void TIndexTree::Insert(const uint8_t* key, uint32_t record) {
  uint32_t root = store_.RootPage(slot_);
  if (root == 0) {
    root = AllocatePage(store_, slot_);
    TPinnedPage page(store_, slot_, root);
    page->SetKind(TPageKind::kRootLeaf);
    page->InsertAfter(0, key, record, 0);
    store_.SetRootPage(slot_, root);
    return;
  }
  TPath path;
  const TIndexPosition leaf_at = Descend(key, path);
  {
    TPinnedPage leaf(store_, slot_, leaf_at.page);
    // Only a unique index rejects a duplicate. Position 0 means the key is below everything, so it
    // cannot be equal to an existing key.
    if (store_.Descriptor(slot_).unique && leaf_at.position > 0 &&
        comparator_.Compare(leaf->Key(leaf_at.position), key, key_length_) == 0) {
      RaiseEngineError(VARNEX_KEYVIOL, TErrorContext{.table = store_.TableName(), .index = IndexName()});
    }
  }
  AdjustCounts(path, +1);
  // The page stays pinned until its split is done, so an overfull page is
  // never written back.
  TPinnedPage leaf(store_, slot_, leaf_at.page);
  leaf->InsertAfter(leaf_at.position, key, record, 0);
  // Inserting after position 0 makes the new key the leaf's first key, so the separators above
  // must follow it.
  if (leaf_at.position == 0) PropagateFirstKey(path, path.size(), leaf->Key(1));
  if (leaf->Overfull()) Split(path, path.size(), leaf_at.page);
}

// `level` is the page's depth on the path (0 for the root). Splitting the root adds a new root
// above it; any other split adds an entry to the parent, which may split in turn.
void TIndexTree::Split(const TPath& path, size_t level, uint32_t page_number) {
  const uint32_t new_number = AllocatePage(store_, slot_);
  TPinnedPage old_page(store_, slot_, page_number);
  TPinnedPage new_page(store_, slot_, new_number);
  const bool leaf = old_page->IsLeaf();
  const TPageKind kind = leaf ? TPageKind::kLeaf : TPageKind::kInterior;
  old_page->SetKind(kind);
  new_page->SetKind(kind);
  // Moves the upper half of the entries. For example, 9 entries leave 5 in the old page and move
  // 4.
  old_page->MoveTailTo(*new_page, old_page->Count() / 2);

  // The new page is spliced into its level's chain right after the old page, and the old
  // neighbor's back link is repointed.
  const uint32_t old_next = old_page->Next();
  new_page->SetPrevious(page_number);
  new_page->SetNext(old_next);
  if (old_next != 0) {
    TPinnedPage next(store_, slot_, old_next);
    next->SetPrevious(new_number);
  }
  old_page->SetNext(new_number);

  // On a compressed leaf, entry sizes vary, so a count split can still overflow either half.
  // Single entries are shifted across until both fit the entry area, keeping at least one entry on
  // each side.
  if (old_page->IsCompressedLeaf()) {
    const uint32_t area = old_page->EntryArea();
    if (old_page->UsedBytes() > area) {
      while (old_page->UsedBytes() > area && old_page->Count() > 1) old_page->MoveTailTo(*new_page, 1);
    } else {
      while (new_page->UsedBytes() > area && new_page->Count() > 1) new_page->MoveHeadTo(*old_page, 1);
    }
    if (old_page->UsedBytes() > area || new_page->UsedBytes() > area) Corrupt();
  }
  if (old_page->Count() == 0 || new_page->Count() == 0) Corrupt();

  // The totals are read after the move, so the counts stored above reflect the split exactly. This
  // also covers the increment AdjustCounts already applied to the parent's entry.
  const uint32_t old_total = static_cast<uint32_t>(old_page->SubtreeTotal());
  const uint32_t new_total = static_cast<uint32_t>(new_page->SubtreeTotal());
  // The root was split: a new interior root gets one entry for each half, keyed by each half's
  // first key.
  if (level == 0) {
    const uint32_t root = AllocatePage(store_, slot_);
    TPinnedPage root_page(store_, slot_, root);
    root_page->SetKind(TPageKind::kRootInterior);
    root_page->InsertAfter(0, old_page->Key(1), page_number, old_total);
    root_page->InsertAfter(1, new_page->Key(1), new_number, new_total);
    store_.SetRootPage(slot_, root);
    return;
  }
  const TStep& up = path[level - 1];
  TPinnedPage parent(store_, slot_, up.page);
  // The parent's entry for the old page gets its reduced total, and the new page's entry goes
  // right after it, keeping key order.
  parent->SetEntryCount(up.position, old_total);
  parent->InsertAfter(up.position, new_page->Key(1), new_number, new_total);
  if (parent->Overfull()) Split(path, level - 1, up.page);
}

void TIndexTree::Delete(const uint8_t* key) {
  if (store_.RootPage(slot_) == 0) Corrupt();
  TPath path;
  TIndexPosition leaf_at = Descend(key, path);
  // A key below every leaf key gives position 0; position 1 is then checked, and the comparison
  // below rejects it when it is not equal.
  if (leaf_at.position == 0) leaf_at.position = 1;
  {
    // The key of a record being removed must be present; removing any other
    // entry would lose it.
    TPinnedPage leaf(store_, slot_, leaf_at.page);
    // This guard also catches a leaf whose Search returned a position past the end.
    if (leaf_at.position > leaf->Count() ||
        comparator_.Compare(leaf->Key(leaf_at.position), key, key_length_) != 0) {
      Corrupt();
    }
  }
  AdjustCounts(path, -1);
  RemoveEntry(path, path.size(), leaf_at.page, leaf_at.position);
}

// Joins the page's neighbors to each other and clears the page's own links before it is freed.
void TIndexTree::Unlink(TPageContent& page) {
  const uint32_t previous = page.Previous();
  const uint32_t next = page.Next();
  if (previous != 0) {
    TPinnedPage p(store_, slot_, previous);
    p->SetNext(next);
  }
  if (next != 0) {
    TPinnedPage n(store_, slot_, next);
    n->SetPrevious(previous);
  }
  page.SetPrevious(0);
  page.SetNext(0);
}

// Deletes one entry at `level` and repairs the tree upward. An emptied page is freed and its
// parent entry removed recursively. A root interior page left with one child is collapsed. A
// non-root interior page below half full is rebalanced. Leaves are not rebalanced.
void TIndexTree::RemoveEntry(const TPath& path, size_t level, uint32_t page_number, uint32_t position) {
  TPinnedPage page(store_, slot_, page_number);
  if (position < 1 || position > page->Count()) Corrupt();
  page->DeleteAt(position);
  // Removing the first entry changes the page's first key, so the separators above are updated.
  // The root has no parent and is skipped.
  if (position == 1 && page->Count() > 0 && level > 0) PropagateFirstKey(path, level, page->Key(1));

  if (page->Count() == 0) {
    // An empty page leaves the tree (an empty interior page can only occur
    // under a parent with a single child).
    if (level == 0) {
      FreePage(store_, *page, page_number);
      store_.SetRootPage(slot_, 0);
      return;
    }
    Unlink(*page);
    FreePage(store_, *page, page_number);
    const TStep& up = path[level - 1];
    RemoveEntry(path, level - 1, up.page, up.position);
    return;
  }
  // An underfull leaf stays as it is (invariant 6 of the header).
  if (page->IsLeaf()) return;

  if (level == 0) {
    // A root with one child hands the root over to that child.
    if (page->Count() == 1) {
      const uint32_t child_number = page->Pointer(1);
      {
        TPinnedPage child(store_, slot_, child_number);
        // The child takes the root kind and loses its sibling links, because it is now alone on
        // its level.
        child->SetKind(child->IsLeaf() ? TPageKind::kRootLeaf : TPageKind::kRootInterior);
        child->SetPrevious(0);
        child->SetNext(0);
      }
      FreePage(store_, *page, page_number);
      store_.SetRootPage(slot_, child_number);
    }
    return;
  }
  // Half of MaxEntries, rounded down, is the threshold. With 10 entries allowed, a page of 5
  // stays, while a page of 4 is rebalanced.
  if (page->Count() >= page->MaxEntries() / 2) return;
  Rebalance(path, level);
}

void TIndexTree::Rebalance(const TPath& path, size_t level) {
  const TStep& up = path[level - 1];
  TPinnedPage parent(store_, slot_, up.page);
  // Only siblings under the same parent take part; an only child stays as
  // it is.
  if (parent->Count() < 2) return;
  // The page pairs with its left sibling, unless it is the first child, in which case it pairs
  // with its right sibling. left_pos and right_pos are always adjacent entries of the parent.
  const bool with_right = up.position == 1;
  const uint32_t left_pos = with_right ? 1 : up.position - 1;
  const uint32_t right_pos = left_pos + 1;
  const uint32_t left_number = parent->Pointer(left_pos);
  const uint32_t right_number = parent->Pointer(right_pos);
  if (left_number == 0 || right_number == 0) Corrupt();
  TPinnedPage left(store_, slot_, left_number);
  TPinnedPage right(store_, slot_, right_number);
  // The two pages must be chain neighbors of the same kind; anything else means the links or
  // parent entries disagree.
  if (left->Next() != right_number || right->Previous() != left_number || left->IsLeaf() != right->IsLeaf()) {
    Corrupt();
  }
  const bool counts = !store_.Descriptor(slot_).no_counts;
  const uint32_t max_entries = left->MaxEntries();
  // Merges only when the combined count is strictly below MaxEntries; otherwise the entries are
  // split evenly between the two pages.
  if (left->Count() + right->Count() < max_entries) {
    if (!with_right) {
      // This page is the right one: append it to its left sibling.
      right->MoveHeadTo(*left, right->Count());
      const uint32_t next = right->Next();
      left->SetNext(next);
      if (next != 0) {
        TPinnedPage n(store_, slot_, next);
        n->SetPrevious(left_number);
      }
      right->SetPrevious(0);
      right->SetNext(0);
      FreePage(store_, *right, right_number);
      if (counts) parent->SetEntryCount(left_pos, static_cast<uint32_t>(left->SubtreeTotal()));
      // Removing the right page's parent entry can underfill or empty the parent, and RemoveEntry
      // handles that one level up.
      RemoveEntry(path, level - 1, up.page, right_pos);
    } else {
      // This page is its parent's first child: put it in front of the right.
      left->MoveTailTo(*right, left->Count());
      const uint32_t previous = left->Previous();
      right->SetPrevious(previous);
      if (previous != 0) {
        TPinnedPage p(store_, slot_, previous);
        p->SetNext(right_number);
      }
      left->SetPrevious(0);
      left->SetNext(0);
      FreePage(store_, *left, left_number);
      if (counts) parent->SetEntryCount(right_pos, static_cast<uint32_t>(right->SubtreeTotal()));
      // The survivor's first key is now the left page's old first key, so its separator is set
      // before the left entry is removed.
      parent->SetKey(right_pos, right->Key(1));
      RemoveEntry(path, level - 1, up.page, left_pos);
    }
    return;
  }
  const uint32_t total = left->Count() + right->Count();
  // The left page gets the larger half. For example, a total of 7 gives 4 on the left and 3 on the
  // right.
  const uint32_t left_target = total - total / 2;
  if (left->Count() > left_target) {
    left->MoveTailTo(*right, left->Count() - left_target);
  } else if (left->Count() < left_target) {
    right->MoveHeadTo(*left, left_target - left->Count());
  }
  if (counts) {
    parent->SetEntryCount(left_pos, static_cast<uint32_t>(left->SubtreeTotal()));
    parent->SetEntryCount(right_pos, static_cast<uint32_t>(right->SubtreeTotal()));
  }
  // The right page's first key may have changed in either direction of the move, so its separator
  // is always rewritten.
  parent->SetKey(right_pos, right->Key(1));
}

TIndexPosition TIndexTree::Seek(const uint8_t* key) const {
  TPath path;
  return Descend(key, path);
}

TIndexPosition TIndexTree::Find(const uint8_t* key) const {
  const TIndexPosition at = Seek(key);
  // An invalid position (empty index) or position 0 (key below all keys) means no match.
  if (!at.Valid() || at.position == 0) return {};
  TPinnedPage page(store_, slot_, at.page);
  if (comparator_.Compare(page->Key(at.position), key, key_length_) != 0) return {};
  return at;
}

TIndexPosition TIndexTree::First() const {
  uint32_t number = store_.RootPage(slot_);
  for (int depth = 0; number != 0; ++depth) {
    // The same depth cap as Descend guards against link cycles.
    if (depth > kMaxTreeDepth) Corrupt();
    TPinnedPage page(store_, slot_, number);
    if (page->Count() == 0) Corrupt();
    if (page->IsLeaf()) return {number, 1};
    number = page->Pointer(1);
  }
  return {};
}

TIndexPosition TIndexTree::Last() const {
  uint32_t number = store_.RootPage(slot_);
  for (int depth = 0; number != 0; ++depth) {
    if (depth > kMaxTreeDepth) Corrupt();
    TPinnedPage page(store_, slot_, number);
    if (page->Count() == 0) Corrupt();
    if (page->IsLeaf()) return {number, page->Count()};
    number = page->Pointer(page->Count());
  }
  return {};
}

TIndexPosition TIndexTree::Next(TIndexPosition at) const {
  if (!at.Valid()) return {};
  uint32_t next;
  {
    // The block unpins the current page before the next leaf is pinned.
    TPinnedPage page(store_, slot_, at.page);
    if (at.position < page->Count()) return {at.page, at.position + 1};
    next = page->Next();
  }
  // A next link of 0 marks the last leaf, so the result is the invalid end position.
  if (next == 0) return {};
  TPinnedPage page(store_, slot_, next);
  if (page->Count() == 0) Corrupt();
  return {next, 1};
}

TIndexPosition TIndexTree::Prior(TIndexPosition at) const {
  if (!at.Valid()) return {};
  // Moving within the leaf needs no page read; only the step to the previous leaf does.
  if (at.position > 1) return {at.page, at.position - 1};
  uint32_t previous;
  {
    TPinnedPage page(store_, slot_, at.page);
    previous = page->Previous();
  }
  if (previous == 0) return {};
  TPinnedPage page(store_, slot_, previous);
  if (page->Count() == 0) Corrupt();
  return {previous, page->Count()};
}

std::vector<uint8_t> TIndexTree::KeyAt(TIndexPosition at) const {
  TPinnedPage page(store_, slot_, at.page);
  // A position outside 1..Count means the caller's position is stale or the page is damaged.
  if (at.position < 1 || at.position > page->Count()) Corrupt();
  return CopyKey(*page, at.position);
}

uint32_t TIndexTree::RecordAt(TIndexPosition at) const {
  TPinnedPage page(store_, slot_, at.page);
  if (at.position < 1 || at.position > page->Count()) Corrupt();
  return page->Pointer(at.position);
}

uint64_t TIndexTree::LogicalNumber(const uint8_t* key) const {
  TPath path;
  const TIndexPosition at = Descend(key, path);
  // A key below every entry has no logical number, and 0 is returned for it.
  if (!at.Valid() || at.position == 0) return 0;
  uint64_t before = 0;
  for (const TStep& step : path) {
    TPinnedPage page(store_, slot_, step.page);
    // At each interior level, the entries that CountBefore reports ahead of the followed child are
    // added. Adding the leaf position then gives the rank.
    before += page->CountBefore(step.position);
  }
  return before + at.position;
}

TIndexPosition TIndexTree::SeekLogical(uint64_t n) const {
  uint32_t number = store_.RootPage(slot_);
  // Logical numbers are 1-based, so 0, like an empty index, finds nothing.
  if (n == 0 || number == 0) return {};
  for (int depth = 0;; ++depth) {
    if (depth > kMaxTreeDepth) Corrupt();
    TPinnedPage page(store_, slot_, number);
    if (page->Count() == 0) Corrupt();
    if (page->IsLeaf()) {
      // A number past the leaf's entries means n exceeded the total.
      if (n > page->Count()) return {};
      return {number, static_cast<uint32_t>(n)};
    }
    uint32_t i = 1;
    // Subtracts the counts of whole children until n falls inside one. With counts 5, 3, 4 and n =
    // 7, the first child is skipped (n becomes 2) and the search continues in the second child at
    // rank 2. The last child is taken without comparing its count.
    while (i < page->Count() && n > page->EntryCount(i)) {
      n -= page->EntryCount(i);
      ++i;
    }
    number = page->Pointer(i);
  }
}

// The count is read from the root alone, so it depends on the subtree totals being kept.
uint64_t TIndexTree::KeyCount() const {
  const uint32_t root = store_.RootPage(slot_);
  if (root == 0) return 0;
  TPinnedPage page(store_, slot_, root);
  return page->SubtreeTotal();
}

}  // namespace varnex
