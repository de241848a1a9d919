/*
 * Keeps a set of record IDs as a bitmap in pages that are allocated on first Add; Contains and Add
 * map an ID to page, word and bit the same way, and Add counts only bits it newly sets.
 */
#include "engine/maintenance/record_id_list.h"

namespace varnex {

namespace {

struct TBitPosition {
  size_t page;
  size_t word;
  uint64_t mask;
};

TBitPosition PositionOf(int32_t id) {
  const auto bits = static_cast<uint32_t>(id);
  // A negative ID is taken as its unsigned bit pattern, so it lands in a high page.
  const uint32_t offset = bits & (TRecordIDList::kIdsPerPage - 1);
  return {bits >> TRecordIDList::kPageBits, offset / 64, uint64_t{1} << (offset % 64)};
}

}  // namespace

bool TRecordIDList::Contains(int32_t id) const {
  const TBitPosition at = PositionOf(id);
  if (at.page >= pages_.size()) return false;
  const uint64_t* page = pages_[at.page].get();
  return page != nullptr && (page[at.word] & at.mask) != 0;
}

bool TRecordIDList::Add(int32_t id) {
  const TBitPosition at = PositionOf(id);
  if (at.page >= pages_.size()) pages_.resize(at.page + 1);
  std::unique_ptr<uint64_t[]>& page = pages_[at.page];
  if (!page) page = std::make_unique<uint64_t[]>(kPageWords);
  if ((page[at.word] & at.mask) != 0) return false;
  page[at.word] |= at.mask;
  ++count_;
  return true;
}

}  // namespace varnex
