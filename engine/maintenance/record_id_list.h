// TRecordIDList: the record identifiers seen by one verify or repair pass,
// kept sorted ascending so that a repeated identifier is found by binary
// search.
//
//  1. The list is sorted ascending at all times; Insert puts an identifier
//     at the position Find reported for it.
//  2. Find answers whether the identifier is present and, either way, where
//     it belongs (the insertion position).
//  3. Reserve sizes the storage once (the physical record count) so the
//     pass does not reallocate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace varnex {

class TRecordIDList {
 public:
  void Reserve(size_t capacity) { ids_.reserve(capacity); }
  void Clear() { ids_.clear(); }

  // True when `id` is present; `position` receives the index of the first
  // element not below `id` (its place when absent).
  bool Find(int32_t id, size_t& position) const;
  // Inserts at a position that Find reported for this identifier.
  void Insert(size_t position, int32_t id);

  size_t Count() const { return ids_.size(); }
  size_t Capacity() const { return ids_.capacity(); }
  int32_t operator[](size_t i) const { return ids_[i]; }

 private:
  std::vector<int32_t> ids_;
};

}  // namespace varnex
