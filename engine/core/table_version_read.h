// The format version of a table, read from its data file header without
// opening the table.
//
//  1. The data file is opened for reading, shared, and closed again on every
//     path; only the first 512 bytes (the table header) are read. A table
//     of the in-memory directory is read from the engine's memory files.
//  2. A missing file raises 11010 ("Table '%s' does not exist"); another
//     open failure raises the engine error of the operating-system error.
//  3. A file shorter than the header, or a current-version header whose
//     signature the engine does not accept (engine/crypto/file_signature.h),
//     raises 12036 ("The table '%s' is not a valid table").
//  4. The version byte (offset 8) is returned as it is stored: the caller
//     turns it into a name, and a byte without a name (7 and above) reads as
//     "" instead of failing, so an unknown version meets the caller's own
//     version test.
#pragma once

#include <cstdint>
#include <string>

namespace varnex {

class TDataDirectory;

uint8_t ReadTableVersionByte(const TDataDirectory& directory, const std::string& table_name);

}  // namespace varnex
