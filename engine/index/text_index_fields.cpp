// The field list of the text index (descriptor slot 31).
#include "engine/base/errors.h"
#include "engine/base/field_types.h"
#include "engine/index/index_file.h"

namespace varnex {

// Replaces the text index descriptor with the default one listing the given fields. It first
// checks that the list fits the key field limit and that every number names a string or memo field
// of the owning table. Non-positive numbers fail, and the error names the field or, without one,
// its number. Nothing is stored until all fields pass, then the slot's root resets to 0 and the
// header and descriptors are marked changed.
void TIndexFile::DefineTextIndexFields(std::span<const int16_t> field_numbers) {
  if (field_numbers.size() > static_cast<size_t>(index::kMaxKeyFields)) Raise(VARNEX_INDEXLIMIT);
  TIndexDescriptor d = DefaultTextDescriptor();
  for (size_t i = 0; i < field_numbers.size(); ++i) {
    const int16_t number = field_numbers[i];
    const data::TFieldDef* def = number > 0 ? index_owner_->FieldDef(number) : nullptr;
    const bool text_field =
        def != nullptr && (IsStringType(def->type) || IsMemo(def->type, def->sub_type));
    if (!text_field) {
      RaiseEngineError(VARNEX_SEARCHCOLREQD,
                       TErrorContext{.table = TableName(),
                                     .field = def != nullptr ? def->name : std::to_string(number),
                                     .index = index::kTextIndexName});
    }
    d.field_numbers[i] = number;
  }
  d.field_count = static_cast<uint8_t>(field_numbers.size());
  descriptors_[index::kTextIndexSlot] = d;
  header_.root_pages[index::kTextIndexSlot] = 0;
  header_changed_ = true;
  descriptors_changed_ = true;
}

}  // namespace varnex
