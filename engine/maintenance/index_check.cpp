#include "engine/maintenance/index_check.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace varnex {

namespace {

constexpr int kMaxTreeDepth = 64;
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
  for (size_t shift = 0; i < key.size(); ++i, shift += 8) tail |= uint64_t{key[i]} << shift;
  h = (h ^ Finish(tail + seed)) * multiplier;
  h = (h ^ Finish(uint64_t{record_no} + seed)) * multiplier;
  return Finish(h);
}

class TPageWalk {
 public:
  TPageWalk(TIndexPageStore& store, int slot, const TIndexKeyComparator& comparator,
            int32_t physical_record_count, TIndexEntryDigest* digest)
      : store_(store),
        digest_(digest),
        slot_(slot),
        comparator_(comparator),
        key_length_(store.Descriptor(slot).key_length),
        physical_record_count_(physical_record_count) {}

  // Walks the subtree of `page_number`; `parent_key` is the key of the entry
  // that led here (null for the root).
  bool Walk(uint32_t page_number, const uint8_t* parent_key, int depth);

 private:
  TIndexPageStore& store_;
  TIndexEntryDigest* digest_;
  std::vector<uint8_t> previous_key_;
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
        if (digest_ != nullptr) {
          const uint8_t* key = page->Key(i);
          if (!previous_key_.empty() &&
              comparator_.Compare(previous_key_.data(), key, key_length_) > 0) {
            return false;
          }
          previous_key_.assign(key, key + key_length_);
          digest_->Add(std::span<const uint8_t>(key, key_length_), record);
        }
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

void TIndexEntryDigest::Add(std::span<const uint8_t> key, uint32_t record_no) {
  sum_a += HashEntry(key, record_no, kSeedA, kMulA);
  sum_b += HashEntry(key, record_no, kSeedB, kMulB);
}

bool CheckIndexPages(TIndexPageStore& store, int slot, const TIndexKeyComparator& comparator,
                     int32_t physical_record_count, int64_t& leaf_entries,
                     TIndexEntryDigest* digest) {
  TPageWalk walk(store, slot, comparator, physical_record_count, digest);
  const bool passed = walk.Walk(store.RootPage(slot), nullptr, 0);
  leaf_entries = walk.leaf_entries_;
  return passed;
}

}  // namespace varnex
