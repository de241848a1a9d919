/*
 * Turns one index descriptor into the key layout used to build and compare that index's keys.
 * Every key field number becomes a part: RecordID, RecordHash, or a table field with its type,
 * sub-type, offset, size, descending flag and name. The descriptor then adds its unique and
 * case-insensitive flags and the page size. Names for error texts come from IndexDisplayName.
 */
#include "engine/cursor/key_layouts.h"

#include <vector>

#include "engine/base/errors.h"
#include "engine/cursor/cursor_format.h"
#include "engine/index/index_format.h"

namespace varnex {

std::string IndexDisplayName(int slot, const TIndexDescriptor& descriptor) {
  return slot == kPrimaryIndexSlot ? std::string(kPrimaryIndexDisplayName) : descriptor.name;
}

TKeyLayout KeyLayoutFor(int slot, const TIndexDescriptor& descriptor, const TFieldLookup& fields,
                        int32_t page_size, const std::string& table_name) {
  TKeyNames names{.table = table_name, .index = IndexDisplayName(slot, descriptor)};
  // The text index ignores the descriptor's field list and takes its fixed layout.
  if (slot == index::kTextIndexSlot) return TKeyLayout::TextIndex(std::move(names));
  std::vector<TKeyField> parts;
  const int count = KeyFieldListLength(descriptor);
  for (int i = 0; i < count; ++i) {
    const int16_t number = descriptor.field_numbers[i];
    const bool descending = descriptor.field_descending[i] != 0;
    if (number == kRecordIdFieldNo) {
      parts.push_back(TKeyField::RecordId(descending));
      continue;
    }
    if (number == kRecordHashFieldNo) {
      parts.push_back(TKeyField::RecordHash(descending));
      continue;
    }
    const data::TFieldDef* def = fields(number);
    if (def == nullptr) {
      // A number with no definition has no name, so the error names the field by its number.
      RaiseEngineError(VARNEX_INVALIDIDXDESC,
                       TErrorContext{.table = table_name, .field = std::to_string(number),
                                     .index = names.index});
    }
    parts.push_back(TKeyField::Field(def->type, def->sub_type, def->offset, def->physical_size,
                                     descending, def->name));
  }
  // Parts stay in descriptor order, which sets the order keys sort in.
  return TKeyLayout::Index(std::move(parts), descriptor.unique, descriptor.case_insensitive,
                           page_size, std::move(names));
}

}  // namespace varnex
