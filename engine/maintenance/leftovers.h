// Leftovers of interrupted table rewrites and how they are cleaned:
//  - in a database directory, swap intent files ("NAME.swap") and staged
//    files ("NAME.dat.new", ".idx.new", ".blb.new"): the swap is settled as
//    an open of the table would (finished or undone, swap_intent.h), and
//    staged files without an intent are removed;
//  - in a private directory, staging directories of dead processes
//    (private_staging.h), removed with their files.
// Nothing else is touched: backups, upgrade copies and repair files stay.
#pragma once

#include <string>
#include <vector>

namespace varnex {

struct TTableExtensions {
  std::string data = ".dat";
  std::string index = ".idx";
  std::string blob = ".blb";
};

// The names of the tables in `directory` (with a trailing '/') that have a
// swap intent file or a staged file.
std::vector<std::string> TablesWithLeftovers(const std::string& directory,
                                             const TTableExtensions& extensions);

// Settles the leftovers of `directory` and removes the stale staging
// directories under each of `private_dirs`; one line per thing done.
std::vector<std::string> CleanLeftovers(const std::string& directory,
                                        const std::vector<std::string>& private_dirs,
                                        const TTableExtensions& extensions);

}  // namespace varnex
