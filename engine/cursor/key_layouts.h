// Key layouts of a table's indexes, built from the index descriptors and the
// table's field definitions.
//
//  1. Slot 31 is always the text index layout (68-byte keys).
//  2. Every other slot takes its key fields in descriptor order with their
//     per-field descending flags; -1 is RecordID, -2 RecordHash.
//  3. The layout's index name is "Primary" for slot 0, else the
//     descriptor's name; errors about the layout name it and the table.
#pragma once

#include <functional>
#include <string>

#include "engine/collation/key_layout.h"
#include "engine/data/field_def.h"
#include "engine/index/index_descriptor.h"

namespace varnex {

using TFieldLookup = std::function<const data::TFieldDef*(int32_t field_no)>;

std::string IndexDisplayName(int slot, const TIndexDescriptor& descriptor);

// Raises 10023 for a key field that names no field, 12292 for a BLOB key
// field and 10026 for a key size outside the limits.
TKeyLayout KeyLayoutFor(int slot, const TIndexDescriptor& descriptor, const TFieldLookup& fields,
                        int32_t page_size, const std::string& table_name);

}  // namespace varnex
