// TRecordIDList: the record identifiers seen by one verify or repair pass,
// so that a repeated identifier is found at once whatever order the records
// carry them in (after an optimize on a secondary index the identifiers no
// longer follow physical order).
//
//  1. The identifiers are kept as a bitmap in pages of kIdsPerPage bits,
//     a page allocated the first time an identifier in its range is added;
//     Contains and Add cost O(1) and never move stored entries.
//  2. The whole int32 range is covered (negative identifiers included).
//  3. Identifiers are issued consecutively, so a table of N records needs
//     about N / 8 bytes of pages plus the page table; Reserve makes no
//     allocation beyond the page table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace varnex {

class TRecordIDList {
 public:
  static constexpr uint32_t kPageBits = 16;
  static constexpr uint32_t kIdsPerPage = uint32_t{1} << kPageBits;
  static constexpr size_t kPageWords = kIdsPerPage / 64;
  static constexpr size_t kPageCount = size_t{1} << (32 - kPageBits);

  // The page table; the pass calls it once before the first record.
  void Reserve(size_t /*capacity*/) {
    if (pages_.empty()) pages_.resize(kPageCount);
  }
  void Clear() {
    pages_.clear();
    count_ = 0;
  }

  bool Contains(int32_t id) const;
  // Adds `id`; false when it was present already (nothing changes then).
  bool Add(int32_t id);

  size_t Count() const { return count_; }

 private:
  std::vector<std::unique_ptr<uint64_t[]>> pages_;
  size_t count_ = 0;
};

}  // namespace varnex
