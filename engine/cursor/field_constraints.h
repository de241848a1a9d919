// The checks a record passes before it is posted.
//
//  1. Required: a required field that is NULL (and, for a BLOB field, has no
//     pending value) raises 9732 naming the field and table.
//  2. Minimum and maximum: a non-NULL value below the field's minimum text
//     raises 9730, above its maximum 9731. Values are compared in their
//     type's order: integers, floats, dates (CURRENT_DATE is today), times
//     and strings (under the table's locale). An empty text is no limit;
//     types without an order here (BCD, timestamps, bytes, BLOBs) are not
//     limited.
//  3. Fields are checked in field order; the first failure is raised.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/collation/locale_collation.h"
#include "engine/data/field_def.h"

namespace varnex {

// -1, 0 or 1 for the field's stored value against the value text; nullopt
// when the text cannot be compared for the field's type.
std::optional<int> CompareWithValueText(std::span<const uint8_t> record, const data::TFieldDef& def,
                                        std::string_view text, const TLocaleCollation& collation);

void CheckFieldConstraints(std::span<const uint8_t> record, const std::vector<data::TFieldDef>& defs,
                           const TLocaleCollation& collation, const std::string& table_name,
                           const std::function<bool(int32_t field_no)>& has_pending_value);

}  // namespace varnex
