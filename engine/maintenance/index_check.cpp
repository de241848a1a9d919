#include "engine/maintenance/index_check.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace varnex {

namespace {

constexpr int kMaxTreeDepth = 64;

class TPageWalk {
 public:
  TPageWalk(TIndexPageStore& store, int slot, const TIndexKeyComparator& comparator,
            int32_t physical_record_count)
      : store_(store),
        slot_(slot),
        comparator_(comparator),
        key_length_(store.Descriptor(slot).key_length),
        physical_record_count_(physical_record_count) {}

  // Walks the subtree of `page_number`; `parent_key` is the key of the entry
  // that led here (null for the root).
  bool Walk(uint32_t page_number, const uint8_t* parent_key, int depth);

 private:
  TIndexPageStore& store_;
  int slot_;
  const TIndexKeyComparator& comparator_;
  uint16_t key_length_;
  int32_t physical_record_count_;
  std::unordered_set<uint32_t> visited_;

 public:
  int64_t leaf_entries_ = 0;
};

bool TPageWalk::Walk(uint32_t page_number, const uint8_t* parent_key, int depth) {
  if (page_number == 0 || depth >= kMaxTreeDepth) return false;
  if (!visited_.insert(page_number).second) return false;

  std::vector<uint8_t> child_keys;
  std::vector<uint32_t> children;
  {
    TPinnedPage page(store_, slot_, page_number);
    const uint32_t count = page->Count();
    if (count == 0) return false;
    if (parent_key != nullptr && comparator_.Compare(page->Key(1), parent_key, key_length_) != 0) {
      return false;
    }
    if (page->IsLeaf()) {
      for (uint32_t i = 1; i <= count; ++i) {
        const uint32_t record = page->Pointer(i);
        if (record < 1 || record > static_cast<uint32_t>(physical_record_count_)) return false;
      }
      leaf_entries_ += count;
      return true;
    }
    child_keys.resize(size_t{count} * key_length_);
    children.resize(count);
    for (uint32_t i = 1; i <= count; ++i) {
      std::copy_n(page->Key(i), key_length_, child_keys.data() + size_t{i - 1} * key_length_);
      children[i - 1] = page->Pointer(i);
    }
  }
  for (size_t i = 0; i < children.size(); ++i) {
    if (!Walk(children[i], child_keys.data() + i * key_length_, depth + 1)) return false;
  }
  return true;
}

}  // namespace

bool CheckIndexPages(TIndexPageStore& store, int slot, const TIndexKeyComparator& comparator,
                     int32_t physical_record_count, int64_t& leaf_entries) {
  TPageWalk walk(store, slot, comparator, physical_record_count);
  const bool passed = walk.Walk(store.RootPage(slot), nullptr, 0);
  leaf_entries = walk.leaf_entries_;
  return passed;
}

}  // namespace varnex
