/*
 * Holds the constant locale table compiled from the generated include file. A compile-time check
 * requires identifiers to strictly increase, which also rules out duplicates. Lookups are then
 * done by binary search.
 */
#include "engine/collation/locale_table.h"

#include <algorithm>

namespace varnex {
namespace {

constexpr TLocaleTableEntry kLocaleTable[] = {
#include "engine/collation/locale_table.inc"
};

constexpr bool IsSortedById() {
  for (size_t i = 1; i < std::size(kLocaleTable); ++i) {
    if (kLocaleTable[i - 1].locale_id >= kLocaleTable[i].locale_id) return false;
  }
  return true;
}
static_assert(IsSortedById(), "locale_table.inc must be sorted by identifier");

}  // namespace

std::span<const TLocaleTableEntry> LocaleTable() { return kLocaleTable; }

const TLocaleTableEntry* FindLocaleTableEntry(uint32_t locale_id) {
  const auto it =
      std::lower_bound(std::begin(kLocaleTable), std::end(kLocaleTable), locale_id,
                       [](const TLocaleTableEntry& e, uint32_t id) { return e.locale_id < id; });
  // lower_bound returns the first entry not below the identifier, so an exact match must still be
  // checked.
  if (it == std::end(kLocaleTable) || it->locale_id != locale_id) return nullptr;
  return &*it;
}

}  // namespace varnex
