// TIndexTree: the B+-tree of one index slot, worked on through a page store.
//
// Tree invariants (checked by the tests' tree checker):
//  1. The root is page RootPage(slot) (0: the index is empty); it has kind 3
//     when it is a leaf, else kind 0; every other page has kind 1 (interior)
//     or 2 (leaf). All leaves lie at the same depth, at most 64 levels down.
//  2. Every page in the tree holds at least one entry; keys are in
//     non-decreasing order within a page and along the leaf chain (strictly
//     increasing for a unique index).
//  3. An interior entry's key equals the first key of its child's subtree;
//     its count (unless the index keeps no counts) equals the number of leaf
//     entries below the child.
//  4. The pages of each level form a doubly linked list in key order through
//     their previous/next links, with 0 at both ends.
//  5. No page is overfull: entry count within MaxEntries(), or used bytes
//     within page size - 13 on compressed leaves.
//  6. Leaves are never merged; a leaf leaves the tree only when it is empty.
//     An interior page that falls below half of MaxEntries() is merged with
//     or balanced against a sibling under the same parent.
//
// Failures: structural damage raises 8965 naming the table; a key already
// present in a unique index raises 9729 naming the index. Both leave the
// tree unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/index/index_key_comparator.h"
#include "engine/index/index_page_store.h"

namespace varnex {

// An entry of a leaf: page 0 means "no entry" (the end of the index).
struct TIndexPosition {
  uint32_t page = 0;
  uint32_t position = 0;
  bool Valid() const { return page != 0; }
  bool operator==(const TIndexPosition&) const = default;
};

class TIndexTree {
 public:
  TIndexTree(TIndexPageStore& store, int slot, const TIndexKeyComparator& comparator);

  // Adds (key, record). The key has the index's key length.
  void Insert(const uint8_t* key, uint32_t record);
  // Removes the entry whose key equals `key` (all L bytes).
  void Delete(const uint8_t* key);

  // The leaf entry of the greatest key <= `key`; position 0 when the key is
  // below every key of the index. Invalid when the index is empty.
  TIndexPosition Seek(const uint8_t* key) const;
  // The entry whose key equals `key`, or an invalid position.
  TIndexPosition Find(const uint8_t* key) const;

  TIndexPosition First() const;
  TIndexPosition Last() const;
  TIndexPosition Next(TIndexPosition position) const;
  TIndexPosition Prior(TIndexPosition position) const;

  std::vector<uint8_t> KeyAt(TIndexPosition position) const;
  uint32_t RecordAt(TIndexPosition position) const;

  // 1-based logical record number of the greatest entry <= key (0 when the
  // key is below every entry); needs subtree counts.
  uint64_t LogicalNumber(const uint8_t* key) const;
  // The entry with logical record number n (1-based), or invalid.
  TIndexPosition SeekLogical(uint64_t n) const;
  // Number of keys in the index (root subtree total).
  uint64_t KeyCount() const;

  int Slot() const { return slot_; }

 private:
  struct TStep {
    uint32_t page;
    uint32_t position;
  };
  using TPath = std::vector<TStep>;

  [[noreturn]] void Corrupt() const;
  // Descends to the leaf for `key`; fills the interior path.
  TIndexPosition Descend(const uint8_t* key, TPath& path) const;
  void AdjustCounts(const TPath& path, int delta);
  void PropagateFirstKey(const TPath& path, size_t level, const uint8_t* key);
  void Split(const TPath& path, size_t level, uint32_t page_number);
  void RemoveEntry(const TPath& path, size_t level, uint32_t page_number, uint32_t position);
  void Unlink(TPageContent& page);
  void Rebalance(const TPath& path, size_t level);
  std::string IndexName() const;

  TIndexPageStore& store_;
  int slot_;
  const TIndexKeyComparator& comparator_;
  uint16_t key_length_;
};

}  // namespace varnex
