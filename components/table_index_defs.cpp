// The field and index definitions of the table component, read from an open
// cursor: the user fields in number order, then the primary index (slot 0,
// published with an empty name) and the secondary indexes in slot order.
#include <algorithm>
#include <string>

#include "components/table_scopes.h"
#include "engine/cursor/data_cursor.h"
#include "engine/index/index_format.h"

namespace varnex {

namespace {

// Pseudo field numbers a key can use for the record id and record hash. They have no field
// definition, so their names are supplied here.
constexpr int16_t kRecordIdFieldNo = -1;
constexpr int16_t kRecordHashFieldNo = -2;
constexpr const char* kFieldListSeparator = ";";

// Gives the name used in the published lists. A number with no definition yields "", which still
// takes a slot in the list.
std::string KeyFieldName(const TDataCursor& cursor, int16_t field_no) {
  if (field_no == kRecordIdFieldNo) return "RecordID";
  if (field_no == kRecordHashFieldNo) return "RecordHash";
  const data::TFieldDef* def = cursor.FieldDef(field_no);
  return def != nullptr ? def->name : std::string();
}

// Puts ";" only between entries: "A" then "B" gives "A;B". An empty name still counts, so "A", ""
// and "C" give "A;;C".
void Append(std::string& list, const std::string& name) {
  if (!list.empty()) list += kFieldListSeparator;
  list += name;
}

TIndexDef DefinitionOf(const TDataCursor& cursor, const TIndexDescriptor& descriptor,
                       bool primary) {
  TIndexDef def;
  def.name = primary ? std::string() : descriptor.name;
  // Reads at most kMaxKeyFields entries of the descriptor's arrays, even when field_count claims
  // more.
  const int count = std::min<int>(descriptor.field_count, index::kMaxKeyFields);
  for (int i = 0; i < count; ++i) {
    const std::string name = KeyFieldName(cursor, descriptor.field_numbers[static_cast<size_t>(i)]);
    Append(def.fields, name);
    // descending_fields lists the descending key fields in key order. For example, keys A and B
    // with only B descending give fields "A;B" and descending_fields "B".
    if (descriptor.field_descending[static_cast<size_t>(i)] != 0) {
      Append(def.descending_fields, name);
    }
  }
  def.options.primary = primary;
  def.options.descending = descriptor.descending;
  def.options.case_insensitive = descriptor.case_insensitive;
  def.options.unique = descriptor.unique;
  def.compression = descriptor.Compression();
  return def;
}

}  // namespace

void TVARNEXTable::ReadIndexDefs(TDataCursor& cursor) {
  // Both lists are rebuilt from scratch on every call, and hidden fields are left out of the field
  // list.
  field_defs_.clear();
  for (const data::TFieldDef& field : cursor.FieldDefs()) {
    if (field.IsHidden()) continue;
    field_defs_.push_back(TFieldDefInfo{.number = field.number,
                                        .name = field.name,
                                        .type = field.Type(),
                                        .sub_type = field.sub_type,
                                        .size = field.size,
                                        .required = field.required});
  }
  const TIndexFile& index_file = cursor.Table()->IndexFile();
  index_defs_.clear();
  index_defs_.push_back(DefinitionOf(cursor, index_file.Descriptor(index::kPrimarySlot), true));
  // Secondary slots run from 1 through SecondaryCount inclusive, after the primary in slot 0.
  for (int slot = 1; slot <= index_file.SecondaryCount(); ++slot) {
    index_defs_.push_back(DefinitionOf(cursor, index_file.Descriptor(slot), false));
  }
}

}  // namespace varnex
