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
//     about N / 8 bytes of pages; the page table grows only as far as the
//     highest page used (a small table never pays for the whole table of
//     65536 entries).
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

  // Kept for the pass's call before the first record; pages and the page
  // table are allocated as identifiers arrive.
  void Reserve(size_t /*capacity*/) {}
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
