// What an optimize takes from its source table to create the new one.
//
//  1. The temporary table name is D + N: D the decimal absolute value of the
//     thread identifier cut to its first 5 characters, N the smallest number
//     from 0 (no padding) whose name is not yet a table.
//  2. The new table's definition copies the source's field descriptors,
//     text-indexed fields and text-indexing parameters, locale, encryption
//     and password, index page size, BLOB block size, description, user
//     version and last auto-increment value.
//  3. The primary and secondary index descriptors are copied into the new
//     index file as they are (slot order kept), so keys of the new table are
//     built exactly as the source's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/data_table.h"
#include "engine/core/table_definition.h"
#include "engine/index/index_file.h"

namespace varnex {

std::string TemporaryTableName(uint32_t thread_id,
                               const std::function<bool(const std::string&)>& table_exists);

TTableDefinition OptimizeDefinition(TDataTable& source);

void CopyIndexDescriptors(const TIndexFile& source, TIndexFile& target);

}  // namespace varnex
