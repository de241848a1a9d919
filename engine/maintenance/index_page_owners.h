// Which part of the index file each page belongs to, as verify's page walks
// find it.
//
// Invariants of a sound index file that these checks keep:
//  1. The file holds every page from 1 to the header's next page number - 1:
//     its size is at least 25088 + (next page - 1) x page size.
//  2. Every page belongs to at most one of: one index tree, the text
//     parameter chain, the free chain. A page claimed twice (two trees, a
//     tree and a chain, or a chain that loops back on itself) is a fault.
//  3. Free pages hold no entries; the free chain ends with 0.
//  4. Parameter pages are of kind 4; their chain ends with 0.
// Pages are claimed before they are read, so a walk never reads a page past
// the last one (which would append a page) nor a page twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace varnex {

class TIndexFile;

class TIndexPageOwners {
 public:
  explicit TIndexPageOwners(uint32_t last_page) : claimed_(size_t{last_page} + 1, false) {}

  // False when the page is 0, past the last page, or already claimed.
  bool Claim(uint32_t page);

 private:
  std::vector<bool> claimed_;
};

// Checks invariants 1, 3 and 4 and claims the pages of both chains.
// Raises what the page store raises for a page that cannot be decoded.
bool CheckIndexFileChains(TIndexFile& file, TIndexPageOwners& owners);

}  // namespace varnex
