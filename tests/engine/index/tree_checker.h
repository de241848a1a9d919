// Invariant checker for the index trees of a page store, used by the tests.
//
// CheckIndexTree verifies for one slot:
//  1. root kind (3 leaf / 0 interior), other kinds 1/2, equal leaf depth,
//     depth at most 64;
//  2. no page is empty or overfull; every page image decodes back to the
//     same entries (codec round trip) and the used-bytes total is exact;
//  3. keys ascend within pages and along the leaf chain (strictly for a
//     unique index);
//  4. every interior key equals its child's first key and every subtree
//     count equals the child's total (unless the index keeps no counts);
//  5. previous/next links of every level form a chain in key order with 0
//     at both ends;
//  6. every page is reached once.
// CheckFreeChain verifies that free pages have count 0, that the chain has
// no cycle, and CheckPageCoverage that every page 1..last is in exactly one
// tree, parameter chain or the free chain.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/index/index_key_comparator.h"
#include "engine/index/index_page_store.h"

namespace varnex::testing {

struct TTreeReport {
  std::vector<std::string> errors;
  // Leaf entries in chain order.
  std::vector<std::pair<std::vector<uint8_t>, uint32_t>> entries;
  std::set<uint32_t> pages;
  int depth = 0;

  bool Ok() const { return errors.empty(); }
  std::string Text() const;
};

TTreeReport CheckIndexTree(TIndexPageStore& store, int slot, const TIndexKeyComparator& comparator);
TTreeReport CheckFreeChain(TIndexPageStore& store);
// Pages of slot 31's parameter chain.
TTreeReport CheckParameterChain(TIndexPageStore& store);
// Every page 1..last belongs to exactly one of the given page sets.
std::vector<std::string> CheckPageCoverage(TIndexPageStore& store,
                                           const std::vector<const TTreeReport*>& parts);

}  // namespace varnex::testing
