// Small helpers for the data file tests: field definitions by type.
#pragma once

#include <string>
#include <vector>

#include "engine/base/field_types.h"
#include "engine/data/field_def.h"

namespace varnex::data::testing {

inline TFieldDef Field(std::string name, TFieldType type, uint16_t size = 0,
                       TFieldSubType sub = TFieldSubType::kNone) {
  TFieldDef d;
  d.name = std::move(name);
  d.type = TypeCode(type);
  d.sub_type = SubTypeCode(sub);
  d.size = size;
  return d;
}

// Numbers the definitions from 1 and assigns physical sizes and offsets.
inline std::vector<TFieldDef> Layout(std::vector<TFieldDef> defs) {
  for (size_t i = 0; i < defs.size(); ++i) defs[i].number = static_cast<uint16_t>(i + 1);
  AssignFieldLayout(defs);
  return defs;
}

}  // namespace varnex::data::testing
