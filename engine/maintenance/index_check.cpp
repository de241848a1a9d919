/*
 * Walks one index's tree depth-first from its root, checking each page, and can fold the leaf
 * entries into a TIndexEntryDigest. Walk claims a page through the shared TIndexPageOwners before
 * pinning it, then checks it with Place. For an interior page it copies the keys, child pointers
 * and counts, releases the page and recurses into each child. Place keeps the last page met at
 * each depth, so the pages of a level, met left to right, must link to each other. CheckIndexPages
 * then requires each level's last page to end the chain.
 */
#include "engine/maintenance/index_check.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace varnex {

namespace {

constexpr size_t kMaxTreeDepth = 64;
// Two seed and multiplier pairs make the two independent hashes behind TIndexEntryDigest's two
// sums.
constexpr uint64_t kSeedA = 0x243F6A8885A308D3ULL;
constexpr uint64_t kSeedB = 0x13198A2E03707344ULL;
constexpr uint64_t kMulA = 0x9E3779B97F4A7C15ULL;
constexpr uint64_t kMulB = 0xC2B2AE3D27D4EB4FULL;

uint64_t Finish(uint64_t x) {
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

uint64_t HashEntry(std::span<const uint8_t> key, uint32_t record_no, uint64_t seed,
                   uint64_t multiplier) {
  uint64_t h = seed ^ (key.size() * multiplier);
  size_t i = 0;
  for (; i + 8 <= key.size(); i += 8) {
    uint64_t word = 0;
    std::memcpy(&word, key.data() + i, 8);
    h = (h ^ Finish(word + seed)) * multiplier;
  }
  uint64_t tail = 0;
  // The key is mixed in 8-byte words, and its last 1..7 bytes are packed lowest first. For a
  // 10-byte key, byte 8 lands in bits 0..7 and byte 9 in bits 8..15. With no bytes left the tail
  // is 0 and is still mixed in; the record number comes last.
  for (size_t shift = 0; i < key.size(); ++i, shift += 8) tail |= uint64_t{key[i]} << shift;
  h = (h ^ Finish(tail + seed)) * multiplier;
  h = (h ^ Finish(uint64_t{record_no} + seed)) * multiplier;
  return Finish(h);
}

class TPageWalk {
 public:
  TPageWalk(TIndexPageStore& store, int slot, const TIndexKeyComparator& comparator,
            int32_t physical_record_count, TIndexPageOwners& owners, TIndexEntryDigest* digest)
      : store_(store),
        owners_(owners),
        digest_(digest),
        slot_(slot),
        comparator_(comparator),
        key_length_(store.Descriptor(slot).key_length),
        counts_(!store.Descriptor(slot).no_counts),
        physical_record_count_(physical_record_count) {}

  // Walks the subtree of `page_number`; `parent_key` is the key of the entry
  // that led here (null for the root). Returns the number of leaf entries
  // below, or -1 when the subtree fails.
  int64_t Walk(uint32_t page_number, const uint8_t* parent_key, size_t depth);
  // The last page of every level must end its sibling chain.
  bool LevelsEnd() const;

 private:
  // The page last met on one level of the tree, and its next link.
  struct TLevelEnd {
    // Page 0 means no page has been met yet on this level, which is also what the first page's
    // previous link must name.
    uint32_t page = 0;
    uint32_t next = 0;
  };
  // Checks the page's kind, depth and sibling links against the pages met
  // before it on its level, and records it as that level's last page.
  bool Place(const TPageContent& page, uint32_t page_number, size_t depth);

  TIndexPageStore& store_;
  TIndexPageOwners& owners_;
  TIndexEntryDigest* digest_;
  std::vector<uint8_t> previous_key_;
  std::vector<TLevelEnd> levels_;
  std::optional<size_t> leaf_depth_;
  int slot_;
  const TIndexKeyComparator& comparator_;
  uint16_t key_length_;
  bool counts_;
  int32_t physical_record_count_;

 public:
  int64_t leaf_entries_ = 0;
};

bool TPageWalk::Place(const TPageContent& page, uint32_t page_number, size_t depth) {
  const TPageKind kind = page.Kind();
  if (depth == 0) {
    if (kind != TPageKind::kRootInterior && kind != TPageKind::kRootLeaf) return false;
    if (page.Previous() != 0 || page.Next() != 0) return false;
  } else if (kind != TPageKind::kInterior && kind != TPageKind::kLeaf) {
    return false;
  }
  // The first leaf met fixes the leaf depth. If it lies at depth 2, a leaf at depth 3 or an
  // interior page at depth 2 fails.
  if (page.IsLeaf()) {
    if (!leaf_depth_) leaf_depth_ = depth;
    if (*leaf_depth_ != depth) return false;
  } else if (leaf_depth_ && depth >= *leaf_depth_) {
    return false;
  }
  if (levels_.size() <= depth) levels_.resize(depth + 1);
  TLevelEnd& level = levels_[depth];
  // A page must link back to the page met before it on its level, and it must be the page that
  // page's next link named.
  if (page.Previous() != level.page) return false;
  if (level.page != 0 && level.next != page_number) return false;
  level = TLevelEnd{page_number, page.Next()};
  return true;
}

bool TPageWalk::LevelsEnd() const {
  return std::all_of(levels_.begin(), levels_.end(),
                     [](const TLevelEnd& level) { return level.next == 0; });
}

int64_t TPageWalk::Walk(uint32_t page_number, const uint8_t* parent_key, size_t depth) {
  if (depth >= kMaxTreeDepth) return -1;
  // Claimed before it is read: a page past the last one, or one that
  // another walk or chain owns, is never fetched.
  if (!owners_.Claim(page_number)) return -1;

  std::vector<uint8_t> child_keys;
  std::vector<uint32_t> children;
  std::vector<uint32_t> child_counts;
  {
    TPinnedPage page(store_, slot_, page_number);
    const uint32_t count = page->Count();
    if (count == 0 || !Place(*page, page_number, depth)) return -1;
    if (parent_key != nullptr && comparator_.Compare(page->Key(1), parent_key, key_length_) != 0) {
      return -1;
    }
    if (page->IsLeaf()) {
      for (uint32_t i = 1; i <= count; ++i) {
        const uint32_t record = page->Pointer(i);
        // Record numbers are 1-based: with 100 physical records, both 0 and 101 fail.
        if (record < 1 || record > static_cast<uint32_t>(physical_record_count_)) return -1;
        if (digest_ != nullptr) {
          const uint8_t* key = page->Key(i);
          // previous_key_ carries over from one leaf to the next, so order holds across the whole
          // leaf level; equal keys pass.
          if (!previous_key_.empty() &&
              comparator_.Compare(previous_key_.data(), key, key_length_) > 0) {
            return -1;
          }
          previous_key_.assign(key, key + key_length_);
          digest_->Add(std::span<const uint8_t>(key, key_length_), record);
        }
      }
      leaf_entries_ += count;
      return count;
    }
    child_keys.resize(size_t{count} * key_length_);
    children.resize(count);
    child_counts.resize(count);
    for (uint32_t i = 1; i <= count; ++i) {
      std::copy_n(page->Key(i), key_length_, child_keys.data() + size_t{i - 1} * key_length_);
      children[i - 1] = page->Pointer(i);
      if (counts_) child_counts[i - 1] = page->EntryCount(i);
    }
  }
  int64_t total = 0;
  for (size_t i = 0; i < children.size(); ++i) {
    const int64_t below = Walk(children[i], child_keys.data() + i * key_length_, depth + 1);
    if (below < 0) return -1;
    // An entry claiming 40 entries fails the walk when its subtree holds 39.
    if (counts_ && below != int64_t{child_counts[i]}) return -1;
    total += below;
  }
  return total;
}

}  // namespace

void TIndexEntryDigest::Add(std::span<const uint8_t> key, uint32_t record_no) {
  // Hashes are added modulo 2^64, so the sums do not depend on the order in which entries arrive.
  sum_a += HashEntry(key, record_no, kSeedA, kMulA);
  sum_b += HashEntry(key, record_no, kSeedB, kMulB);
}

bool CheckIndexPages(TIndexPageStore& store, int slot, const TIndexKeyComparator& comparator,
                     int32_t physical_record_count, TIndexPageOwners& owners,
                     int64_t& leaf_entries, TIndexEntryDigest* digest) {
  TPageWalk walk(store, slot, comparator, physical_record_count, owners, digest);
  const bool passed = walk.Walk(store.RootPage(slot), nullptr, 0) >= 0 && walk.LevelsEnd();
  leaf_entries = walk.leaf_entries_;
  return passed;
}

}  // namespace varnex
