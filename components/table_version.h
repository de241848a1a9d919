// The format version of a table as the table component names it.
//
//  1. A table that is not open: an interrupted file swap is settled first,
//     then the engine reads the version byte from the data file header
//     without opening the table (engine/core/table_version_read.h says what
//     it raises).
//  2. The byte becomes its name; a byte without a name (7 and above) reads
//     as "" instead of failing, so an unknown version meets the caller's own
//     version test.
#pragma once

#include <cstdint>
#include <string>

namespace varnex {

class TDataDirectory;

std::string ClosedTableVersion(TDataDirectory& directory, const std::string& table_name);

// "1.00" … "4.00" for 0 … 6, "" otherwise.
std::string TableVersionName(uint8_t version);

}  // namespace varnex
