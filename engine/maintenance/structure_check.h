// Whether a table's field definitions can be trusted to lay out its
// records: they must agree with themselves and with the data file.
//
// Checked, in this order (the first contradiction is reported):
//  1. the header lists at least one field and at most 1024, and the file
//     holds the header and the field definitions;
//  2. every stored field has a known type (type 0 is the header check's
//     "cannot be fixed" case and passes here), and a field of a fixed-size
//     type takes that type's size;
//  3. the stored fields lie one after the other from the record system
//     area on: each offset is where the fields before it end;
//  4. the fields fill the stored record size (their end rounded up to 8);
//  5. with BLOB fields, the header's BLOB block size is one a table can be
//     created with (the BLOB file is laid out in it, and no other size can
//     be told from the file).
// A definition that passes keeps every record where the file has it, so the
// header repair can at most cut a partial last record off the file.
#pragma once

#include <optional>
#include <string>

namespace varnex::data {
class TDataFile;
}

namespace varnex {

// The first contradiction in words ("field 3 starts at offset 40, where
// the fields before it end at 29"), or nothing when the definitions agree.
std::optional<std::string> FindStructureDamage(data::TDataFile& file);

// The log line of verify, and the message of repair's error, for a damaged
// structure.
std::string StructureDamageLine(const std::string& finding);
std::string StructureDamageText(const std::string& finding);

}  // namespace varnex
