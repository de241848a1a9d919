#include "engine/maintenance/record_id_list.h"

#include <algorithm>

namespace varnex {

bool TRecordIDList::Find(int32_t id, size_t& position) const {
  const auto it = std::lower_bound(ids_.begin(), ids_.end(), id);
  position = static_cast<size_t>(it - ids_.begin());
  return it != ids_.end() && *it == id;
}

void TRecordIDList::Insert(size_t position, int32_t id) {
  position = std::min(position, ids_.size());
  ids_.insert(ids_.begin() + static_cast<std::ptrdiff_t>(position), id);
}

}  // namespace varnex
