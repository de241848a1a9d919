// The index and field definitions as the table component publishes them.
//
//  1. The primary index comes first and has an empty name; secondary
//     indexes follow in index-file order.
//  2. Field lists are field names joined by ";"; the record-number and
//     record-hash key columns read "RecordID" and "RecordHash".
#pragma once

#include <string>
#include <vector>

#include "varnex/definition_types.h"

namespace varnex {

struct TIndexDefOptions {
  bool primary = false;
  bool descending = false;
  bool case_insensitive = false;
  bool unique = false;
  bool operator==(const TIndexDefOptions&) const = default;
};

struct TIndexDef {
  std::string name;
  std::string fields;
  std::string descending_fields;
  TIndexDefOptions options;
  TCompressionKind compression = TCompressionKind::kNone;
};

using TIndexDefs = std::vector<TIndexDef>;

// One field definition as the table component publishes it.
struct TFieldDefInfo {
  uint16_t number = 0;
  std::string name;
  TFieldType type = TFieldType::kUnknown;
  uint8_t sub_type = 0;
  uint16_t size = 0;  // declared size (string, bytes and var-bytes fields)
  bool required = false;
};

using TFieldDefs = std::vector<TFieldDefInfo>;

}  // namespace varnex
