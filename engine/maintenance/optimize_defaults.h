// Default values of a new record: the field definitions' default texts
// turned into stored values, as a record receives them when it is posted.
//
//  1. Only fields with a non-empty default text are touched; every other
//     field keeps what the image holds.
//  2. CURRENT_DATE, CURRENT_TIME and CURRENT_TIMESTAMP are the local date
//     and time at the call; CURRENT_GUID is a fresh random GUID text
//     ("{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}") for every call.
//  3. A BLOB default becomes a pending BLOB value holding the text.
//  4. A text that cannot be read for the field's type leaves the field NULL
//     (the table's definitions were checked when it was created).
#pragma once

#include <vector>

#include "engine/cursor/record_image.h"
#include "engine/data/field_def.h"

namespace varnex {

void ApplyFieldDefaults(TRecordImage& image, const std::vector<data::TFieldDef>& defs);

}  // namespace varnex
