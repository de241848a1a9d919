// TIndexBulkBuilder: builds the tree of an empty index slot bottom-up from
// keys handed over in ascending order.
//
// Invariants:
//  1. The slot's root page is 0 when the builder starts; Finish() stores the
//     root (0 when no key was added).
//  2. Every level keeps exactly one open page pinned; a key that does not
//     fit the open page closes it, and the closed page becomes one entry of
//     the level above (its first key, its number, its subtree total).
//     Pages are filled as full as the insert path lets a page become before
//     it splits.
//  3. A closed page is linked to the next page of its level both ways, so
//     each level is a chain with 0 at both ends; pages come from the free
//     chain first, as with inserts.
//  4. The top level's single page gets the root kind (3 leaf, 0 interior);
//     every other page has kind 1 or 2.
//  5. A key below the previous one raises 8965 naming the table; a key equal
//     to the previous one in a unique index raises 9729 naming the index.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/index/index_key_comparator.h"
#include "engine/index/index_page_store.h"

namespace varnex {

class TIndexBulkBuilder {
 public:
  TIndexBulkBuilder(TIndexPageStore& store, int slot, const TIndexKeyComparator& comparator);

  // Appends (key, record); keys come in ascending order.
  void Add(const uint8_t* key, uint32_t record);
  // Closes the open pages and stores the root.
  void Finish();

 private:
  struct TLevel {
    std::optional<TPinnedPage> page;
    std::vector<uint8_t> first_key;
  };

  // Adds an entry to `level`, opening a new page when it does not fit.
  void AddToLevel(size_t level, const uint8_t* key, uint32_t pointer, uint32_t count);
  void OpenPage(size_t level);
  // Hands the open page of `level` to the level above as one entry.
  void ClosePage(size_t level);

  TIndexPageStore& store_;
  int slot_;
  const TIndexKeyComparator& comparator_;
  uint16_t key_length_;
  bool unique_;
  std::vector<uint8_t> last_key_;
  bool has_key_ = false;
  bool finished_ = false;
  std::vector<TLevel> levels_;
};

}  // namespace varnex
