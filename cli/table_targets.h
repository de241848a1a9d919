// The tables a PATH argument stands for.
//
//  1. A directory stands for every regular file in it whose name ends in the
//     data extension (exact spelling, since the engine builds the file name
//     with that spelling), and for every table with a swap intent file
//     (its data file may be set aside by an interrupted optimize), in name
//     order.
//  2. Anything else is one table: DIR/NAME or DIR/NAME.dat, named as the
//     engine names it (varnex/table_path.h); a missing table is still a
//     target, so the engine reports it.
//  3. Target paths are absolute, so the table component always finds a
//     directory part in them.
#pragma once

#include <string>
#include <vector>

namespace varnex::cli {

struct TTableTarget {
  std::string path;  // absolute path of the table (with or without extension)
  std::string name;  // the table's name, as the engine opens it
};

// True for a directory and for a table: DIR/NAME or DIR/NAME.dat whose
// data file or swap intent file ("NAME.swap") is a regular file, or which
// does not exist in an existing directory (the engine reports it missing).
bool NamesDirectoryOrTable(const std::string& path, const std::string& data_extension);

// Empty for a directory without tables.
std::vector<TTableTarget> ExpandPath(const std::string& path, const std::string& data_extension);

}  // namespace varnex::cli
