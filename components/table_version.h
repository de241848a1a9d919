// The format version of a table, read from its data file header without
// opening the table.
//
//  1. The data file is opened for reading, shared, and closed again on every
//     path; only the first 512 bytes (the table header) are read.
//  2. A missing file raises 11010 ("Table '%s' does not exist"); another
//     open failure raises the engine error of the operating-system error.
//  3. A file shorter than the header, or a "4.00" header whose signature
//     digest (offset 9) is neither that of the engine's signature nor that of
//     "VARNEX_SIG", raises 12036 ("The table '%s' is not a valid table").
//  4. The version byte (offset 8) is returned as it is stored: the caller
//     turns it into a name, and a byte without a name (7 and above) reads as
//     "" instead of failing, so an unknown version meets the caller's own
//     version test.
#pragma once

#include <cstdint>
#include <string>

namespace varnex {

// in_memory: the data file is one of the engine's memory files (the
// in-memory database "Memory"), read through the engine's file registry; a
// name not registered there raises 11010 whatever lies on disk.
uint8_t ReadTableVersionByte(const std::string& data_file_path, const std::string& table_name,
                             bool in_memory = false);

// "1.00" … "4.00" for 0 … 6, "" otherwise.
std::string TableVersionName(uint8_t version);

}  // namespace varnex
