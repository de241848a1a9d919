// The text-indexing parameters of a table as stored in the index file: a
// chain of parameter pages (kind 4) starting at slot 31's first parameter
// page and linked by their next links.
//
// Stream (integers little-endian, signed 32-bit):
//   stop word count | per word: length, bytes | 32 | space set[32]
//   | 32 | include set[32]
// Each integer and each byte run is an item; an item never straddles pages:
// one that does not fit in the rest of a page starts at offset 0 of the
// next page of the chain.
//
// Invariants:
//  1. Reading never follows more pages than the file holds and never reads
//     an item larger than page size - 13; a negative count, a wrong set
//     length, a missing next page or a next page of another kind raises
//     8965.
//  2. Writing overwrites the existing chain in place, extending it with new
//     parameter pages when needed; the first page is recorded in the header.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/index/index_page_store.h"

namespace varnex {

struct TStoredTextParameters {
  std::vector<std::string> stop_words;
  std::array<uint8_t, index::kCharSetSize> space_chars{};
  std::array<uint8_t, index::kCharSetSize> include_chars{};

  bool operator==(const TStoredTextParameters&) const = default;
};

// The stored parameters, or nullopt when the table has none (the defaults
// apply).
std::optional<TStoredTextParameters> ReadTextParameters(TIndexPageStore& store);
// Stores the parameters; raises 8965 for a stop word longer than a page
// can hold.
void WriteTextParameters(TIndexPageStore& store, const TStoredTextParameters& parameters);

}  // namespace varnex
